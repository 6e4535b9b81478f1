// Video memory: the 64-bit and 32-bit paths through the page tables, their
// mirrors, wrapping at the end of the 8 MB arrays, and the texture write watch.
#include <cstring>
#include <vector>

#include "holly_fixture.h"

using namespace HOLLY;
using ::MMAP::Read16;
using ::MMAP::Read32;
using ::MMAP::Read8;
using ::MMAP::Write16;
using ::MMAP::Write32;
using ::MMAP::Write8;
using ::MMAP::WriteBlock32;

namespace {

class VramTest : public HollyTest {
 protected:
  void SetUp() override {
    HollyTest::SetUp();
    std::memset(g_Vram64, 0, VRAM_SIZE);
    std::memset(g_Vram32, 0, VRAM_SIZE);
  }
};

struct Path {
  const char* name;
  uint32_t base;   // area 1 address of offset 0
  uint8_t* array;  // the array it reaches
};
const Path kPaths[] = {{"64-bit", 0xA4000000, g_Vram64}, {"32-bit", 0xA5000000, g_Vram32}};

// Every width on each path lands at its own offset, little-endian, and the
// other path's array never sees it: the two are not interleaved copies.
TEST_F(VramTest, EachPathIsALinearArrayOfItsOwn) {
  for (const Path& p : kPaths) {
    SCOPED_TRACE(p.name);
    std::memset(g_Vram64, 0, VRAM_SIZE);
    std::memset(g_Vram32, 0, VRAM_SIZE);
    Write32(p.base + 0x100, 0x44332211);
    Write16(p.base + 0x106, 0x6655);
    Write8(p.base + 0x105, 0x77);
    const uint32_t block[8] = {0x03020100, 0x07060504, 0x0B0A0908, 0x0F0E0D0C,
                               0x13121110, 0x17161514, 0x1B1A1918, 0x1F1E1D1C};
    WriteBlock32(p.base + 0x7C0, block);

    const uint8_t expect[8] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x77, 0x55, 0x66};
    EXPECT_EQ(std::memcmp(p.array + 0x100, expect, 8), 0);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(p.array[0x7C0 + i], i);
    EXPECT_EQ(Read32(p.base + 0x104), 0x66557700u);
    EXPECT_EQ(Read16(p.base + 0x102), 0x4433u);
    EXPECT_EQ(Read8(p.base + 0x103), 0x44u);
    EXPECT_EQ(Read32(p.base + 0x7DC), 0x1F1E1D1Cu);

    uint8_t* other = p.array == g_Vram64 ? g_Vram32 : g_Vram64;
    uint32_t otherBase = p.base ^ 0x01000000;
    for (uint32_t o = 0; o < 0x800; ++o) ASSERT_EQ(other[o], 0) << o;
    EXPECT_EQ(Read32(otherBase + 0x100), 0u);
  }
}

TEST_F(VramTest, MirrorsReachTheSameArrays) {
  Write32(0xA4000040, 0xCAFEF00D);
  Write32(0xA5000040, 0x0BADBEEF);
  // Offsets repeat every 8 MB, area 1 every 32 MB, and through P0-P3.
  for (uint32_t a : {0x04000040u, 0x04800040u, 0x06000040u, 0x86800040u, 0xC4000040u})
    EXPECT_EQ(Read32(a), 0xCAFEF00Du) << std::hex << a;
  for (uint32_t a : {0x05000040u, 0x05800040u, 0x07000040u, 0x87800040u, 0xC5000040u})
    EXPECT_EQ(Read32(a), 0x0BADBEEFu) << std::hex << a;
}

TEST_F(VramTest, DirectTextureWindowWritesTheSixtyFourBitPath) {
  Write32(0xB1000200, 0x12345678);
  const uint32_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  WriteBlock32(0x11400020, block);
  EXPECT_EQ(Read32(0xA4000200), 0x12345678u);
  EXPECT_EQ(Read32(0xA440003C), 8u);
  EXPECT_EQ(Read32(0xA5000200), 0u);
}

// Accesses at the very end of the arrays, aligned or not, stay inside them
// (the sanitizer build checks the host side).
TEST_F(VramTest, AccessesAtTheEndStayInside) {
  for (const Path& p : kPaths) {
    SCOPED_TRACE(p.name);
    for (uint32_t a = p.base + 0x7FFFE0; a < p.base + 0x800000; ++a) {
      Write8(a, 0xA5);
      Write16(a, 0xBEEF);
      Write32(a, 0x01234567);
      const uint32_t block[8] = {};
      WriteBlock32(a, block);
      (void)Read8(a);
      (void)Read16(a);
      (void)Read32(a);
    }
    Write32(p.base + 0x7FFFFF, 0x89ABCDEF);
    EXPECT_EQ(Read32(p.base + 0x7FFFFC), 0x89ABCDEFu);
    Write16(p.base + 0x7FFFFF, 0x1122);
    EXPECT_EQ(Read16(p.base + 0x7FFFFE), 0x1122u);
  }
}

