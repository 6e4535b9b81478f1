// Handler table and opcode properties, the single step, the core-0 run loop
// (budgets, sub-slices, delayed branches, the deferred reset) and the
// control-register writes of the register file.
#include <immintrin.h>

#include <vector>

#include "base/hostcpu.h"
#include "harness.h"
#include "sh4/fpu.h"
#include "sh4/intc.h"
#include "sh4/opcodes.h"

using namespace sh4test;

namespace {

constexpr uint16_t NOP = 0x0009, BRA_SELF = 0xAFFE, ADD1_R0 = 0x7001, SLEEP = 0x001B;

class RunLoop : public Sh4Fixture {
protected:
    void Code(uint32_t address, std::initializer_list<uint16_t> ops) {
        for (uint16_t op : ops) {
            Poke16(address, op);
            address += 2;
        }
    }
};

TEST(OpcodeTable, EveryOpcodeClaimedAtMostOnce) {
    EXPECT_EQ(SH4::FindDoubleClaim(SH4::g_OpcodeForms, SH4::OPCODE_FORM_COUNT), -1);
    ASSERT_EQ(SH4::Przygotuj(0), 0);
    int implemented = 0;
    for (uint32_t op = 0; op < 65536; ++op) implemented += SH4::g_HandlerTable[op] != SH4::OpIllegal;
    EXPECT_EQ(implemented, 59018);
    EXPECT_EQ(65536 - implemented, 6518);
    EXPECT_EQ(SH4::g_HandlerTable[0x0000], SH4::g_HandlerTable[0x0009]) << "0x0000 is NOP";
    for (uint32_t op : {0x0010u, 0x00F0u, 0x0FF0u, 0x2003u, 0x3001u, 0x3009u, 0xF7FDu, 0xFFFDu})
        EXPECT_EQ(SH4::g_HandlerTable[op], SH4::OpIllegal) << std::hex << op;
}

// The check the instruction table passes when it is compiled.
TEST(OpcodeTable, DoubleClaimsAndMalformedEncodingsAreFound) {
    using SH4::OpClass;
    auto check = [](std::initializer_list<const char*> encodings) {
        std::vector<SH4::OpcodeForm> forms;
        for (const char* e : encodings) forms.push_back({e, SH4::OpIllegal, 0, OpClass::Integer, "Nop", "NOP"});
        return SH4::FindDoubleClaim(forms.data(), int32_t(forms.size()));
    };
    EXPECT_EQ(check({"0110nnnnmmmm0011", "0110nnnnmmmm0010", "1111nnn011111101", "1111nn0111111101"}), -1);
    // A fixed register field inside another form's free field, and two forms with different free bits.
    EXPECT_EQ(check({"0110nnnnmmmm0011", "0000nnnn00001001", "01100001mmmm0011"}), 2);
    EXPECT_EQ(check({"1111nnnn11111101", "1111nn0111111101"}), 1);
    EXPECT_EQ(check({"0110nnnnmmmm0011", "0110nnnnmmmm0011"}), 1);
    // 0x0000 belongs to no form: it runs as NOP.
    EXPECT_EQ(check({"0110nnnnmmmm0011", "0000nnnnmmmm0000"}), 1);
    EXPECT_EQ(check({"0110nnnnmmmm001x"}), 0);
    EXPECT_EQ(check({"0110nnnnmmmm"}), 0);
    EXPECT_EQ(check({"0110nnnnmmmm00110"}), 0);
}

TEST(OpcodeTable, PropertyWords) {
    using namespace SH4;
    ASSERT_EQ(Przygotuj(0), 0);
    constexpr uint32_t CONDITIONAL_T = OP_BRANCH | OP_TAKEN_IF_T, CONDITIONAL_F = OP_BRANCH | OP_TAKEN_IF_F;
    constexpr uint32_t DELAYED_T = OP_DELAYED | OP_TAKEN_IF_T, DELAYED_F = OP_DELAYED | OP_TAKEN_IF_F;
    constexpr uint32_t REGISTER_BRANCH = OP_DELAYED | OP_DYNAMIC_TARGET;
    struct {
        uint32_t op, props;
    } cases[] = {{0x8912, CONDITIONAL_T}, {0x8B12, CONDITIONAL_F}, {0xC312, OP_BRANCH | OP_DYNAMIC_TARGET},
                 {0x8D12, DELAYED_T}, {0x8F12, DELAYED_F}, {0xA123, OP_DELAYED}, {0xB123, OP_DELAYED},
                 {0x0323, REGISTER_BRANCH}, {0x0303, REGISTER_BRANCH}, {0x432B, REGISTER_BRANCH},
                 {0x430B, REGISTER_BRANCH}, {0x000B, REGISTER_BRANCH}, {0x002B, REGISTER_BRANCH | OP_RTE},
                 {0x9123, OP_PC_RELATIVE}, {0xD123, OP_PC_RELATIVE}, {0xC712, OP_PC_RELATIVE},
                 {0x001B, OP_SLEEP}, {0x0038, OP_ENDS_BLOCK}, {0x430E, OP_ENDS_BLOCK}, {0x4307, OP_ENDS_BLOCK},
                 {0xF3FD, OP_ENDS_BLOCK}, {0x436A, OP_ENDS_BLOCK | OP_FPSCR_LOAD},
                 {0x4366, OP_ENDS_BLOCK | OP_FPSCR_LOAD}, {0xFBFD, 0}, {0x6123, 0}, {0x0010, 0}};
    for (auto& c : cases) EXPECT_EQ(g_OpcodeProperties[c.op] & OP_FLOW_BITS, c.props) << std::hex << c.op;
}

// The FTRC handler and the host rounding follow the configured SSE level,
// not the recompiler option word's SSE bits.
TEST(OpcodeTable, FtrcAndHostRoundingFollowTheConfiguredSseLevel) {
    struct Restore {
        int32_t level = HostCpu::sseLevel;
        uint32_t csr = _mm_getcsr();
        ~Restore() {
            HostCpu::sseLevel = level;
            SH4::Przygotuj(0);
            _mm_setcsr(csr);
        }
    } restore;
    HostCpu::sseLevel = 0;
    ASSERT_EQ(SH4::Przygotuj(0x1C), 0);
    EXPECT_EQ(SH4::g_HandlerTable[0xF03D], SH4::OpFtrc);
    // Control bits only: the sticky exception flags (bits 0-5) may change.
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, restore.csr & ~0x3Fu) << "level 0 leaves the host control register alone";
    SH4::WriteFPSCR(FPSCR_DN | 1);
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, restore.csr & ~0x3Fu);

    HostCpu::sseLevel = 3;
    ASSERT_EQ(SH4::Przygotuj(0), 0);
    EXPECT_EQ(SH4::g_HandlerTable[0xF13D], SH4::OpFtrcSse3);
    EXPECT_EQ(_mm_getcsr() & 0xE000u, 0xE000u) << "reset: flush-to-zero, round toward zero";
    SH4::WriteFPSCR(0);
    EXPECT_EQ(_mm_getcsr() & 0xE000u, 0u);
    SH4::WriteFPSCR(2);
    EXPECT_EQ(_mm_getcsr() & 0xE000u, 0x6000u);
}

