// Guest writes of any value to any HOLLY register, interleaved with video
// timing steps and video-memory accesses at any address: nothing may reach
// host memory outside the emulated memories (checked by the sanitizer build),
// and the read-only and masked registers keep their invariants.
#include <random>

#include "holly_fixture.h"

using namespace HOLLY;

namespace {

TEST_F(HollyTest, RandomGuestWritesStayInsideTheEmulatedMemories) {
  std::mt19937 rng(20240611);
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  auto value = [&]() -> uint32_t {
    switch (pick(6)) {
      case 0: return 0;
      case 1: return 0xFFFFFFFF;
      case 2: return 1u << pick(32);
      case 3: return pick(0x400) | (pick(0x400) << 16);  // SPG line fields
      default: return rng();
    }
  };
  const uint32_t kAreaBases[] = {0x04000000, 0x05000000, 0x06000000, 0x07000000, 0x11000000, 0x84000000, 0xA5000000};

  for (int i = 0; i < 200000; ++i) {
    uint32_t address = HOLLY_REG_BASE + pick(HOLLY_REG_END - HOLLY_REG_BASE);
    uint32_t v = value();
    if (v == 0x7611) v = 0x7612;  // the software reset is tested on its own
    // A Maple list whose reply buffer lies outside RAM ends the program: the
    // Maple DMA is fuzzed by its own tests, so it stays switched off here.
    if ((address & ~3u) == SB_MDEN) v = 0;
    // So are the other DMA channels, with sources that hold valid parameters
    // and destinations away from the register page.
    for (uint32_t start : {SB_C2DST, SB_SDST, SB_GDST, SB_ADEN, SB_ADST, SB_PDST})
      if ((address & ~3u) == start) v &= ~1u;
    switch (pick(8)) {
      case 0:
      case 1:
      case 2:
        W32(address, v);
        break;
      case 3:
        (void)::MMAP::Read32(0xA0000000 | (0x005F0000 + pick(0x10000)));
        break;
      case 4:
        PerfClock::now += pick(2000000);
        StepTiming(1, int32_t(pick(20000)) - 1000, int32_t(pick(20000)));
        break;
      case 5: {
        uint32_t a = kAreaBases[pick(7)] + (rng() & 0x1FFFFFF);
        switch (pick(7)) {
          case 0: ::MMAP::Write8(a, v); break;
          case 1: ::MMAP::Write16(a, v); break;
          case 2: ::MMAP::Write32(a, v); break;
          case 3: {
            const uint32_t block[8] = {v, v, v, v, v, v, v, v};
            ::MMAP::WriteBlock32(a, block);
            break;
          }
          case 4: (void)::MMAP::Read8(a); break;
          case 5: (void)::MMAP::Read16(a); break;
          default: (void)::MMAP::Read32(a); break;
        }
        break;
      }
      case 6:
        HOLLY::MMAP::WatchVram(rng(), pick(0x20000), pick(16));
        break;
      default: {
        uint8_t buffer[64];
        uint32_t n = pick(64);
        if (pick(2)) HOLLY::MMAP::CopyToVram64Path(rng(), buffer, n);
        else HOLLY::MMAP::CopyFromVram32Path(buffer, rng(), n);
        break;
      }
    }
  }

  EXPECT_EQ(Reg(SB_SBREV), 0x0Bu);
  EXPECT_EQ(Reg(SB_G2ID), 0x12u);
  EXPECT_EQ(Reg(ID), 0x17FD11DBu);
  EXPECT_EQ(Reg(REVISION), 0x11u);
  EXPECT_EQ(Reg(SB_ISTNRM) & 0x3FC00000, 0u);
  EXPECT_EQ(Reg(SB_ISTEXT) & ~0xFu, 0u);
  EXPECT_EQ(Reg(SB_ISTERR) & 0x60000000, 0u);
  for (uint32_t m : {SB_IML2NRM, SB_IML4NRM, SB_IML6NRM}) EXPECT_EQ(Reg(m) & ~0x003FFFFFu, 0u);
  EXPECT_EQ(Reg(SB_C2DSTAT) & 0xEC00001F, 0x0u);
  EXPECT_NE(Reg(SB_C2DSTAT) & 0x10000000, 0u);
  EXPECT_EQ(Reg(TA_LIST_INIT), 0u);
  EXPECT_EQ(Reg(SOFTRESET), 0u);
}

}  // namespace
