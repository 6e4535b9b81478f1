// Block-building rules of core 2 and the faults they guard against, each
// checked against the interpreter: folded shifts keep their T, odd run-time
// targets, a branch pending at the start of a sub-slice, the 250-instruction
// limit with a slot, 32 conditional branches in one block.
#include <functional>

#include "fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint16_t NOP = 0x0009, SLEEP = 0x001B, MOVT_R13 = 0x0D29;

class CoreRules : public CoreFixture {
protected:
    // Runs the same set-up on core 0 and on core 2 under the default options
    // and returns the differences.
    std::string Differences(const std::function<void()>& setUp, uint32_t options = 0x15C00) {
        auto run = [&](RunFn core) {
            SetUp();
            EXPECT_EQ(SH4::Przygotuj(options), 0);
            StartAt(LOAD_ADDRESS);
            g_Sh4Registers.VBR = 0x8C020000;
            Poke16(0x8C020100, SLEEP);
            setUp();
            int64_t n = RunUntilSleepOn(core, 200000);
            return Take(0x8C100000, 0x100, n);
        };
        Snapshot want = run(SH4::RunInterpreter);
        Snapshot got = run(SH4::RunRecompiler);
        return Compare(want, got);
    }
};

// SHLR on a constant with T in a host register: the new T reaches SR.
TEST_F(CoreRules, FoldedShiftWritesItsT) {
    for (uint16_t shift : {0x4101, 0x4100, 0x4121}) {
        EXPECT_EQ(Differences([&] {
                      Code(LOAD_ADDRESS, {MOVT_R13, MOVT_R13, MOVT_R13, 0xE105, shift, SLEEP});  // MOV #5,R1
                  }),
                  "")
            << std::hex << shift;
        EXPECT_EQ(g_Sh4Registers.SR & SR_T, shift == 0x4100 ? 0u : 1u) << std::hex << shift;
    }
}

// JMP and RTS to odd addresses: the fetch raises the address error.
TEST_F(CoreRules, OddRunTimeTargetRaisesTheFetchAddressError) {
    EXPECT_EQ(Differences([] {
                  g_Sh4Registers.R[1] = LOAD_ADDRESS + 0x41;
                  Code(LOAD_ADDRESS, {0x412B, NOP});
                  Code(LOAD_ADDRESS + 0x40, {0x7001, SLEEP});
              }),
              "");
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x0E0u);
    EXPECT_EQ(Differences([] {
                  g_Sh4Registers.PR = LOAD_ADDRESS + 0x43;
                  Code(LOAD_ADDRESS, {0x000B, NOP});
              }),
              "");
}

// A reset leaves the jump back to 0xA0000000 pending; cores 1 and 2 finish
// it before they look a block up.
TEST_F(CoreRules, PendingBranchCompletesFirst) {
    EXPECT_EQ(Differences([] {
                  Code(LOAD_ADDRESS, {0x7001, 0xA002, NOP, NOP, 0x7001, SLEEP});
                  g_Sh4RunState.delayCountdown = 1;
                  g_Sh4RunState.branchTarget = LOAD_ADDRESS + 8;
                  g_Sh4Registers.PC = LOAD_ADDRESS + 4;
              }),
              "");
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
}

TEST_F(CoreRules, DelayedBranchAtTheLimitKeepsItsSlot) {
    for (uint16_t branch : {0xA002, 0x8D02, 0x8F02}) {
        EXPECT_EQ(Differences([&] {
                      for (uint32_t i = 0; i < 249; ++i) Poke16(LOAD_ADDRESS + 2 * i, 0x7101);  // ADD #1,R1
                      Code(LOAD_ADDRESS + 498, {branch, 0x7001, SLEEP, NOP, SLEEP});
                  }),
                  "")
            << std::hex << branch;
    }
}

// 33 conditional branches in a row, each skipping one ADD when taken: the
// block keeps 31 side exits and ends after the 32nd branch.
TEST_F(CoreRules, ManyConditionalBranches) {
    for (uint32_t t = 0; t < 2; ++t)
        EXPECT_EQ(Differences([&] {
                      std::vector<uint16_t> code;
                      for (int i = 0; i < 33; ++i) code.insert(code.end(), {uint16_t(i % 3 ? 0x8900 : 0x8B00), 0x7001});
                      code.push_back(SLEEP);
                      for (size_t i = 0; i < code.size(); ++i) Poke16(LOAD_ADDRESS + uint32_t(2 * i), code[i]);
                      g_Sh4Registers.SR = (g_Sh4Registers.SR & ~SR_T) | t;
                  }),
                  "")
            << "T " << t;
}

