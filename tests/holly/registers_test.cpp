// HOLLY register file: values at preparation, write masks, read-only words
// and the registers whose writes have side effects.
#include <cstdio>

#include "holly_fixture.h"

using namespace HOLLY;

namespace {

// The address alone selects the register; the name serves as the label in a failed check.
struct Value {
  uint32_t address;
  const char* name;
  uint32_t value;
};

// The values at preparation for region 0 (Europe) and cable 3 (composite).
const Value kPrepared[] = {
    {0x005F689C, "SB_SBREV", 0x0B},          {0x005F6880, "SB_TFREM", 8},
    {0x005F74B0, "SB_G1SYSM", 0x6000},       {0x005F7880, "SB_G2ID", 0x12},
    {0x005F8000, "ID", 0x17FD11DB},          {0x005F8004, "REVISION", 0x11},
    {0x005F80CC, "SPG_VBLANK_INT", 0x01500104}, {0x005F80D0, "SPG_CONTROL", 3 << 6},
    {0x005F80D8, "SPG_LOAD", 0x01060359},    {0x005F80DC, "SPG_VBLANK", 0x01500104},
    {0x005F811C, "PT_ALPHA_REF", 0xFF},      {0x005F6C10, "SB_MDTSEL", 0},
    {0x005F6C14, "SB_MDEN", 0},              {0x005F6C18, "SB_MDST", 0},
    {0x005F6C80, "SB_MSYS", 0x3A980000},     {0x005F6C88, "SB_MSHTCL", 0},
    {0x005F6C8C, "SB_MDAPRO", 0x7F00},       {0x005F6CE8, "SB_MMSEL", 1},
};

// Listed words are read the way a guest reads them, while the remaining words are taken straight
// from the host array, so reads with side effects such as SB_FFST's are not triggered by the
// sweep. A register that gains a nonzero start value needs a row in kPrepared, or the sweep fails
// on it.
TEST_F(HollyTest, PreparedValuesAndEveryOtherWordZero) {
  for (const Value& v : kPrepared) EXPECT_EQ(R32(v.address), v.value) << v.name;
  for (uint32_t a = HOLLY_REG_BASE; a < HOLLY_REG_END; a += 4) {
    bool listed = false;
    for (const Value& v : kPrepared) listed |= v.address == a;
    if (!listed) {
      // The array is indexed by word, so the byte offset is divided by 4. The fatal assertion ends
      // the sweep at the first wrong word instead of reporting thousands of them.
      ASSERT_EQ(g_HollyRegisters[(a - HOLLY_REG_BASE) / 4], 0u) << std::hex << a;
    }
  }
}

// Preparation runs again on top of the fixture's own, so it must overwrite the earlier values and
// not merely fill in zeros. The cable number lands in SPG_CONTROL from bit 6 up: cable 2 gives 2
// << 6 = 0x80.
TEST_F(HollyTest, RegionAndCableSetTheirRegisters) {
  const struct {
    int32_t region, cable;
    uint32_t g1sysm, spgControl;
  } cases[] = {{0, 3, 0x6000, 0xC0}, {1, 0, 0x2000, 0}, {2, 2, 0x0800, 0x80}};
  for (const auto& c : cases) {
    g_MainConfig.region = c.region;
    g_MainConfig.cable = c.cable;
    HOLLY::Przygotuj();
    EXPECT_EQ(Reg(SB_G1SYSM), c.g1sysm) << c.region;
    EXPECT_EQ(Reg(SPG_CONTROL), c.spgControl) << c.cable;
  }
}

// A row pairs one written value with the value read back, which covers forced bits as well as
// dropped ones. SB_SDBAAW shows both: 0x1234567F loses its top four and low five bits to become
// 0x02345660, then bit 27 is set, giving 0x0A345660.
struct Masked {
  uint32_t address;
  const char* name;
  uint32_t written;
  uint32_t stored;
};

// Written with every bit set and with a mixed pattern; SB_MDEN, SB_GDEN,
// SB_ADEN and SB_PDEN stay 0 so that no start rule interferes.
const Masked kMasked[] = {
    {0x005F6800, "SB_C2DSTAT", 0xFFFFFFFF, 0x13FFFFE0}, {0x005F6800, "SB_C2DSTAT", 0, 0x10000000},
    {0x005F6804, "SB_C2DLEN", 0xFFFFFFFF, 0x00FFFFE0},  {0x005F6808, "SB_C2DST", 0xFFFFFFFE, 0},
    {0x005F6810, "SB_SDSTAW", 0xFFFFFFFF, 0x0FFFFFE0},  {0x005F6814, "SB_SDBAAW", 0x1234567F, 0x0A345660},
    {0x005F6818, "SB_SDWLT", 0xFFFFFFFF, 1},            {0x005F681C, "SB_SDLAS", 0xFFFFFFFE, 0},
    {0x005F6910, "SB_IML2NRM", 0xFFFFFFFF, 0x003FFFFF}, {0x005F6914, "SB_IML2EXT", 0xFFFFFFFF, 0xF},
    {0x005F6918, "SB_IML2ERR", 0xFFFFFFFF, 0x9FFFFFFF}, {0x005F6920, "SB_IML4NRM", 0x12345678, 0x00345678},
    {0x005F6924, "SB_IML4EXT", 0x12345678, 0x8},        {0x005F6928, "SB_IML4ERR", 0x7FFFFFFF, 0x1FFFFFFF},
    {0x005F6930, "SB_IML6NRM", 0xFFC00000, 0},          {0x005F6934, "SB_IML6EXT", 0xF0, 0},
    {0x005F6938, "SB_IML6ERR", 0x60000000, 0},          {0x005F6C04, "SB_MDSTAR", 0xFFFFFFFF, 0x1FFFFFE0},
    {0x005F6C14, "SB_MDEN", 0xFFFFFFFE, 0},             {0x005F6C18, "SB_MDST", 0xFFFFFFFF, 1},
    {0x005F7404, "SB_GDSTAR", 0xFFFFFFFF, 0x1FFFFFE0},  {0x005F7408, "SB_GDLEN", 0xFFFFFFFF, 0x01FFFFFF},
    {0x005F7414, "SB_GDEN", 0xFFFFFFFE, 0},             {0x005F7418, "SB_GDST", 0xFFFFFFFF, 1},
    {0x005F7800, "SB_ADSTAG", 0xFFFFFFFF, 0x1FFFFFE0},  {0x005F7804, "SB_ADSTAR", 0xFFFFFFFF, 0x1FFFFFE0},
    {0x005F7808, "SB_ADLEN", 0xFFFFFFFF, 0x81FFFFE0},   {0x005F7814, "SB_ADEN", 0xFFFFFFFE, 0},
    {0x005F7818, "SB_ADST", 0xFFFFFFFF, 1},             {0x005F7C00, "SB_PDSTAP", 0xFFFFFFFF, 0x1FFFFFE0},
    {0x005F7C04, "SB_PDSTAR", 0xFFFFFFFF, 0x1FFFFFE0},  {0x005F7C08, "SB_PDLEN", 0xFFFFFFFF, 0x00FFFFE0},
    {0x005F7C14, "SB_PDEN", 0xFFFFFFFE, 0},             {0x005F7C18, "SB_PDST", 0xFFFFFFFF, 1},
    {0x005F8008, "SOFTRESET", 0xFFFFFFFF, 0},           {0x005F8014, "STARTRENDER", 0x12345678, 0x12345679},
    {0x005F8144, "TA_LIST_INIT", 0x80000000, 0},        {0x005F8160, "TA_LIST_CONT", 0xFFFFFFFF, 0},
    // Words without a rule keep what was written.
    {0x005F8040, "VO_BORDER_COL", 0xDEADBEEF, 0xDEADBEEF}, {0x005F9FFC, "PALETTE_RAM", 0x89ABCDEF, 0x89ABCDEF},
    {0x005F8200, "FOG_TABLE", 0xFFFFFFFF, 0xFFFFFFFF},  {0x005F6A00, "(unnamed)", 0x5A5A5A5A, 0x5A5A5A5A},
};

// The rows run in order on one register file with no reset between them, so start bits set by
// earlier rows stay set. That is why SB_MDSTAR has to come before SB_MDST: with SB_MDST at 1 its
// write would be ignored.
TEST_F(HollyTest, WriteMasks) {
  for (const Masked& m : kMasked) {
    W32(m.address, m.written);
    EXPECT_EQ(R32(m.address), m.stored) << m.name << " written 0x" << std::hex << m.written;
  }
}

// All five registers hold a nonzero value here, SB_ISTEXT thanks to the raise. A plain store would
// therefore leave 0 after the second write, and write-one-to-clear behaviour would show as lost
// bits.
TEST_F(HollyTest, ReadOnlyRegistersKeepTheirValue) {
  const uint32_t kReadOnly[] = {SB_SBREV, SB_G2ID, ID, REVISION, SB_ISTEXT};
  RaiseExternalInterrupt(0x5);
  for (uint32_t a : kReadOnly) {
    uint32_t before = R32(a);
    W32(a, 0xFFFFFFFF);
    W32(a, 0);
    EXPECT_EQ(R32(a), before) << std::hex << a;
  }
  EXPECT_EQ(Reg(SB_ISTEXT), 0x5u);
}

// The middle two addresses are the words directly below and above the register window, the outer
// two the ends of its 64 KB page. Reads there are harmless, unlike writes, which end the program.
TEST_F(HollyTest, ReadsOutsideTheWindowGiveZero) {
  for (uint32_t a : {0x005F0000u, 0x005F67FCu, 0x005FA000u, 0x005FFFFCu}) EXPECT_EQ(R32(a), 0u) << std::hex << a;
}

// The flip happens after the value is taken, so the first read still returns what was written.
// Each initializer finishes before the next begins, which fixes the order of the three reads.
TEST_F(HollyTest, FifoStatusFlipsBitZeroOnEachRead) {
  W32(SB_FFST, 0x10);
  uint32_t first = R32(SB_FFST), second = R32(SB_FFST), third = R32(SB_FFST);
  EXPECT_EQ(first, 0x10u);
  EXPECT_EQ(second, 0x11u);
  EXPECT_EQ(third, 0x10u);
}

TEST_F(HollyTest, WriteOutsideTheWindowIsFatal) {
  // The write runs in a child process, so the test itself survives to try the second address. An
  // exit status keeps eight bits, which turns -1005 into 19.
  EXPECT_EXIT(W32(0x005F6000, 1), ::testing::ExitedWithCode(-1005 & 0xFF), "");
  EXPECT_EXIT(W32(0x005FA000, 1), ::testing::ExitedWithCode(-1005 & 0xFF), "");
}

TEST_F(HollyTest, SoftwareResetIsRequestedForTheEndOfTheSubSlice) {
  g_Sh4Registers.PC = 0x8C0012AC;
  W32(SB_SFRES, 0x1234);
  EXPECT_EQ(Reg(SB_SFRES), 0x1234u);
  EXPECT_EQ(g_Sh4RunState.resetPending, 0u);
  EXPECT_EQ(GetRunFlags() & RUN_END_SUBSLICE, 0u);

  // This one value requests the reset; the write before it was merely stored. The request is a
  // pending mark plus a run flag, leaving the CPU state intact until the sub-slice ends.
  W32(SB_SFRES, 0x7611);
  EXPECT_EQ(g_Sh4RunState.resetPending, 1u);
  EXPECT_NE(GetRunFlags() & RUN_END_SUBSLICE, 0u);
  // Nothing of the CPU changes inside the write itself.
  EXPECT_EQ(g_Sh4Registers.PC, 0x8C0012ACu);
}

TEST_F(HollyTest, MapleStartAddressIsLatchedWhileATransferRuns) {
  W32(SB_MDSTAR, 0x0C001000);
  // SB_MDEN is still 0, so no list is processed and SB_MDST stays at 1 until the test clears it.
  // The latch depends on SB_MDST alone.
  W32(SB_MDST, 1);
  W32(SB_MDSTAR, 0x0C002000);
  EXPECT_EQ(Reg(SB_MDSTAR), 0x0C001000u);
  W32(SB_MDST, 0);
  W32(SB_MDSTAR, 0x0C002000);
  EXPECT_EQ(Reg(SB_MDSTAR), 0x0C002000u);
}

// Clearing an enable bit while its channel runs stops the channel.
TEST_F(HollyTest, ClearingAnEnableStopsItsRunningChannel) {
  const struct {
    uint32_t enable, start;
  } channels[] = {{SB_GDEN, SB_GDST}, {SB_ADEN, SB_ADST}, {SB_PDEN, SB_PDST}};
  for (const auto& c : channels) {
    W32(c.enable, 1);
    W32(c.start, 1);
    ASSERT_EQ(Reg(c.start), 1u);
    // Writing 1 again must not disturb the running channel; the stop comes from writing 0.
    W32(c.enable, 1);
    EXPECT_EQ(Reg(c.start), 1u) << std::hex << c.enable;
    W32(c.enable, 0);
    EXPECT_EQ(Reg(c.start), 0u) << std::hex << c.enable;
    // With the channel idle the enable is only stored.
    W32(c.enable, 1);
    W32(c.enable, 0);
    EXPECT_EQ(Reg(c.enable), 0u);
  }
}

// The low five bits are dropped, so 0x0C123456 becomes 0x0C123440. Bit 31 of the length survives
// in SB_ADLEN but is left out of its status copy SB_ADLEND.
TEST_F(HollyTest, G2SetupRegistersFollowIntoStatusWhileIdle) {
  W32(SB_ADSTAG, 0xFFFFFFFF);
  W32(SB_ADSTAR, 0x0C123456);
  W32(SB_ADLEN, 0x80001234);
  EXPECT_EQ(Reg(SB_ADSTAGD), 0x1FFFFFE0u);
  EXPECT_EQ(Reg(SB_ADSTARD), 0x0C123440u);
  EXPECT_EQ(Reg(SB_ADLEND), 0x00001220u);
  EXPECT_EQ(Reg(SB_ADLEN), 0x80001220u);

  // From here the set-up registers still accept writes, but the status copies must keep describing
  // the transfer already started.
  W32(SB_ADST, 1);
  W32(SB_ADSTAG, 0x00700000);
  W32(SB_ADSTAR, 0x0C000000);
  W32(SB_ADLEN, 0x20);
  EXPECT_EQ(Reg(SB_ADSTAGD), 0x1FFFFFE0u);
  EXPECT_EQ(Reg(SB_ADSTARD), 0x0C123440u);
  EXPECT_EQ(Reg(SB_ADLEND), 0x00001220u);
  EXPECT_EQ(Reg(SB_ADSTAG), 0x00700000u);
}

TEST_F(HollyTest, SortDmaStartClearsTheEntryCountOnlyOnARisingBit) {
  W32(SB_SDDIV, 77);
  W32(SB_SDST, 1);
  EXPECT_EQ(Reg(SB_SDDIV), 0u);
  W32(SB_SDDIV, 5);
  // Only bit 0 is kept, so 3 is stored as 1 and equals the old value. Another start needs a write
  // of 0 first, as the last steps show.
  W32(SB_SDST, 3);  // bit 0 unchanged: no new start
  EXPECT_EQ(Reg(SB_SDDIV), 5u);
  EXPECT_EQ(Reg(SB_SDST), 1u);
  W32(SB_SDST, 0);
  W32(SB_SDST, 1);
  EXPECT_EQ(Reg(SB_SDDIV), 0u);
}

TEST_F(HollyTest, StatusWritesClearWrittenOnes) {
  RaiseInterrupt(0x003FFFFF);
  RaiseErrorInterrupt(0x9FFFFFFF);
  RaiseExternalInterrupt(0x2);
  EXPECT_EQ(Reg(SB_ISTNRM), 0xC03FFFFFu);

  // Clearing bits 0 and 3 turns the low part 0x3FFFFF into 0x3FFFF6.
  W32(SB_ISTNRM, 0x00000009);
  EXPECT_EQ(Reg(SB_ISTNRM), 0xC03FFFF6u);
  // The summary bits are the controller's: writing them changes nothing.
  W32(SB_ISTNRM, 0xFFFFFFFF);
  EXPECT_EQ(Reg(SB_ISTNRM), 0xC0000000u);

  W32(SB_ISTERR, 0x80000001);
  EXPECT_EQ(Reg(SB_ISTERR), 0x1FFFFFFEu);
  W32(SB_ISTERR, 0xFFFFFFFF);
  EXPECT_EQ(Reg(SB_ISTERR), 0u);
  // Bit 31 falls with the last error bit, while bit 30 stays because the external source is still
  // raised.
  EXPECT_EQ(Reg(SB_ISTNRM), 0x40000000u);

  // A guest write cannot acknowledge an external source; its bit goes away through
  // ClearExternalInterrupt or a controller reset.
  W32(SB_ISTEXT, 0xF);
  EXPECT_EQ(Reg(SB_ISTEXT), 0x2u);
}

// There is a single raise, so each later change of level must come from the mask write itself. A
// lower number is the more urgent level, hence 9 wins over 11, and 15 means nothing is requested
// even though the status bit is still set.
TEST_F(HollyTest, MaskWritesReevaluateTheLevel) {
  RaiseInterrupt(0x08);
  EXPECT_EQ(Irl(), 15u);
  W32(SB_IML4NRM, 0x08);
  EXPECT_EQ(Irl(), 11u);
  W32(SB_IML6NRM, 0xFFFFFFFF);
  EXPECT_EQ(Irl(), 9u);
  W32(SB_IML6NRM, 0);
  W32(SB_IML4NRM, 0);
  EXPECT_EQ(Irl(), 15u);
}

}  // namespace
