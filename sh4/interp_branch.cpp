// Interpreter: branches, control and system register moves, and the system
// instructions.
#include "sh4/interp.h"

namespace SH4 {

using namespace interp;

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

template <class F>
inline int32_t Disp8(F f) { return int32_t(int8_t(f.Op() & 0xFF)) * 2; }
template <class F>
inline int32_t Disp12(F f) { return (int32_t(f.Op() << 20) >> 20) * 2; }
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
ZK_HANDLER(Bt) {
    if (GetT()) r.PC += 2 + Disp8(f);
}
ZK_HANDLER(Bf) {
    if (!GetT()) r.PC += 2 + Disp8(f);
}
ZK_HANDLER(BtS) { DelayedBranch(GetT() ? r.PC + 2 + Disp8(f) : r.PC + 2); }
ZK_HANDLER(BfS) { DelayedBranch(!GetT() ? r.PC + 2 + Disp8(f) : r.PC + 2); }
ZK_HANDLER(Bra) { DelayedBranch(r.PC + 2 + Disp12(f)); }
ZK_HANDLER(Bsr) {
    r.PR = r.PC + 2;
    DelayedBranch(r.PC + 2 + Disp12(f));
}
ZK_HANDLER(Braf) { DelayedBranch(r.PC + 2 + Rn(f)); }
ZK_HANDLER(Bsrf) {
    uint32_t target = r.PC + 2 + Rn(f);
    r.PR = r.PC + 2;
    DelayedBranch(target);
}
ZK_HANDLER(Jmp) { DelayedBranch(Rn(f)); }
ZK_HANDLER(Jsr) {
    uint32_t target = Rn(f);
    r.PR = r.PC + 2;
    DelayedBranch(target);
}
ZK_HANDLER(Rts) { DelayedBranch(r.PR); }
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
ZK_HANDLER(StcGbr) { Rn(f) = r.GBR; }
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
ZK_HANDLER(LdcGbr) { r.GBR = Rn(f); }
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

ZK_HANDLER(StsMach) { Rn(f) = r.MACH; }
ZK_HANDLER(StsMacl) { Rn(f) = r.MACL; }
ZK_HANDLER(StsPr) { Rn(f) = r.PR; }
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

ZK_HANDLER(LdsMach) { r.MACH = Rn(f); }
ZK_HANDLER(LdsMacl) { r.MACL = Rn(f); }
ZK_HANDLER(LdsPr) { r.PR = Rn(f); }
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
ZK_HANDLER(Clrt) { r.SR &= ~SR_T; }
ZK_HANDLER(Sett) { r.SR |= SR_T; }
ZK_HANDLER(Clrs) { r.SR &= ~SR_S; }
ZK_HANDLER(Sets) { r.SR |= SR_S; }
ZK_HANDLER(Clrmac) { r.MACH = r.MACL = 0; }
ZK_HANDLER(Nop) {}

}  // namespace SH4
