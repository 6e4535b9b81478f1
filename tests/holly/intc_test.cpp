// HOLLY interrupt controller: the three status words through the three mask
// sets to the SH-4's IRL level, and raises from a second thread.
#include <atomic>
#include <thread>

#include "holly_fixture.h"

using namespace HOLLY;

namespace {

enum Source { Normal, External, Error };

struct Route {
  Source source;
  uint32_t bit;
  uint32_t mask;  // the mask register enabling it
  uint32_t irl;
};

const Route kRoutes[] = {
    {Normal, 0x00000008, SB_IML6NRM, 9},  {Normal, 0x00000008, SB_IML4NRM, 11}, {Normal, 0x00000008, SB_IML2NRM, 13},
    {Normal, 0x00200000, SB_IML6NRM, 9},  {Normal, 0x00000001, SB_IML2NRM, 13},
    {External, 0x1, SB_IML6EXT, 9},       {External, 0x2, SB_IML4EXT, 11},      {External, 0x8, SB_IML2EXT, 13},
    {Error, 0x80000000, SB_IML6ERR, 9},   {Error, 0x10000000, SB_IML4ERR, 11},  {Error, 0x00000001, SB_IML2ERR, 13},
};

void Raise(Source s, uint32_t bit) {
  if (s == Normal) RaiseInterrupt(bit);
  else if (s == External) RaiseExternalInterrupt(bit);
  else RaiseErrorInterrupt(bit);
}
void Clear(Source s, uint32_t bit) {
  if (s == Normal) ClearInterrupt(bit);
  else if (s == External) ClearExternalInterrupt(bit);
  else ClearErrorInterrupt(bit);
}

TEST_F(HollyTest, EachSourceReachesItsLevelThroughItsMask) {
  for (const Route& r : kRoutes) {
    SCOPED_TRACE(testing::Message() << "source " << r.source << " bit 0x" << std::hex << r.bit);
    ResetInterrupts();
    Raise(r.source, r.bit);
    EXPECT_EQ(Irl(), 15u);  // no mask yet
    W32(r.mask, r.bit);
    EXPECT_EQ(Irl(), r.irl);
    // Another bit in the same mask does not enable it.
    W32(r.mask, ~r.bit);
    EXPECT_EQ(Irl(), 15u);
    W32(r.mask, r.bit);
    Clear(r.source, r.bit);
    EXPECT_EQ(Irl(), 15u);
  }
}

TEST_F(HollyTest, HighestLevelWins) {
  RaiseInterrupt(0x10);
  W32(SB_IML6NRM, 0x10);
  RaiseExternalInterrupt(0x1);
  W32(SB_IML2EXT, 0x1);
  EXPECT_EQ(Irl(), 9u);
  ClearInterrupt(0x10);
  EXPECT_EQ(Irl(), 13u);
  RaiseErrorInterrupt(0x4);
  W32(SB_IML4ERR, 0x4);
  EXPECT_EQ(Irl(), 11u);
  ClearErrorInterrupt(0x4);
  ClearExternalInterrupt(0x1);
  EXPECT_EQ(Irl(), 15u);
}

TEST_F(HollyTest, SummaryBitsFollowExternalAndErrorWords) {
  RaiseExternalInterrupt(0x1);
  EXPECT_EQ(Irl(), 15u);
  EXPECT_EQ(Reg(SB_ISTNRM), 0x40000000u);
  ClearExternalInterrupt(0x1);
  EXPECT_EQ(Reg(SB_ISTNRM), 0u);

  RaiseErrorInterrupt(0x00000002);
  EXPECT_EQ(Reg(SB_ISTNRM), 0x80000000u);
  RaiseErrorInterrupt(0x60000000);  // outside the error word
  EXPECT_EQ(Reg(SB_ISTERR), 0x2u);
  ClearErrorInterrupt(0xFFFFFFFF);
  EXPECT_EQ(Reg(SB_ISTNRM), 0u);

  RaiseExternalInterrupt(0xF0);  // outside the external word
  EXPECT_EQ(Reg(SB_ISTEXT), 0u);
}

TEST_F(HollyTest, RaiseOutsideTheNormalWordStillReevaluates) {
  W32(SB_IML4NRM, 0x003FFFFF);
  // The mask changes behind the controller's back; the next raise picks it up.
  g_HollyRegisters[(SB_IML4NRM - HOLLY_REG_BASE) / 4] = 0;
  RaiseInterrupt(0x1);
  EXPECT_EQ(Irl(), 15u);
  g_HollyRegisters[(SB_IML4NRM - HOLLY_REG_BASE) / 4] = 0x1;
  RaiseInterrupt(0x00400000);
  EXPECT_EQ(Reg(SB_ISTNRM), 0x1u);
  EXPECT_EQ(Irl(), 11u);
}

TEST_F(HollyTest, LevelChangeAsksTheCpuToCheckInterrupts) {
  g_Sh4Registers.SR = 0x600000F0;  // BL clear
  W32(SB_IML6NRM, 0x8);
  ClearRunFlags(~0u);
  RaiseInterrupt(0x8);
  EXPECT_EQ(Irl(), 9u);
  EXPECT_NE(GetRunFlags() & RUN_CHECK_INTERRUPTS, 0u);
}

// The GD-ROM worker raises and clears its bits while the main thread
// acknowledges its own bits through writes to the status registers: a bit the
// worker raised must never vanish, and the level must match the words.
TEST_F(HollyTest, RaisesFromASecondThreadAreNeverLost) {
  W32(SB_IML6EXT, 0x1);
  W32(SB_IML2NRM, 0x003FFFFF);
  std::atomic<bool> go{false}, done{false};
  std::atomic<int> lost{0};
  std::thread worker([&] {
    while (!go.load()) {
    }
    for (int i = 0; i < 20000; ++i) {
      uint32_t bit = 1u << (i % 16);  // bits 0-15 belong to the worker
      RaiseInterrupt(bit);
      RaiseExternalInterrupt(0x1);
      for (int k = 0; k < 20; ++k) {
        if (!(__atomic_load_n(&g_HollyRegisters[(SB_ISTNRM - HOLLY_REG_BASE) / 4], __ATOMIC_RELAXED) & bit)) ++lost;
        if (!(__atomic_load_n(&g_HollyRegisters[(SB_ISTEXT - HOLLY_REG_BASE) / 4], __ATOMIC_RELAXED) & 1)) ++lost;
      }
      if (i % 3) ClearInterrupt(bit);
      if (i % 5) ClearExternalInterrupt(0x1);
    }
    RaiseExternalInterrupt(0x1);
    done = true;
  });
  go = true;
  for (int i = 0; !done.load(); ++i) {
    RaiseInterrupt(1u << (16 + i % 6));  // bits 16-21 belong to the main thread
    W32(SB_ISTNRM, 1u << (16 + i % 6));
    W32(SB_ISTEXT, 0xF);
    W32(SB_ISTERR, 0);
  }
  worker.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(Reg(SB_ISTNRM) & 0x003F0000, 0u);
  EXPECT_EQ(Reg(SB_ISTEXT), 0x1u);
  EXPECT_EQ(Irl(), 9u);

  W32(SB_ISTNRM, 0xFFFF);
  ClearExternalInterrupt(0x1);
  EXPECT_EQ(Reg(SB_ISTNRM), 0u);
  EXPECT_EQ(Irl(), 15u);
}

TEST_F(HollyTest, ResetInterruptsClearsStatusAndMasks) {
  RaiseInterrupt(0x1);
  RaiseExternalInterrupt(0x1);
  RaiseErrorInterrupt(0x1);
  for (uint32_t m : {SB_IML2NRM, SB_IML4EXT, SB_IML6ERR}) W32(m, 0xFFFFFFFF);
  EXPECT_EQ(Irl(), 9u);
  ResetInterrupts();
  for (uint32_t a : {SB_ISTNRM, SB_ISTEXT, SB_ISTERR, SB_IML2NRM, SB_IML2EXT, SB_IML2ERR, SB_IML4NRM, SB_IML4EXT,
                     SB_IML4ERR, SB_IML6NRM, SB_IML6EXT, SB_IML6ERR})
    EXPECT_EQ(Reg(a), 0u) << std::hex << a;
  EXPECT_EQ(Irl(), 15u);
}

}  // namespace
