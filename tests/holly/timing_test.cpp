// Video timing measured in emulated time: the test owns the performance
// clock (27,000,000 ticks a second, one tick per pixel at 27 MHz).
#include <vector>

#include "holly_fixture.h"

using namespace HOLLY;

namespace {

constexpr int64_t kFrequency = 27000000;

struct Mode {
  const char* name;
  uint32_t fbRCtrl, spgLoad, spgVblank, spgVblankInt, spgControl;
  int32_t pixelClock, pixelsPerLine, linesPerFrame, vblankIn, vblankOut;
};

// The sync settings the boot ROM programs for the three cable types, and the
// register values at preparation with the sync generator switched on.
const Mode kModes[] = {
    {"NTSC interlaced", 0x00000001, 0x020C0359, 0x00240204, 0x00150104, 0x150, 27000000, 857, 524, 260, 21},
    {"PAL interlaced", 0x00000001, 0x0270035F, 0x002C026C, 0x00150136, 0x190, 27000000, 863, 624, 310, 21},
    {"VGA", 0x00800001, 0x020C0359, 0x00280208, 0x00150208, 0x100, 27000000, 857, 524, 520, 21},
    {"NTSC 240 lines", 0x00000001, 0x01060359, 0x01500104, 0x00150104, 0x100, 13500000, 857, 262, 260, 21},
};

class TimingTest : public HollyTest {
 protected:
  void SetUp() override {
    HollyTest::SetUp();
    PerfClock::frequency = kFrequency;
    PerfClock::now = 0;
    FrameReady = 0;
  }

  void Program(const Mode& m) {
    W32(FB_R_CTRL, m.fbRCtrl);
    W32(SPG_LOAD, m.spgLoad);
    W32(SPG_VBLANK, m.spgVblank);
    W32(SPG_VBLANK_INT, m.spgVblankInt);
    W32(SPG_CONTROL, m.spgControl);
    RestartTiming();
  }

  void Step(int64_t ticks) {
    PerfClock::now += ticks;
    StepTiming(1, 0, 0);
  }

  // Runs for the given time in steps of 10 microseconds and records when each
  // frame ended and each V-blank interrupt was raised.
  struct Events {
    std::vector<int64_t> frames, vblankIn, vblankOut;
  };
  Events Run(int64_t ticks, int64_t step = kFrequency / 100000) {
    Events e;
    for (int64_t t = 0; t < ticks; t += step) {
      Step(step);
      if (FrameReady) {
        e.frames.push_back(PerfClock::now);
        FrameReady = 0;
      }
      if (Reg(SB_ISTNRM) & ISTNRM_VBLANK_IN) e.vblankIn.push_back(PerfClock::now);
      if (Reg(SB_ISTNRM) & ISTNRM_VBLANK_OUT) e.vblankOut.push_back(PerfClock::now);
      ClearInterrupt(ISTNRM_VBLANK_IN | ISTNRM_VBLANK_OUT);
    }
    return e;
  }

  static uint32_t Line() { return Reg(SPG_STATUS) & 0x1FF; }

