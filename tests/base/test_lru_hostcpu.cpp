// LRU order and host processor feature decoding.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "base/hostcpu.h"
#include "base/lrulist.h"

namespace {

std::vector<int32_t> Order(const LruList& l) { return std::vector<int32_t>(l.order, l.order + l.count); }

}  // namespace

TEST(LruList, OrderFollowsUse) {
  LruList l;
  EXPECT_EQ(l.Front(), -1);
  EXPECT_EQ(l.Touch(1), -1);
  l.Init(3);
  EXPECT_EQ(Order(l), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(l.Front(), 0);
  EXPECT_EQ(l.Touch(0), 2);
  EXPECT_EQ(Order(l), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(l.Front(), 1);
  l.Touch(2);
  EXPECT_EQ(Order(l), (std::vector<int32_t>{1, 0, 2}));
  l.Touch(2);  // already the most recent
  EXPECT_EQ(Order(l), (std::vector<int32_t>{1, 0, 2}));
  // A value that is not in the list replaces the most recent entry.
  l.Touch(9);
  EXPECT_EQ(Order(l), (std::vector<int32_t>{1, 0, 9}));
  l.Init(2);  // re-initialising starts over
  EXPECT_EQ(Order(l), (std::vector<int32_t>{0, 1}));
  l.Free();
  EXPECT_EQ(l.count, 0);
  EXPECT_EQ(l.Front(), -1);
}

TEST(HostCpu, SseLevelFromFeatureBits) {
  constexpr uint32_t FXSR = 1u << 24, SSE = 1u << 25, SSE2 = 1u << 26;
  constexpr uint32_t SSE3 = 1u << 0, SSSE3 = 1u << 9;
  struct Case {
    uint32_t ecx, edx;
    int32_t level;
  } const cases[] = {
      {0, 0, 0},
      {0, FXSR, 0},
      {0, FXSR | SSE, 1},
      {0, FXSR | SSE | SSE2, 2},
      {SSE3, FXSR | SSE | SSE2, 3},
      {SSE3 | SSSE3, FXSR | SSE | SSE2, 4},
      {SSSE3, FXSR | SSE | SSE2, 4},
      {SSE3 | SSSE3, SSE | SSE2, 0},  // no FXSR: none, whatever the SSE bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostCpu::SseLevelFromCpuid(c.ecx, c.edx), c.level) << std::hex << c.ecx << " " << c.edx;
  }
  uint8_t area[512] = {};
  uint32_t mask = 0xFFFF;
  std::memcpy(area + 28, &mask, 4);
  EXPECT_EQ(HostCpu::DazFromFxsave(area), 1);
  mask = 0xFFBF;
  std::memcpy(area + 28, &mask, 4);
  EXPECT_EQ(HostCpu::DazFromFxsave(area), 0);
}

TEST(HostCpu, DetectOnThisHost) {
  HostCpu::Detect();
  // The program itself is built for SSE2.
  EXPECT_EQ(HostCpu::cpuidAvailable, 1);
  EXPECT_EQ(HostCpu::mmx, 1);
  EXPECT_GE(HostCpu::sseLevel, 2);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(HostCpu::fxsaveArea) % 16, 0u);
  // FXSAVE stored the live MXCSR at bytes 24-27.
  uint32_t mxcsr, saved;
  __asm__ __volatile__("stmxcsr %0" : "=m"(mxcsr));
  std::memcpy(&saved, HostCpu::fxsaveArea + 24, 4);
  EXPECT_EQ(saved & ~0x3Fu, mxcsr & ~0x3Fu);
  EXPECT_EQ(HostCpu::dazAvailable, HostCpu::DazFromFxsave(HostCpu::fxsaveArea));
}
