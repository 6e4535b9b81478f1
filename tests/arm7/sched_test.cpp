// Pacing of the ARM7 by the sound block: the clock, the hold by ARMRST and
// the cycles granted per service call.
#include "arm7_fixture.h"

#include "base/clock.h"
#include "core/shell/config.h"

namespace {

using namespace arm7test;

Arm7State& s = g_Arm7State;

class Arm7Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        FreshMachine();
        PerfClock::frequency = 10000000;
        PerfClock::now = 5000000;
        g_MainConfig.arm7Clock = -1;
        ASSERT_EQ(AICA::ARM::Przygotuj(), 0);
        // A loop of one block: add r0, r0, #1; b 0.
        Poke(0, 0xE2800001);
        Poke(4, 0xEAFFFFFD);
    }
    void Advance(int64_t ticks) { PerfClock::now += ticks; }
};

TEST_F(Arm7Pacing, DefaultClockGivesTwoUnitsPerCycle) {
    EXPECT_EQ(AICA::ARM::Pacer().rate, 5644800);
    EXPECT_EQ(AICA::ARM::Pacer().cap, 500);
    g_MainConfig.arm7Clock = 1000000;
    AICA::ARM::Przygotuj();
    EXPECT_EQ(AICA::ARM::Pacer().rate, 2000000);
}

TEST_F(Arm7Pacing, HeldProcessorNeitherRunsNorMovesThePacer) {
    EXPECT_EQ(AICA::ARM::Held(), 1);
    int64_t start = AICA::ARM::Pacer().start;
    Advance(1000000);
    EXPECT_EQ(AICA::ARM::Run(), 0);
    EXPECT_EQ(AICA::ARM::Pacer().start, start);
    EXPECT_EQ(s.R[0], 0u);
    EXPECT_EQ(ARM7::r::BlockEntry(0), nullptr);
}

TEST_F(Arm7Pacing, ReleaseResetsTheProcessorAndRestartsThePacer) {
    s.R[15] = 0x1234;
    s.CPSR = 0x1F;
    Advance(1000000);
    AICA::ARM::SetResetLine(0);
    EXPECT_EQ(AICA::ARM::Held(), 0);
    EXPECT_EQ(s.R[15], 0u);
    EXPECT_EQ(s.CPSR, 0xD3u);
    EXPECT_EQ(AICA::ARM::Pacer().start, PerfClock::now);
    // No time has passed since the release: nothing runs.
    AICA::ARM::Run();
    EXPECT_EQ(ARM7::r::BlockEntry(0), nullptr);
    // One emulated millisecond: 5644 units, capped at 500 per call.
    Advance(10000);
    AICA::ARM::Run();
    EXPECT_GE(s.cyclesDone, 500u);
    EXPECT_LT(s.cyclesDone, 500u + 8);
    EXPECT_EQ(s.R[0], s.cyclesDone / 8);
}

TEST_F(Arm7Pacing, RunsForTheTimePassedAndHoldsBackAnOvershoot) {
    AICA::ARM::SetResetLine(0);
    uint32_t total = 0;
    // 100 calls, each 100 ticks apart: 56.448 units each.
    for (int32_t i = 0; i < 100; ++i) {
        Advance(100);
        AICA::ARM::Run();
        total += s.cyclesDone;
        s.cyclesDone = 0;
    }
    // 5644.8 units in all, within the pacer's rounding of each call's
    // hold-back (less than one host tick a call).
    EXPECT_NEAR(double(total), 5644.8, 60.0);
}

TEST_F(Arm7Pacing, RepeatedLineLevelsChangeNothing) {
    AICA::ARM::SetResetLine(1);
    EXPECT_EQ(AICA::ARM::Held(), 1);
    AICA::ARM::SetResetLine(0);
    Advance(20000);
    AICA::ARM::Run();
    uint32_t pc = s.R[15], r0 = s.R[0];
    ASSERT_NE(r0, 0u);
    // Released again while running: no reset.
    AICA::ARM::SetResetLine(0);
    EXPECT_EQ(s.R[15], pc);
    EXPECT_EQ(s.R[0], r0);
    // Held: the state stays as it was and nothing runs.
    AICA::ARM::SetResetLine(1);
    AICA::ARM::SetResetLine(5);
    Advance(20000);
    AICA::ARM::Run();
    EXPECT_EQ(s.R[0], r0);
}

TEST_F(Arm7Pacing, ArmrstWriteFromTheSh4ReleasesTheProcessor) {
    AICA::MMAP::WriteRegisterLong(AICA::ARMRST, 0);
    EXPECT_EQ(AICA::ARM::Held(), 0);
    Advance(20000);
    AICA::ARM::Run();
    EXPECT_NE(s.R[0], 0u);
    AICA::MMAP::WriteRegisterLong(AICA::ARMRST, 1);
    EXPECT_EQ(AICA::ARM::Held(), 1);
}

}  // namespace