  // Arms the V-blank Maple trigger with a list that ends after one word.
  static void ArmMaple() {
    *reinterpret_cast<uint32_t*>(::MMAP::g_Ram) = 0x80000700;
    W32(SB_MDSTAR, 0x0C000000);
    W32(SB_MDTSEL, 1);
    W32(SB_MDEN, 1);
  }
  // Whether a Maple DMA run ended since the last look.
  static bool MapleRan() {
    bool ran = (Reg(SB_ISTNRM) & 0x1000) != 0;
    ClearInterrupt(0x1000);
    return ran && Reg(SB_MDST) == 0;
  }
};

TEST_F(TimingTest, FrameRateLinesAndVblankTimingOfEachMode) {
  for (const Mode& m : kModes) {
    SCOPED_TRACE(m.name);
    SetUp();
    Program(m);
    Events e = Run(kFrequency);  // one emulated second

    const double frameSeconds = double(m.pixelsPerLine) * m.linesPerFrame / m.pixelClock;
    const double lineSeconds = double(m.pixelsPerLine) / m.pixelClock;
    const double stepSeconds = 1e-5;
    ASSERT_GE(e.frames.size(), 40u);
    EXPECT_NEAR(double(e.frames.size()), 1.0 / frameSeconds, 1.0);
    double period = double(e.frames.back() - e.frames.front()) / kFrequency / double(e.frames.size() - 1);
    EXPECT_NEAR(period, frameSeconds, stepSeconds / 10);

    // One V-blank in and one V-blank out in every frame, at their lines.
    ASSERT_GE(e.vblankIn.size(), e.frames.size() - 1);
    ASSERT_GE(e.vblankOut.size(), e.frames.size() - 1);
    for (size_t f = 0; f + 1 < e.frames.size(); ++f) {
      int64_t start = e.frames[f];
      std::vector<int64_t> in, out;
      for (int64_t t : e.vblankIn)
        if (t > start && t <= e.frames[f + 1]) in.push_back(t);
      for (int64_t t : e.vblankOut)
        if (t > start && t <= e.frames[f + 1]) out.push_back(t);
      ASSERT_EQ(in.size(), 1u) << "frame " << f;
      ASSERT_EQ(out.size(), 1u) << "frame " << f;
      EXPECT_NEAR(double(in[0] - start) / kFrequency, m.vblankIn * lineSeconds, 2 * stepSeconds) << f;
      EXPECT_NEAR(double(out[0] - start) / kFrequency, m.vblankOut * lineSeconds, 2 * stepSeconds) << f;
    }

    // Scan lines: one line's time per step from a frame start to the next.
    const int64_t lineTicks = int64_t(m.pixelsPerLine) * kFrequency / m.pixelClock;
    while (!FrameReady) Step(lineTicks);
    FrameReady = 0;
    int32_t lines = 0;
    do {
      Step(lineTicks);
      ++lines;
    } while (!FrameReady && lines < 2000);
    EXPECT_EQ(lines, m.linesPerFrame);
  }
}

TEST_F(TimingTest, APartialLineStaysDue) {
  Program(kModes[3]);  // 13.5 MHz: two ticks a pixel, 1714 a line
  Step(1000);
  EXPECT_EQ(Line(), 0u);
  Step(713);
  EXPECT_EQ(Line(), 0u);
  Step(1);
  EXPECT_EQ(Line(), 1u);
  Step(1713);
  EXPECT_EQ(Line(), 1u);
  Step(1715);
  EXPECT_EQ(Line(), 3u);
  Step(1713);
  EXPECT_EQ(Line(), 3u);
  Step(1);
  EXPECT_EQ(Line(), 4u);
}

TEST_F(TimingTest, StoppedGeneratorMakesNoLinesAndLosesNoTime) {
  Mode m = kModes[0];
  m.spgControl &= ~0x100u;
  Program(m);
  ArmMaple();
  Events e = Run(kFrequency / 10);
  EXPECT_TRUE(e.frames.empty());
  EXPECT_TRUE(e.vblankIn.empty());
  EXPECT_TRUE(e.vblankOut.empty());
  EXPECT_EQ(Reg(SPG_STATUS), 0u);
  // The Maple V-blank trigger has run once, at the first step.
  EXPECT_TRUE(MapleRan());
  Run(kFrequency / 10);
  EXPECT_FALSE(MapleRan());

  // Switched on, it starts from now: no burst for the time it stood still.
  W32(SPG_CONTROL, kModes[0].spgControl);
  Step(857 * 100 + 5);
  EXPECT_EQ(Line(), 100u);
}

TEST_F(TimingTest, FieldBitAlternatesOnlyWhenInterlaced) {
  Program(kModes[0]);
  const int64_t frame = 857 * 524;
  uint32_t field = Reg(SPG_STATUS) & 0x400;
  for (int f = 0; f < 6; ++f) {
    Step(frame);
    ASSERT_EQ(FrameReady, 1);
    FrameReady = 0;
    EXPECT_NE(Reg(SPG_STATUS) & 0x400, field) << f;
    field = Reg(SPG_STATUS) & 0x400;
  }
  W32(SPG_CONTROL, 0x140);  // progressive
  Step(frame);
  Step(frame);
  EXPECT_EQ(Reg(SPG_STATUS) & 0x400, 0u);
}

TEST_F(TimingTest, StatusShowsLineAndBlank) {
  // Blank from line 260 to 336 (end above start) in a 262-line frame.
  Program(kModes[3]);
  const int64_t line = 2 * 857;
  Step(100 * line);
  EXPECT_EQ(Reg(SPG_STATUS) & 0x2BFF, 100u);
  Step(160 * line + 1);  // line 260: blank, line number no longer shown
  EXPECT_EQ(Reg(SPG_STATUS) & 0x2BFF, 0x2800u);

  // Blank wrapping the frame end: from line 516 to line 36.
  W32(SPG_LOAD, 0x020C0359);
  W32(SPG_VBLANK, 0x00240204);
  W32(FB_R_CTRL, 0x00800001);
  RestartTiming();
  const int64_t fast = 857;  // 27 MHz now
  Step(264 * fast);          // 524 lines: wrap to line 0
  ASSERT_EQ(FrameReady, 1);
  Step(10 * fast);  // line 10: blank, number hidden
  EXPECT_EQ(Reg(SPG_STATUS) & 0x2BFF, 0x2800u);
  Step(90 * fast);  // line 100: active, number shown
  EXPECT_EQ(Reg(SPG_STATUS) & 0x2BFF, 100u);
  Step(420 * fast);  // line 520: blank and number (520 & 0x1FF)
  EXPECT_EQ(Reg(SPG_STATUS) & 0x2BFF, 0x2800u | (520 & 0x1FF));
}

TEST_F(TimingTest, ZeroLoadFieldsCountAsOne) {
  Program(kModes[0]);
  W32(SPG_LOAD, 0);  // one pixel a line, one line a frame
  Step(5);
  EXPECT_EQ(FrameReady, 1);

  FrameReady = 0;
  W32(SPG_LOAD, 0x01060000);  // 1 pixel a line, 262 lines
  RestartTiming();
  Step(261);
  EXPECT_EQ(FrameReady, 0);
  Step(1);
  EXPECT_EQ(FrameReady, 1);

  FrameReady = 0;
  W32(SPG_LOAD, 0x00000359);  // 857 pixels, one line a frame
  RestartTiming();
  Step(856);
  EXPECT_EQ(FrameReady, 0);
  Step(1);
  EXPECT_EQ(FrameReady, 1);
}

TEST_F(TimingTest, HblankInterruptModes) {
  Program(kModes[2]);  // progressive: SPG_STATUS shows the plain line number
  const int64_t frame = 857 * 524;
  struct {
    uint32_t hblankInt;
    int expected;  // raises in two frames stepped one line at a time
  } cases[] = {{0x0064, 2}, {0x1000, 2 * 524}, {0x2000, 2 * 524}, {0x3000, 0}, {0x03FF, 0}};
  for (const auto& c : cases) {
    W32(SPG_HBLANK_INT, c.hblankInt);
    RestartTiming();
    Step(frame);  // align to a frame start
    ClearInterrupt(ISTNRM_HBLANK);
    int raised = 0;
    for (int i = 0; i < 2 * 524; ++i) {
      Step(857);
      if (Reg(SB_ISTNRM) & ISTNRM_HBLANK) {
        ++raised;
        if ((c.hblankInt & 0x3000) == 0) {
          EXPECT_EQ(Line(), 100u);
        }
        ClearInterrupt(ISTNRM_HBLANK);
      }
    }
    EXPECT_EQ(raised, c.expected) << std::hex << c.hblankInt;
  }
}

TEST_F(TimingTest, MapleVblankTriggerOncePerFrame) {
  Program(kModes[3]);
  ArmMaple();
  int starts = 0;
  for (int i = 0; i < 10 * 262; ++i) {
    Step(2 * 857);
    if (MapleRan()) ++starts;
  }
  EXPECT_EQ(starts, 11);  // the first step, then one per frame

  // SB_MSYS bit 12: only when SB_MSHTCL asks for a shot, which it then clears.
  W32(SB_MSYS, 0x3A981000);
  starts = 0;
  for (int i = 0; i < 3 * 262; ++i) {
    Step(2 * 857);
    if (i == 300) W32(SB_MSHTCL, 1);
    if (MapleRan()) {
      ++starts;
      EXPECT_EQ(Reg(SB_MSHTCL), 0u);
    }
  }
  EXPECT_EQ(starts, 1);
}

TEST_F(TimingTest, DisabledStepDoesNothing) {
  Program(kModes[0]);
  PerfClock::now += kFrequency;
  StepTiming(0, 0, 0);
  EXPECT_EQ(FrameReady, 0);
  EXPECT_EQ(Reg(SPG_STATUS), 0u);
}

}  // namespace
