// The block translator's own behaviour: block length and exits, the cycle
// sums, the code buffer's discard, the host calling contract and the fatal
// coprocessor instructions.
#include "arm7_fixture.h"

#include "core/shell/zelkora.h"

extern "C" {
void* g_Arm7TestEntry;
uint32_t g_Arm7TestRegs[6];
}

namespace {

using namespace arm7test;

Arm7State& s = g_Arm7State;

constexpr uint32_t ADD_R0_1 = 0xE2800001;  // add r0, r0, #1

TEST(Arm7Translator, BlockEndsAfter250InstructionsAndContinuesThere) {
    FreshMachine();
    for (uint32_t i = 0; i < 300; ++i) Poke(4 * i, ADD_R0_1);
    Poke(4 * 300, OP_HALT);
    EXPECT_EQ(ARM7::r::Run(1), 500);
    EXPECT_EQ(s.R[0], 250u);
    EXPECT_EQ(s.R[15], 1000u);
    ARM7::r::Run(1);
    EXPECT_EQ(s.R[0], 300u);
    EXPECT_EQ(s.R[15], 1200u);
    EXPECT_NE(ARM7::r::BlockEntry(1000), nullptr);
}

TEST(Arm7Translator, FailedConditionalBranchContinuesAndCountsSixCycles) {
    FreshMachine();
    Poke(0x100, 0x0A000010);  // beq +0x40
    Poke(0x104, OP_HALT);
    s.R[15] = 0x100;
    s.CPSR = 0xD3;  // Z clear
    EXPECT_EQ(ARM7::r::Run(1), 6);
    EXPECT_EQ(s.R[15], 0x104u);
    s.R[15] = 0x100;
    s.CPSR = 0x400000D3;
    ARM7::r::Run(1);
    EXPECT_EQ(s.R[15], 0x148u);
}

TEST(Arm7Translator, MovsPcFromSupervisorRestoresCpsrAndEndsTheBlock) {
    FreshMachine();
    Poke(0x100, 0xE1B0F00E);  // movs pc, lr
    Poke(0x104, ADD_R0_1);
    Poke(0x200, OP_HALT);
    s.R[15] = 0x100;
    s.R[14] = 0x200;
    s.SPSR = 0x8000001F;
    EXPECT_EQ(ARM7::r::Run(1), 6);
    EXPECT_EQ(s.CPSR, 0x8000001Fu);
    EXPECT_EQ(s.R[15], 0x200u);
    EXPECT_EQ(s.R[0], 0u);
}

TEST(Arm7Translator, SwiEntersSupervisorAtEightWithTheReturnAddress) {
    FreshMachine();
    ARM7::SwitchMode(0x20000010);
    Poke(0x300, 0xEF000001);
    s.R[15] = 0x300;
    ARM7::r::Run(1);
    EXPECT_EQ(s.CPSR, 0x20000093u);
    EXPECT_EQ(s.SPSR, 0x20000010u);
    EXPECT_EQ(s.R[14], 0x304u);
    EXPECT_EQ(s.R[15], 8u);
}

TEST(Arm7Translator, FullBufferIsDiscardedBeforeTheNextBlock) {
    FreshMachine();
    // Blocks of one branch each, at successive words, until past the threshold.
    for (uint32_t a = 0; a < 0x80000; a += 4) Poke(a, OP_HALT);
    uint32_t a = 0;
    while (ARM7::r::CodeBytesUsed() <= 0xE0C00) {
        s.R[15] = a;
        ARM7::r::Run(1);
        a += 4;
        ASSERT_LT(a, 0x80000u);
    }
    ASSERT_NE(ARM7::r::BlockEntry(0), nullptr);
    s.R[15] = a;
    ARM7::r::Run(1);
    EXPECT_EQ(ARM7::r::BlockEntry(0), nullptr);
    EXPECT_NE(ARM7::r::BlockEntry(a), nullptr);
    EXPECT_LT(ARM7::r::CodeBytesUsed(), 0x1000u);
    s.R[15] = 0;
    ARM7::r::Run(1);
    EXPECT_NE(ARM7::r::BlockEntry(0), nullptr);
}

// 260 user-bank block stores of 16 registers (the largest code one
// instruction makes), then `b .`, from FIQ mode with Z clear.
constexpr uint32_t kHeavyAt = 0x10000, kHeavyEnd = kHeavyAt + 4 * 260;
void LoadHeavyBlocks() {
    FreshMachine();
    for (uint32_t a = kHeavyAt; a < kHeavyEnd; a += 4) Poke(a, 0x19C0FFFF);  // stmibne r0, {r0-pc}^
    Poke(kHeavyEnd, OP_HALT);
    for (uint32_t a = 0x100000; a < 0x180000; a += 4) Poke(a, OP_HALT);
    s.CPSR = 0xD1;
}
void HeavyRegisters() {
    for (int32_t i = 0; i < 15; ++i) s.R[i] = 0x40000 + 0x100 * uint32_t(i);
    s.R[15] = kHeavyAt;
}
Snapshot InterpretHeavyBlocks() {
    LoadHeavyBlocks();
    HeavyRegisters();
    while (s.R[15] != kHeavyEnd) ARM7::i::Step();
    return Take(0x40000, 0x42000);
}

TEST(Arm7Translator, LongBlocksOfLargeInstructionsNearTheThresholdStayInTheBuffer) {
    Snapshot interpreted = InterpretHeavyBlocks();
    LoadHeavyBlocks();
    // Fill the buffer to just under its threshold with one-branch blocks.
    for (uint32_t a = 0x100000; ARM7::r::CodeBytesUsed() < 0xE0C00 - 64; a += 4) {
        s.R[15] = a;
        ARM7::r::Run(1);
    }
    HeavyRegisters();
    while (s.R[15] != kHeavyEnd) ARM7::r::Run(1);
    EXPECT_LE(ARM7::r::CodeBytesUsed(), 1u << 20);
    EXPECT_EQ(Differences(interpreted, Take(0x40000, 0x42000)), "");
}

TEST(Arm7Translator, BlocksEndEarlyWhenTheBufferRunsShort) {
    Snapshot interpreted = InterpretHeavyBlocks();
    LoadHeavyBlocks();
    ARM7::r::LimitCodeBuffer(8192);
    HeavyRegisters();
    int32_t blocks = 0;
    while (s.R[15] != kHeavyEnd && blocks < 1000) {
        ARM7::r::Run(1);
        ++blocks;
        ASSERT_LE(ARM7::r::CodeBytesUsed(), 8192u);
    }
    ARM7::r::LimitCodeBuffer(0);
    // Two blocks would do without the limit.
    EXPECT_GT(blocks, 10);
    EXPECT_EQ(Differences(interpreted, Take(0x40000, 0x42000)), "");
}

// Calls a block the way the contract allows any caller to: EBX, ESI, EDI and
// EBP must come back unchanged and the stack balanced.
void CallWithMarkers(void* entry) {
    g_Arm7TestEntry = entry;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%ebx\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "movl $0x11111111, %%ebx\n\t"
        "movl $0x22222222, %%esi\n\t"
        "movl $0x33333333, %%edi\n\t"
        "movl $0x44444444, %%ebp\n\t"
        "movl %%esp, g_Arm7TestRegs+16\n\t"
        "call *g_Arm7TestEntry\n\t"
        "movl %%esp, g_Arm7TestRegs+20\n\t"
        "movl %%ebx, g_Arm7TestRegs\n\t"
        "movl %%esi, g_Arm7TestRegs+4\n\t"
        "movl %%edi, g_Arm7TestRegs+8\n\t"
        "movl %%ebp, g_Arm7TestRegs+12\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebx\n\t"
        "popl %%ebp\n\t"
        :
        :
        : "eax", "ecx", "edx", "memory", "cc");
}

