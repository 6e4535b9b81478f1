// Interpreter: branches, control and system register moves, and the system
// instructions.
#include "sh4/interp.h"

namespace SH4 {

using namespace interp;

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

inline int32_t Disp8() { return int32_t(int8_t(Opcode() & 0xFF)) * 2; }
inline int32_t Disp12() { return (int32_t(Opcode() << 20) >> 20) * 2; }
inline uint32_t BankIndex() { return (Opcode() >> 4) & 7; }

// STC.L / STS.L x,@-Rn.
inline void StoreDec(uint32_t value) {
    uint32_t n = FieldN();
    uint32_t a = r.R[n] - 4;
    if (uint8_t* p = RamForWrite<4>(a)) {
        r.R[n] = a;
        HostStore32(p, value);
        return;
    }
    if (TranslateForWrite(a)) return;
    r.R[n] -= 4;
    MMAP::Write32(a, value);
}

// LDC.L / LDS.L @Rm+,x; the register field is bits 8-11. The increment
// happens after the value is installed, so for SR it hits the newly
// selected bank.
template <typename F>
inline void LoadInc(F install) {
    uint32_t m = FieldN();
    uint32_t a = r.R[m];
    if (const uint8_t* p = RamForRead<4>(a)) {
        install(HostLoad32(p));
        r.R[m] += 4;
        return;
    }
    if (TranslateForRead(a)) return;
    install(MMAP::Read32(a));
    r.R[m] += 4;
}

}  // namespace

// PC holds the branch's address + 2, so A + 4 = PC + 2.
void OpBt() {
    if (GetT()) r.PC += 2 + Disp8();
}
void OpBf() {
    if (!GetT()) r.PC += 2 + Disp8();
}
void OpBtS() { DelayedBranch(GetT() ? r.PC + 2 + Disp8() : r.PC + 2); }
void OpBfS() { DelayedBranch(!GetT() ? r.PC + 2 + Disp8() : r.PC + 2); }
void OpBra() { DelayedBranch(r.PC + 2 + Disp12()); }
void OpBsr() {
    r.PR = r.PC + 2;
    DelayedBranch(r.PC + 2 + Disp12());
}
void OpBraf() { DelayedBranch(r.PC + 2 + r.R[FieldN()]); }
void OpBsrf() {
    uint32_t target = r.PC + 2 + r.R[FieldN()];
    r.PR = r.PC + 2;
    DelayedBranch(target);
}
void OpJmp() { DelayedBranch(r.R[FieldN()]); }
void OpJsr() {
    uint32_t target = r.R[FieldN()];
    r.PR = r.PC + 2;
    DelayedBranch(target);
}
void OpRts() { DelayedBranch(r.PR); }
// SR is restored before the slot runs; the slot's fetch still counts as
// privileged through the RTE slot SR.
void OpRte() {
    if (PrivilegeFault()) return;
    s.rteSlotSr = r.SR;
    DelayedBranch(r.SPC);
    WriteSR(r.SSR);
}

void OpStcSr() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.SR;
}
void OpStcGbr() { r.R[FieldN()] = r.GBR; }
void OpStcVbr() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.VBR;
}
void OpStcSsr() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.SSR;
}
void OpStcSpc() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.SPC;
}
void OpStcSgr() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.SGR;
}
void OpStcDbr() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.DBR;
}
void OpStcBank() {
    if (!PrivilegeFault()) r.R[FieldN()] = r.Bank[BankIndex()];
}

void OpStcLSr() {
    if (!PrivilegeFault()) StoreDec(r.SR);
}
void OpStcLGbr() { StoreDec(r.GBR); }
void OpStcLVbr() {
    if (!PrivilegeFault()) StoreDec(r.VBR);
}
void OpStcLSsr() {
    if (!PrivilegeFault()) StoreDec(r.SSR);
}
void OpStcLSpc() {
    if (!PrivilegeFault()) StoreDec(r.SPC);
}
void OpStcLSgr() {
    if (!PrivilegeFault()) StoreDec(r.SGR);
}
void OpStcLDbr() {
    if (!PrivilegeFault()) StoreDec(r.DBR);
}
void OpStcLBank() {
    if (!PrivilegeFault()) StoreDec(r.Bank[BankIndex()]);
}

void OpLdcSr() {
    if (!PrivilegeFault()) WriteSR(r.R[FieldN()]);
}
void OpLdcGbr() { r.GBR = r.R[FieldN()]; }
void OpLdcVbr() {
    if (!PrivilegeFault()) r.VBR = r.R[FieldN()];
}
void OpLdcSsr() {
    if (!PrivilegeFault()) r.SSR = r.R[FieldN()];
}
void OpLdcSpc() {
    if (!PrivilegeFault()) r.SPC = r.R[FieldN()];
}
void OpLdcDbr() {
    if (!PrivilegeFault()) r.DBR = r.R[FieldN()];
}
void OpLdcBank() {
    if (!PrivilegeFault()) r.Bank[BankIndex()] = r.R[FieldN()];
}