TEST_F(RunLoop, NopIllegalAndSlotIllegal) {
    g_Sh4Registers.VBR = 0x8C020000;
    Code(LOAD_ADDRESS, {0x0000, 0x0010});
    SH4::Step();
    EXPECT_EQ(g_Sh4Registers.PC, LOAD_ADDRESS + 2);
    g_Sh4RunState.opcode = 0x0010;
    EXPECT_EQ(SH4::IsOpcodeImplemented(), 0);
    SH4::Step();
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x180u);
    EXPECT_EQ(g_Sh4Registers.PC, 0x8C020100u);
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS + 2);

    SetUp();
    g_Sh4Registers.VBR = 0x8C020000;
    Code(LOAD_ADDRESS, {0xA002, 0x0010});  // BRA, undefined opcode in its slot
    SH4::Step();
    SH4::Step();
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x1A0u);
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS);
    EXPECT_EQ(g_Sh4Registers.PC, 0x8C020100u) << "the branch is abandoned";
}

TEST_F(RunLoop, BudgetOneRunsTheBranchAndItsSlot) {
    Code(LOAD_ADDRESS, {0xA002, ADD1_R0, NOP, NOP, ADD1_R0});
    EXPECT_EQ(SH4::RunInterpreter(1), 2);
    EXPECT_EQ(g_Sh4Registers.PC, LOAD_ADDRESS + 8);
    EXPECT_EQ(g_Sh4Registers.R[0], 1u);
    EXPECT_EQ(SH4::RunInterpreter(0), 0);
    EXPECT_EQ(SH4::RunInterpreter(-5), 0);
}

