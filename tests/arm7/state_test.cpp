// Register banks, mode switches over all 32 mode values, the interrupt
// lines, FIQ entry, resets and the status text of the dumps.
#include "arm7_fixture.h"

namespace {

using namespace arm7test;

Arm7State& s = g_Arm7State;

// Marks R8-R14 and SPSR of the current mode with `tag`.
void Mark(uint32_t tag) {
    for (int32_t i = 8; i <= 14; ++i) s.R[i] = tag << 8 | uint32_t(i);
    s.SPSR = tag << 8 | 0x10;
}

TEST(Arm7Banks, SupervisorToFiqAndBackRestoresEverything) {
    FreshMachine();
    Mark(0x13);
    ARM7::SwitchMode(0xD1);
    EXPECT_EQ(s.userR8[0], 0x1308u);
    Mark(0x11);
    ARM7::SwitchMode(0xD3);
    for (int32_t i = 8; i <= 14; ++i) EXPECT_EQ(s.R[i], 0x1300u | uint32_t(i)) << "R" << i;
    EXPECT_EQ(s.SPSR, 0x1310u);
    ARM7::SwitchMode(0xD1);
    for (int32_t i = 8; i <= 14; ++i) EXPECT_EQ(s.R[i], 0x1100u | uint32_t(i)) << "R" << i;
}

TEST(Arm7Banks, UserAndSystemShareOneBank) {
    FreshMachine();
    ARM7::SwitchMode(0x10);
    Mark(0x10);
    ARM7::SwitchMode(0x1F);
    for (int32_t i = 8; i <= 14; ++i) EXPECT_EQ(s.R[i], 0x1000u | uint32_t(i));
    EXPECT_EQ(s.CPSR, 0x1Fu);
}

// Every 5-bit mode value has a bank: the six real ones, the 26-bit modes
// with their 32-bit counterparts, reserved values by their low nibble.
TEST(Arm7Banks, EveryModeValueHasABankInsideTheSix) {
    const int32_t expected[32] = {0, 1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0,
                                  0, 1, 2, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0};
    for (uint32_t m = 0; m < 32; ++m) {
        EXPECT_EQ(ARM7::BankOf(m), expected[m]) << "mode 0x" << std::hex << m;
        EXPECT_EQ(ARM7::BankOf(0xFFFFFFE0u | m), expected[m]);
    }
    // A round trip through each value from supervisor mode keeps the
    // supervisor registers, and a value that banks with user mode sees the
    // user registers.
    FreshMachine();
    ARM7::SwitchMode(0x10);
    Mark(0x10);
    ARM7::SwitchMode(0xD3);
    Mark(0x13);
    for (uint32_t m = 0; m < 32; ++m) {
        ARM7::SwitchMode(0xC0 | m);
        if (expected[m] == BANK_USER) {
            EXPECT_EQ(s.R[13], 0x100Du) << std::hex << m;
        }
        ARM7::SwitchMode(0xD3);
        for (int32_t i = 8; i <= 14; ++i) ASSERT_EQ(s.R[i], 0x1300u | uint32_t(i)) << std::hex << m;
        ASSERT_EQ(s.SPSR, 0x1310u);
    }
}

TEST(Arm7Lines, FiqLineSetsPendingOnceAndModeSwitchesSetItAgain) {
    FreshMachine();
    ARM7::SetFiqLine(1);
    EXPECT_EQ(s.pending, 1u);
    s.pending = 0;
    ARM7::SetFiqLine(5);
    EXPECT_EQ(s.pending, 0u);
    ARM7::SwitchMode(0x13);
    EXPECT_EQ(s.pending, 1u);
    ARM7::SetFiqLine(0);
    s.pending = 0;
    ARM7::SwitchMode(0xD3);
    EXPECT_EQ(s.pending, 0u);
    ARM7::SetIrqLine(1);
    EXPECT_EQ(s.pending, 2u);
}

TEST(Arm7Fiq, EntryBanksSavesStatusAndVectors) {
    FreshMachine();
    s.CPSR = 0x60000013;
    Mark(0x13);
    for (int32_t i = 0; i < 5; ++i) s.fiqR8[i] = 0xF8 + uint32_t(i);
    s.bank[BANK_FIQ][0] = 0xF13;
    s.bank[BANK_FIQ][1] = 0xF14;
    s.R[15] = 0x1234;
    // Masked or low: nothing but the pending bits cleared.
    s.pending = 3;
    ARM7::EnterFiq();
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.R[15], 0x1234u);
    ARM7::SetFiqLine(1);
    ARM7::EnterFiq();
    EXPECT_EQ(s.CPSR, 0x600000D1u);
    EXPECT_EQ(s.SPSR, 0x60000013u);
    EXPECT_EQ(s.R[14], 0x1238u);
    EXPECT_EQ(s.R[13], 0xF13u);
    EXPECT_EQ(s.R[8], 0xF8u);
    EXPECT_EQ(s.R[15], 0x1Cu);
    EXPECT_EQ(s.pending, 1u);
    EXPECT_EQ(s.bank[BANK_SVC][1], 0x130Eu);
    EXPECT_EQ(s.userR8[0], 0x1308u);
}

