// Shared set-up for the HOLLY tests: page tables with the HOLLY handlers, a
// prepared register file with every interrupt cleared, and a controllable
// performance clock.
#pragma once
#include <gtest/gtest.h>

#include "base/clock.h"
#include "core/shell/config.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "sh4/sh4.h"

class HollyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_MainConfig.region = 0;
    g_MainConfig.cable = 3;
    PerfClock::frequency = 10000000;
    PerfClock::now = 1000000;
    ::MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    HOLLY::Reset();
    ASSERT_EQ(HOLLY::Przygotuj(), 0);
    g_Sh4Registers.SR = 0x700000F0;
    g_Sh4RunState.irlLevel = 0;
    g_Sh4RunState.resetPending = 0;
    __atomic_store_n(&g_Sh4RunState.runFlags, 0u, __ATOMIC_SEQ_CST);
    HOLLY::ResetInterrupts();
  }
  void TearDown() override { HOLLY::Release(); }

  static uint32_t Reg(uint32_t address) { return HOLLY::Reg(address); }
  // Guest accesses through the page tables, at the P2 (uncached) address.
  static void W32(uint32_t address, uint32_t v) { ::MMAP::Write32(0xA0000000 | address, v); }
  static uint32_t R32(uint32_t address) { return ::MMAP::Read32(0xA0000000 | address); }
  static uint32_t Irl() { return g_Sh4RunState.irlLevel; }
};