TEST_F(RunLoop, SubSliceNeverEndsInsideADelaySlot) {
    // 1119 NOPs, then a BRA as instruction 1120: the slot runs too.
    for (uint32_t i = 0; i < 1119; ++i) Poke16(LOAD_ADDRESS + 2 * i, NOP);
    Code(LOAD_ADDRESS + 2 * 1119, {0xA002, ADD1_R0, SLEEP, NOP, SLEEP});
    EXPECT_EQ(SH4::RunInterpreter(1120), 1121);
    EXPECT_EQ(g_Sh4RunState.delayCountdown, 0u);
    EXPECT_EQ(g_Sh4Registers.PC, LOAD_ADDRESS + 2 * 1119 + 8);
}

TEST_F(RunLoop, BranchesInEverySlotStillEndTheCall) {
    // Memory full of BRA-to-self: every slot re-arms the countdown.
    for (uint32_t i = 0; i < 4096; ++i) Poke16(LOAD_ADDRESS + 2 * i, BRA_SELF);
    int32_t n = SH4::RunInterpreter(1000);
    EXPECT_GE(n, 1000);
    EXPECT_LE(n, 1000 + 16);
    // The next call finishes within the bound as well and no interrupt
    // is taken while the branch is pending.
    g_Sh4Registers.SR = 0x40000000;
    SH4::SetIrl(9);
    n = SH4::RunInterpreter(50);
    EXPECT_LE(n, 50 + 16);
    EXPECT_NE(g_Sh4RunState.delayCountdown, 0u);
    EXPECT_LT(g_Sh4Registers.PC, LOAD_ADDRESS + 8192);
    SH4::SetIrl(15);
}

// The run loop reads RAM code directly while the CPU is privileged and
// translation is off; every change of that inside a sub-slice must reach the
// very next fetch.
uint32_t SleepOpcode16(uint32_t) { return SLEEP; }

TEST_F(RunLoop, NextFetchSeesModeTranslationAndPageChanges) {
    constexpr uint16_t ADD1_R8 = 0x7801;
    constexpr uint32_t VBR = 0x8C030000;
    struct {
        const char* what;
        uint32_t start;
        std::initializer_list<uint16_t> code;
        uint32_t expevt;  // 0: no exception, the SLEEP in the other page ran
        uint32_t added;
    } cases[] = {
        // LDC R9,SR to user mode: the next P1 fetch is an address error.
        {"user mode", LOAD_ADDRESS, {0x490E, ADD1_R8, ADD1_R8}, 0x0E0, 0},
        // MOV.L R0,@R1 sets MMUCR.AT (and TI) with MMU emulation off: the
        // next P0 fetch misses the empty TLB.
        {"translation on", LOAD_ADDRESS & 0x1FFFFFFF, {0x2102, ADD1_R8, ADD1_R8}, 0x040, 0},
        // JMP @R1 to an odd address.
        {"odd target", LOAD_ADDRESS, {0x412B, NOP, NOP, NOP, ADD1_R8, ADD1_R8}, 0x0E0, 0},
        // Straight-line code running into a page with other read handlers.
        {"page change", 0x8C01FFFC, {ADD1_R8, ADD1_R8, ADD1_R8, ADD1_R8}, 0, 2},
    };
    for (auto& c : cases) {
        SetUp();
        MMAP::InstallArea(3, 0x020000, 0x02FFFF, nullptr, SleepOpcode16, nullptr, nullptr, nullptr, nullptr,
                          nullptr);
        g_Sh4Registers.VBR = VBR;
        Code(VBR + 0x100, {SLEEP});
        Code(VBR + 0x400, {SLEEP});
        g_Sh4Registers.R[0] = MMUCR_AT | MMUCR_TI;
        g_Sh4Registers.R[1] = c.expevt == 0x040 ? 0xFF000010 : LOAD_ADDRESS + 9;
        g_Sh4Registers.R[9] = 0x000000F0;
        g_Sh4Registers.R[8] = 0;
        g_Sh4OnChip.ccn[CCN_EXPEVT] = 0;
        Code(c.start, c.code);
        StartAt(c.start);
        SH4::RunInterpreter(1000);
        EXPECT_EQ(GetRunFlags() & RUN_SLEEP, RUN_SLEEP) << c.what;
        EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], c.expevt) << c.what;
        EXPECT_EQ(g_Sh4Registers.R[8], c.added) << c.what;
    }
}