TEST(Arm7Translator, BlocksKeepTheCallersRegistersAndStack) {
    FreshMachine();
    // A block with calls into memory, mode switches and flag updates.
    const uint32_t code[] = {
        0xE3A00A20,  // mov r0, #0x20000
        0xE8C0FFFF,  // stmia r0, {r0-pc}^
        0xE5901004,  // ldr r1, [r0, #4]
        0xE0B12061,  // adcs r2, r1, r1, rrx
        0xE1002090,  // swp r2, r0, [r0]
        0xE321F0D1,  // msr cpsr_c, #0xd1
        0xE8900003,  // ldmia r0, {r0, r1}
        0xE321F0D3,  // msr cpsr_c, #0xd3
        OP_HALT,
    };
    for (uint32_t i = 0; i < std::size(code); ++i) Poke(4 * i, code[i]);
    ARM7::r::Run(1);
    void* entry = ARM7::r::BlockEntry(0);
    ASSERT_NE(entry, nullptr);
    s.R[15] = 0;
    CallWithMarkers(entry);
    EXPECT_EQ(g_Arm7TestRegs[0], 0x11111111u);
    EXPECT_EQ(g_Arm7TestRegs[1], 0x22222222u);
    EXPECT_EQ(g_Arm7TestRegs[2], 0x33333333u);
    EXPECT_EQ(g_Arm7TestRegs[3], 0x44444444u);
    EXPECT_EQ(g_Arm7TestRegs[4], g_Arm7TestRegs[5]);
    EXPECT_EQ(s.R[15], 0x20u);
}

TEST(Arm7Engines, AnUnalignedJumpRunsFromItsWord) {
    for (Engine e : {INTERPRETER, TRANSLATOR, THREADED}) {
        FreshMachine();
        Poke(0x100, 0xE591F000);  // ldr pc, [r1]
        Poke(0x200, 0x1002);
        Poke(0x1000, 0xE28F0000);  // add r0, pc, #0
        Poke(0x1004, 0xEB000000);  // bl 0x100C
        Poke(0x100C, OP_HALT);
        s.R[1] = 0x200;
        s.R[15] = 0x100;
        RunEngine(e, 40);
        EXPECT_EQ(s.R[0], 0x1008u) << EngineName(e);
        EXPECT_EQ(s.R[14], 0x1008u) << EngineName(e);
        EXPECT_EQ(s.R[15], 0x100Cu) << EngineName(e);
    }
}

using Arm7TranslatorDeathTest = ::testing::Test;

TEST_F(Arm7TranslatorDeathTest, CoprocessorInstructionsAreFatalWhenTranslated) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct {
        uint32_t op;
        const char* text;
    } cases[] = {
        {0x0E000010, "G111 / Coprocessor register transfer"},  // mcreq, never executed
        {0xEE000000, "G111 / Coprocessor data operation"},
        {0xED900000, "G110 / Coprocessor data transfer"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                FreshMachine();
                Poke(0x40, c.op);
                s.R[15] = 0x40;
                ARM7::r::Run(1);
            },
            ::testing::ExitedWithCode(-1005 & 0xFF), std::string("in module ARM7/r: ") + c.text);
        EXPECT_EXIT(
            {
                FreshMachine();
                Poke(0x40, c.op | 0xE0000000);
                s.R[15] = 0x40;
                ARM7::i::Step();
            },
            ::testing::ExitedWithCode(-1005 & 0xFF), std::string("in module ARM7/i: ") + c.text);
    }
}

}  // namespace