TEST(Arm7Fiq, TakenInFiqModeOverwritesR14AndSpsrWithoutBanking) {
    FreshMachine();
    ARM7::SwitchMode(0x11);
    s.R[8] = 0x88;
    s.R[13] = 0x1D;
    s.R[14] = 0xEE;
    s.R[15] = 0x40;
    ARM7::SetFiqLine(1);
    ARM7::EnterFiq();
    EXPECT_EQ(s.R[8], 0x88u);
    EXPECT_EQ(s.R[13], 0x1Du);
    EXPECT_EQ(s.R[14], 0x44u);
    EXPECT_EQ(s.SPSR, 0x11u);
    EXPECT_EQ(s.CPSR, 0xD1u);
}

TEST(Arm7Fiq, ReturnWithTheLineHighReentersBeforeTheNextBlock) {
    for (Engine e : {INTERPRETER, TRANSLATOR}) {
        FreshMachine();
        // FIQ handler at 0x1C: SUBS PC, LR, #4 back to the loop at 0x100.
        Poke(0x1C, 0xE25EF004);
        Poke(0x100, 0xE2833001);  // add r3, r3, #1
        Poke(0x104, 0xEAFFFFFD);  // b 0x100
        s.R[15] = 0x100;
        ARM7::SwitchMode(0x13);   // F clear
        ARM7::SetFiqLine(1);
        RunEngine(e, 200);
        // Every return re-enters at once: the loop never runs.
        EXPECT_EQ(s.R[3], 0u) << EngineName(e);
        EXPECT_TRUE((s.CPSR & 0x1F) == 0x11 || (s.pending & 1)) << EngineName(e);
    }
}

TEST(Arm7Reset, ReleaseEntersSupervisorModeAtZero) {
    FreshMachine();
    ARM7::SwitchMode(0x600000D1);
    s.R[13] = 0x1D;
    s.R[15] = 0x2000;
    s.pending = 0;
    ARM7::SetFiqLine(1);
    s.pending = 0;
    ARM7::Reset();
    EXPECT_EQ(s.CPSR, 0xD3u);
    EXPECT_EQ(s.R[15], 0u);
    EXPECT_EQ(s.R[14], 0x2000u);
    EXPECT_EQ(s.SPSR, 0x600000D1u);
    EXPECT_EQ(s.bank[BANK_FIQ][0], 0x1Du);
    EXPECT_EQ(s.pending, 1u);
    // Already in supervisor mode: the live link and saved status take it.
    s.R[15] = 0x300;
    s.CPSR = 0x400000D3;
    ARM7::Reset();
    EXPECT_EQ(s.R[14], 0x300u);
    EXPECT_EQ(s.SPSR, 0x400000D3u);
}

TEST(Arm7Reset, PowerOnClearsLinesAndTranslations) {
    FreshMachine();
    Poke(0, OP_HALT);
    ARM7::r::Run(10);
    ASSERT_NE(ARM7::r::BlockEntry(0), nullptr);
    ARM7::SetFiqLine(1);
    s.cyclesDone = 99;
    ARM7::PowerOnReset();
    EXPECT_EQ(ARM7::r::BlockEntry(0), nullptr);
    EXPECT_EQ(ARM7::r::CodeBytesUsed(), 0u);
    EXPECT_EQ(s.fiqLine, 0);
    EXPECT_EQ(s.pending, 0u);
    EXPECT_EQ(s.cyclesDone, 0u);
    EXPECT_EQ(s.CPSR, 0xD3u);
    EXPECT_EQ(s.bank[BANK_SVC][2], 0xD3u);
}

TEST(Arm7Dump, FormatCpsrNamesFlagsAndMode) {
    EXPECT_STREQ(ARM7::FormatCpsr(0x600000D3).CStr(),
                 "0x600000d3 (N=0, Z=1, C=1, V=0, I=1, F=1, T=0, MODE=Supervisor)");
    EXPECT_STREQ(ARM7::FormatCpsr(0x9000003B).CStr(),
                 "0x9000003b (N=1, Z=0, C=0, V=1, I=0, F=0, T=1, MODE=Undefined)");
    EXPECT_STREQ(ARM7::FormatCpsr(0x14).CStr(), "0x00000014 (N=0, Z=0, C=0, V=0, I=0, F=0, T=0, MODE=?)");
    EXPECT_STREQ(ARM7::FormatCpsr(0x03).CStr(), "0x00000003 (N=0, Z=0, C=0, V=0, I=0, F=0, T=0, MODE=?)");
}

}  // namespace
