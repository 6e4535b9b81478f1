// Blocks of cores 1 and 2 that jump on to the next block without going
// back to the run loop stop exactly where the run loop would: at a run
// flag and at the end of the sub-slice; and they never enter a block that
// was rewritten or built for another floating-point mode.
#include "fixture.h"
#include "sh4/intc.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

// A translating core, and the option word its blocks are built under (the
// register cache only allocates host registers under the full one).
class ChainedBlocks : public CoreFixture,
                      public ::testing::WithParamInterface<std::tuple<sh4test::Core, uint32_t>> {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        ASSERT_EQ(SH4::Przygotuj(std::get<1>(GetParam())), 0);
        StartAt(LOAD_ADDRESS);
    }
    RunFn Translating() const { return std::get<0>(GetParam()).run; }

    // Runs `core` in grants of `grant` until SLEEP (at most `calls` grants)
    // and records what each call of the run loop returned and left.
    std::vector<Snapshot> RunInGrants(RunFn core, int32_t grant, int32_t calls) {
        std::vector<Snapshot> trace;
        for (int32_t i = 0; i < calls && !(GetRunFlags() & RUN_SLEEP); ++i) {
            int32_t n = core(grant);
            trace.push_back(Take(LOAD_ADDRESS, 0x200, n));
        }
        return trace;
    }

    // Replays the counts of `trace` on the interpreter: after each call it
    // must have run exactly that many instructions and hold the same state.
    void ExpectInterpreterAgrees(const std::vector<Snapshot>& trace) {
        for (size_t i = 0; i < trace.size(); ++i) {
            int32_t n = kCore0.run(int32_t(trace[i].count));
            ASSERT_EQ(Compare(Take(LOAD_ADDRESS, 0x200, n), trace[i]), "") << "call " << i;
        }
    }
};

// loop: SLEEP; BRA loop; NOP. Once both blocks are built, the block after
// the wake-up jumps on to the SLEEP block, whose run flag must stop the
// chain there, with the interpreter's count.
TEST_P(ChainedBlocks, RunFlagStopsTheChain) {
    auto run = [&](RunFn core) {
        SetUp();
        Code(LOAD_ADDRESS, {0x001B, 0xAFFD, 0x0009});
        std::vector<int64_t> counts;
        for (int i = 0; i < 3; ++i) {
            counts.push_back(RunUntilSleepOn(core));
            ClearRunFlags(RUN_SLEEP);
        }
        counts.push_back(g_Sh4Registers.PC);
        return counts;
    };
    EXPECT_EQ(run(Translating()), run(kCore0.run));
}

// Loops over several blocks with grants that end inside them: every call of
// the run loop stops within a block of its grant, with the registers, RAM
// and count the interpreter has after as many instructions.
TEST_P(ChainedBlocks, SubSliceEndStopsTheChain) {
    // A guest image, or code.
    const struct {
        const char* what;
        const char* guest;
        std::initializer_list<uint16_t> code;
    } programs[] = {
        // MOV #100,R2; loop: ADD #1,R1; BRA next; NOP; next: DT R2; BF loop; SLEEP
        {"BRA to the next block, BF back", nullptr, {0xE264, 0x7101, 0xA000, 0x0009, 0x4210, 0x8BFA, 0x001B}},
        // MOV #30,R2; loop: ADD #1,R1; DT R2; BT done; BRA loop; ADD #2,R3; NOP; done: SLEEP
        {"a block of register forms looping on itself by BRA", nullptr,
         {0xE21E, 0x7101, 0x4210, 0x8902, 0xAFFB, 0x7302, 0x0009, 0x001B}},
        {"every kind of exit", "chain_exits", {}},
    };
    for (const auto& p : programs) {
        auto load = [&] {
            SetUp();
            if (!p.guest) Code(LOAD_ADDRESS, p.code);
            else LoadGuest(p.guest);
            g_Sh4Registers.R[8] = 40;  // iterations of chain_exits before its SLEEP
        };
        for (int32_t grant = 1; grant <= 14; ++grant) {  // 14: a whole grant
            SCOPED_TRACE(std::string(p.what) + ", grant " + std::to_string(grant));
            int32_t budget = grant < 14 ? grant : 10000;
            load();
            std::vector<Snapshot> trace = RunInGrants(Translating(), budget, 5000);
            ASSERT_TRUE(GetRunFlags() & RUN_SLEEP) << "the program ends";
            for (const Snapshot& t : trace) ASSERT_LT(t.count, budget + 16) << "one block past the grant at most";
            load();
            ExpectInterpreterAgrees(trace);
        }
    }
}

// An interrupt request raised by a store in the slot of a block's BRA: the
// chain stops after that block, so the interrupt is taken where the
// interpreter takes it (SPC at the branch target), not later in the loop.
// The third store raises IRL, the handler's store lowers it again.
int32_t storesSeen;
void RequestInterruptOnThirdStore(uint32_t, uint32_t value) {
    ++storesSeen;
    if (storesSeen >= 3) SH4::SetIrl(storesSeen == 3 ? value : 15);
}