void OpLdcLSr() {
    if (!PrivilegeFault()) LoadInc([](uint32_t v) { WriteSR(v); });
}
void OpLdcLGbr() {
    LoadInc([](uint32_t v) { r.GBR = v; });
}
void OpLdcLVbr() {
    if (!PrivilegeFault()) LoadInc([](uint32_t v) { r.VBR = v; });
}
void OpLdcLSsr() {
    if (!PrivilegeFault()) LoadInc([](uint32_t v) { r.SSR = v; });
}
void OpLdcLSpc() {
    if (!PrivilegeFault()) LoadInc([](uint32_t v) { r.SPC = v; });
}
void OpLdcLDbr() {
    if (!PrivilegeFault()) LoadInc([](uint32_t v) { r.DBR = v; });
}
void OpLdcLBank() {
    if (!PrivilegeFault()) LoadInc([](uint32_t v) { r.Bank[BankIndex()] = v; });
}

void OpStsMach() { r.R[FieldN()] = r.MACH; }
void OpStsMacl() { r.R[FieldN()] = r.MACL; }
void OpStsPr() { r.R[FieldN()] = r.PR; }
void OpStsFpul() {
    if (!FpuDisabledFault()) r.R[FieldN()] = r.FPUL;
}
void OpStsFpscr() {
    if (!FpuDisabledFault()) r.R[FieldN()] = r.FPSCR;
}
void OpStsLMach() { StoreDec(r.MACH); }
void OpStsLMacl() { StoreDec(r.MACL); }
void OpStsLPr() { StoreDec(r.PR); }
void OpStsLFpul() {
    if (!FpuDisabledFault()) StoreDec(r.FPUL);
}
void OpStsLFpscr() {
    if (!FpuDisabledFault()) StoreDec(r.FPSCR);
}

void OpLdsMach() { r.MACH = r.R[FieldN()]; }
void OpLdsMacl() { r.MACL = r.R[FieldN()]; }
void OpLdsPr() { r.PR = r.R[FieldN()]; }
void OpLdsFpul() {
    if (!FpuDisabledFault()) r.FPUL = r.R[FieldN()];
}
void OpLdsFpscr() {
    if (!FpuDisabledFault()) WriteFPSCR(r.R[FieldN()]);
}
void OpLdsLMach() {
    LoadInc([](uint32_t v) { r.MACH = v; });
}
void OpLdsLMacl() {
    LoadInc([](uint32_t v) { r.MACL = v; });
}
void OpLdsLPr() {
    LoadInc([](uint32_t v) { r.PR = v; });
}
void OpLdsLFpul() {
    if (!FpuDisabledFault()) LoadInc([](uint32_t v) { r.FPUL = v; });
}
void OpLdsLFpscr() {
    if (!FpuDisabledFault()) LoadInc([](uint32_t v) { WriteFPSCR(v); });
}

// PC already points past the SLEEP, so an accepted interrupt returns there.
void OpSleep() {
    if (PrivilegeFault()) return;
    SetRunFlags((g_Sh4OnChip.cpg[CPG_STBCR] & STBCR_STBY) ? RUN_STANDBY : RUN_SLEEP);
}
void OpTrapa() {
    g_Sh4OnChip.ccn[CCN_TRA] = Imm8() << 2;
    RaiseException(r.VBR + 0x100, 0x160);
    r.SPC += 2;
}
void OpLdtlb() {
    if (!PrivilegeFault()) MMU::LoadTlbEntry();
}
// Only store-queue addresses do anything: no cache is modelled.
void OpPref() {
    uint32_t a = r.R[FieldN()];
    if ((a & 0xFC000000u) == 0xE0000000u) MMU::Prefetch(a);
}
void OpOcbi() {
    uint32_t a = r.R[FieldN()];
    TranslateForWrite(a);
}
void OpOcbp() {
    uint32_t a = r.R[FieldN()];
    TranslateForRead(a);
}
void OpOcbwb() {
    uint32_t a = r.R[FieldN()];
    TranslateForRead(a);
}
void OpMovcaL() {
    uint32_t a = r.R[FieldN()];
    if (TranslateForWrite(a)) return;
    MMAP::Write32(a, r.R[0]);
}
void OpClrt() { r.SR &= ~SR_T; }
void OpSett() { r.SR |= SR_T; }
void OpClrs() { r.SR &= ~SR_S; }
void OpSets() { r.SR |= SR_S; }
void OpClrmac() { r.MACH = r.MACL = 0; }
void OpNop() {}

}  // namespace SH4