// A first BT whose target lies more than 128 bytes ahead ends the block;
// both paths still run as in the interpreter.
TEST_F(CoreRules, FarForwardBranchEndsTheBlock) {
    for (uint32_t t = 0; t < 2; ++t)
        for (uint16_t bt : {0x893F, 0x8940})  // targets 128 and 130 bytes after the next address
            EXPECT_EQ(Differences([&] {
                          for (uint32_t i = 0; i < 80; ++i) Poke16(LOAD_ADDRESS + 2 * i, 0x7001);
                          Code(LOAD_ADDRESS, {bt, 0x7101});
                          Poke16(LOAD_ADDRESS + 4 + 2 * (bt & 0xFF), SLEEP);
                          Poke16(LOAD_ADDRESS + 2 + 2 * (bt & 0xFF), 0x7201);
                          g_Sh4Registers.SR = (g_Sh4Registers.SR & ~SR_T) | t;
                      }),
                      "")
                << std::hex << bt << " T " << t;
}

// DIV1 Rn,Rn with Rn in a host register divides by the value Rn had
// before the step shifted it.
TEST_F(CoreRules, DivideStepByItselfUsesTheOldValue) {
    for (uint32_t v : {0x40000001u, 0x80000000u, 0x00000003u, 0xFFFFFFFEu})
        for (uint16_t setUp : {0x0019, 0x2447})  // DIV0U, DIV0S R4,R4
            EXPECT_EQ(Differences([&] {
                          g_Sh4Registers.R[4] = v;
                          Code(LOAD_ADDRESS, {setUp, 0x6443, 0x6443, 0x3444, 0x3444, 0x3444, 0x3444, SLEEP});
                      }),
                      "")
                << std::hex << v << " " << setUp;
}

// MAC.L/MAC.W @R4+,@R4+: the second operand is the one after the first,
// with R4 in memory, in a host register and as a constant.
TEST_F(CoreRules, MultiplyAccumulateFromOneRegisterReadsConsecutiveOperands) {
    for (uint16_t mac : {0x044F, 0x444F})
        for (uint32_t cached : {0u, 1u, 2u})
            EXPECT_EQ(Differences([&] {
                          for (uint32_t i = 0; i < 8; ++i) Poke32(0x8C100000 + 4 * i, 0x00030001u * (i + 1));
                          g_Sh4Registers.R[4] = 0x8C100000;
                          g_Sh4Registers.MACH = 0;
                          g_Sh4Registers.MACL = 0;
                          std::vector<uint16_t> code;
                          if (cached == 1) code.insert(code.end(), {0x6443, 0x6443});
                          if (cached == 2) code.insert(code.end(), {0xE48C, 0x4418, 0x7410, 0x4428});  // R4 := 0x8C100000
                          code.insert(code.end(), {mac, mac, SLEEP});
                          for (size_t i = 0; i < code.size(); ++i) Poke16(LOAD_ADDRESS + uint32_t(2 * i), code[i]);
                      }),
                      "")
                << std::hex << mac << " " << cached;
}

// An instruction that binds a jump slot it did not jump to in this block
// (SHAD's arithmetic path) must not move an earlier inline load's jump.
TEST_F(CoreRules, ShiftAfterAnInlineLoadKeepsTheLoad) {
    for (uint32_t count : {0xFFFFFFFFu, 0xFFFFFFE0u, 3u})
        EXPECT_EQ(Differences([&] {
                      Poke32(0x8C100010, 0x89ABCDEF);
                      g_Sh4Registers.R[1] = 0x8C100010;
                      g_Sh4Registers.R[3] = count;
                      g_Sh4Registers.R[4] = 0x80001234;
                      Code(LOAD_ADDRESS, {0x6212, 0x443C, SLEEP});  // MOV.L @R1,R2; SHAD R3,R4
                  }),
                  "")
            << std::hex << count;
}

}  // namespace
