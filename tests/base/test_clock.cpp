// Pacing clocks, driven by setting the shared sample directly.
#include <gtest/gtest.h>
#include <windows.h>
#include <climits>
#include "base/clock.h"

namespace {

struct ClockFixture : ::testing::Test {
  int64_t savedFrequency = 0, savedNow = 0, savedOrigin = 0;
  int32_t savedMs = 0;
  static constexpr int64_t kBase = 123456789012LL;
  void SetUp() override {
    savedFrequency = PerfClock::frequency;
    savedNow = PerfClock::now;
    savedOrigin = PerfClock::origin;
    savedMs = PerfClock::nowMs;
    PerfClock::frequency = 10000000;
    PerfClock::now = kBase;
  }
  void TearDown() override {
    PerfClock::frequency = savedFrequency;
    PerfClock::now = savedNow;
    PerfClock::origin = savedOrigin;
    PerfClock::nowMs = savedMs;
  }
  // The SH-4 pacer's settings: 360 MIPS, granules of 1000, at most 20000 a poll.
  RateCounter Sh4Pacer() {
    RateCounter c;
    c.SetRate(360000000, 1000, 20000);
    c.Restart();
    return c;
  }
};

}  // namespace

TEST_F(ClockFixture, NewCounterAndSetRateLimits) {
  RateCounter c;
  EXPECT_EQ(c.rate, INT32_MAX);
  EXPECT_EQ(c.granularity, 0);
  EXPECT_EQ(c.cap, 0);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(c.granted, 0);
  c.start = 55;
  c.SetRate(0, 0, -5);
  EXPECT_EQ(c.rate, INT32_MAX);
  EXPECT_EQ(c.granularity, 1);
  EXPECT_EQ(c.cap, 0);
  EXPECT_EQ(c.start, 55);  // SetRate leaves the start point alone
  EXPECT_EQ(Sh4Pacer().ticksPerGranule, 27);
}

TEST_F(ClockFixture, GrantsStartAtOneGranule) {
  RateCounter c = Sh4Pacer();
  PerfClock::now = kBase + 26;
  EXPECT_EQ(c.Poll(1), 0);
  EXPECT_EQ(c.granted, 0);
  EXPECT_EQ(c.due, 0);
  PerfClock::now = kBase + 27;
  EXPECT_EQ(c.Poll(1), 972);
  EXPECT_EQ(c.granted, 972);
  // Without consumption the same units stay due.
  EXPECT_EQ(c.Poll(1), 972);
  c.Consume(972);
  EXPECT_EQ(c.Poll(1), 0);
  // Time accrues again from the moved start point.
  PerfClock::now = kBase + 27 + 270;
  EXPECT_EQ(c.Poll(1), 9720);
}

TEST_F(ClockFixture, StallDropsTheBacklogAboveTheCap) {
  RateCounter c = Sh4Pacer();
  PerfClock::now = kBase + 10000000;  // one second behind
  EXPECT_EQ(c.Poll(1), 20000);
  EXPECT_EQ(c.granted, 20000);
  EXPECT_EQ(c.due, 360000000);
  EXPECT_EQ(c.start, PerfClock::now);
  EXPECT_EQ(c.Poll(1), 0);  // the second of backlog is gone
  // An unclamped poll grants everything due.
  PerfClock::now += 10000000;
  EXPECT_EQ(c.Poll(0), 360000000);
  // Restart also forgets what is due.
  c.Restart();
  EXPECT_EQ(c.Poll(0), 0);
}

TEST_F(ClockFixture, ConsumingAheadOfRealTimeGrantsNothingUntilItCatchesUp) {
  RateCounter c = Sh4Pacer();
  PerfClock::now = kBase + 27;
  ASSERT_EQ(c.Poll(1), 972);
  c.Consume(3600);  // 100 ticks' worth of work
  EXPECT_EQ(c.start, kBase + 100);
  for (int64_t t : {27, 60, 99, 100, 126}) {
    PerfClock::now = kBase + t;
    EXPECT_EQ(c.Poll(1), 0) << "at tick " << t;
  }
  PerfClock::now = kBase + 127;
  EXPECT_EQ(c.Poll(1), 972);
  // A negative count moves the start back.
  c.Consume(-3600);
  EXPECT_EQ(c.start, kBase);
}

TEST_F(ClockFixture, LongStallsNeverOverflowIntoANegativeGrant) {
  struct Case {
    int32_t rate, granularity, cap;
    int64_t elapsed;
  };
  const Case cases[] = {
      {360000000, 1000, 20000, 30LL * 86400 * 10000000},  // a month: elapsed × rate passes 2^63
      {360000000, 1000, 20000, INT64_MAX / 4},
      {INT32_MAX, 1, 100, INT64_MAX / 2},
      {44100, 1, 500, INT64_MAX / 2},
      {28800000, 1, 28800000, 1LL << 40},
  };
  for (const Case& k : cases) {
    RateCounter c;
    c.SetRate(k.rate, k.granularity, k.cap);
    PerfClock::now = kBase;
    c.Restart();
    PerfClock::now = kBase + k.elapsed;
    EXPECT_EQ(c.Poll(0), INT32_MAX) << k.rate << " " << k.elapsed;
    EXPECT_EQ(c.due, INT32_MAX);
    EXPECT_EQ(c.Poll(1), k.cap);
    EXPECT_EQ(c.start, PerfClock::now);
    // The counter keeps working after the stall.
    PerfClock::now += 10000000;
    int32_t units = c.Poll(0);
    EXPECT_GT(units, 0);
    EXPECT_EQ(units, static_cast<int32_t>(std::min<int64_t>(k.rate, INT32_MAX)));
  }
  // The unlimited rate: past a granule a clamped poll grants the cap.
  RateCounter u;
  u.SetRate(0, 1, 77);
  PerfClock::now = kBase;
  u.Restart();
  PerfClock::now = kBase + 10000000;
  EXPECT_EQ(u.Poll(0), INT32_MAX);
  EXPECT_EQ(u.Poll(1), 77);
}

TEST_F(ClockFixture, MillisecondsCountFromTheInitSample) {
  PerfClock::Init();
  EXPECT_EQ(PerfClock::frequency, 10000000);
  EXPECT_EQ(PerfClock::nowMs, 0);
  EXPECT_EQ(PerfClock::origin, PerfClock::now);
  Sleep(20);
  int64_t ms = PerfClock::Sample();
  EXPECT_GE(ms, 19);
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(PerfClock::nowMs, ms);
  // Weeks after Init the value is still the distance from Init.
  PerfClock::origin = PerfClock::now - 21LL * 86400 * 10000000;
  ms = PerfClock::Sample();
  EXPECT_GE(ms, 21LL * 86400 * 1000);
  EXPECT_EQ(PerfClock::nowMs, static_cast<int32_t>(ms));
}
