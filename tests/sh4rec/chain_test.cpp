// Blocks of cores 1 and 2 that jump on to the next block without going
// back to the run loop stop exactly where the run loop would: at a run
// flag and at the end of the sub-slice.
#include "fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

class ChainedBlocks : public CoreFixture, public ::testing::WithParamInterface<sh4test::Core> {};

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
    EXPECT_EQ(run(GetParam().run), run(kCore0.run));
}

// A loop of blocks on one page with grants that end inside it: the same
// registers and count as the interpreter.
TEST_P(ChainedBlocks, SubSliceEndStopsTheChain) {
    auto run = [&](RunFn core, int32_t grant) {
        SetUp();
        // MOV #100,R2; loop: ADD #1,R1; BRA next; NOP; next: DT R2; BF loop; SLEEP
        Code(LOAD_ADDRESS, {0xE264, 0x7101, 0xA000, 0x0009, 0x4210, 0x8BFA, 0x001B});
        int64_t n = RunUntilSleepOn(core, 50000000, grant);
        EXPECT_GT(n, 0);
        return Take(LOAD_ADDRESS, 0x100, n);
    };
    for (int32_t grant : {1, 2, 5, 13, 10000}) {
        SCOPED_TRACE(grant);
        Snapshot want = run(kCore0.run, grant);
        Snapshot got = run(GetParam().run, grant);
        EXPECT_EQ(want.regs.R[1], 100u);
        EXPECT_EQ(Compare(want, got), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Translating, ChainedBlocks, ::testing::Values(kCore1, kCore2),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
