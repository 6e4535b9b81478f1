// Interpreter handlers and the helpers they share: operand fields, address
// translation of memory operands and the privilege and FPU checks.
#pragma once
#include "core/mmap.h"
#include "sh4/sh4.h"

namespace SH4 {

namespace interp {

inline uint32_t Opcode() { return g_Sh4RunState.opcode; }
inline uint32_t FieldN() { return (g_Sh4RunState.opcode >> 8) & 15; }
inline uint32_t FieldM() { return (g_Sh4RunState.opcode >> 4) & 15; }
inline uint32_t Imm8() { return g_Sh4RunState.opcode & 0xFF; }
inline int32_t SImm8() { return int8_t(g_Sh4RunState.opcode & 0xFF); }

inline void SetT(uint32_t t) { g_Sh4Registers.SR = (g_Sh4Registers.SR & ~SR_T) | (t & 1); }
inline uint32_t GetT() { return g_Sh4Registers.SR & SR_T; }

// With translation off a privileged access (or any access below P1) maps to
// itself; everything else goes through the MMU, which may raise an exception.
// On success the address is replaced by the physical one; true = abandon.
inline bool TranslateForRead(uint32_t& a) {
    if (!(g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT) && (a < 0x80000000u || (g_Sh4Registers.SR & SR_MD))) return false;
    if (MMU::TranslateRead(a)) return true;
    a = g_Sh4RunState.physicalAddress;
    return false;
}
inline bool TranslateForWrite(uint32_t& a) {
    if (!(g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT) && (a < 0x80000000u || (g_Sh4Registers.SR & SR_MD))) return false;
    if (MMU::TranslateWrite(a)) return true;
    a = g_Sh4RunState.physicalAddress;
    return false;
}

// Slot variants of the illegal-instruction and FPU-disabled codes apply
// while a delayed branch is pending.
inline bool PrivilegeFault() {
    if (g_Sh4Registers.SR & SR_MD) return false;
    RaiseException(g_Sh4Registers.VBR + 0x100, g_Sh4RunState.delayCountdown ? 0x1A0 : 0x180);
    return true;
}
inline bool FpuDisabledFault() {
    if (!(g_Sh4Registers.SR & SR_FD)) return false;
    RaiseException(g_Sh4Registers.VBR + 0x100, g_Sh4RunState.delayCountdown ? 0x820 : 0x800);
    return true;
}

inline void DelayedBranch(uint32_t target) {
    g_Sh4RunState.branchTarget = target;
    g_Sh4RunState.delayCountdown = 2;
}

}  // namespace interp

// Integer data transfer, arithmetic, logic and shifts.
void OpMov();
void OpMovImm();
void OpMovt();
void OpMova();
void OpMovBStore();
void OpMovWStore();
void OpMovLStore();
void OpMovBLoad();
void OpMovWLoad();
void OpMovLLoad();
void OpMovBStorePreDec();
void OpMovWStorePreDec();
void OpMovLStorePreDec();
void OpMovBLoadPostInc();
void OpMovWLoadPostInc();
void OpMovLLoadPostInc();
void OpMovBStoreIndexed();
void OpMovWStoreIndexed();
void OpMovLStoreIndexed();
void OpMovBLoadIndexed();
void OpMovWLoadIndexed();
void OpMovLLoadIndexed();
void OpMovLStoreDisp();
void OpMovLLoadDisp();
void OpMovBStoreDisp();
void OpMovWStoreDisp();
void OpMovBLoadDisp();
void OpMovWLoadDisp();
void OpMovBStoreGbr();
void OpMovWStoreGbr();
void OpMovLStoreGbr();
void OpMovBLoadGbr();
void OpMovWLoadGbr();
void OpMovLLoadGbr();
void OpMovWLoadPcRel();
void OpMovLLoadPcRel();
void OpAdd();
void OpAddImm();
void OpSub();
void OpNeg();
void OpExtsB();
void OpExtsW();
void OpExtuB();
void OpExtuW();
void OpAddc();
void OpSubc();
void OpNegc();
void OpAddv();
void OpSubv();
void OpDt();
void OpMulL();
void OpMulsW();
void OpMuluW();
void OpDmulsL();
void OpDmuluL();
void OpMacL();
void OpMacW();
void OpDiv0u();
void OpDiv0s();
void OpDiv1();
void OpAnd();
void OpOr();
void OpXor();
void OpNot();
void OpTst();
void OpAndImm();
void OpOrImm();
void OpXorImm();
void OpTstImm();
void OpTstB();
void OpAndB();
void OpXorB();
void OpOrB();
void OpTasB();
void OpCmpEq();
void OpCmpHs();
void OpCmpGe();
void OpCmpHi();
void OpCmpGt();
void OpCmpPz();
void OpCmpPl();
void OpCmpEqImm();
void OpCmpStr();
void OpShll();
void OpShal();
void OpShlr();
void OpShar();
void OpRotl();
void OpRotr();
void OpRotcl();
void OpRotcr();
void OpShll2();
void OpShll8();
void OpShll16();
void OpShlr2();
void OpShlr8();
void OpShlr16();
void OpShad();
void OpShld();
void OpSwapB();
void OpSwapW();
void OpXtrct();

// Branch, system and control instructions.
void OpBt();
void OpBf();
void OpBtS();
void OpBfS();
void OpBra();
void OpBsr();
void OpBraf();
void OpBsrf();
void OpJmp();
void OpJsr();
void OpRts();
void OpRte();
void OpStcSr();
void OpStcGbr();
void OpStcVbr();
void OpStcSsr();
void OpStcSpc();
void OpStcSgr();
void OpStcDbr();
void OpStcBank();
void OpStcLSr();
void OpStcLGbr();
void OpStcLVbr();
void OpStcLSsr();
void OpStcLSpc();
void OpStcLSgr();
void OpStcLDbr();
void OpStcLBank();
void OpLdcSr();
void OpLdcGbr();
void OpLdcVbr();
void OpLdcSsr();
void OpLdcSpc();
void OpLdcDbr();
void OpLdcBank();
void OpLdcLSr();
void OpLdcLGbr();
void OpLdcLVbr();
void OpLdcLSsr();
void OpLdcLSpc();
void OpLdcLDbr();
void OpLdcLBank();
void OpStsMach();
void OpStsMacl();
void OpStsPr();
void OpStsFpul();
void OpStsFpscr();
void OpStsLMach();
void OpStsLMacl();
void OpStsLPr();
void OpStsLFpul();
void OpStsLFpscr();
void OpLdsMach();
void OpLdsMacl();
void OpLdsPr();
void OpLdsFpul();
void OpLdsFpscr();
void OpLdsLMach();
void OpLdsLMacl();
void OpLdsLPr();
void OpLdsLFpul();
void OpLdsLFpscr();
void OpSleep();
void OpTrapa();
void OpLdtlb();
void OpPref();
void OpOcbi();
void OpOcbp();
void OpOcbwb();
void OpMovcaL();
void OpClrt();
void OpSett();
void OpClrs();
void OpSets();
void OpClrmac();
void OpNop();

}  // namespace SH4
