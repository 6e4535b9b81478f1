// The presenter's statistics and status line: rates over periods of at
// least about 0.3 s, no rate from two samples without time between them,
// and the texts and colour of the line.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "core/shell/mainloop.h"
#include "pvr/renderer.h"
#include "video/output.h"
#include "video/present.h"

namespace {

TEST(StatusLine, TextsAndTheColourOfTheSh4Share) {
    struct Case {
        double fps, rps, executed, due;
        const char* rates;
        const char* sh4;
        uint32_t color;
    };
    const Case cases[] = {
        {59.5, 0, 200, 200, " FPS=59.50 RPS=0.00 SH4=", "200.000/200.000", 0xFF80FF80},  // full speed
        {60, 30.5, 100, 200, " FPS=60.00 RPS=30.50 SH4=", "100.000/200.000", 0xFFBFBF80},  // half
        {1, 2, 0, 100, " FPS=1.00 RPS=2.00 SH4=", "0.000/100.000", 0xFFFF8080},           // stalled
        {0, 0, 0, 0, " FPS=0.00 RPS=0.00 SH4=", "0.000/0.000", 0xFF808080},               // nothing due
        {0, 0, 5, 0, " FPS=0.00 RPS=0.00 SH4=", "5.000/0.000", 0xFF80FF80},               // more than due
        {0, 0, 300, 200, " FPS=0.00 RPS=0.00 SH4=", "300.000/200.000", 0xFF80FF80},
    };
    for (const Case& c : cases) {
        HOLLY::StatusLine line = HOLLY::MakeStatusLine(c.fps, c.rps, c.executed, c.due);
        EXPECT_STREQ(line.rates.CStr(), c.rates);
        EXPECT_STREQ(line.sh4.CStr(), c.sh4);
        EXPECT_EQ(line.color, c.color) << std::hex << line.color << " for " << c.executed << "/" << c.due;
    }
}

// With the output window hidden the presenter only counts, so no device is needed.
TEST(Statistics, RatesAreTakenOverPeriodsOfAtLeastAThirdOfASecond) {
    HOLLY::PrepareOutput();
    HOLLY::OutputState& o = HOLLY::g_Output;
    o.visible = 0;
    PerfClock::frequency = 10000000;
    PerfClock::now = 5000000000LL;
    o.lastStatsTime = PerfClock::now;
    HOLLY::PVR::RenderCount = 0;
    Zelkora::Sh4PacedTotal = Zelkora::Sh4ExecutedTotal = 0;

    // Two frames at the same sample: no time passed, nothing is divided by it.
    EXPECT_EQ(HOLLY::PokazObraz(), 0);
    EXPECT_EQ(HOLLY::PokazObraz(), 0);
    EXPECT_EQ(o.frameCount, 2u);
    EXPECT_EQ(o.framesPerSecond, 0.0);
    // 0.29 s later the period goes on.
    PerfClock::now += 2900000;
    EXPECT_EQ(HOLLY::PokazObraz(), 0);
    EXPECT_EQ(o.frameCount, 3u);
    EXPECT_EQ(o.framesPerSecond, 0.0);
    // At 0.5 s: rates over the half second, the counts start again.
    PerfClock::now += 2100000;
    HOLLY::PVR::RenderCount = 4;
    Zelkora::Sh4PacedTotal = 100000000;
    Zelkora::Sh4ExecutedTotal = 50000000;
    EXPECT_EQ(HOLLY::PokazObraz(), 0);
    EXPECT_DOUBLE_EQ(o.framesPerSecond, 6.0);
    EXPECT_DOUBLE_EQ(o.rendersPerSecond, 8.0);
    EXPECT_DOUBLE_EQ(o.sh4DueRate, 200.0);
    EXPECT_DOUBLE_EQ(o.sh4Rate, 100.0);
    EXPECT_EQ(o.frameCount, 1u);
    EXPECT_EQ(HOLLY::PVR::RenderCount, 0);
    EXPECT_EQ(Zelkora::Sh4PacedTotal, 0);
    EXPECT_EQ(Zelkora::Sh4ExecutedTotal, 0);
    EXPECT_EQ(o.lastStatsTime, PerfClock::now);
    // A sample that lies before the period's start gives no rate either.
    PerfClock::now -= 1000;
    EXPECT_EQ(HOLLY::PokazObraz(), 0);
    EXPECT_DOUBLE_EQ(o.framesPerSecond, 6.0);
}

}  // namespace
