// Interpreter: branches, control and system register moves, and the system
// instructions.
#include "sh4/interp.h"

namespace SH4 {

using namespace interp;

namespace {

// Carries out one guest instruction per handler, working directly on the global register file.
// Handlers for privileged or FPU registers first call PrivilegeFault or FpuDisabledFault and do
// nothing more when it returns true. Branches either change PC at once or pass a target to
// DelayedBranch, so that the slot instruction runs first. The memory forms share StoreDec and
// LoadInc, which try direct RAM access, then fall back to address translation and the MMAP
// handlers.
Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

// Signed displacement in bytes: a low byte of 0xFE is -2, doubled to -4, which makes a branch at A
// target A + 4 - 4, itself.
template <class F>
inline int32_t Disp8(F f) { return int32_t(int8_t(f.Op() & 0xFF)) * 2; }
// The left shift drops the opcode's top four bits and the arithmetic right shift extends the sign:
// a field of 0x800 gives -2048, doubled to -4096.
template <class F>
inline int32_t Disp12(F f) { return (int32_t(f.Op() << 20) >> 20) * 2; }
template <class F>
inline uint32_t BankIndex(F f) { return (f.Op() >> 4) & 7; }

// STC.L / STS.L x,@-Rn.
template <class F>
inline void StoreDec(F f, uint32_t value) {
    uint32_t n = f.N();
    uint32_t a = r.R[n] - 4;
    if (uint8_t* p = RamForWrite<4>(a)) {
        r.R[n] = a;
        HostStore32(p, value);
        return;
    }
    // True means an exception was raised. Rn has not been changed yet, so the instruction can be
    // run again with the same address.
    if (TranslateForWrite(a)) return;
    // Subtracts again instead of assigning a, which by now holds the translated address, not the
    // guest's pointer.
    r.R[n] -= 4;
    MMAP::Write32(a, value);
}

// LDC.L / LDS.L @Rm+,x; the register field is bits 8-11. The increment
// happens after the value is installed, so for SR it hits the newly
// selected bank.
template <class F, typename Install>
inline void LoadInc(F f, Install install) {
    uint32_t m = f.N();
    uint32_t a = r.R[m];
    if (const uint8_t* p = RamForRead<4>(a)) {
        install(HostLoad32(p));
        r.R[m] += 4;
        return;
    }
    // A failed translation leaves both the destination and the pointer register untouched.
    if (TranslateForRead(a)) return;
    install(MMAP::Read32(a));
    r.R[m] += 4;
}

}  // namespace

// PC holds the branch's address + 2, so A + 4 = PC + 2.
ZK_HANDLER(Bt) {
    // No delay slot: PC moves at once, and when T is clear it already points at the next
    // instruction.
    if (GetT()) r.PC += 2 + Disp8(f);
}
ZK_HANDLER(Bf) {
    if (!GetT()) r.PC += 2 + Disp8(f);
}
// Both outcomes go through DelayedBranch, so the following instruction is a slot even when the
// branch is not taken; the target is then PC + 2, the instruction after the slot.
ZK_HANDLER(BtS) { DelayedBranch(GetT() ? r.PC + 2 + Disp8(f) : r.PC + 2); }
ZK_HANDLER(BfS) { DelayedBranch(!GetT() ? r.PC + 2 + Disp8(f) : r.PC + 2); }
ZK_HANDLER(Bra) { DelayedBranch(r.PC + 2 + Disp12(f)); }
ZK_HANDLER(Bsr) {
    // The return address is the branch's address + 4, which skips the delay slot.
    r.PR = r.PC + 2;
    DelayedBranch(r.PC + 2 + Disp12(f));
}
// The register is a plain byte offset, not doubled; 32-bit wraparound makes negative offsets work.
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
ZK_HANDLER(Rte) {
    if (PrivilegeFault()) return;
    // Has to be copied before WriteSR below replaces SR.
    s.rteSlotSr = r.SR;
    DelayedBranch(r.SPC);
    WriteSR(r.SSR);
}

ZK_HANDLER(StcSr) {
    if (!PrivilegeFault()) r.R[f.N()] = r.SR;
}
ZK_HANDLER(StcGbr) { Rn(f) = r.GBR; }
ZK_HANDLER(StcVbr) {
    if (!PrivilegeFault()) r.R[f.N()] = r.VBR;
}
ZK_HANDLER(StcSsr) {
    if (!PrivilegeFault()) r.R[f.N()] = r.SSR;
}
ZK_HANDLER(StcSpc) {
    if (!PrivilegeFault()) r.R[f.N()] = r.SPC;
}
ZK_HANDLER(StcSgr) {
    if (!PrivilegeFault()) r.R[f.N()] = r.SGR;
}
ZK_HANDLER(StcDbr) {
    if (!PrivilegeFault()) r.R[f.N()] = r.DBR;
}
ZK_HANDLER(StcBank) {
    if (!PrivilegeFault()) r.R[f.N()] = r.Bank[BankIndex(f)];
}

ZK_HANDLER(StcLSr) {
    if (!PrivilegeFault()) StoreDec(f, r.SR);
}
ZK_HANDLER(StcLGbr) { StoreDec(f, r.GBR); }
ZK_HANDLER(StcLVbr) {
    if (!PrivilegeFault()) StoreDec(f, r.VBR);
}
ZK_HANDLER(StcLSsr) {
    if (!PrivilegeFault()) StoreDec(f, r.SSR);
}
ZK_HANDLER(StcLSpc) {
    if (!PrivilegeFault()) StoreDec(f, r.SPC);
}
ZK_HANDLER(StcLSgr) {
    if (!PrivilegeFault()) StoreDec(f, r.SGR);
}
ZK_HANDLER(StcLDbr) {
    if (!PrivilegeFault()) StoreDec(f, r.DBR);
}
ZK_HANDLER(StcLBank) {
    if (!PrivilegeFault()) StoreDec(f, r.Bank[BankIndex(f)]);
}

// SR is loaded through WriteSR, not by assignment, because a new value can select the other
// register bank.
ZK_HANDLER(LdcSr) {
    if (!PrivilegeFault()) WriteSR(r.R[f.N()]);
}
ZK_HANDLER(LdcGbr) { r.GBR = Rn(f); }
ZK_HANDLER(LdcVbr) {
    if (!PrivilegeFault()) r.VBR = r.R[f.N()];
}
ZK_HANDLER(LdcSsr) {
    if (!PrivilegeFault()) r.SSR = r.R[f.N()];
}
ZK_HANDLER(LdcSpc) {
    if (!PrivilegeFault()) r.SPC = r.R[f.N()];
}
ZK_HANDLER(LdcDbr) {
    if (!PrivilegeFault()) r.DBR = r.R[f.N()];
}
ZK_HANDLER(LdcBank) {
    if (!PrivilegeFault()) r.Bank[BankIndex(f)] = r.R[f.N()];
}

ZK_HANDLER(LdcLSr) {
    if (!PrivilegeFault()) LoadInc(f, [f](uint32_t v) { WriteSR(v); });
}
ZK_HANDLER(LdcLGbr) {
    LoadInc(f, [f](uint32_t v) { r.GBR = v; });
}
ZK_HANDLER(LdcLVbr) {
    if (!PrivilegeFault()) LoadInc(f, [f](uint32_t v) { r.VBR = v; });
}
ZK_HANDLER(LdcLSsr) {
    if (!PrivilegeFault()) LoadInc(f, [f](uint32_t v) { r.SSR = v; });
}
ZK_HANDLER(LdcLSpc) {
    if (!PrivilegeFault()) LoadInc(f, [f](uint32_t v) { r.SPC = v; });
}
ZK_HANDLER(LdcLDbr) {
    if (!PrivilegeFault()) LoadInc(f, [f](uint32_t v) { r.DBR = v; });
}
ZK_HANDLER(LdcLBank) {
    if (!PrivilegeFault()) LoadInc(f, [f](uint32_t v) { r.Bank[BankIndex(f)] = v; });
}

ZK_HANDLER(StsMach) { Rn(f) = r.MACH; }
ZK_HANDLER(StsMacl) { Rn(f) = r.MACL; }
ZK_HANDLER(StsPr) { Rn(f) = r.PR; }
ZK_HANDLER(StsFpul) {
    if (!FpuDisabledFault()) r.R[f.N()] = r.FPUL;
}
ZK_HANDLER(StsFpscr) {
    if (!FpuDisabledFault()) r.R[f.N()] = r.FPSCR;
}
ZK_HANDLER(StsLMach) { StoreDec(f, r.MACH); }
ZK_HANDLER(StsLMacl) { StoreDec(f, r.MACL); }
ZK_HANDLER(StsLPr) { StoreDec(f, r.PR); }
ZK_HANDLER(StsLFpul) {
    if (!FpuDisabledFault()) StoreDec(f, r.FPUL);
}
ZK_HANDLER(StsLFpscr) {
    if (!FpuDisabledFault()) StoreDec(f, r.FPSCR);
}

ZK_HANDLER(LdsMach) { r.MACH = Rn(f); }
ZK_HANDLER(LdsMacl) { r.MACL = Rn(f); }
ZK_HANDLER(LdsPr) { r.PR = Rn(f); }
ZK_HANDLER(LdsFpul) {
    if (!FpuDisabledFault()) r.FPUL = r.R[f.N()];
}
ZK_HANDLER(LdsFpscr) {
    // Uses WriteFPSCR, as Frchg does to flip the FR bit, instead of assigning the register
    // directly.
    if (!FpuDisabledFault()) WriteFPSCR(r.R[f.N()]);
}
ZK_HANDLER(LdsLMach) {
    LoadInc(f, [f](uint32_t v) { r.MACH = v; });
}
ZK_HANDLER(LdsLMacl) {
    LoadInc(f, [f](uint32_t v) { r.MACL = v; });
}
ZK_HANDLER(LdsLPr) {
    LoadInc(f, [f](uint32_t v) { r.PR = v; });
}
ZK_HANDLER(LdsLFpul) {
    if (!FpuDisabledFault()) LoadInc(f, [f](uint32_t v) { r.FPUL = v; });
}
ZK_HANDLER(LdsLFpscr) {
    if (!FpuDisabledFault()) LoadInc(f, [f](uint32_t v) { WriteFPSCR(v); });
}

// PC already points past the SLEEP, so an accepted interrupt returns there.
ZK_HANDLER(Sleep) {
    if (PrivilegeFault()) return;
    SetRunFlags((g_Sh4OnChip.cpg[CPG_STBCR] & STBCR_STBY) ? RUN_STANDBY : RUN_SLEEP);
}
ZK_HANDLER(Trapa) {
    // The trap number is stored times four: an immediate of 0x12 reads back as 0x48.
    g_Sh4OnChip.ccn[CCN_TRA] = Imm8(f) << 2;
    RaiseException(r.VBR + 0x100, 0x160);
    // Moves the saved PC past the TRAPA, so RTE does not run it again. This has to follow
    // RaiseException, which sets SPC.
    r.SPC += 2;
}
ZK_HANDLER(Ldtlb) {
    if (!PrivilegeFault()) MMU::LoadTlbEntry();
}
// Only store-queue addresses do anything: no cache is modelled.
ZK_HANDLER(Pref) {
    uint32_t a = r.R[f.N()];
    // The mask keeps the top six bits, so 0xE0000000 to 0xE3FFFFFF pass; other addresses are
    // ignored without being translated.
    if ((a & 0xFC000000u) == 0xE0000000u) MMU::Prefetch(a);
}
// Translates only for the exception it may raise. The result can be ignored because nothing
// follows; this one is checked as a write, Ocbp and Ocbwb as reads.
ZK_HANDLER(Ocbi) {
    uint32_t a = r.R[f.N()];
    TranslateForWrite(a);
}
ZK_HANDLER(Ocbp) {
    uint32_t a = r.R[f.N()];
    TranslateForRead(a);
}
ZK_HANDLER(Ocbwb) {
    uint32_t a = r.R[f.N()];
    TranslateForRead(a);
}
ZK_HANDLER(MovcaL) {
    uint32_t a = r.R[f.N()];
    if (TranslateForWrite(a)) return;
    MMAP::Write32(a, r.R[0]);
}
// T and S do not affect bank selection, so these four handlers edit SR in place without WriteSR.
ZK_HANDLER(Clrt) { r.SR &= ~SR_T; }
ZK_HANDLER(Sett) { r.SR |= SR_T; }
ZK_HANDLER(Clrs) { r.SR &= ~SR_S; }
ZK_HANDLER(Sets) { r.SR |= SR_S; }
ZK_HANDLER(Clrmac) { r.MACH = r.MACL = 0; }
ZK_HANDLER(Nop) {}

}  // namespace SH4