TEST_F(RunLoop, SleepingCpuExecutesNothing) {
    Code(LOAD_ADDRESS, {ADD1_R0});
    SetRunFlags(RUN_SLEEP);
    EXPECT_EQ(SH4::RunInterpreter(100), 0);
    EXPECT_EQ(g_Sh4Registers.R[0], 0u);
}

TEST_F(RunLoop, PowerOnResetRunsTheFirstInstructionTwice) {
    // BIOS at 0xA0000000: ADD #1,R0 then SLEEP.
    MMAP::g_Bios[0] = 0x01;
    MMAP::g_Bios[1] = 0x70;
    MMAP::g_Bios[2] = 0x1B;
    MMAP::g_Bios[3] = 0x00;
    g_Sh4Registers.FPSCR = FPSCR_FR;
    g_Sh4Registers.XF[0] = 0x3F800000;
    SH4::PowerOnReset();
    EXPECT_EQ(g_Sh4Registers.PC, 0xA0000000u);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0u);
    EXPECT_EQ(g_Sh4Registers.SR & 0x700000F0u, 0x700000F0u);
    EXPECT_EQ(g_Sh4Registers.FPSCR, 0x00040001u);
    EXPECT_EQ(g_Sh4Registers.FR[0], 0x3F800000u) << "bank 0 is current again";
    uint32_t r0 = g_Sh4Registers.R[0];
    SH4::Step();
    EXPECT_EQ(g_Sh4Registers.PC, 0xA0000000u);
    SH4::Step();
    EXPECT_EQ(g_Sh4Registers.R[0], r0 + 2);
    EXPECT_EQ(g_Sh4Registers.PC, 0xA0000002u);
    SH4::ManualReset();
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x20u);
}

// A device register whose write requests a reset, as HOLLY's software-reset
// register does: the CPU resets at the end of the sub-slice, not inside the
// handler of the store.
void ResetRegisterWrite(uint32_t, uint32_t) { SH4::RequestReset(); }

TEST_F(RunLoop, RequestedResetHappensAtTheEndOfTheSubSlice) {
    MMAP::InstallArea(2, 0, 0xFFFF, nullptr, nullptr, nullptr, nullptr, nullptr, ResetRegisterWrite, nullptr);
    MMAP::g_Bios[0] = 0x1B;  // SLEEP at the reset vector
    MMAP::g_Bios[1] = 0x00;
    g_Sh4Registers.R[1] = 0x08000000;  // area 2
    Code(LOAD_ADDRESS, {0x2102 /* MOV.L R0,@R1 */, ADD1_R0, ADD1_R0});
    g_Sh4Registers.R[0] = 0;
    int32_t n = SH4::RunInterpreter(100);
    EXPECT_EQ(g_Sh4Registers.R[0], 0u) << "nothing after the store ran before the reset";
    EXPECT_EQ(n, 2) << "the store, then the reset's pending first step (the SLEEP)";
    EXPECT_EQ(g_Sh4Registers.PC, 0xA0000000u);
    EXPECT_EQ(GetRunFlags(), RUN_SLEEP);
    EXPECT_EQ(g_Sh4RunState.resetPending, 0u);
}

