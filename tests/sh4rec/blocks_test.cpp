// Block maps, the full flush and block invalidation, and the block rules of
// core 1 (limits, delayed branches, exceptions inside a block).
#include "fixture.h"
#include "sh4/opcodes.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint16_t NOP = 0x0009, ADD1_R0 = 0x7001, SLEEP = 0x001B, FADD = 0xF100;

class Blocks : public CoreFixture {};

TEST_F(Blocks, SlotRuleSharesAreasByTheirLowBits) {
    EXPECT_EQ(SH4::BlockSlot(0x00200000), SH4::BlockSlot(0x00000000)) << "flash and BIOS start";
    EXPECT_EQ(SH4::BlockSlot(0x05000000), SH4::BlockSlot(0x0C000000)) << "video memory and RAM";
    EXPECT_EQ(SH4::BlockSlot(0xAC000100), SH4::BlockSlot(0x8C000100));
    EXPECT_EQ(SH4::BlockSlot(0x8C000100) + 1, SH4::BlockSlot(0x8C000102));
    EXPECT_EQ(SH4::BlockSlot(0xA0000000), SH4::g_BlockMaps.area0);
    EXPECT_EQ(SH4::BlockSlot(0x8CFFFFFE), SH4::g_BlockMaps.ram + SH4::RAM_MAP_ENTRIES - 1);
}

TEST_F(Blocks, InvalidationWrapsAtTheEndOfRam) {
    uint32_t* ram = SH4::g_BlockMaps.ram;
    ram[SH4::RAM_MAP_ENTRIES - 1] = 1;
    ram[0] = 2;
    ram[1] = 3;
    ram[2] = 4;
    // A 6-byte block at offset 0xFFFFFE covers the last word and the first two.
    SH4::InvalidateBlocks(0xFFFFFE, 6);
    EXPECT_EQ(ram[SH4::RAM_MAP_ENTRIES - 1], 0u);
    EXPECT_EQ(ram[0], 0u);
    EXPECT_EQ(ram[1], 0u);
    EXPECT_EQ(ram[2], 4u);
    ram[2] = 0;
}

TEST_F(Blocks, WrappingBlockIsInvalidatedByAWriteAtTheStartOfRam) {
    Code(0x8CFFFFFC, {ADD1_R0, ADD1_R0});
    Code(0x8C000000, {ADD1_R0, SLEEP});
    StartAt(0x8CFFFFFC);
    ASSERT_GT(RunUntilSleepOn(SH4::RunTranslator), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 3u);
    EXPECT_NE(*SH4::BlockSlot(0x8CFFFFFC), 0u);
    MMAP::Write16(0x8C000000, 0x7002);  // ADD #2,R0 where the block wrapped to
    EXPECT_EQ(*SH4::BlockSlot(0x8CFFFFFC), 0u);
    StartAt(0x8CFFFFFC);
    g_Sh4Registers.R[0] = 0;
    ASSERT_GT(RunUntilSleepOn(SH4::RunTranslator), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 4u);
}

TEST_F(Blocks, FlushDropsEveryWatchNode) {
    Code(LOAD_ADDRESS, {ADD1_R0, 0xA000, NOP, SLEEP});  // BRA to the SLEEP after the slot
    Code(LOAD_ADDRESS + 0x800, {ADD1_R0, SLEEP});
    ASSERT_GT(RunUntilSleepOn(SH4::RunTranslator), 0);
    StartAt(LOAD_ADDRESS + 0x800);
    ASSERT_GT(RunUntilSleepOn(SH4::RunTranslator), 0);
    uint32_t page = RamOffset(LOAD_ADDRESS) >> 10;
    ASSERT_NE(MMAP::g_CodePageMap[page].head, nullptr);
    SH4::FlushBlocks();
    for (uint32_t p : {page, page + 2}) {
        EXPECT_EQ(MMAP::g_CodePageMap[p].head, nullptr);
        EXPECT_EQ(MMAP::g_CodePageMap[p].flags & 1, 0u);
        EXPECT_EQ(MMAP::g_CodeMarks[p << 10], 0);
    }
    EXPECT_EQ(SH4::CodeBufferUsed(), 0u);
    EXPECT_EQ(*SH4::BlockSlot(LOAD_ADDRESS), 0u);
    // A block compiled after the flush is watched on its own.
    StartAt(LOAD_ADDRESS);
    ASSERT_GT(RunUntilSleepOn(SH4::RunTranslator), 0);
    MMAP::Write16(LOAD_ADDRESS + 0x800, 0x7002);
    EXPECT_NE(*SH4::BlockSlot(LOAD_ADDRESS), 0u) << "a stale node must not wipe the new block";
    MMAP::Write16(LOAD_ADDRESS, 0x7002);
    EXPECT_EQ(*SH4::BlockSlot(LOAD_ADDRESS), 0u);
}

