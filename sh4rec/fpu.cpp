// Normal-set translators of the floating-point forms and of the FPUL and
// FPSCR moves. FR, XF and FPUL stay in memory; the arithmetic runs on the
// x87 unit, the sequence the interpreter's handlers execute, so the cores
// agree bit for bit whatever FPSCR.RM and DN set in the SSE control word
// (SSE rounds by that word and flushes denormals under DN; only the
// truncating conversions of FTRC ignore it, and they use SSE when the option
// word allows). PR and SZ are read at translation time (the block is guarded
// by them). SR.FD is tested in front of each form: set, the form runs its
// handler, which raises the FPU-disabled exception, and the block is left.
// The forms' bodies (fpu_forms.h) serve the MMU set as well.
#include "sh4/fpu.h"
#include "sh4/opcodes.h"
#include "sh4rec/fpu_forms.h"
#include "sh4rec/internal.h"
#include "sh4rec/translators.h"

namespace SH4::r {

namespace {

using namespace X86;

// Address of the current memory form while a page call runs.
uint32_t savedAddress;

inline bool DoublePrecision() { return (R().FPSCR & FPSCR_PR) != 0; }
inline bool PairMoves() { return (R().FPSCR & FPSCR_SZ) != 0; }
inline uint32_t* Fr(uint32_t i) { return &R().FR[i ^ 1]; }
inline uint32_t* Dr(uint32_t n) { return &R().FR[n & 14]; }
// With SZ = 1: an even field names DRn, an odd one XD(n - 1); word [1] sits
// at the lower address.
inline uint32_t* Pair(uint32_t field) { return (field & 1) ? &R().XF[field & 14] : &R().FR[field & 14]; }

void FpuEnabledGuard() { EmitHandlerUnlessSrBit(SR_FD, false); }

int32_t Width(bool pr) { return pr ? FREAL64 : FREAL32; }
const void* Operand(uint32_t field, bool pr) { return pr ? (const void*)Dr(field) : (const void*)Fr(field); }

void CopyWord(uint32_t* dst, const uint32_t* src) {
    int32_t sr = NextScratchRegister();
    MovRegMem(sr, src);
    MovMemReg(dst, sr);
}

void CallWriteFpscr(int32_t value) {
    PushReg(value);
    CallRel(reinterpret_cast<const void*>(&WriteFPSCR));
    AluRegImm8(ALU_ADD, ESP, 4);
}

// The x87 control word in use, and the same with rounding toward zero.
uint32_t controlWord, truncatingControlWord;
// A double on its way to single precision, rounded there first as the
// interpreter's handler rounds it.
uint64_t doubleStage;

// The table entry of an angle's sine: quarter-period table mirrored in the
// second and fourth quarter, bit 15 the sign.
void SineOf(uint32_t* dst, uint32_t quarterTurns) {
    int32_t angle = NextScratchRegister(), v = NextScratchRegister();
    MovRegMem(angle, &R().FPUL);
    if (quarterTurns) AluRegImm(ALU_ADD, angle, int32_t(0x4000 * quarterTurns));
    MovRegReg(v, angle);
    ShiftRegImm(SHIFT_SHL, v, 17);
    ShiftRegImm(SHIFT_SAR, v, 31);  // all ones in the second and fourth quarter
    AluRegReg(ALU_XOR, v, angle);
    AluRegImm(ALU_AND, v, 0x3FFF);
    ShiftRegImm(SHIFT_SHL, v, 2);
    MovRegBaseDisp(v, v, int32_t(uintptr_t(g_FscaTable)));
    ShiftRegImm(SHIFT_SHL, angle, 16);
    AluRegImm(ALU_AND, angle, int32_t(0x80000000u));
    AluRegReg(ALU_OR, v, angle);
    MovMemReg(dst, v);
}
}  // namespace

// ---- Form bodies, shared with the MMU set: FR, XF, FPUL and FPSCR in
// memory, no FPU-disabled guard, no register cache ----

// FRn op FRm (DRn op DRm). Both operands are loaded first, as in the
// interpreter's handler: with a memory operand the x87 unit lets a quiet
// NaN in ST(0) win over a signalling one in memory, loaded it takes the NaN
// with the larger significand.
void EmitFpArithmetic(int32_t fop, bool pr) {
    uint32_t n = FieldN(), m = FieldM();
    FldMem(Operand(m, pr), Width(pr));
    FldMem(Operand(n, pr), Width(pr));
    // ST(1) = FRm, ST(0) = FRn: the reversed forms give FRn - FRm, FRn / FRm.
    FopPStiSt0(fop == FOP_SUB ? FOP_SUBR : fop == FOP_DIV ? FOP_DIVR : fop, 1);
    FstpMem(Operand(n, pr), Width(pr));
}

void EmitFsqrt(bool pr) {
    uint32_t n = FieldN();
    FldMem(Operand(n, pr), Width(pr));
    Fsqrt();
    FstpMem(Operand(n, pr), Width(pr));
}

// FMAC FR0,FRm,FRn: single precision whatever PR says.
void EmitFmac() {
    uint32_t n = FieldN(), m = FieldM();
    FldMem(Fr(0), FREAL32);
    FldMem(Fr(m), FREAL32);
    FopPStiSt0(FOP_MUL, 1);
    FldMem(Fr(n), FREAL32);
    FopPStiSt0(FOP_ADD, 1);
    FstpMem(Fr(n), FREAL32);
}

// FCMP/EQ (CC_E: equal or unordered) and FCMP/GT (CC_A: FRn > FRm,
// ordered) into bit 0 of t.
void EmitFcmp(int32_t cc, bool pr, Opnd t) {
    uint32_t n = FieldN(), m = FieldM();
    int32_t sr = NextScratchRegister();
    AluRegReg(ALU_XOR, sr, sr);
    Alu(ALU_AND, t, ImmOp(~SR_T));
    FldMem(Operand(m, pr), Width(pr));
    FldMem(Operand(n, pr), Width(pr));
    FucomipSt(1);
    SetccReg(cc, sr & 7);
    FstpSt(0);
    Alu(ALU_OR, t, RegOp(sr));
}

void EmitFloat(bool pr) {
    FildMem(&R().FPUL, FINT32);
    FstpMem(Operand(FieldN(), pr), Width(pr));
}

// FTRC: FPUL = the operand truncated toward zero. Out of range the
// conversion gives 0x80000000; for an operand that is neither negative nor
// NaN (+infinity included) that becomes 0x7FFFFFFF.
void EmitFtrc(bool pr) {
    uint32_t m = FieldN();
    const void* operand = Operand(m, pr);
    const uint32_t* upper = Fr(pr ? m & 14 : m);  // sign and exponent
    int32_t s1 = NextScratchRegister(), s2 = NextScratchRegister(), s3 = NextScratchRegister();
    if (pr ? Option(OPT_SSE2) : Option(OPT_SSE)) {
        if (pr) Cvttsd2siRegMem(s3, operand);
        else Cvttss2siRegMem(s3, operand);
    } else {
        FldMem(operand, Width(pr));
        FnstcwMem(&controlWord);
        MovRegMem(s3, &controlWord);
        AluRegImm(ALU_OR, s3, 0x0C00);
        MovMemReg(&truncatingControlWord, s3);
        FldcwMem(&truncatingControlWord);
        FistpMem(&R().FPUL, FINT32);
        FldcwMem(&controlWord);
        MovRegMem(s3, &R().FPUL);
    }
    // s2 = 1 when the operand is neither negative nor NaN: its upper word
    // at most that of +infinity (for a double, a lower half other than 0
    // counts in bit 0, so that a NaN above +infinity's upper word compares
    // above it).
    MovRegMem(s1, upper);
    if (pr) {
        MovRegMem(s2, Fr(m | 1));
        NegReg(s2);
        AluRegReg(ALU_SBB, s2, s2);
        AluRegImm(ALU_AND, s2, 1);
        AluRegReg(ALU_OR, s2, s1);
        AluRegImm(ALU_CMP, s2, 0x7FF00000);
    } else {
        AluRegImm(ALU_CMP, s1, 0x7F800000);
    }
    SetccReg(CC_BE, s2 & 7);
    MovzxRegReg(s2, s2 & 7);
    // A result whose sign differs from a non-negative operand's is the
    // overflow value: one less gives 0x7FFFFFFF.
    AluRegReg(ALU_XOR, s1, s3);
    ShiftRegImm(SHIFT_SHR, s1, 31);
    AluRegReg(ALU_AND, s1, s2);
    AluRegReg(ALU_SUB, s3, s1);
    MovMemReg(&R().FPUL, s3);
}

// FCNVSD FPUL,DRn: exact. FCNVDS DRm,FPUL: one rounding to single.
void EmitFcnvsd() {
    FldMem(&R().FPUL, FREAL32);
    FstpMem(Dr(FieldN()), FREAL64);
}
void EmitFcnvds() {
    FldMem(Dr(FieldN()), FREAL64);
    FstpMem(&R().FPUL, FREAL32);
}

// FSRRA FRn: 1 / sqrt(FRn), rounded to double and then to single, PR
// ignored.
void EmitFsrra() {
    uint32_t n = FieldN();
    FldMem(Fr(n), FREAL32);
    Fsqrt();
    Fld1();
    FopPStiSt0(FOP_DIVR, 1);
    FstpMem(&doubleStage, FREAL64);
    FldMem(&doubleStage, FREAL64);
    FstpMem(Fr(n), FREAL32);
}

// FIPR FVm,FVn: FR(n+3) = the sum of the four products, added in element
// order, one rounding to single.
void EmitFipr() {
    uint32_t n = (Op() >> 8) & 12, m = (Op() >> 6) & 12;
    for (uint32_t i = 0; i < 4; ++i) {
        FldMem(Fr(m + i), FREAL32);
        FldMem(Fr(n + i), FREAL32);
        FopPStiSt0(FOP_MUL, 1);
        if (i) FopPStiSt0(FOP_ADD, 1);
    }
    FstpMem(Fr(n + 3), FREAL32);
}

// FTRV XMTRX,FVn: element (row, column) of XMTRX is XF(4 column + row).
// FVn stays on the x87 stack while the rows are stored over it.
void EmitFtrv() {
    uint32_t n = (Op() >> 8) & 12;
    for (uint32_t i = 0; i < 4; ++i) FldMem(Fr(n + i), FREAL32);
    for (uint32_t row = 0; row < 4; ++row) {
        for (uint32_t column = 0; column < 4; ++column) {
            FldMem(&R().XF[(4 * column + row) ^ 1], FREAL32);
            // FR(n + column) sits below the product sum (after the first).
            FopSt0Sti(FOP_MUL, int32_t(4 - column + (column ? 1 : 0)));
            if (column) FopPStiSt0(FOP_ADD, 1);
        }
        FstpMem(Fr(n + row), FREAL32);
    }
    for (uint32_t i = 0; i < 4; ++i) FstpSt(0);
}

// FSCA FPUL,DRn: sine into FRn, cosine (a quarter turn on) into FRn+1.
void EmitFsca() {
    uint32_t n = FieldN() & 14;
    SineOf(Fr(n), 0);
    SineOf(Fr(n + 1), 1);
}

// FMOV FRm,FRn; with SZ = 1 the DR/XD pairs.
void EmitFmov(bool sz) {
    uint32_t n = FieldN(), m = FieldM();
    if (sz) {
        CopyWord(Pair(n), Pair(m));
        CopyWord(Pair(n) + 1, Pair(m) + 1);
    } else {
        CopyWord(Fr(n), Fr(m));
    }
}
void EmitFsts() { CopyWord(Fr(FieldN()), &R().FPUL); }
void EmitFlds() { CopyWord(&R().FPUL, Fr(FieldN())); }
void EmitFldi(uint32_t bits) { MovMemImm(Fr(FieldN()), SIZE32, int32_t(bits)); }
void EmitFneg() { AluMemImm(ALU_XOR, Fr(FieldN()), SIZE32, int32_t(0x80000000u)); }
void EmitFabs() { AluMemImm(ALU_AND, Fr(FieldN()), SIZE32, 0x7FFFFFFF); }

// FSCHG (the normal set ends its block after it, so the next block is
// built for the new SZ) and FRCHG (the banks swap at run time).
void EmitFschg() { AluMemImm(ALU_XOR, &R().FPSCR, SIZE32, int32_t(FPSCR_SZ)); }
void EmitFrchg() {
    int32_t sr = NextScratchRegister();
    MovRegMem(sr, &R().FPSCR);
    AluRegImm(ALU_XOR, sr, int32_t(FPSCR_FR));
    CallWriteFpscr(sr);
}
namespace {

// ---- Memory forms ----

// The word read from the address in `a` (or a constant) into EAX, by the
// OPT_FPU mode: page calls, the tested inline RAM path, or RAM unchecked.
void ReadWord(Opnd a) {
    bool tested = Option(OPT_FPU_TESTED), untested = Option(OPT_FPU_UNTESTED);
    if (untested) {
        if (a.kind == Opnd::IMM) {
            MovRegMem(EAX, RamBase() + (a.imm & RamMask(4)));
            return;
        }
        int32_t sr = NextScratchRegister();
        Load(sr, a);
        AluRegImm(ALU_AND, sr, int32_t(RamMask(4)));
        MovRegBaseDisp(EAX, sr, int32_t(uintptr_t(RamBase())));
        return;
    }
    if (a.kind == Opnd::IMM && !tested && InArea3(a.imm)) {
        // Without the FPU option a constant RAM address still goes through
        // the page call.
        int32_t sr = NextScratchRegister();
        PushImm(int32_t(a.imm), SIZE32);
        MovRegImm(sr, int32_t(a.imm >> 16));
        EmitHandlerCall(sr, ReadTable(4));
        AluRegImm8(ALU_ADD, ESP, 4);
        return;
    }
    EmitRead(4, a, tested);
}

// Loads the form's register(s) from the address; the lower address goes to
// FRn (to FR2k, word [1] of the pair, with SZ = 1).
void LoadFrom(Opnd a, uint32_t n) {
    if (!PairMoves()) {
        ReadWord(a);
        MovMemReg(Fr(n), EAX);
        return;
    }
    if (a.kind == Opnd::IMM) {
        ReadWord(a);
        MovMemReg(Pair(n) + 1, EAX);
        ReadWord(ImmOp(a.imm + 4));
        MovMemReg(Pair(n), EAX);
        return;
    }
    Load(EDX, a);
    MovMemReg(&savedAddress, EDX);
    ReadWord(RegOp(EDX));
    MovMemReg(Pair(n) + 1, EAX);
    MovRegMem(ECX, &savedAddress);
    AluRegImm(ALU_ADD, ECX, 4);
    ReadWord(RegOp(ECX));
    MovMemReg(Pair(n), EAX);
}

// Stores through write32, the lower address first (as the interpreter
// does, so the Tile Accelerator FIFO gets the pair in order).
void StoreTo(Opnd a, uint32_t m) {
    if (!PairMoves()) {
        EmitWrite(4, a, MemOp(Fr(m)));
        return;
    }
    if (a.kind == Opnd::IMM) {
        EmitWrite(4, a, MemOp(Pair(m) + 1));
        EmitWrite(4, ImmOp(a.imm + 4), MemOp(Pair(m)));
        return;
    }
    Load(EDX, a);
    MovMemReg(&savedAddress, EDX);
    EmitWrite(4, RegOp(EDX), MemOp(Pair(m) + 1));
    MovRegMem(ECX, &savedAddress);
    AluRegImm(ALU_ADD, ECX, 4);
    EmitWrite(4, RegOp(ECX), MemOp(Pair(m)));
}

inline uint32_t Size() { return PairMoves() ? 8 : 4; }

void FormFmovLoad() {
    FpuEnabledGuard();
    LoadFrom(Src(FieldM()), FieldN());
}
// R0 + Rbase of the indexed forms.
Opnd IndexedAddress(uint32_t base) {
    Opnd b = Src(base), index = Src(0);
    return AddressIndexed(b, index);
}

void FormFmovLoadIndexed() {
    FpuEnabledGuard();
    LoadFrom(IndexedAddress(FieldM()), FieldN());
}
void FormFmovLoadPostInc() {
    FpuEnabledGuard();
    uint32_t m = FieldM();
    Opnd a = Src(m);
    if (a.kind == Opnd::IMM) {
        g_Cache.constValue[m] += Size();
        g_Cache.state[m] = LOADED | CONSTANT;
    } else {
        Opnd rm = Modify(m);
        int32_t sr = NextScratchRegister();
        Load(sr, a);
        Alu(ALU_ADD, rm, ImmOp(Size()));
        Written(m);
        a = RegOp(sr);
    }
    LoadFrom(a, FieldN());
}
void FormFmovStore() {
    FpuEnabledGuard();
    StoreTo(Src(FieldN()), FieldM());
}
void FormFmovStoreIndexed() {
    FpuEnabledGuard();
    StoreTo(IndexedAddress(FieldN()), FieldM());
}
void FormFmovStorePreDec() {
    FpuEnabledGuard();
    uint32_t n = FieldN();
    if (IsConst(n)) {
        g_Cache.constValue[n] -= Size();
        g_Cache.state[n] = LOADED | CONSTANT;
        StoreTo(ImmOp(ConstOf(n)), FieldM());
        return;
    }
    Opnd rn = Modify(n);
    Alu(ALU_SUB, rn, ImmOp(Size()));
    Written(n);
    StoreTo(rn, FieldM());
}

// ---- FPUL and FPSCR to and from general registers and memory ----
// (the register field is bits 8-11 in every form). A load of FPSCR goes
// through SH4.WriteFPSCR (banks, host rounding) and ends its block.

void FormStoreSystem(const uint32_t* word) {
    FpuEnabledGuard();
    TranslateStoreControlRegister(word);
}

void FormStoreSystemPreDec(const uint32_t* word) {
    FpuEnabledGuard();
    TranslateStoreControlRegisterPreDec(word);
}

void FormLdsFpul() {
    FpuEnabledGuard();
    TranslateLoadControlRegister(&R().FPUL);
}

void FormLdsFpscr() {
    FpuEnabledGuard();
    int32_t sr = NextScratchRegister();
    Load(sr, Src(FieldN()));
    CallWriteFpscr(sr);
}

void FormLdsLFpul() {
    FpuEnabledGuard();
    TranslateLoadControlRegisterPostInc(&R().FPUL);
}

void FormLdsLFpscr() {
    FpuEnabledGuard();
    EmitReadPostIncrement();
    CallWriteFpscr(EAX);
}

template <void (*Body)()>
void Guarded() {
    FpuEnabledGuard();
    Body();
}
template <void (*Body)(bool)>
void GuardedByPr() {
    FpuEnabledGuard();
    Body(DoublePrecision());
}
template <int FOp>
void Arithmetic() {
    FpuEnabledGuard();
    EmitFpArithmetic(FOp, DoublePrecision());
}
template <int Cc>
void Compare() {
    FpuEnabledGuard();
    EmitFcmp(Cc, DoublePrecision(), TReg());
    TWritten();
}
template <uint32_t Bits>
void Fldi() {
    EmitFldi(Bits);
}
void FormFmov() {
    FpuEnabledGuard();
    EmitFmov(PairMoves());
}

}  // namespace

void TranslateFadd() { Arithmetic<FOP_ADD>(); }
void TranslateFsub() { Arithmetic<FOP_SUB>(); }
void TranslateFmul() { Arithmetic<FOP_MUL>(); }
void TranslateFdiv() { Arithmetic<FOP_DIV>(); }
void TranslateFsqrt() { GuardedByPr<EmitFsqrt>(); }
void TranslateFmac() { Guarded<EmitFmac>(); }
void TranslateFcmpEq() { Compare<CC_E>(); }
void TranslateFcmpGt() { Compare<CC_A>(); }
void TranslateFloat() { GuardedByPr<EmitFloat>(); }
void TranslateFmov() { FormFmov(); }
void TranslateFsts() { Guarded<EmitFsts>(); }
void TranslateFlds() { Guarded<EmitFlds>(); }
void TranslateFldi0() { Guarded<Fldi<0>>(); }
void TranslateFldi1() { Guarded<Fldi<0x3F800000>>(); }
void TranslateFneg() { Guarded<EmitFneg>(); }
void TranslateFabs() { Guarded<EmitFabs>(); }
void TranslateFmovLoad() { FormFmovLoad(); }
void TranslateFmovLoadIndexed() { FormFmovLoadIndexed(); }
void TranslateFmovLoadPostInc() { FormFmovLoadPostInc(); }
void TranslateFmovStore() { FormFmovStore(); }
void TranslateFmovStoreIndexed() { FormFmovStoreIndexed(); }
void TranslateFmovStorePreDec() { FormFmovStorePreDec(); }
void TranslateFtrc() { GuardedByPr<EmitFtrc>(); }
void TranslateFcnvsd() { Guarded<EmitFcnvsd>(); }
void TranslateFcnvds() { Guarded<EmitFcnvds>(); }
void TranslateFsrra() { Guarded<EmitFsrra>(); }
void TranslateFipr() { Guarded<EmitFipr>(); }
void TranslateFtrv() { Guarded<EmitFtrv>(); }
void TranslateFsca() { Guarded<EmitFsca>(); }
void TranslateFschg() { Guarded<EmitFschg>(); }
void TranslateFrchg() { Guarded<EmitFrchg>(); }
void TranslateStsFpul() { FormStoreSystem(&R().FPUL); }
void TranslateStsFpscr() { FormStoreSystem(&R().FPSCR); }
void TranslateStsLFpul() { FormStoreSystemPreDec(&R().FPUL); }
void TranslateStsLFpscr() { FormStoreSystemPreDec(&R().FPSCR); }
void TranslateLdsFpul() { FormLdsFpul(); }
void TranslateLdsFpscr() { FormLdsFpscr(); }
void TranslateLdsLFpul() { FormLdsLFpul(); }
void TranslateLdsLFpscr() { FormLdsLFpscr(); }

}  // namespace SH4::r