TEST_F(RunLoop, WriteSrSwitchesBanksOnlyWhenTheSelectionChanges) {
    struct {
        uint32_t from, to;
        bool swaps;
    } cases[] = {{0x40000000, 0x60000000, true},  {0x60000000, 0x00000000, true},
                 {0x60000000, 0x20000000, true},  {0x00000000, 0x20000000, false},
                 {0x00000000, 0x60000000, true},  {0x60000000, 0x70000000, false}};
    for (auto& c : cases) {
        SH4::WriteSR(c.from);
        g_Sh4Registers.R[3] = 1;
        g_Sh4Registers.Bank[3] = 2;
        SH4::WriteSR(c.to);
        EXPECT_EQ(g_Sh4Registers.R[3], c.swaps ? 2u : 1u) << std::hex << c.from << "->" << c.to;
        EXPECT_EQ(g_Sh4Registers.SR, c.to);
    }
}

TEST_F(RunLoop, WriteSrRequestsAnInterruptCheckOnlyWithBlClear) {
    SH4::WriteSR(0x40000000);
    EXPECT_EQ(GetRunFlags(), 0u) << "nothing pending";
    INTC::RaiseInterrupt(7);
    ClearRunFlags(~0u);
    SH4::WriteSR(0x50000000);
    EXPECT_EQ(GetRunFlags(), 0u) << "BL set";
    SH4::WriteSR(0x40000000);
    EXPECT_EQ(GetRunFlags(), RUN_CHECK_INTERRUPTS);
}

TEST_F(RunLoop, WriteFpscrExchangesBanksOnFrChange) {
    g_Sh4Registers.FR[2] = 11;
    g_Sh4Registers.XF[2] = 22;
    SH4::WriteFPSCR(g_Sh4Registers.FPSCR | FPSCR_SZ);
    EXPECT_EQ(g_Sh4Registers.FR[2], 11u);
    SH4::WriteFPSCR(g_Sh4Registers.FPSCR ^ FPSCR_FR);
    EXPECT_EQ(g_Sh4Registers.FR[2], 22u);
    SH4::WriteFPSCR(g_Sh4Registers.FPSCR ^ FPSCR_FR);
    EXPECT_EQ(g_Sh4Registers.FR[2], 11u);
    // DR2 is FR slots 2-3 read as one little-endian double with FR2 high.
    double d = 1.5;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    g_Sh4Registers.FR[3] = uint32_t(bits >> 32);  // FR2
    g_Sh4Registers.FR[2] = uint32_t(bits);        // FR3
    double back;
    std::memcpy(&back, &g_Sh4Registers.FR[2], 8);
    EXPECT_EQ(back, 1.5);
}

TEST_F(RunLoop, MmucrPortsAndNmi) {
    SH4::SetMmuEmulation(1);
    SH4::WriteMMUCR(MMUCR_AT);
    EXPECT_EQ(GetRunFlags() & RUN_TRANSLATION_SWITCHED, RUN_TRANSLATION_SWITCHED);
    EXPECT_EQ(g_Sh4RunState.mmuMode, 3u);
    g_Sh4OnChip.ccn[CCN_MMUCR] = MMUCR_AT;
    SH4::PowerOnReset();
    EXPECT_EQ(g_Sh4RunState.mmuMode, 1u) << "reset turns translation off, emulation stays";
    ClearRunFlags(~0u);
    SH4::WriteMMUCR(MMUCR_TI);
    EXPECT_EQ(GetRunFlags(), 0u) << "TI with AT unchanged sets no flag";
    SH4::SetMmuEmulation(0);
    SH4::WriteMMUCR(MMUCR_AT);
    EXPECT_EQ(GetRunFlags(), 0u) << "no switch without MMU emulation";
    EXPECT_EQ(g_Sh4RunState.mmuMode, 0u);

    SH4::SetPortInputs(0x12345678, 0xABCD);
    EXPECT_EQ(g_Sh4RunState.portA, 0x5678u);
    EXPECT_EQ(g_Sh4RunState.portB, 0xCDu);
    EXPECT_EQ(SH4::SetNmi(5), 1);
    EXPECT_EQ(GetRunFlags(), 0u) << "level already 1";
    EXPECT_EQ(SH4::SetNmi(0), 0);
    EXPECT_EQ(GetRunFlags(), RUN_NMI_CHANGED);
    SH4::RunInterpreter(10);  // the reset's pending jump first, then the acceptance
    EXPECT_EQ(GetRunFlags() & RUN_NMI_CHANGED, 0u) << "cleared, never taken";
}

}  // namespace
