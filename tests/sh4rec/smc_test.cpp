// Self-modifying code on the translating cores: code that already ran and
// was translated is rewritten by the guest (word and longword stores, a
// store-queue burst) or by a 32-byte block write, and the new code runs.
#include "fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

class SelfModifyingCode : public CoreFixture, public ::testing::WithParamInterface<sh4test::Core> {};

TEST_P(SelfModifyingCode, RewrittenRoutineRunsItsNewInstructions) {
    LoadGuest("smc");
    ASSERT_GT(RunUntilSleepOn(GetParam().run), 0);
    EXPECT_EQ(Output(0), 1u) << "first call";
    EXPECT_EQ(Output(1), 3u) << "after a word store";
    EXPECT_EQ(Output(2), 51u) << "after a longword store";
    EXPECT_EQ(Output(3), 115u) << "after a store-queue burst";
}

// A block write (the path of the store queues and the DMA channels) over a
// translated block replaces it.
TEST_P(SelfModifyingCode, BlockWriteOverTranslatedCode) {
    const uint32_t code = 0x8C010100;
    Code(code, {0x7001, 0x001B});  // ADD #1,R0; SLEEP
    StartAt(code);
    ASSERT_GT(RunUntilSleepOn(GetParam().run), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
    uint32_t words[8];
    for (uint32_t& w : words) w = 0x00090009;
    words[0] = 0x001B7005;  // ADD #5,R0; SLEEP
    MMAP::WriteBlock32(code, words);
    StartAt(code);
    ASSERT_GT(RunUntilSleepOn(GetParam().run), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 6u);
}

// A block that branches back to its own start rewrites its first
// instruction on the first pass: from the second pass on the new one runs.
TEST_P(SelfModifyingCode, LoopRewritingItsOwnBody) {
    const uint32_t code = 0x8C010100;
    // loop: ADD #1,R0; MOV.W R3,@R4; DT R9; BF loop; SLEEP
    Code(code, {0x7001, 0x2431, 0x4910, 0x8BFB, 0x001B});
    StartAt(code);
    g_Sh4Registers.R[3] = 0x7002;  // ADD #2,R0
    g_Sh4Registers.R[4] = code;
    g_Sh4Registers.R[9] = 10;
    ASSERT_GT(RunUntilSleepOn(GetParam().run), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u + 2 * 9);
}

INSTANTIATE_TEST_SUITE_P(Translating, SelfModifyingCode, ::testing::Values(kCore0, kCore1, kCore2),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