TEST_F(Blocks, BudgetOfZeroRunsNothing) {
    Code(LOAD_ADDRESS, {ADD1_R0, SLEEP});
    EXPECT_EQ(SH4::RunTranslator(0), 0);
    EXPECT_EQ(SH4::RunTranslator(-3), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 0u);
    EXPECT_EQ(SH4::CodeBufferUsed(), 0u);
}

// A handler that raises an exception ends the block: the rest of it does
// not run and the count stops at the faulting instruction.
TEST_F(Blocks, ExceptionInsideABlockLeavesIt) {
    g_Sh4Registers.VBR = 0x8C020000;
    Code(0x8C020100, {SLEEP});
    Code(LOAD_ADDRESS, {ADD1_R0, FADD, ADD1_R0, ADD1_R0, SLEEP});
    g_Sh4Registers.SR |= SR_FD;
    int64_t n = RunUntilSleepOn(SH4::RunTranslator);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x800u);
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS + 2);
}

TEST_F(Blocks, ExceptionInADelaySlotRecordsTheBranch) {
    g_Sh4Registers.VBR = 0x8C020000;
    Code(0x8C020100, {SLEEP});
    Code(LOAD_ADDRESS, {ADD1_R0, 0xA010, FADD, ADD1_R0, SLEEP});
    g_Sh4Registers.SR |= SR_FD;
    EXPECT_EQ(RunUntilSleepOn(SH4::RunTranslator), 4);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x820u);
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS + 2);
    EXPECT_EQ(g_Sh4RunState.delayCountdown, 0u);
}

TEST_F(Blocks, DelayedBranchAtTheLimitKeepsItsSlot) {
    for (uint32_t i = 0; i < 249; ++i) Poke16(LOAD_ADDRESS + 2 * i, NOP);
    Code(LOAD_ADDRESS + 498, {0xA002, ADD1_R0, SLEEP, NOP, SLEEP});
    EXPECT_EQ(RunUntilSleepOn(SH4::RunTranslator), 252);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
    EXPECT_EQ(g_Sh4Registers.PC, LOAD_ADDRESS + 498 + 10) << "SLEEP at the target ran";
}

TEST_F(Blocks, UndefinedOpcodeEndsTheBlockBeforeIt) {
    g_Sh4Registers.VBR = 0x8C020000;
    Code(0x8C020100, {SLEEP});
    Code(LOAD_ADDRESS, {ADD1_R0, 0x0010, ADD1_R0, SLEEP});
    EXPECT_EQ(RunUntilSleepOn(SH4::RunTranslator), 3);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x180u);
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS + 2);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
}

// After a reset the first instruction runs, then the pending jump back to
// 0xA0000000 completes before any block is looked up.
TEST_F(Blocks, PendingBranchCompletesAtTheStartOfASubSlice) {
    Code(LOAD_ADDRESS, {ADD1_R0, 0xA002, NOP, NOP, ADD1_R0, SLEEP});
    g_Sh4RunState.delayCountdown = 1;  // the BRA ran, its slot did not
    g_Sh4RunState.branchTarget = LOAD_ADDRESS + 8;
    g_Sh4Registers.PC = LOAD_ADDRESS + 4;
    EXPECT_EQ(RunUntilSleepOn(SH4::RunTranslator), 3);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
}

}  // namespace