TEST_F(VramTest, CopiesWrapAtTheEnd) {
  uint8_t data[64];
  for (int i = 0; i < 64; ++i) data[i] = uint8_t(i + 1);
  HOLLY::MMAP::CopyToVram64Path(0x047FFFE0, data, 64);
  HOLLY::MMAP::CopyToVram32Path(0x057FFFF0, data, 64);
  EXPECT_EQ(g_Vram64[0x7FFFE0], 1);
  EXPECT_EQ(g_Vram64[0x7FFFFF], 32);
  EXPECT_EQ(g_Vram64[0], 33);
  EXPECT_EQ(g_Vram64[31], 64);
  EXPECT_EQ(g_Vram32[0x7FFFFF], 16);
  EXPECT_EQ(g_Vram32[47], 64);

  uint8_t back[64];
  HOLLY::MMAP::CopyFromVram64Path(back, 0xFFFFFFE0, 64);
  EXPECT_EQ(std::memcmp(back, data, 64), 0);
  HOLLY::MMAP::CopyFromVram32Path(back, 0x7FFFF0, 64);
  EXPECT_EQ(std::memcmp(back, data, 64), 0);

  // More than the whole array: the last 8 MB written are what remains.
  std::vector<uint8_t> big(VRAM_SIZE + 16);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7);
  HOLLY::MMAP::CopyToVram32Path(0, big.data(), uint32_t(big.size()));
  EXPECT_EQ(g_Vram32[0], big[VRAM_SIZE]);
  EXPECT_EQ(g_Vram32[16], big[16]);

  EXPECT_EQ(HOLLY::MMAP::GetVramPointer(0x05000010), g_Vram32 + 0x10);
  EXPECT_EQ(HOLLY::MMAP::GetVramPointer(0x04FFFFFF), g_Vram64 + 0x7FFFFF);
}

TEST_F(VramTest, WatchedTextureIsDroppedByA64BitWriteOnly) {
  HOLLY::MMAP::WatchVram(0x1000, 0x800, 7);   // buckets 4 and 5
  HOLLY::MMAP::WatchVram(0x1000, 0x800, 8);   // another texture over the same bytes
  HOLLY::MMAP::WatchVram(0x2000, 0x400, 9);   // bucket 8
  EXPECT_EQ(HOLLY::MMAP::CountWatches(4), 2);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(5), 2);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(8), 1);

  Write32(0xA5001400, 1);  // the 32-bit path is not watched
  Write8(0xA4000FFF, 1);   // just below the range, other bucket
  EXPECT_EQ(HOLLY::MMAP::CountWatches(4), 2);

  Write16(0xA4001402, 1);  // inside: both watches of the range go, from both buckets
  EXPECT_EQ(HOLLY::MMAP::CountWatches(4), 0);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(5), 0);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(8), 1);

  const uint32_t block[8] = {};
  WriteBlock32(0x11002000, block);  // the direct texture window is watched too
  EXPECT_EQ(HOLLY::MMAP::CountWatches(8), 0);
}

TEST_F(VramTest, WatchAcrossTheEndAndExplicitUnwatch) {
  HOLLY::MMAP::WatchVram(0x7FFC00, 0x800, 1);  // last bucket and, wrapped, the first
  HOLLY::MMAP::WatchVram(0x000000, 0x400, 2);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(8191), 1);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(0), 2);

  HOLLY::MMAP::UnwatchVram(0x000000, 0x400, 3);  // no equal node
  EXPECT_EQ(HOLLY::MMAP::CountWatches(0), 2);
  HOLLY::MMAP::UnwatchVram(0x000000, 0x400, 2);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(0), 1);

  // A write to the first bucket alone meets the watch that wrapped into it.
  Write8(0xA4000010, 1);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(8191), 0);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(0), 0);

  // A copy that wraps reaches the first bucket too.
  HOLLY::MMAP::WatchVram(0x7FFC00, 0x800, 1);
  HOLLY::MMAP::WatchVram(0x000000, 0x400, 2);
  uint8_t data[16] = {};
  HOLLY::MMAP::CopyToVram64Path(0x7FFFF8, data, 16);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(8191), 0);
  EXPECT_EQ(HOLLY::MMAP::CountWatches(0), 0);
}

TEST_F(VramTest, InvalidationCoversLongRangesOnce) {
  for (uint32_t b = 0; b < 8192; b += 512) HOLLY::MMAP::WatchVram(b << 10, 0x400, b);
  HOLLY::MMAP::InvalidateVram(0x123, 0xFFFFFFFF);
  for (uint32_t b = 0; b < 8192; b += 512) EXPECT_EQ(HOLLY::MMAP::CountWatches(b), 0) << b;
}

}  // namespace
