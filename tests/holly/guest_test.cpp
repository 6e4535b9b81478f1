// A guest interrupt handler on the SH-4 interpreter counts the V-blank-in
// interrupts that the video timing raises through the interrupt controller.
#include <cstdio>
#include <cstring>

#include "holly_fixture.h"

using namespace HOLLY;

namespace {

TEST_F(HollyTest, GuestHandlerCountsVblankInterrupts) {
  std::FILE* f = std::fopen(ZK_GUEST_DIR "/holly_vblank.bin", "rb");
  ASSERT_NE(f, nullptr);
  size_t n = std::fread(::MMAP::g_Ram + 0x10000, 1, 0x10000, f);
  std::fclose(f);
  ASSERT_GT(n, 0x600u);

  ASSERT_EQ(SH4::Przygotuj(0), 0);
  g_Sh4Registers.PC = 0x8C010000;
  g_Sh4RunState.delayCountdown = 0;
  g_Sh4RunState.irlLevel = 15;

  // The boot ROM's 240-line NTSC timing at 13.5 MHz, one pass of the main
  // loop every 20 emulated microseconds.
  PerfClock::frequency = 27000000;
  PerfClock::now = 0;
  FrameReady = 0;
  W32(SPG_VBLANK_INT, 0x00150104);
  W32(SPG_CONTROL, 0x100);
  RestartTiming();

  const uint8_t* results = ::MMAP::g_Ram + 0xF000;
  auto word = [&](int i) {
    uint32_t v;
    std::memcpy(&v, results + 4 * i, 4);
    return v;
  };
  int frames = 0;
  for (int pass = 0; pass < 100000 && !word(1); ++pass) {
    int32_t executed = SH4::RunInterpreter(7200);
    PerfClock::now += 540;
    StepTiming(1, executed, 7200);
    if (FrameReady) {
      ++frames;
      FrameReady = 0;
    }
  }
  ASSERT_EQ(word(1), 1u) << "the guest did not finish";
  EXPECT_EQ(word(0), 5u);
  // Level 6 arrives as IRL 9: the handler read event code 0x320 from INTEVT.
  EXPECT_EQ(word(2), 0x320u);
  // The fifth V-blank-in comes two lines before the fifth frame ends.
  EXPECT_EQ(frames, 4);
  // Every interrupt was acknowledged and the source is masked again.
  EXPECT_EQ(Reg(SB_ISTNRM) & ISTNRM_VBLANK_IN, 0u);
  EXPECT_EQ(Irl(), 15u);
}

}  // namespace