TEST_P(ChainedBlocks, InterruptRequestStopsTheChain) {
    constexpr uint32_t HOOK = 0x14000000, VBR = 0x8C020000;
    auto run = [&](RunFn core) {
        SetUp();
        MMAP::Write keep = MMAP::g_PageTables.write32[HOOK >> 16];
        MMAP::g_PageTables.write32[HOOK >> 16] = RequestInterruptOnThirdStore;
        storesSeen = 0;
        // a: ADD #1,R1; BRA b; MOV.L R9,@R10 / b: ADD #1,R2; BRA c; NOP /
        // c: ADD #1,R5; BRA a; NOP / handler: MOV.L R9,@R10; SLEEP
        Code(LOAD_ADDRESS, {0x7101, 0xA000, 0x2A92, 0x7201, 0xA000, 0x0009, 0x7501, 0xAFF7, 0x0009});
        Code(VBR + 0x600, {0x2A92, 0x001B});
        SH4::WriteSR(SR_MD);  // interrupts enabled, IMASK 0 (first: it switches banks)
        g_Sh4Registers.VBR = VBR;
        g_Sh4Registers.R[9] = 9;  // IRL level 9: priority 6
        g_Sh4Registers.R[10] = HOOK;
        int64_t n = RunUntilSleepOn(core);
        MMAP::g_PageTables.write32[HOOK >> 16] = keep;
        SH4::SetIrl(15);
        return Take(LOAD_ADDRESS, 0x20, n);
    };
    Snapshot want = run(kCore0.run);
    EXPECT_EQ(want.regs.SPC, LOAD_ADDRESS + 6) << "taken after the third store's block";
    EXPECT_EQ(Compare(want, run(Translating())), "");
}

// Code that stores ADD #2,R1 (R3) over an ADD #1,R1 that already ran (at
// R4): the new instruction runs from then on, whether the store is in the
// block before it (already built, and built before the storing block) or
// in the loop's own block, behind the ADD.
TEST_P(ChainedBlocks, RewrittenCodeIsBuiltAgain) {
    const struct {
        const char* what;
        std::initializer_list<uint16_t> code;
        uint32_t at;
    } programs[] = {
        // MOV #5,R2; BRA b; NOP / a: MOV.W R3,@R4; BRA b; NOP /
        // b: ADD #1,R1; DT R2; BF a; SLEEP
        {"the block jumped to", {0xE205, 0xA003, 0x0009, 0x2431, 0xA000, 0x0009, 0x7101, 0x4210, 0x8BF9, 0x001B}, 12},
        // loop: ADD #1,R1; MOV.W R3,@R4; DT R2; BF loop; SLEEP
        {"the loop's own block", {0x7101, 0x2431, 0x4210, 0x8BFB, 0x001B}, 0},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.what);
        auto run = [&](RunFn core) {
            SetUp();
            Code(LOAD_ADDRESS, p.code);
            g_Sh4Registers.R[2] = 5;
            g_Sh4Registers.R[3] = 0x7102;  // ADD #2,R1
            g_Sh4Registers.R[4] = LOAD_ADDRESS + p.at;
            return Take(LOAD_ADDRESS, 0x20, RunUntilSleepOn(core));
        };
        Snapshot want = run(kCore0.run);
        EXPECT_EQ(want.regs.R[1], 9u) << "ADD #1 once, then ADD #2 four times";
        EXPECT_EQ(Compare(want, run(Translating())), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Translating, ChainedBlocks,
                         ::testing::Combine(::testing::Values(kCore1, kCore2), ::testing::Values(0u, FullOptions())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "FullOptions" : "NoOptions");
                         });

// Core 2: a block built under FPSCR.SZ = 0 that is entered again after
// FSCHG set SZ is built again for SZ = 1, where its FMOV FR2,FR0 moves the
// pair DR2 (FR1 takes FR3's bits).
class ChainedFpuBlocks : public CoreFixture, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ChainedFpuBlocks, BlockOfAnotherModeIsBuiltAgain) {
    const struct {
        const char* what;
        std::initializer_list<uint16_t> code;
        uint32_t r2;
    } programs[] = {
        // BRA x; MOV #2,R2 / x: FMOV FR2,FR0; ADD #1,R1; BRA y; NOP /
        // y: DT R2; BT done; FSCHG / z: BRA x; NOP / done: SLEEP
        {"entered by a chained exit",
         {0xA000, 0xE202, 0xF02C, 0x7101, 0xA000, 0x0009, 0x4210, 0x8902, 0xF3FD, 0xAFF7, 0x0009, 0x001B},
         0},
        // x: FMOV FR2,FR0; ADD #1,R1; DT R2; BT done; BRA x; FSCHG / NOP / done: SLEEP
        {"looping on itself with FSCHG in the slot of its BRA",
         {0xF02C, 0x7101, 0x4210, 0x8902, 0xAFFA, 0xF3FD, 0x0009, 0x001B},
         3},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.what);
        auto run = [&](RunFn core) {
            SetUp();
            ASSERT_EQ(SH4::Przygotuj(GetParam()), 0);
            StartAt(LOAD_ADDRESS);
            Code(LOAD_ADDRESS, p.code);
            for (uint32_t i = 0; i < 4; ++i) g_Sh4Registers.FR[i] = 0x3F800000 + (i << 20);
            g_Sh4Registers.R[2] = p.r2;
            RunUntilSleepOn(core);
        };
        run(kCore0.run);
        Sh4Registers want = g_Sh4Registers;
        EXPECT_EQ(want.FR[1], want.FR[3]) << "an FMOV under SZ = 1 moved DR2";
        run(kCore2.run);
        EXPECT_EQ(g_Sh4Registers.FR[0], want.FR[0]);
        EXPECT_EQ(g_Sh4Registers.FR[1], want.FR[1]);
        EXPECT_EQ(g_Sh4Registers.R[1], want.R[1]);
        EXPECT_EQ(g_Sh4Registers.FPSCR, want.FPSCR);
    }
}

INSTANTIATE_TEST_SUITE_P(Options, ChainedFpuBlocks, ::testing::Values(0u, FullOptions()));

}  // namespace
