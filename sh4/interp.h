// Interpreter handlers and the helpers they share: operand fields, address
// translation of memory operands and the privilege and FPU checks.
#pragma once
#include "core/memory/mmap.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

namespace SH4 {

namespace interp {

inline uint32_t Opcode() { return g_Sh4RunState.opcode; }
inline uint32_t FieldN() { return (g_Sh4RunState.opcode >> 8) & 15; }
inline uint32_t FieldM() { return (g_Sh4RunState.opcode >> 4) & 15; }
inline uint32_t Imm8() { return g_Sh4RunState.opcode & 0xFF; }
inline int32_t SImm8() { return int8_t(g_Sh4RunState.opcode & 0xFF); }

// Where a handler takes the fields of its instruction from. Core 0 and every
// call through g_HandlerTable leave the opcode in Sh4RunState; core 1 knows
// the fields when it compiles a call and hands them in registers to the
// handler's passed-field entry, which then starts without loading a word
// just stored and without taking it apart.
struct StoredFields {
    static uint32_t Op() { return g_Sh4RunState.opcode; }
    static uint32_t N() { return FieldN(); }
    static uint32_t M() { return FieldM(); }
};
struct PassedFields {
    uint32_t n, m, op;
    uint32_t Op() const { return op; }
    uint32_t N() const { return n; }
    uint32_t M() const { return m; }
};
template <class F>
inline uint32_t& Rn(F f) { return g_Sh4Registers.R[f.N()]; }
template <class F>
inline uint32_t& Rm(F f) { return g_Sh4Registers.R[f.M()]; }
template <class F>
inline uint32_t Imm8(F f) { return f.Op() & 0xFF; }
template <class F>
inline int32_t SImm8(F f) { return int8_t(f.Op() & 0xFF); }

// Defines handler OpName and its passed-field entry OpNamePassed from one
// body, which reads its fields through f (StoredFields or PassedFields). A
// passed-field entry never reads the stored opcode, not even on its general
// paths: core 1 does not store it for them.
#define ZK_HANDLER(Name)                                                                    \
    template <class F>                                                                      \
    __attribute__((always_inline)) inline void Name##Body(F f);                             \
    void Op##Name() { Name##Body(interp::StoredFields{}); }                                 \
    ZK_PASSED_ENTRY(Name) { Name##Body(interp::PassedFields{n, m, op}); }                   \
    template <class F>                                                                      \
    __attribute__((always_inline)) inline void Name##Body(F f)
#define ZK_PASSED_ENTRY(Name) __attribute__((regparm(3))) void Op##Name##Passed(uint32_t n, uint32_t m, uint32_t op)

inline void SetT(uint32_t t) { g_Sh4Registers.SR = (g_Sh4Registers.SR & ~SR_T) | (t & 1); }
inline uint32_t GetT() { return g_Sh4Registers.SR & SR_T; }

// With translation off a privileged access (or any access below P1) maps to
// itself; everything else goes through the MMU, which may raise an exception.
// Privileged code is the common case: its test needs no look at the address.
inline bool DataIsIdentity(uint32_t a) {
    if (__builtin_expect(g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT, 0)) return false;
    return __builtin_expect((g_Sh4Registers.SR & SR_MD) != 0, 1) || a < 0x80000000u;
}

// On success the address is replaced by the physical one; true = abandon.
inline bool TranslateForRead(uint32_t& a) {
    if (DataIsIdentity(a)) return false;
    if (MMU::TranslateRead(a)) return true;
    a = g_Sh4RunState.physicalAddress;
    return false;
}
inline bool TranslateForWrite(uint32_t& a) {
    if (DataIsIdentity(a)) return false;
    if (MMU::TranslateWrite(a)) return true;
    a = g_Sh4RunState.physicalAddress;
    return false;
}

// Host reads and writes of guest RAM (little-endian on both sides).
inline uint32_t HostLoad32(const uint8_t* p) {
    uint32_t v;
    __builtin_memcpy(&v, p, 4);
    return v;
}
inline uint32_t HostLoad16(const uint8_t* p) {
    uint16_t v;
    __builtin_memcpy(&v, p, 2);
    return v;
}
inline void HostStore32(uint8_t* p, uint32_t v) { __builtin_memcpy(p, &v, 4); }
inline void HostStore16(uint8_t* p, uint32_t v) {
    uint16_t h = uint16_t(v);
    __builtin_memcpy(p, &h, 2);
}

// Fast path of the memory forms: an identity access to a page the RAM
// handlers serve reaches g_Ram directly, at the offset those handlers use
// (16 MB mirror, address aligned down to the access size). nullptr = go
// through the translate call and the page handler.
template <int Size>
inline const uint8_t* RamPageForRead(uint32_t a) {
    constexpr uint32_t mask = 0x1000000u - Size;
    MMAP::Read h;
    if constexpr (Size == 1) h = MMAP::g_PageTables.read8[a >> 16];
    else if constexpr (Size == 2) h = MMAP::g_PageTables.read16[a >> 16];
    else h = MMAP::g_PageTables.read32[a >> 16];
    MMAP::Read ram = Size == 1 ? MMAP::ReadRam8 : Size == 2 ? MMAP::ReadRam16 : MMAP::ReadRam32;
    if (h != ram) return nullptr;
    return MMAP::g_Ram + (a & mask);
}
// Stores take the fast path only where no byte they write holds translated
// code; marked bytes go to the handler, which compares and invalidates.
template <int Size>
inline uint8_t* RamPageForWrite(uint32_t a) {
    constexpr uint32_t mask = 0x1000000u - Size;
    MMAP::Write h;
    if constexpr (Size == 1) h = MMAP::g_PageTables.write8[a >> 16];
    else if constexpr (Size == 2) h = MMAP::g_PageTables.write16[a >> 16];
    else h = MMAP::g_PageTables.write32[a >> 16];
    MMAP::Write ram = Size == 1 ? MMAP::WriteRam8 : Size == 2 ? MMAP::WriteRam16 : MMAP::WriteRam32;
    if (h != ram) return nullptr;
    uint32_t o = a & mask;
    const uint8_t* marks = MMAP::g_CodeMarks + o;
    if constexpr (Size == 1) {
        if (*marks) return nullptr;
    } else if constexpr (Size == 2) {
        if (HostLoad16(marks)) return nullptr;
    } else {
        if (HostLoad32(marks)) return nullptr;
    }
    return MMAP::g_Ram + o;
}
template <int Size>
inline const uint8_t* RamForRead(uint32_t a) {
    return DataIsIdentity(a) ? RamPageForRead<Size>(a) : nullptr;
}
template <int Size>
inline uint8_t* RamForWrite(uint32_t a) {
    return DataIsIdentity(a) ? RamPageForWrite<Size>(a) : nullptr;
}
// Call to a handler's general path from inline assembly, so that the fast
// path needs no 16-byte aligned frame around an ordinary call: every function
// of the program accepts a 4-byte aligned stack. fn is a regparm(3) function;
// x and y go in EAX and EDX.
#define ZK_COLD_CLOBBERS                                                                                     \
    "ecx", "memory", "cc", "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)", "xmm0", "xmm1", \
        "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#define ZK_COLD_CALL(fn, x, y)                                                                     \
    do {                                                                                           \
        uint32_t zkX = (x), zkY = (y);                                                             \
        asm volatile("call %P[f]" : "+a"(zkX), "+d"(zkY) : [f] "i"(fn) : ZK_COLD_CLOBBERS);        \
    } while (0)

// The exception paths stay out of line so that the handlers' fast paths
// need no stack frame.
__attribute__((noinline, cold)) void RaiseIllegalInstruction();
__attribute__((noinline, cold)) void RaiseFpuDisabled();

// Slot variants of the illegal-instruction and FPU-disabled codes apply
// while a delayed branch is pending.
inline bool PrivilegeFault() {
    if (__builtin_expect(g_Sh4Registers.SR & SR_MD, 1)) return false;
    RaiseIllegalInstruction();
    return true;
}
inline bool FpuDisabledFault() {
    if (__builtin_expect(!(g_Sh4Registers.SR & SR_FD), 1)) return false;
    RaiseFpuDisabled();
    return true;
}

inline void DelayedBranch(uint32_t target) {
    g_Sh4RunState.branchTarget = target;
    g_Sh4RunState.delayCountdown = 2;
}

}  // namespace interp

// A handler's passed-field entry: the number of Rn in EAX, of Rm in EDX and
// the opcode in ECX, each only where the handler's uses (PASS_*) name it.
using PassedHandler = __attribute__((regparm(3))) void (*)(uint32_t n, uint32_t m, uint32_t op);
constexpr uint8_t PASS_N = 1, PASS_M = 2, PASS_OP = 4;
struct PassedEntry {
    PassedHandler call;  // nullptr: the handler has none
    uint8_t uses;
};
PassedEntry PassedEntryOf(Handler h);

// The handlers with a passed-field entry and the fields each uses.
#define ZK_PASSED_FORMS(X)                                                                                  \
    X(Mov, PASS_N | PASS_M) X(MovImm, PASS_N | PASS_OP) X(Movt, PASS_N) X(Mova, PASS_OP)                   \
    X(MovBStore, PASS_N | PASS_M) X(MovWStore, PASS_N | PASS_M) X(MovLStore, PASS_N | PASS_M)               \
    X(MovBLoad, PASS_N | PASS_M) X(MovWLoad, PASS_N | PASS_M) X(MovLLoad, PASS_N | PASS_M)                  \
    X(MovBStorePreDec, PASS_N | PASS_M) X(MovWStorePreDec, PASS_N | PASS_M)                                 \
    X(MovLStorePreDec, PASS_N | PASS_M) X(MovBLoadPostInc, PASS_N | PASS_M)                                 \
    X(MovWLoadPostInc, PASS_N | PASS_M) X(MovLLoadPostInc, PASS_N | PASS_M)                                 \
    X(MovBStoreIndexed, PASS_N | PASS_M) X(MovWStoreIndexed, PASS_N | PASS_M)                               \
    X(MovLStoreIndexed, PASS_N | PASS_M) X(MovBLoadIndexed, PASS_N | PASS_M)                                \
    X(MovWLoadIndexed, PASS_N | PASS_M) X(MovLLoadIndexed, PASS_N | PASS_M)                                 \
    X(MovLStoreDisp, PASS_N | PASS_M | PASS_OP) X(MovLLoadDisp, PASS_N | PASS_M | PASS_OP)                  \
    X(MovBStoreDisp, PASS_M | PASS_OP) X(MovWStoreDisp, PASS_M | PASS_OP) X(MovBLoadDisp, PASS_M | PASS_OP) \
    X(MovWLoadDisp, PASS_M | PASS_OP) X(MovBStoreGbr, PASS_OP) X(MovWStoreGbr, PASS_OP)                     \
    X(MovLStoreGbr, PASS_OP) X(MovBLoadGbr, PASS_OP) X(MovWLoadGbr, PASS_OP) X(MovLLoadGbr, PASS_OP)        \
    X(MovWLoadPcRel, PASS_N | PASS_OP) X(MovLLoadPcRel, PASS_N | PASS_OP)                                   \
    X(Add, PASS_N | PASS_M) X(AddImm, PASS_N | PASS_OP) X(Sub, PASS_N | PASS_M) X(Neg, PASS_N | PASS_M)     \
    X(ExtsB, PASS_N | PASS_M) X(ExtsW, PASS_N | PASS_M) X(ExtuB, PASS_N | PASS_M) X(ExtuW, PASS_N | PASS_M) \
    X(Addc, PASS_N | PASS_M) X(Subc, PASS_N | PASS_M) X(Negc, PASS_N | PASS_M) X(Addv, PASS_N | PASS_M)     \
    X(Subv, PASS_N | PASS_M) X(Dt, PASS_N) X(MulL, PASS_N | PASS_M) X(MulsW, PASS_N | PASS_M)               \
    X(MuluW, PASS_N | PASS_M) X(DmulsL, PASS_N | PASS_M) X(DmuluL, PASS_N | PASS_M) X(MacL, PASS_N | PASS_M) \
    X(MacW, PASS_N | PASS_M) X(Div0u, 0) X(Div0s, PASS_N | PASS_M) X(Div1, PASS_N | PASS_M)                 \
    X(And, PASS_N | PASS_M) X(Or, PASS_N | PASS_M) X(Xor, PASS_N | PASS_M) X(Not, PASS_N | PASS_M)          \
    X(Tst, PASS_N | PASS_M) X(AndImm, PASS_OP) X(OrImm, PASS_OP) X(XorImm, PASS_OP) X(TstImm, PASS_OP)      \
    X(TstB, PASS_OP) X(AndB, PASS_OP) X(XorB, PASS_OP) X(OrB, PASS_OP) X(TasB, PASS_N)                      \
    X(CmpEq, PASS_N | PASS_M) X(CmpHs, PASS_N | PASS_M) X(CmpGe, PASS_N | PASS_M) X(CmpHi, PASS_N | PASS_M) \
    X(CmpGt, PASS_N | PASS_M) X(CmpPz, PASS_N) X(CmpPl, PASS_N) X(CmpEqImm, PASS_OP)                        \
    X(CmpStr, PASS_N | PASS_M) X(Shll, PASS_N) X(Shal, PASS_N) X(Shlr, PASS_N) X(Shar, PASS_N)              \
    X(Rotl, PASS_N) X(Rotr, PASS_N) X(Rotcl, PASS_N) X(Rotcr, PASS_N) X(Shll2, PASS_N) X(Shll8, PASS_N)     \
    X(Shll16, PASS_N) X(Shlr2, PASS_N) X(Shlr8, PASS_N) X(Shlr16, PASS_N) X(Shad, PASS_N | PASS_M)          \
    X(Shld, PASS_N | PASS_M) X(SwapB, PASS_N | PASS_M) X(SwapW, PASS_N | PASS_M) X(Xtrct, PASS_N | PASS_M)  \
    X(Bt, PASS_OP) X(Bf, PASS_OP) X(BtS, PASS_OP) X(BfS, PASS_OP) X(Bra, PASS_OP) X(Bsr, PASS_OP)          \
    X(Braf, PASS_N) X(Bsrf, PASS_N) X(Jmp, PASS_N) X(Jsr, PASS_N) X(Rts, 0) X(StcGbr, PASS_N)               \
    X(LdcGbr, PASS_N) X(StsMach, PASS_N) X(StsMacl, PASS_N) X(StsPr, PASS_N) X(LdsMach, PASS_N)             \
    X(LdsMacl, PASS_N) X(LdsPr, PASS_N) X(Clrt, 0) X(Sett, 0) X(Clrs, 0) X(Sets, 0) X(Clrmac, 0) X(Nop, 0)   \
    X(Fadd, PASS_N | PASS_M) X(Fsub, PASS_N | PASS_M) X(Fmul, PASS_N | PASS_M) X(Fdiv, PASS_N | PASS_M)     \
    X(FcmpEq, PASS_N | PASS_M) X(FcmpGt, PASS_N | PASS_M) X(FmovLoadIndexed, PASS_N | PASS_M)              \
    X(FmovStoreIndexed, PASS_N | PASS_M) X(FmovLoad, PASS_N | PASS_M) X(FmovLoadPostInc, PASS_N | PASS_M)  \
    X(FmovStore, PASS_N | PASS_M) X(FmovStorePreDec, PASS_N | PASS_M) X(Fmov, PASS_N | PASS_M)             \
    X(Fsts, PASS_N) X(Flds, PASS_N) X(Float, PASS_N) X(Ftrc, PASS_N) X(FtrcSse3, PASS_N) X(Fneg, PASS_N)    \
    X(Fabs, PASS_N) X(Fsqrt, PASS_N) X(Fsrra, PASS_N) X(Fldi0, PASS_N) X(Fldi1, PASS_N) X(Fcnvsd, PASS_N)   \
    X(Fcnvds, PASS_N) X(Fipr, PASS_OP) X(Fsca, PASS_N) X(Ftrv, PASS_OP) X(Fschg, 0) X(Frchg, 0)             \
    X(Fmac, PASS_N | PASS_M) X(Rte, 0) X(StcSr, PASS_N) X(StcVbr, PASS_N) X(StcSsr, PASS_N)                 \
    X(StcSpc, PASS_N) X(StcSgr, PASS_N) X(StcDbr, PASS_N) X(StcBank, PASS_N | PASS_OP) X(StcLSr, PASS_N)    \
    X(StcLGbr, PASS_N) X(StcLVbr, PASS_N) X(StcLSsr, PASS_N) X(StcLSpc, PASS_N) X(StcLSgr, PASS_N)          \
    X(StcLDbr, PASS_N) X(StcLBank, PASS_N | PASS_OP) X(LdcSr, PASS_N) X(LdcVbr, PASS_N) X(LdcSsr, PASS_N)   \
    X(LdcSpc, PASS_N) X(LdcDbr, PASS_N) X(LdcBank, PASS_N | PASS_OP) X(LdcLSr, PASS_N) X(LdcLGbr, PASS_N)   \
    X(LdcLVbr, PASS_N) X(LdcLSsr, PASS_N) X(LdcLSpc, PASS_N) X(LdcLDbr, PASS_N)                            \
    X(LdcLBank, PASS_N | PASS_OP) X(StsFpul, PASS_N) X(StsFpscr, PASS_N) X(StsLMach, PASS_N)              \
    X(StsLMacl, PASS_N) X(StsLPr, PASS_N) X(StsLFpul, PASS_N) X(StsLFpscr, PASS_N) X(LdsFpul, PASS_N)      \
    X(LdsFpscr, PASS_N) X(LdsLMach, PASS_N) X(LdsLMacl, PASS_N) X(LdsLPr, PASS_N) X(LdsLFpul, PASS_N)      \
    X(LdsLFpscr, PASS_N) X(Sleep, 0) X(Trapa, PASS_OP) X(Ldtlb, 0) X(Pref, PASS_N) X(Ocbi, PASS_N)         \
    X(Ocbp, PASS_N) X(Ocbwb, PASS_N) X(MovcaL, PASS_N)
#define ZK_DECLARE_PASSED(Name, uses) ZK_PASSED_ENTRY(Name);
ZK_PASSED_FORMS(ZK_DECLARE_PASSED)
#undef ZK_DECLARE_PASSED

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
