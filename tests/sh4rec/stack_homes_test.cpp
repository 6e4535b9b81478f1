// Core 2's loops address the SH-4 state they keep in memory (guest registers
// without a host register, SR, the instruction count) through a register:
// a spare host register pointing at the state, or, in loops of register
// forms with none to spare, stack slots holding copies. Every way out of such
// a loop, at every point a grant can end, leaves the state the interpreter
// has after as many instructions, and calls in the loop see the state.
#include "fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

class LoopHomes : public CoreFixture, public ::testing::WithParamInterface<uint32_t> {
protected:
    void Load(uint32_t iterations) {
        CoreFixture::SetUp();
        ASSERT_EQ(SH4::Przygotuj(GetParam()), 0);
        LoadGuest("loop_homes");
        StartAt(LOAD_ADDRESS);
        g_Sh4Registers.R[8] = iterations;
    }
};

// Grants of 1 to 13 instructions end the sub-slice at every instruction of
// every loop (exits by the loop tests); a whole grant runs each loop to its
// end (the side and main exits). After every call the interpreter, given the
// same count, holds the same registers.
TEST_P(LoopHomes, EveryExitWritesTheLoopsWordsBack) {
    for (uint32_t iterations : {1u, 2u, 40u}) {
        for (int32_t grant = 1; grant <= 14; ++grant) {
            SCOPED_TRACE("iterations " + std::to_string(iterations) + ", grant " + std::to_string(grant));
            int32_t budget = grant < 14 ? grant : 10000;
            Load(iterations);
            std::vector<Snapshot> trace;
            for (int32_t i = 0; i < 20000 && !(GetRunFlags() & RUN_SLEEP); ++i) {
                int32_t n = kCore2.run(budget);
                trace.push_back(Take(LOAD_ADDRESS, 0x600, n));
            }
            ASSERT_TRUE(GetRunFlags() & RUN_SLEEP) << "the program ends";
            Load(iterations);
            for (size_t i = 0; i < trace.size(); ++i) {
                int32_t n = kCore0.run(int32_t(trace[i].count));
                ASSERT_EQ(Compare(Take(LOAD_ADDRESS, 0x600, n), trace[i]), "") << "call " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recompiler, LoopHomes, ::testing::Values(0u, FullOptions()),
                         [](const auto& info) { return info.param ? "FullOptions" : "NoOptions"; });

}  // namespace
