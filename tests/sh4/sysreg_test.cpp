// Control and system register moves (register and memory forms, bank
// registers), the flag instructions and the cache instructions on RAM.
#include "guest_inputs.h"

using namespace sh4test;

namespace {

class SystemRegisters : public Sh4Fixture {};
class SystemRegistersGuest : public OnEveryCore<> {};
SH4_TEST_ON_EVERY_CORE(SystemRegistersGuest);

TEST_P(SystemRegistersGuest, LoadsAndStoresRoundTrip) {
    LoadGuest("sysreg");
    const std::vector<uint32_t> in = SysregWords();
    // SSR and SPC, and VBR, are plain words; keep GBR etc. arbitrary.
    WriteInput(in);
    g_Sh4Registers.SGR = 0x5A5A1234;
    ASSERT_GT(RunUntilSleep(), 0);
    const uint32_t stack = 0x8C0F0000;
    uint32_t o = 0;
    for (uint32_t reg = 0; reg < 10; ++reg) {
        EXPECT_EQ(Output(o), in[2 * reg]) << "register form " << reg;
        EXPECT_EQ(Output(o + 1), in[2 * reg + 1]) << "memory form " << reg;
        EXPECT_EQ(Output(o + 2), stack) << "stack balanced " << reg;
        o += 3;
    }
    EXPECT_EQ(g_Sh4Registers.Bank[3], in[11]) << "LDC.L into R3_BANK reached the other bank";
    EXPECT_EQ(Output(o++), 0x5A5A1234u);
    EXPECT_EQ(Output(o++), 0x5A5A1234u);
    EXPECT_EQ(Output(o++), 0x00040001u);
    EXPECT_EQ(Output(o++) & 0x70000000u, 0x70000000u);
    EXPECT_EQ(Output(o++), stack);
    EXPECT_EQ(Output(o++) & 3, 2u) << "SETS";
    EXPECT_EQ(Output(o++) & 3, 1u) << "CLRS, SETT";
    EXPECT_EQ(Output(o++), 0u);
    EXPECT_EQ(Output(o++), 0u);
    EXPECT_EQ(Output(o++), stack);
}

TEST_F(SystemRegisters, LdcLSrIncrementsTheNewBanksRegister) {
    // LDC.L @R0+,SR switching from bank 1 to bank 0: R0 of bank 0 advances.
    Poke32(0x8C020000, 0x40000000);  // MD, RB clear
    g_Sh4Registers.R[0] = 0x8C020000;
    g_Sh4Registers.Bank[0] = 0x100;
    Poke16(LOAD_ADDRESS, 0x4007);
    SH4::Step();
    EXPECT_EQ(g_Sh4Registers.SR, 0x40000000u);
    EXPECT_EQ(g_Sh4Registers.R[0], 0x104u);
    EXPECT_EQ(g_Sh4Registers.Bank[0], 0x8C020000u);
}

TEST_F(SystemRegisters, FpuRegisterMovesCheckFd) {
    g_Sh4Registers.VBR = 0x8C020000;
    SH4::WriteSR(g_Sh4Registers.SR | SR_FD);
    Poke16(LOAD_ADDRESS, 0x415A);  // LDS R1,FPUL
    g_Sh4Registers.R[1] = 7;
    SH4::Step();
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x800u);
    EXPECT_EQ(g_Sh4Registers.FPUL, 0u);
}

}  // namespace
