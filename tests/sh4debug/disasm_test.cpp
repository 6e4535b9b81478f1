// Disassembler texts with their computed comments, the FPSCR-dependent
// floating-point texts, and reading through the MMU without side effects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory/mmap.h"
#include "sh4/debug.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"
#include "tests/sh4/harness.h"

namespace {

using sh4test::Poke16;

// With displacement 5 the word load resolves to 0x8C010006 + 10 = 0x8C010010, while the longword
// load starts from 0x8C010004 and gives 0x8C010004 + 20 = 0x8C010018. At an aligned address both
// bases would be equal and the rounding would go untested.
constexpr uint32_t AT = 0x8C010002;  // not longword aligned: PC-relative literals round down

// Fixes the register values from which the computed comments in the expected texts follow.
// Changing a value here means recomputing the addresses in kCases, since the table holds finished
// strings.
class DisassemblerTest : public sh4test::Sh4Fixture {
protected:
    void SetUp() override {
        Sh4Fixture::SetUp();
        Sh4Registers& r = g_Sh4Registers;
        // Rn becomes 0x8C00n000, so an address in a comment shows which register it was taken
        // from: 0x8c00effc is R15 - 4 and 0x8c001008 is R1 + 8.
        for (int i = 0; i < 16; ++i) r.R[i] = 0x8C000000u + 0x1000u * i;
        // R0 must be set after the loop, which also writes it. It serves as the index in @(R0,Rn)
        // and @(R0,GBR), and a small value keeps the sum readable: 0x8C00C000 + 0x20 = 0x8C00C020.
        r.R[0] = 0x20;
        r.GBR = 0x8C0E0000;
        // RTS takes its target comment from PR and RTE from SPC, so the two differ to tell them
        // apart.
        r.PR = 0x8C010100;
        r.SPC = 0x8C020200;
        r.FPSCR = 0;
    }
    // Stores the opcode in guest memory first, because Disassemble takes only an address and
    // fetches the instruction itself. Repeated calls with one address overwrite the same halfword.
    std::string At(uint32_t address, uint16_t op) {
        Poke16(address, op);
        return SH4::Disassemble(address).CStr();
    }
};

// One opcode can appear several times with different FPSCR values: 0xF201 is FSUB FR0,FR2 with PR
// clear and FSUB DR0,DR2 with PR set.
struct Case {
    uint16_t op;
    uint32_t fpscr;
    const char* text;  // after "0x8c010002: <op>  "
};

// clang-format off
const Case kCases[] = {
    // Stores show the address about to be written; loads the address read.
    {0x2F16, 0, "MOV.L R1,@-R15 ; 0x8c00effc"},
    {0x2F15, 0, "MOV.W R1,@-R15 ; 0x8c00effe"},
    {0x2F14, 0, "MOV.B R1,@-R15 ; 0x8c00efff"},
    {0x2F12, 0, "MOV.L R1,@R15 ; 0x8c00f000"},
    {0x6F16, 0, "MOV.L @R1+,R15 ; 0x8c001000"},
    {0x1F12, 0, "MOV.L R1,@(H'02,R15) ; 0x8c00f008"},
    {0x5F12, 0, "MOV.L @(H'02,R1),R15 ; 0x8c001008"},
    {0x8112, 0, "MOV.W R0,@(H'2,R1) ; 0x8c001004"},
    {0x851F, 0, "MOV.W @(H'F,R1),R0 ; 0x8c00101e"},
    {0x801F, 0, "MOV.B R0,@(H'F,R1) ; 0x8c00100f"},
    {0x0C14, 0, "MOV.B R1,@(R0,R12) ; 0x8c00c020"},
    {0x0C1D, 0, "MOV.W @(R0,R1),R12 ; 0x8c001020"},
    {0xC102, 0, "MOV.W R0,@(H'02,GBR) ; 0x8c0e0004"},
    {0xC6FF, 0, "MOV.L @(H'FF,GBR),R0 ; 0x8c0e03fc"},
    {0xCC80, 0, "TST.B #H'80,@(R0,GBR) ; 0x8c0e0020"},
    {0x4F13, 0, "STC.L GBR,@-R15 ; 0x8c00effc"},
    {0x4FA3, 0, "STC.L R2_BANK,@-R15 ; 0x8c00effc"},
    {0x4F32, 0, "STC.L SGR,@-R15 ; 0x8c00effc"},
    {0x4F52, 0, "STS.L FPUL,@-R15 ; 0x8c00effc"},
    {0x4F26, 0, "LDS.L @R15+,PR ; 0x8c00f000"},
    {0x4FF6, 0, "LDC.L @R15+,DBR ; 0x8c00f000"},
    {0x4FC7, 0, "LDC.L @R15+,R4_BANK ; 0x8c00f000"},
    {0x0F1F, 0, "MAC.L @R1+,@R15+ ; 0x8c001000"},
    {0x4F1F, 0, "MAC.W @R1+,@R15+ ; 0x8c001000->0x8c00f000"},
    {0x0093, 0, "OCBI @R0 ; 0x00000020"},
    {0x01C3, 0, "MOVCA.L R0,@R1 ; 0x8c001000"},
    {0x411B, 0, "TAS.B @R1 ; 0x8c001000"},
    // PC-relative: word literals from A + 4, longword literals from (A & ~3) + 4.
    {0x9105, 0, "MOV.W @(H'05,PC),R1 ; 0x8c010010"},
    {0xD105, 0, "MOV.L @(H'05,PC),R1 ; 0x8c010018"},
    {0xC705, 0, "MOVA @(H'05,PC),R0 ; 0x8c010018"},
    // Branch targets are A + 4 + 2 x displacement; register branches A + 4 + Rn.
    {0x8BFE, 0, "BF H'8C010002"},
    {0x8D7F, 0, "BT/S H'8C010104"},
    {0xA800, 0, "BRA H'8C00F006"},
    {0xB7FF, 0, "BSR H'8C011004"},
    {0x0123, 0, "BRAF R1 ; 0x18011006"},
    {0x0F03, 0, "BSRF R15 ; 0x1801f006"},
    {0x412B, 0, "JMP @R1 ; 0x8c001000"},
    {0x000B, 0, "RTS ; 0x8c010100"},
    {0x002B, 0, "RTE ; 0x8c020200"},
    // Immediates: sign-extended with a signed comment, or a byte with an unsigned one.
    {0x88FF, 0, "CMP/EQ #H'FFFFFFFF,R0 ; -1"},
    {0x7F80, 0, "ADD #H'FFFFFF80,R15 ; -128"},
    {0xE17F, 0, "MOV #H'0000007F,R1 ; 127"},
    {0xC9F0, 0, "AND #H'F0,R0 ; 240"},
    {0xCBFF, 0, "OR #H'FF,R0 ; 255"},
    {0xC3FF, 0, "TRAPA #H'FF ; 255"},
    // Register names.
    {0x01C2, 0, "STC R4_BANK,R1"},
    {0x41BE, 0, "LDC R1,R3_BANK"},
    {0x013A, 0, "STC SGR,R1"},
    {0x01FA, 0, "STC DBR,R1"},
    {0x016A, 0, "STS FPSCR,R1"},
    {0x415A, 0, "LDS R1,FPUL"},
    {0x6123, 0, "MOV R2,R1"},
    {0x3126, 0, "CMP/HI R2,R1"},
    {0x2F1D, 0, "XTRCT R1,R15"},
    // Unused register fields and reserved field values give the ?? text.
    {0x0010, 0, "?? B=0x0 1=0x0 2=0x1 3=0x0"},
    {0x0000, 0, "?? B=0x0 1=0x0 2=0x0 3=0x0"},
    {0x0108, 0, "?? B=0x0 1=0x1 2=0x0 3=0x8"},
    {0x0052, 0, "?? B=0x0 1=0x0 2=0x5 3=0x2"},
    {0x413A, 0, "?? B=0x4 1=0x1 2=0x3 3=0xa"},
    {0x4136, 0, "?? B=0x4 1=0x1 2=0x3 3=0x6"},
    {0x0119, 0, "?? B=0x0 1=0x1 2=0x1 3=0x9"},
    {0xFFFF, 0, "?? B=0xf 1=0xf 2=0xf 3=0xf"},
    {0x0009, 0, "NOP"},
    {0x0038, 0, "LDTLB"},
    // Floating-point texts follow the current FPSCR.
    {0xF100, 0, "FADD FR0,FR1"},
    {0xF100, FPSCR_PR, "?? B=0xf 1=0x1 2=0x0 3=0x0"},
    {0xF420, FPSCR_PR, "FADD DR2,DR4"},
    {0xF201, 0, "FSUB FR0,FR2"},
    {0xF201, FPSCR_PR, "FSUB DR0,DR2"},
    {0xF211, FPSCR_PR, "?? B=0xf 1=0x2 2=0x1 3=0x1"},
    {0xF36D, FPSCR_PR, "?? B=0xf 1=0x3 2=0x6 3=0xd"},
    {0xF26D, FPSCR_PR, "FSQRT DR2"},
    {0xF23D, FPSCR_PR, "FTRC DR2,FPUL"},
    {0xF0AD, 0, "?? B=0xf 1=0x0 2=0xa 3=0xd"},
    {0xF0AD, FPSCR_PR, "FCNVSD FPUL,DR0"},
    {0xF2BD, FPSCR_PR, "FCNVDS DR2,FPUL"},
    {0xF3FD, 0, "FSCHG"},
    {0xF3FD, FPSCR_PR, "?? B=0xf 1=0x3 2=0xf 3=0xd"},
    {0xFBFD, 0, "FRCHG"},
    {0xF4ED, 0, "FIPR FV0,FV4"},
    {0xFBED, 0, "FIPR FV12,FV8"},
    {0xF9FD, 0, "FTRV XMTRX,FV8"},
    {0xF6FD, 0, "FSCA FPUL,DR6"},
    {0xF7FD, 0, "?? B=0xf 1=0x7 2=0xf 3=0xd"},
    {0xF12E, 0, "FMAC FR0,FR2,FR1"},
    {0xF12E, FPSCR_PR, "?? B=0xf 1=0x1 2=0x2 3=0xe"},
    {0xF116, 0, "FMOV.S @(R0,R1),FR1"},
    {0xF116, FPSCR_SZ, "FMOV @(R0,R1),XD0"},
    {0xF29C, FPSCR_SZ, "FMOV XD8,DR2"},
    {0xF29C, 0, "FMOV FR9,FR2"},
    {0xF3AB, FPSCR_SZ, "FMOV DR10,@-R3"},
    {0xF01D, FPSCR_PR, "FLDS FR0,FPUL"},
};
// clang-format on

TEST_F(DisassemblerTest, TextsAndCommentsFollowTheRegisters) {
    for (const Case& c : kCases) {
        // Must be loaded before At runs, as the decoder looks at the live FPSCR. Every case sets
        // it, so no mode bits carry over from the previous one.
        g_Sh4Registers.FPSCR = c.fpscr;
        char head[32];
        // The address is spelled out here and has to be changed together with AT.
        std::snprintf(head, sizeof head, "0x8c010002: %04x  ", c.op);
        // EXPECT lets the remaining cases run after a mismatch, and the opcode in the message
        // identifies the failing row.
        EXPECT_EQ(At(AT, c.op), std::string(head) + c.text) << std::hex << "opcode 0x" << c.op;
    }
}

TEST_F(DisassemblerTest, WholeLineOfAnImmediateMove) {
    EXPECT_EQ(At(0x8C010000, 0xE0FF), "0x8c010000: e0ff  MOV #H'FFFFFFFF,R0 ; -1");
}

TEST_F(DisassemblerTest, ReadsTheBiosThroughThePageTables) {
    // BIOS at 0xA0000000 (P2, area 0).
    MMAP::g_Bios[0x100] = 0x09;
    // The halfword is stored low byte first, so 0x09 followed by 0x00 reads back as 0x0009, which
    // is NOP.
    MMAP::g_Bios[0x101] = 0x00;
    EXPECT_EQ(std::string(SH4::Disassemble(0xA0000100).CStr()), "0xa0000100: 0009  NOP");
}

// Starts each test with MMU emulation on but address translation off. A test that needs
// translation calls Map first if it wants a page, then sets MMUCR.AT.
class DisassemblerMmuTest : public DisassemblerTest {
protected:
    static constexpr uint32_t PTEH = 0xFF000000, PTEL = 0xFF000004, TEA = 0xFF00000C, MMUCR = 0xFF000010;
    void SetUp() override {
        DisassemblerTest::SetUp();
        MMAP::Write32(PTEH, 0);
        MMAP::Write32(TEA, 0);
        // Zero clears AT and also the URC field, which selects the UTLB entry that a TLB load
        // replaces. That is why Map fills entry 0.
        MMAP::Write32(MMUCR, 0);
        SH4::SetMmuEmulation(1);
    }
    void TearDown() override {
        // TI invalidates the TLB entries, so a page mapped by one test cannot be found by the
        // next. Writing it alone also clears AT before emulation is switched off.
        MMAP::Write32(MMUCR, MMUCR_TI);
        SH4::SetMmuEmulation(0);
    }
    // A valid 4 KB privileged page from vpn to ppn through UTLB entry 0.
    void Map(uint32_t vpn, uint32_t ppn) {
        MMAP::Write32(PTEH, vpn);
        // The mask keeps bits 10 to 28, the physical page number field, so address bits cannot
        // spill into the flags. SZ0 without SZ1 selects the 4 KB size.
        MMAP::Write32(PTEL, (ppn & 0x1FFFFC00u) | PTEL_V | PTEL_SZ0 | PTEL_D | PTEL_PR_WRITE);
        // The load copies PTEH and PTEL into the entry, so both must already hold the new page.
        MMU::LoadTlbEntry();
    }
};

TEST_F(DisassemblerMmuTest, TranslatedAddressesUseTheirPhysicalInstruction) {
    Map(0x00400000, 0x0C010000);
    MMAP::Write32(MMUCR, MMUCR_AT);
    // Mode 3 means emulation and translation are both on. Without it the lookups below would not
    // exercise the mapping, so the test stops here.
    ASSERT_EQ(g_Sh4RunState.mmuMode, 3u);
    // The opcodes are written through the P1 address, which bypasses the TLB and reaches the same
    // RAM as physical 0x0C010000.
    Poke16(0x8C010000, 0xE0FF);
    Poke16(0x8C010002, 0xA000);
    EXPECT_EQ(std::string(SH4::Disassemble(0x00400000).CStr()), "0x00400000: e0ff  MOV #H'FFFFFFFF,R0 ; -1");
    // Branch targets come from the physical address of the instruction.
    EXPECT_EQ(std::string(SH4::Disassemble(0x00400002).CStr()), "0x00400002: a000  BRA H'0C010006");
}

TEST_F(DisassemblerMmuTest, UnmappedAddressWithTranslationOnGivesOnlyTheAddress) {
    MMAP::Write32(MMUCR, MMUCR_AT);
    // The copies are taken after the MMUCR write, which changes state itself, so any difference
    // found later comes from Disassemble.
    Sh4Registers before = g_Sh4Registers;
    Sh4RunState state = g_Sh4RunState;
    Sh4OnChipRegisters onChip = g_Sh4OnChip;
    EXPECT_EQ(std::string(SH4::Disassemble(0x00800000).CStr()), "0x00800000: ????");
    // No exception was raised and no fault recorded.
    EXPECT_EQ(std::memcmp(&before, &g_Sh4Registers, sizeof before), 0);
    // Comparing whole structures catches a change in any field, not just those known to record an
    // exception.
    EXPECT_EQ(std::memcmp(&state, &g_Sh4RunState, sizeof state), 0);
    EXPECT_EQ(std::memcmp(&onChip, &g_Sh4OnChip, sizeof onChip), 0);
}

TEST_F(DisassemblerMmuTest, MmuEmulationWithoutTranslationReadsTheAddressItself) {
    // Mode word 1: emulation on, MMUCR.AT clear; P0 is not translated.
    ASSERT_EQ(g_Sh4RunState.mmuMode, 1u);
    // Written through P1 and read back below through P0: 0x8C010000 and 0x0C010000 differ only in
    // the top address bits and name the same RAM.
    Poke16(0x8C010000, 0x0009);
    EXPECT_EQ(std::string(SH4::Disassemble(0x0C010000).CStr()), "0x0c010000: 0009  NOP");
}

TEST_F(DisassemblerTest, RegisterAreasAreNotRead) {
    // The refresh counter of the bus state controller advances on every read.
    constexpr uint32_t RFCR = 0xFF800028;
    MMAP::Write32(RFCR, 0xA400);
    // This read sets the baseline; the two Disassemble calls must leave the counter where it
    // stands afterwards.
    uint32_t first = MMAP::Read32(RFCR);
    EXPECT_EQ(std::string(SH4::Disassemble(RFCR).CStr()), "0xff800028: ????");
    // The same register at its area 7 address, 0xFF800028 & 0x1FFFFFFF, which must be refused as
    // well.
    EXPECT_EQ(std::string(SH4::Disassemble(0x1F800028).CStr()), "0x1f800028: ????");
    // One read advances the counter by 32, and this line's own read accounts for that step. A
    // single hidden read by Disassemble would give first + 64.
    EXPECT_EQ(MMAP::Read32(RFCR), first + 32);
}

}  // namespace
