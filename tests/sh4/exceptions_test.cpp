// Exceptions (codes, SPC, SSR, vectors, slot variants) and interrupt
// acceptance through the IRL input and the on-chip interrupt controller.
#include "harness.h"
#include "sh4/intc.h"

using namespace sh4test;

namespace {

// The scenarios start at offsets up to 0x880, below this base, so the vectors do not overlap their
// entry points.
constexpr uint32_t VECTORS = LOAD_ADDRESS + 0x1000;
constexpr uint32_t PRIVILEGED_SR = 0x700000F0;  // MD, RB, BL, IMASK 15

class Exceptions : public OnEveryCore<> {
protected:
    void SetUp() override {
        OnEveryCore::SetUp();
        LoadGuest("exc");
        g_Sh4Registers.VBR = VECTORS;
        // R8-R15 are not banked, so this pointer survives the switch to bank 1 on exception entry.
        g_Sh4Registers.R[14] = OUTPUT;
    }
    // The mode comes from sr alone; user just picks the address. User mode may not fetch from the
    // privileged segments, so the top three address bits are dropped to reach the same code
    // through U0.
    void Scenario(uint32_t offset, uint32_t sr, bool user = false) {
        SH4::WriteSR(sr);
        uint32_t pc = LOAD_ADDRESS + offset;
        StartAt(user ? pc & 0x1FFFFFFF : pc);
    }
    uint32_t Expevt() { return g_Sh4OnChip.ccn[CCN_EXPEVT]; }
    uint32_t Intevt() { return g_Sh4OnChip.ccn[CCN_INTEVT]; }
};
SH4_TEST_ON_EVERY_CORE(Exceptions);

TEST_P(Exceptions, IllegalAndPrivilegedAndFpuDisabledCodes) {
    // Each cause has a second code for a delay slot: 0x180 becomes 0x1A0 for an illegal
    // instruction and 0x800 becomes 0x820 for a disabled FPU. In a slot, SPC names the branch, so
    // that returning runs the branch again.
    struct Case {
        uint32_t offset, sr;
        bool user;
        uint32_t expevt, spcOffset;
    } cases[] = {
        {0x000, PRIVILEGED_SR, false, 0x180, 0x002},  // undefined opcode
        {0x100, PRIVILEGED_SR, false, 0x1A0, 0x100},  // in a delay slot: SPC is the branch
        {0x200, 0x000000F0, true, 0x180, 0x202},      // STC SR in user mode
        {0x300, PRIVILEGED_SR | SR_FD, false, 0x800, 0x300},
        {0x400, PRIVILEGED_SR | SR_FD, false, 0x820, 0x400},
        {0x500, 0x000000F0, true, 0x180, 0x500},  // RTE in user mode
        {0x580, 0x000000F0, true, 0x1A0, 0x580},
    };
    for (const Case& c : cases) {
        SetUp();
        g_Sh4Registers.R[1] = 0;
        g_Sh4Registers.GBR = 0x1234;
        Scenario(c.offset, c.sr, c.user);
        ASSERT_GT(RunUntilSleep(1000), 0) << std::hex << c.offset;
        // SPC keeps the form of address the code ran at, so user cases expect the U0 one.
        uint32_t base = c.user ? (LOAD_ADDRESS & 0x1FFFFFFF) : LOAD_ADDRESS;
        EXPECT_EQ(Expevt(), c.expevt) << std::hex << c.offset;
        EXPECT_EQ(Output(0), base + c.spcOffset) << std::hex << c.offset;
        EXPECT_EQ(Output(1), c.sr) << "SSR, " << std::hex << c.offset;
        EXPECT_EQ(g_Sh4Registers.SR & (SR_MD | SR_RB | SR_BL), SR_MD | SR_RB | SR_BL);
        if (c.offset == 0x200) {
            // Exception entry sets RB, which puts bank 1 in R[] and leaves the user's R1 in
            // Bank[1].
            EXPECT_EQ(g_Sh4Registers.Bank[1], 0x1234u) << "STC GBR ran in user mode (bank 0)";
        }
        if (c.offset == 0x100) {
            EXPECT_EQ(g_Sh4RunState.delayCountdown, 0u) << "the branch is cancelled";
        }
    }
}

TEST_P(Exceptions, ExceptionSavesR15InSgrAndSwitchesBank) {
    Scenario(0x000, 0x00000000);  // MD = 0, RB = 0: user bank in R0-R7
    // The registers are filled after the SR write, since a change of bank there would exchange
    // R0-R7 with Bank[].
    g_Sh4Registers.R[15] = 0x8C00FFF0;
    g_Sh4Registers.R[0] = 0x11111111;
    g_Sh4Registers.Bank[0] = 0x22222222;
    StartAt(LOAD_ADDRESS & 0x1FFFFFFF);
    ASSERT_GT(RunUntilSleep(1000), 0);
    EXPECT_EQ(g_Sh4Registers.SGR, 0x8C00FFF0u);
    EXPECT_EQ(g_Sh4Registers.Bank[0], 0x11111111u) << "the user bank went to Bank[]";
}

TEST_P(Exceptions, IrlTakenWhenAboveImaskAndBeforeOnChipSources) {
    INTC::WriteRegister(0xFFD00004, 0xF000);  // TMU0 priority 15
    // Source 7 is TMU0. Its priority 15 beats the 15 - 9 = 6 of the IRL request, yet the IRL is
    // expected first, with code 0x200 + 0x20 * 9 = 0x320.
    INTC::RaiseInterrupt(7);
    Scenario(0x700, 0x40000050);  // MD, IMASK 5, BL clear
    g_Sh4Registers.R[13] = 0;
    SH4::SetIrl(9);
    Run(200);
    EXPECT_EQ(Intevt(), 0x320u);
    EXPECT_EQ(Output(0), LOAD_ADDRESS + 0x700) << "SPC is the next instruction to run";
    EXPECT_EQ(Output(1), 0x40000050u);
    EXPECT_EQ(INTC::PendingMask(), 1u << 7) << "the on-chip source waits";

    // 15 - 9 = 6 is not above IMASK 6.
    SetUp();
    Scenario(0x700, 0x40000060);
    SH4::SetIrl(9);
    // Running the full 3000 with Output(0) still 0 shows that no handler was entered.
    EXPECT_EQ(Run(3000), 3000);
    EXPECT_EQ(Output(0), 0u);
    for (uint32_t level : {11u, 13u}) {
        SetUp();
        Scenario(0x700, 0x40000000);
        SH4::SetIrl(level);
        Run(200);
        EXPECT_EQ(Intevt(), 0x200 + 0x20 * level);
    }
    // Level 15 gives priority 15 - 15 = 0, which is above no IMASK, so this withdraws the request.
    SH4::SetIrl(15);
}

TEST_P(Exceptions, OnChipSourcesInTableOrderAgainstImask) {
    INTC::WriteRegister(0xFFD00004, 0x2000);  // TMU0 priority 2
    INTC::WriteRegister(0xFFD0000C, 0x0900);  // DMAC priority 9
    INTC::RaiseInterrupt(7);
    INTC::RaiseInterrupt(2);
    // IMASK is 1 here, so both priorities, 2 and 9, are high enough to be accepted.
    Scenario(0x700, 0x40000010);
    g_Sh4Registers.R[13] = 0;
    Run(200);
    EXPECT_EQ(Intevt(), 0x640u) << "DMTE0 comes first in table order";
    EXPECT_EQ(INTC::PendingMask(), 1u << 7);

    // After reset no on-chip source has a priority: a TMU underflow waits.
    SetUp();
    INTC::RaiseInterrupt(7);
    Scenario(0x700, 0x40000000);
    EXPECT_EQ(Run(3000), 3000);
    EXPECT_EQ(INTC::PendingMask(), 1u << 7);
    // The source is not raised again: giving it priority 1, above IMASK 0, must be enough to get
    // the pending request taken.
    INTC::WriteRegister(0xFFD00004, 0x1000);
    Run(200);
    EXPECT_EQ(Intevt(), 0x400u);
}

TEST_P(Exceptions, BlockedSourceWaitsUntilRteClearsBl) {
    INTC::WriteRegister(0xFFD00004, 0xF000);
    Scenario(0x800, PRIVILEGED_SR);  // BL set
    // RTE loads SR from SSR and jumps to SPC, so filling both by hand sets up a return without an
    // earlier exception.
    g_Sh4Registers.SSR = 0x40000000;  // MD, BL clear, IMASK 0
    g_Sh4Registers.SPC = LOAD_ADDRESS + 0x880;
    INTC::RaiseInterrupt(7);
    EXPECT_EQ(GetRunFlags(), 0u) << "BL set: no check requested";
    SH4::Step();  // RTE: SR := SSR sets the check flag
    EXPECT_NE(GetRunFlags() & RUN_CHECK_INTERRUPTS, 0u);
    Run(200);
    EXPECT_EQ(Intevt(), 0x400u);
    EXPECT_EQ(Output(0), LOAD_ADDRESS + 0x880) << "taken after the RTE's slot, at its target";
}

TEST_P(Exceptions, SleepAndStandbyWaitForAnInterrupt) {
    Scenario(0x600, 0x40000000);
    // With R13 at 1 the run goes on past the handler, which the check of Output(2) depends on.
    g_Sh4Registers.R[13] = 1;
    EXPECT_EQ(RunUntilSleep(100), 1);
    EXPECT_EQ(GetRunFlags() & (RUN_SLEEP | RUN_STANDBY), RUN_SLEEP);
    EXPECT_EQ(Run(1000), 0) << "a sleeping CPU executes nothing";
    SH4::SetIrl(9);
    Run(1);  // accepted; HOLLY lowers the level before the handler returns
    SH4::SetIrl(15);
    Run(1000);
    EXPECT_EQ(Output(0), LOAD_ADDRESS + 0x602) << "SPC is the instruction after SLEEP";
    EXPECT_EQ(Output(2), 0x5Au) << "execution resumed after the SLEEP";

    SetUp();
    // STBY makes the same SLEEP instruction enter standby instead of sleep, so the other run flag
    // is expected.
    g_Sh4OnChip.cpg[CPG_STBCR] = STBCR_STBY;
    Scenario(0x600, 0x40000000);
    EXPECT_EQ(RunUntilSleep(100), 1);
    EXPECT_EQ(GetRunFlags() & (RUN_SLEEP | RUN_STANDBY), RUN_STANDBY);
    // A sleeping CPU takes an interrupt even with BL set.
    SH4::WriteSR(0x50000000);
    // Level 13 has priority 2 and code 0x200 + 0x20 * 13 = 0x3A0.
    SH4::SetIrl(13);
    Run(1);
    SH4::SetIrl(15);
    EXPECT_EQ(Intevt(), 0x3A0u);
    EXPECT_EQ(GetRunFlags() & (RUN_SLEEP | RUN_STANDBY), 0u);
    // SPC is read from the register here because Run(1) is too short for the handler to store it.
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS + 0x602);
}

TEST_P(Exceptions, InterruptControllerRegisters) {
    EXPECT_EQ(INTC::ReadRegister(0xFFD00000), 0x8000u) << "NMIL shows the NMI level 1";
    // Writing all ones sticks in bits 14 and 9 to 7 (0x4380); bit 15 still shows the NMI level,
    // which gives 0xC380.
    INTC::WriteRegister(0xFFD00000, 0xFFFFFFFF);
    EXPECT_EQ(INTC::ReadRegister(0xFFD00000), 0xC380u);
    // The priority registers are 16 bits wide, so the upper half of the written value is lost.
    INTC::WriteRegister(0xFFD00008, 0x12345678);
    EXPECT_EQ(INTC::ReadRegister(0xFFD00008), 0x5678u);
    EXPECT_EQ(INTC::ReadRegister(0xFFD00010), 0u);
    // A write to this address leaves no trace: it reads 0 before and after.
    INTC::WriteRegister(0xFFD00010, 5);
    EXPECT_EQ(INTC::ReadRegister(0xFFD00010), 0u);
}

}  // namespace
