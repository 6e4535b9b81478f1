// Sample timers, the interrupt controller's levels towards the ARM7 and the
// SH-4's external interrupt, and AICA DMA.
#include "aica/arm7.h"
#include "aica/intc.h"
#include "aica_fixture.h"

namespace {

using namespace AICA;
namespace AM = AICA::MMAP;

class AicaIntcTest : public AicaTest {
 protected:
    static uint32_t HollyExternal() { return HOLLY::Reg(HOLLY::SB_ISTEXT); }
};

TEST_F(AicaIntcTest, TimerFiresAfterItsStartThenEveryPeriod) {
    W(TIMER_A, 0x0380);  // prescale 3, start 0x80
    EXPECT_EQ(g_Timers[0].period, 2048u);
    int32_t firstFire = -1, secondFire = -1;
    for (int32_t s = 1; s <= 4000 && secondFire < 0; ++s) {
        if (StepTimers(1) & 0x40) (firstFire < 0 ? firstFire : secondFire) = s;
    }
    EXPECT_EQ(firstFire, 1024);
    EXPECT_EQ(secondFire, 1024 + 2048);
    // A long step fires once and keeps the rest.
    g_Timers[1] = {0, 256};
    EXPECT_EQ(StepTimers(600) & 0x80, 0x80u);
    EXPECT_EQ(g_Timers[1].count, 344u);
}

TEST_F(AicaIntcTest, LevelsFollowTheLevelRegisters) {
    // With the reset levels: timer A level 2, DMA end 3, timers B/C 0.
    W(SCIEB, 0x50);
    AicaIntc::RaiseArm(0x40);
    EXPECT_EQ(Reg(ARM_INTLEVEL), 2u);
    EXPECT_EQ(AicaIntc::CurrentLevel(), 2);
    AicaIntc::RaiseArm(0x10);
    EXPECT_EQ(Reg(ARM_INTLEVEL), 3u);
    // A lower level does not replace the one presented.
    W(SCIEB, 0x1D0);
    AicaIntc::RaiseArm(0x80);
    EXPECT_EQ(Reg(ARM_INTLEVEL), 3u);
    // Acknowledge: nothing presented, the register keeps its value.
    W(ARM_INTACK, 1);
    EXPECT_EQ(AicaIntc::CurrentLevel(), -1);
    EXPECT_EQ(Reg(ARM_INTLEVEL), 3u);
    W(ARM_INTACK, 0);
    // Sources 7 to 10 share bit 7 of the level registers.
    W(SCILV0, 0x80);
    W(SCILV1, 0x80);
    W(SCILV2, 0);
    W(SCIEB, 0x100);
    AicaIntc::RaiseArm(0x100);
    EXPECT_EQ(Reg(ARM_INTLEVEL), 3u);
    EXPECT_EQ(AicaIntc::CurrentLevel(), 3);
}

TEST_F(AicaIntcTest, SourcesWaitWhileTheArmServesAFastInterrupt) {
    ARM7::PowerOnReset();
    W(SCIEB, 0x40);
    ARM7::SwitchMode(0xD1);  // FIQ mode
    AicaIntc::RaiseArm(0x40);
    EXPECT_EQ(Reg(SCIPD), 0x200u);
    EXPECT_EQ(AicaIntc::Deferred(), 0x40u);
    EXPECT_EQ(g_Arm7State.fiqLine, 0);
    ARM7::SwitchMode(0xD3);
    AicaIntc::RaiseArm(0);  // the next raise outside FIQ mode delivers them
    EXPECT_EQ(Reg(SCIPD), 0x240u);
    EXPECT_EQ(AicaIntc::Deferred(), 0u);
    EXPECT_EQ(g_Arm7State.fiqLine, 1);
    EXPECT_EQ(Reg(ARM_INTLEVEL), 2u);
    W(ARM_INTACK, 1);
    EXPECT_EQ(g_Arm7State.fiqLine, 0);
}

TEST_F(AicaIntcTest, EnablingAPendingSourceWaitsForTheNextRaise) {
    AicaIntc::RaiseArm(0x40);
    EXPECT_EQ(Reg(SCIPD), 0x240u);
    W(SCIEB, 0x40);
    EXPECT_EQ(AicaIntc::CurrentLevel(), -1);
    AicaIntc::RaiseArm(0);
    EXPECT_EQ(AicaIntc::CurrentLevel(), 2);
}

TEST_F(AicaIntcTest, Sh4SideRaisesAndClearsHollyExternalBit) {
    AicaIntc::RaiseSh4(0x40);
    EXPECT_EQ(HollyExternal() & 2, 0u);
    // Bit 9 is always pending: enabling it raises at the next evaluation.
    W(MCIEB, 0x200);
    AicaIntc::RaiseSh4(0);
    EXPECT_EQ(HollyExternal() & 2, 2u);
    W(MCIRE, 0xFFFF);  // bit 9 stays, so does the interrupt
    EXPECT_EQ(HollyExternal() & 2, 2u);
    W(MCIEB, 0x40);
    AicaIntc::RaiseSh4(0x40);
    EXPECT_EQ(HollyExternal() & 2, 2u);
    W(MCIRE, 0x40);
    EXPECT_EQ(HollyExternal() & 2, 0u);
    EXPECT_EQ(Reg(MCIPD), 0x200u);
}

// DMA registers: wave address bits 16-22 in 0x2880 bits 9-15, low bits in
// 0x2884; register address and DGATE in 0x2888; length, DDIR, DEXE in 0x288C.
void SetDma(uint32_t wave, uint32_t reg, uint32_t length, bool toWave, bool gate) {
    AICA::MMAP::WriteRegisterLong(DMA_ADDRH, (wave >> 16) << 9);
    AICA::MMAP::WriteRegisterLong(DMA_ADDRL, wave & 0xFFFF);
    AICA::MMAP::WriteRegisterLong(DMA_RADDR, reg | (gate ? 0x8000 : 0));
    AICA::MMAP::WriteRegisterLong(DMA_CTRL, length | (toWave ? 0x8000 : 0) | 1);
}

TEST_F(AicaIntcTest, DmaRegisterWindowToWaveRam) {
    W(0x3000, 0x1111);
    W(0x3004, 0x2222);
    W(0x3008, 0x3333);
    AM::WriteWaveLong(0x15000C, 0xDEADBEEF);
    W(SCIEB, 0x10);
    W(MCIEB, 0x10);
    SetDma(0x150000, 0x3000, 12, true, false);
    EXPECT_EQ(AM::ReadWaveLong(0x150000), 0x1111u);
    EXPECT_EQ(AM::ReadWaveLong(0x150008), 0x3333u);
    EXPECT_EQ(AM::ReadWaveLong(0x15000C), 0xDEADBEEFu);
    EXPECT_EQ(Reg(DMA_CTRL), 0x8000u);  // length and DEXE cleared, DDIR kept
    EXPECT_EQ(Reg(SCIPD) & 0x10, 0x10u);
    EXPECT_EQ(Reg(MCIPD) & 0x10, 0x10u);
    EXPECT_EQ(AicaIntc::CurrentLevel(), 3);
    EXPECT_EQ(HOLLY::Reg(HOLLY::SB_ISTEXT) & 2, 2u);
}

TEST_F(AicaIntcTest, DmaWithGateWritesZeros) {
    for (uint32_t i = 0; i < 16; i += 4) AM::WriteWaveLong(0x2000 + i, 0xFFFFFFFF);
    SetDma(0x2000, 0x3000, 16, true, true);
    for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(AM::ReadWaveLong(0x2000 + i), 0u);
    W(0x3000, 0x55);
    SetDma(0x2000, 0x3000, 4, false, true);
    EXPECT_EQ(Reg(0x3000), 0u);
}

TEST_F(AicaIntcTest, DmaIntoRegistersPerformsTheirSideEffectsInOrder) {
    // Channel 3: SA low, then register 0 with KYONB and KYONEX.
    AM::WriteWaveLong(0x400, 0x0000);  // 0x0000 (channel 3 reg 0 first: no key)
    AM::WriteWaveLong(0x404, 0x1234);  // SA low
    AM::WriteWaveLong(0x408, 0x0010);  // LSA
    AM::WriteWaveLong(0x40C, 0x0100);  // LEA
    SetDma(0x400, 3 * 0x80, 16, false, false);
    EXPECT_EQ(Ch(3).sampleStart, 0x1234u);
    EXPECT_EQ(Ch(3).loopStart, 0x10);
    EXPECT_EQ(Ch(3).loopEnd, 0x100);
    AM::WriteWaveLong(0x500, 0xC000);
    SetDma(0x500, 3 * 0x80, 4, false, false);
    EXPECT_NE(Ch(3).flags & CH_KEYED, 0u);
    EXPECT_EQ(Reg(3 * 0x80), 0x4000u);
    EXPECT_EQ(Reg(DMA_CTRL), 0u);
}

TEST_F(AicaIntcTest, DmaThatRewritesItsOwnControlDoesNotNest) {
    // The transfer's source holds a control word with DEXE: it is stored but
    // starts nothing, and the outer transfer ends normally.
    AM::WriteWaveLong(0x600, 0x0004 | 1);
    AM::WriteWaveLong(0x604, 0x7777);
    SetDma(0x600, DMA_CTRL, 8, false, false);
    EXPECT_EQ(Reg(DMA_CTRL), 0u);
    EXPECT_EQ(Reg(TIMER_A), 0x7777u);
}

TEST_F(AicaIntcTest, DmaReachesTheWholeWaveRam) {
    W(0x3000, 0xABCD);
    SetDma(0x1FFFF0, 0x3000, 4, true, false);
    EXPECT_EQ(AM::ReadWaveLong(0x1FFFF0), 0xABCDu);
    // A length of 0 moves nothing and still ends with the interrupts.
    W(SCIRE, 0x10);
    SetDma(0x0, 0x3000, 0, true, false);
    EXPECT_EQ(Reg(SCIPD) & 0x10, 0x10u);
}

}  // namespace
