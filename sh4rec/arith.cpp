// Normal-set translators of the integer arithmetic, logic, compare,
// multiply, divide-step and shift instructions. T lives in bit 0 of the T
// register (the host register caching SR, or [SR]).
#include "sh4rec/internal.h"
#include "sh4rec/translators.h"

namespace SH4::r {

namespace {

using namespace X86;

inline uint32_t Imm8() { return Op() & 0xFF; }
inline uint32_t SImm8() { return uint32_t(int32_t(int8_t(Op() & 0xFF))); }

inline bool BothConst(uint32_t a, uint32_t b) { return IsConst(a) && IsConst(b); }

// A form that sets T without reading it: a T merge right before it is dead,
// and so is its own T when a later form overwrites it unread (true: emit
// nothing for T).
bool WritesDeadT() {
    DropDeadTMerge();
    return TOverwrittenLater();
}

void SetTConst(bool t) {
    if (WritesDeadT()) return;
    Opnd tr = TReg();
    if (t) Alu(ALU_OR, tr, ImmOp(SR_T));
    else Alu(ALU_AND, tr, ImmOp(~SR_T));
    TWritten();
}

// T := t (0 or 1 in a scratch register): merged into bit 0 of the host
// register caching SR, or of [SR] with one load and one store. t stays a
// copy of T for a conditional branch that follows.
void MergeT(Opnd tr, int32_t t) {
    const uint8_t* start = X86::GetPointer();
    int32_t w = tr.kind == Opnd::REG ? tr.reg : FreeScratch(RegOp(t));
    if (tr.kind != Opnd::REG) MovRegMem(w, &R().SR);
    AluRegImm8(ALU_AND, w, int32_t(~SR_T));
    AluRegReg(ALU_OR, w, t);
    if (tr.kind != Opnd::REG) MovMemReg(&R().SR, w);
    TWritten();
    NoteTMerge(start);
    NoteTInScratch(t);
}

// T as a carry: SR (its host register, or [SR] loaded into `spare`) with
// bit 0 shifted out into CF. CarryOutT shifts CF back in and stores.
Opnd CarryInT(Opnd tr, int32_t spare) {
    if (tr.kind != Opnd::REG) {
        MovRegMem(spare, &R().SR);
        tr = RegOp(spare);
    }
    ShiftRegImm(SHIFT_SHR, tr.reg, 1);
    return tr;
}
// T into CF, the T register unchanged (for a form whose own T is dead).
void CarryFromT(Opnd tr) {
    if (tr.kind == Opnd::REG) BtRegImm(tr.reg, 0);
    else BtMemImm(tr.mem, SIZE32, 0);
}
void CarryOutT(Opnd t) {
    ShiftRegImm(SHIFT_RCL, t.reg, 1);
    if (g_Cache.tHostReg < 0) {
        MovMemReg(&R().SR, t.reg);
        NoteTInScratch(t.reg);
    }
    TWritten();
}

// A register operand in a scratch register when it is a constant (for
// the forms whose first operand cannot be an immediate).
Opnd NotImm(Opnd o) {
    if (o.kind != Opnd::IMM) return o;
    int32_t sr = NextScratchRegister();
    MovRegImm(sr, int32_t(o.imm));
    return RegOp(sr);
}

// T := cc of (CMP or TEST a, b). The operands are resolved before the
// first flag-changing instruction.
void SetTFromCompare(Opnd a, Opnd b, int32_t cc, bool test) {
    Opnd tr = TReg();
    bool carry = tr.kind == Opnd::REG && !test && (cc == CC_A || cc == CC_AE);
    // Unsigned a > b is the borrow of b - a.
    if (carry && cc == CC_A) std::swap(a, b);
    a = NotImm(a);
    if (a.kind == Opnd::MEM && b.kind == Opnd::MEM) {
        int32_t sr = NextScratchRegister();
        MovRegMem(sr, b.mem);
        b = RegOp(sr);
    }
    if (carry) {
        // With SR in a host register, T goes in as the carry: SR shifted
        // right and back left through CF.
        ShiftRegImm(SHIFT_SHR, tr.reg, 1);
        Alu(ALU_CMP, a, b);
        if (cc == CC_AE) Cmc();
        AluRegReg(ALU_ADC, tr.reg, tr.reg);
        TWritten();
        return;
    }
    int32_t t = FreeScratch(a, b);
    AluRegReg(ALU_XOR, t, t);
    if (test) Test(a, b);
    else Alu(ALU_CMP, a, b);
    SetccReg(cc, t & 7);
    MergeT(tr, t);
}

// ---- Register-register arithmetic and logic ----

template <int AluOp>
void BinaryOp(uint32_t (*fold)(uint32_t, uint32_t)) {
    uint32_t n = FieldN(), m = FieldM();
    if (BothConst(n, m)) {
        SetConstant(n, fold(ConstOf(n), ConstOf(m)));
        return;
    }
    Opnd src = Src(m);
    Opnd rn = Modify(n);
    Alu(AluOp, rn, src);
    Written(n);
}

void FormAdd() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n && !IsConst(n)) {
        Opnd rn = Modify(n);
        Shift(SHIFT_SHL, rn, 1);
        Written(n);
        return;
    }
    BinaryOp<ALU_ADD>([](uint32_t a, uint32_t b) { return a + b; });
}
void FormSub() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n && Option(OPT_CONSTANTS)) {
        SetConstant(n, 0);
        return;
    }
    BinaryOp<ALU_SUB>([](uint32_t a, uint32_t b) { return a - b; });
}
void FormAnd() {
    if (FieldN() == FieldM()) return;
    BinaryOp<ALU_AND>([](uint32_t a, uint32_t b) { return a & b; });
}
void FormOr() {
    if (FieldN() == FieldM()) return;
    BinaryOp<ALU_OR>([](uint32_t a, uint32_t b) { return a | b; });
}
void FormXor() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n && Option(OPT_CONSTANTS)) {
        SetConstant(n, 0);
        return;
    }
    BinaryOp<ALU_XOR>([](uint32_t a, uint32_t b) { return a ^ b; });
}

void FormAddImm() {
    uint32_t n = FieldN();
    if (IsConst(n)) {
        SetConstant(n, ConstOf(n) + SImm8());
        return;
    }
    Opnd rn = Modify(n);
    Alu(ALU_ADD, rn, ImmOp(SImm8()));
    Written(n);
}

template <int AluOp>
void R0ImmOp(uint32_t (*fold)(uint32_t, uint32_t)) {
    if (IsConst(0)) {
        SetConstant(0, fold(ConstOf(0), Imm8()));
        return;
    }
    Opnd r0 = Modify(0);
    Alu(AluOp, r0, ImmOp(Imm8()));
    Written(0);
}
void FormAndImm() { R0ImmOp<ALU_AND>([](uint32_t a, uint32_t b) { return a & b; }); }
void FormOrImm() { R0ImmOp<ALU_OR>([](uint32_t a, uint32_t b) { return a | b; }); }
void FormXorImm() { R0ImmOp<ALU_XOR>([](uint32_t a, uint32_t b) { return a ^ b; }); }

// NOT and NEG: Rn := op Rm.
template <bool Negate>
void UnaryOp() {
    uint32_t n = FieldN(), m = FieldM();
    if (IsConst(m)) {
        SetConstant(n, Negate ? 0u - ConstOf(m) : ~ConstOf(m));
        return;
    }
    Opnd src = Src(m);
    int32_t sr = NextScratchRegister();
    Load(sr, src);
    if (Negate) NegReg(sr);
    else NotReg(sr);
    Opnd d = Dest(n);
    Alu(OP_MOV, d, RegOp(sr));
    Written(n);
}
void FormNot() { UnaryOp<false>(); }
void FormNeg() { UnaryOp<true>(); }

// T, Rm and Rn of a form that works on Rn with Rm and writes T (in this
// order); Rm in a scratch register when both would be memory words.
struct TAndOperands {
    Opnd tr, src, rn;
    TAndOperands(uint32_t n, uint32_t m) : tr(TReg()), src(Src(m)), rn(Modify(n)) {
        if (src.kind == Opnd::MEM && rn.kind == Opnd::MEM) {
            int32_t sr = NextScratchRegister();
            MovRegMem(sr, src.mem);
            src = RegOp(sr);
        }
    }
};

// ADDC, SUBC: the carry goes through T.
template <int AluOp>
void CarryOp() {
    uint32_t n = FieldN();
    bool dead = TOverwrittenLater();
    auto [tr, src, rn] = TAndOperands(n, FieldM());
    if (dead) {
        CarryFromT(tr);
        Alu(AluOp, rn, src);
        Written(n);
        return;
    }
    Opnd t = CarryInT(tr, FreeScratch(src, rn));
    Alu(AluOp, rn, src);
    Written(n);
    CarryOutT(t);
}
void FormAddc() { CarryOp<ALU_ADC>(); }
void FormSubc() { CarryOp<ALU_SBB>(); }

// ADDV, SUBV: T := overflow.
template <int AluOp>
void OverflowOp() {
    if (WritesDeadT()) {
        BinaryOp<AluOp>([](uint32_t a, uint32_t b) { return AluOp == ALU_ADD ? a + b : a - b; });
        return;
    }
    uint32_t n = FieldN();
    auto [tr, src, rn] = TAndOperands(n, FieldM());
    int32_t t = FreeScratch(src, rn);
    AluRegReg(ALU_XOR, t, t);
    Alu(AluOp, rn, src);
    Written(n);
    SetccReg(CC_O, t & 7);
    MergeT(tr, t);
}
void FormAddv() { OverflowOp<ALU_ADD>(); }
void FormSubv() { OverflowOp<ALU_SUB>(); }

void FormNegc() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd tr = TReg();
    Opnd src = Src(m);
    int32_t sr = FreeScratch(src);
    AluRegReg(ALU_XOR, sr, sr);
    if (TOverwrittenLater()) {
        CarryFromT(tr);
        Alu(ALU_SBB, RegOp(sr), src);
    } else {
        Opnd t = CarryInT(tr, FreeScratch(src, RegOp(sr)));
        Alu(ALU_SBB, RegOp(sr), src);
        CarryOutT(t);
    }
    Opnd d = Dest(n);
    Alu(OP_MOV, d, RegOp(sr));
    Written(n);
}

void FormDt() {
    bool dead = WritesDeadT();
    uint32_t n = FieldN();
    if (IsConst(n)) {
        uint32_t old = ConstOf(n);
        SetConstant(n, old - 1);
        if (!dead) SetTConst(old == 1);
        return;
    }
    if (dead) {
        Opnd rn = Modify(n);
        Alu(ALU_SUB, rn, ImmOp(1));
        Written(n);
        return;
    }
    Opnd tr = TReg();
    Opnd rn = Modify(n);
    if (tr.kind == Opnd::REG) {
        // Rn = 0 after the step exactly when Rn < 1 (unsigned): T as the
        // carry of CMP Rn,1, shifted into SR's host register.
        ShiftRegImm(SHIFT_SHR, tr.reg, 1);
        Alu(ALU_SUB, rn, ImmOp(1));
        Written(n);
        Alu(ALU_CMP, rn, ImmOp(1));
        AluRegReg(ALU_ADC, tr.reg, tr.reg);
        TWritten();
        return;
    }
    int32_t t = FreeScratch(rn);
    AluRegReg(ALU_XOR, t, t);
    Alu(ALU_SUB, rn, ImmOp(1));
    Written(n);
    SetccReg(CC_E, t & 7);
    MergeT(tr, t);
}

// ---- Compare and test ----

template <int Cc, bool Test>
void CompareOp(bool (*fold)(uint32_t, uint32_t), int sameRegister) {
    if (WritesDeadT()) return;
    uint32_t n = FieldN(), m = FieldM();
    if (m == n && sameRegister >= 0) {
        SetTConst(sameRegister != 0);
        return;
    }
    if (BothConst(n, m)) {
        SetTConst(fold(ConstOf(n), ConstOf(m)));
        return;
    }
    Opnd a = Src(n), b = Src(m);
    SetTFromCompare(a, b, Cc, Test);
}
void FormCmpEq() {
    CompareOp<CC_E, false>([](uint32_t a, uint32_t b) { return a == b; }, 1);
}
void FormCmpHs() {
    CompareOp<CC_AE, false>([](uint32_t a, uint32_t b) { return a >= b; }, 1);
}
void FormCmpGe() {
    CompareOp<CC_GE, false>([](uint32_t a, uint32_t b) { return int32_t(a) >= int32_t(b); }, 1);
}
void FormCmpHi() {
    CompareOp<CC_A, false>([](uint32_t a, uint32_t b) { return a > b; }, 0);
}
void FormCmpGt() {
    CompareOp<CC_G, false>([](uint32_t a, uint32_t b) { return int32_t(a) > int32_t(b); }, 0);
}
void FormTst() {
    CompareOp<CC_E, true>([](uint32_t a, uint32_t b) { return (a & b) == 0; }, -1);
}

template <int Cc>
void CompareZero(bool (*fold)(uint32_t)) {
    if (WritesDeadT()) return;
    uint32_t n = FieldN();
    if (IsConst(n)) {
        SetTConst(fold(ConstOf(n)));
        return;
    }
    SetTFromCompare(Src(n), ImmOp(0), Cc, false);
}
void FormCmpPz() { CompareZero<CC_GE>([](uint32_t a) { return int32_t(a) >= 0; }); }
void FormCmpPl() { CompareZero<CC_G>([](uint32_t a) { return int32_t(a) > 0; }); }

void FormCmpEqImm() {
    if (WritesDeadT()) return;
    if (IsConst(0)) {
        SetTConst(ConstOf(0) == SImm8());
        return;
    }
    SetTFromCompare(Src(0), ImmOp(SImm8()), CC_E, false);
}
void FormTstImm() {
    if (WritesDeadT()) return;
    if (IsConst(0)) {
        SetTConst((ConstOf(0) & Imm8()) == 0);
        return;
    }
    SetTFromCompare(Src(0), ImmOp(Imm8()), CC_E, true);
}

// CMP/STR: T = 1 when some byte of Rm ^ Rn is zero.
void FormCmpStr() {
    if (WritesDeadT()) return;
    uint32_t n = FieldN(), m = FieldM();
    if (m == n) {
        SetTConst(true);
        return;
    }
    if (BothConst(n, m)) {
        uint32_t x = ConstOf(n) ^ ConstOf(m);
        SetTConst(!(x & 0xFF) || !(x & 0xFF00) || !(x & 0xFF0000) || !(x & 0xFF000000));
        return;
    }
    Opnd tr = TReg();
    Opnd a = Src(m), b = Src(n);
    Load(EAX, a);
    AluRegReg(ALU_XOR, ECX, ECX);
    Alu(ALU_XOR, RegOp(EAX), b);
    MovRegReg(EDX, EAX);
    TestRegReg(AL, AL);
    SetccReg(CC_E, CL);
    Bswap(EDX);
    TestRegReg(AH, AH);
    SetccReg(CC_E, AL);
    AluRegReg(ALU_OR, CL, AL);
    TestRegReg(DL, DL);
    SetccReg(CC_E, AL);
    AluRegReg(ALU_OR, CL, AL);
    TestRegReg(DH, DH);
    SetccReg(CC_E, AL);
    AluRegReg(ALU_OR, CL, AL);
    MergeT(tr, ECX);
}

// ---- Multiply ----

void FormMulL() {
    uint32_t n = FieldN(), m = FieldM();
    if (BothConst(n, m)) {
        MovMemImm(&R().MACL, SIZE32, int32_t(ConstOf(n) * ConstOf(m)));
        return;
    }
    Opnd a = Src(n), b = Src(m);
    if (a.kind == Opnd::IMM) std::swap(a, b);
    Load(EAX, a);
    if (b.kind == Opnd::IMM) ImulRegRegImm(EAX, EAX, int32_t(b.imm));
    else if (b.kind == Opnd::REG) ImulRegReg(EAX, b.reg);
    else ImulRegMem(EAX, b.mem);
    MovMemReg(&R().MACL, EAX);
}

template <bool Signed>
void Load16(int32_t reg, Opnd o) {
    if (o.kind == Opnd::IMM) MovRegImm(reg, Signed ? int32_t(int16_t(o.imm)) : int32_t(o.imm & 0xFFFF));
    else if (o.kind == Opnd::REG) Signed ? MovsxRegReg(reg, (o.reg & 7) | 0x10) : MovzxRegReg(reg, (o.reg & 7) | 0x10);
    else Signed ? MovsxRegMem(reg, o.mem, SIZE16) : MovzxRegMem(reg, o.mem, SIZE16);
}

template <bool Signed>
void FormMulW() {
    uint32_t n = FieldN(), m = FieldM();
    if (BothConst(n, m)) {
        uint32_t a = ConstOf(n), b = ConstOf(m);
        uint32_t p = Signed ? uint32_t(int32_t(int16_t(a)) * int32_t(int16_t(b))) : (a & 0xFFFF) * (b & 0xFFFF);
        MovMemImm(&R().MACL, SIZE32, int32_t(p));
        return;
    }
    Opnd a = Src(n), b = Src(m);
    Load16<Signed>(EAX, a);
    Load16<Signed>(EDX, b);
    ImulRegReg(EAX, EDX);
    MovMemReg(&R().MACL, EAX);
}
void FormMuluW() { FormMulW<false>(); }
void FormMulsW() { FormMulW<true>(); }

template <bool Signed>
void FormDmul() {
    uint32_t n = FieldN(), m = FieldM();
    if (BothConst(n, m)) {
        uint64_t p = Signed ? uint64_t(int64_t(int32_t(ConstOf(n))) * int64_t(int32_t(ConstOf(m))))
                            : uint64_t(ConstOf(n)) * ConstOf(m);
        MovMemImm(&R().MACL, SIZE32, int32_t(uint32_t(p)));
        MovMemImm(&R().MACH, SIZE32, int32_t(uint32_t(p >> 32)));
        return;
    }
    Opnd a = Src(n), b = Src(m);
    if (a.kind == Opnd::IMM) std::swap(a, b);
    Load(EAX, a);
    if (b.kind == Opnd::IMM) {
        MovRegImm(EDX, int32_t(b.imm));
        b = RegOp(EDX);
    }
    if (b.kind == Opnd::REG) Signed ? ImulReg(b.reg) : MulReg(b.reg);
    else Signed ? ImulMem(b.mem, SIZE32) : MulMem(b.mem, SIZE32);
    MovMemReg(&R().MACL, EAX);
    MovMemReg(&R().MACH, EDX);
}
void FormDmuluL() { FormDmul<false>(); }
void FormDmulsL() { FormDmul<true>(); }

// ---- Divide set-up ----

void FormDiv0u() {
    Alu(ALU_AND, TReg(), ImmOp(~(SR_M | SR_Q | SR_T)));
    TWritten();
}

// DIV0S: Q = sign of Rn, M = sign of Rm, T = Q ^ M.
void FormDiv0s() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd tr = TReg();
    Opnd a = Src(n), b = Src(m);
    int32_t q = NextScratchRegister(), mm = NextScratchRegister(), t = NextScratchRegister();
    Load(q, a);
    Load(mm, b);
    ShiftRegImm(SHIFT_SHR, q, 31);
    ShiftRegImm(SHIFT_SHR, mm, 31);
    Alu(ALU_AND, tr, ImmOp(~(SR_M | SR_Q | SR_T)));
    MovRegReg(t, q);
    AluRegReg(ALU_XOR, t, mm);
    Alu(ALU_OR, tr, RegOp(t));
    ShiftRegImm(SHIFT_SHL, q, 8);
    ShiftRegImm(SHIFT_SHL, mm, 9);
    AluRegReg(ALU_OR, q, mm);
    Alu(ALU_OR, tr, RegOp(q));
    TWritten();
}

void FormDiv1() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd f = TReg();
    Opnd divisor = Src(m);
    Opnd rn = Modify(n);
    if (m == n && divisor.kind == Opnd::REG) {
        // DIV1 Rn,Rn divides by the value before the shift: its memory copy.
        StoreRegister(n);
        divisor = MemOp(RegAddr(n));
    }
    EmitDivideStep(rn, divisor, f);
    Written(n);
    TWritten();
}

// ---- Multiply-accumulate ----

// Pushes the address in Rx, leaves its page in EAX and adds the operand
// size to Rx (a constant at translation time). Rx was resolved before the
// first push, so no register save lands between the pushes.
void PushAddressAndStep(uint32_t x, int32_t size) {
    if (IsConst(x)) {
        uint32_t a = ConstOf(x);
        PushImm(int32_t(a), SIZE32);
        MovRegImm(EAX, int32_t(a >> 16));
        g_Cache.constValue[x] = a + uint32_t(size);
        g_Cache.state[x] = LOADED | CONSTANT;
        return;
    }
    Opnd rx = Modify(x);
    Load(EAX, rx);
    PushReg(EAX);
    Alu(ALU_ADD, rx, ImmOp(uint32_t(size)));
    Written(x);
    ShiftRegImm(SHIFT_SHR, EAX, 16);
}

// MAC.L / MAC.W @Rm+,@Rn+: EDX:EAX := @Rm * @Rn (signed); Rm is stepped
// before Rn is read, so with m = n the second operand is the next one.
template <int Size>
void MultiplyOperands() {
    uint32_t n = FieldN(), m = FieldM();
    if (!IsConst(m)) Modify(m);
    if (!IsConst(n)) Modify(n);
    PushAddressAndStep(m, Size);
    EmitHandlerCall(EAX, ReadTable(Size));
    if (Size == 2) MovsxRegReg(EAX, AX);
    PushReg(EAX);
    PushAddressAndStep(n, Size);
    EmitHandlerCall(EAX, ReadTable(Size));
    AluRegImm8(ALU_ADD, ESP, 4);
    if (Size == 2) MovsxRegReg(EAX, AX);
    PopReg(EDX);
    AluRegImm8(ALU_ADD, ESP, 4);
    ImulReg(EDX);
}

// S = 0: the product is added to the 64-bit MACH:MACL.
void AccumulateWide() {
    AluMemReg(ALU_ADD, &R().MACL, EAX);
    AluMemReg(ALU_ADC, &R().MACH, EDX);
}

void FormMacL() {
    Opnd f = TReg();
    MultiplyOperands<4>();
    Test(f, ImmOp(SR_S));
    JumpToLabelSlot(1, CC_E, JUMP_SHORT);
    EmitMacLSaturate(2);
    JumpToLabelSlot(5, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(1);
    AccumulateWide();
    BindLabelSlot(5);
}

void FormMacW() {
    Opnd f = TReg();
    MultiplyOperands<2>();
    Test(f, ImmOp(SR_S));
    JumpToLabelSlot(1, CC_E, JUMP_SHORT);
    // S = 1: MACL saturates to 32 bits, MACH stays; on overflow the sign
    // of the wrapped sum picks the limit.
    AluMemReg(ALU_ADD, &R().MACL, EAX);
    JumpToLabelSlot(2, CC_NO, JUMP_SHORT);
    MovRegImm(EAX, 0x7FFFFFFF);
    JumpToLabelSlot(3, CC_GE, JUMP_SHORT);
    AluRegImm8(ALU_ADD, EAX, 1);
    BindLabelSlot(3);
    MovMemReg(&R().MACL, EAX);
    JumpToLabelSlot(4, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(1);
    AccumulateWide();
    BindLabelSlot(2);
    BindLabelSlot(4);
}

// ---- Shifts ----

// One-bit shifts and rotates: T enters and leaves through the carry.
void FormShift(int32_t kind) {
    bool readsT = kind == SHIFT_RCL || kind == SHIFT_RCR;
    bool dead = readsT ? TOverwrittenLater() : WritesDeadT();
    uint32_t n = FieldN();
    if (IsConst(n) && (kind == SHIFT_SHL || kind == SHIFT_SHR || kind == SHIFT_SAR)) {
        uint32_t v = ConstOf(n);
        bool t;
        if (kind == SHIFT_SHR) t = v & 1, v >>= 1;
        else if (kind == SHIFT_SAR) t = v & 1, v = uint32_t(int32_t(v) >> 1);
        else t = v >> 31, v <<= 1;
        g_Cache.constValue[n] = v;
        g_Cache.state[n] = LOADED | CONSTANT;
        if (dead) return;
        Opnd tr = TReg();
        if (t) Alu(ALU_OR, tr, ImmOp(SR_T));
        else Alu(ALU_AND, tr, ImmOp(~SR_T));
        // The new T must reach SR at the block exit.
        TWritten();
        return;
    }
    if (dead && !readsT) {
        Opnd rn = Modify(n);
        Shift(kind, rn, 1);
        Written(n);
        return;
    }
    Opnd tr = TReg();
    Opnd rn = Modify(n);
    if (dead) {
        CarryFromT(tr);
        Shift(kind, rn, 1);
        Written(n);
        return;
    }
    Opnd t = CarryInT(tr, FreeScratch(rn));
    Shift(kind, rn, 1);
    Written(n);
    CarryOutT(t);
}
void FormShll() { FormShift(SHIFT_SHL); }
void FormShlr() { FormShift(SHIFT_SHR); }
void FormShar() { FormShift(SHIFT_SAR); }
void FormRotl() { FormShift(SHIFT_ROL); }
void FormRotr() { FormShift(SHIFT_ROR); }
void FormRotcl() { FormShift(SHIFT_RCL); }
void FormRotcr() { FormShift(SHIFT_RCR); }

template <int Kind, int Count>
void FormShiftBy() {
    uint32_t n = FieldN();
    if (IsConst(n)) {
        uint32_t v = ConstOf(n);
        SetConstant(n, Kind == SHIFT_SHL ? v << Count : v >> Count);
        return;
    }
    Opnd rn = Modify(n);
    Shift(Kind, rn, Count);
    Written(n);
}

// SHAD, SHLD: a negative count shifts right by (-Rm) & 31, 32 when that is 0.
template <bool Arithmetic>
void FormDynamicShift() {
    uint32_t n = FieldN(), m = FieldM();
    if (BothConst(n, m)) {
        uint32_t v = ConstOf(n), c = ConstOf(m);
        uint32_t r;
        if (int32_t(c) >= 0) r = v << (c & 31);
        else if ((c & 31) == 0) r = Arithmetic ? uint32_t(int32_t(v) >> 31) : 0;
        else r = Arithmetic ? uint32_t(int32_t(v) >> ((0u - c) & 31)) : v >> ((0u - c) & 31);
        SetConstant(n, r);
        return;
    }
    Opnd count = Src(m);
    Opnd rn = Modify(n);
    auto shiftCl = [&](int32_t op) {
        if (rn.kind == Opnd::REG) ShiftRegCl(op, rn.reg);
        else ShiftMemCl(op, rn.mem, SIZE32);
    };
    if (count.kind == Opnd::IMM) {
        uint32_t c = count.imm;
        if (int32_t(c) >= 0) {
            if (c & 31) Shift(SHIFT_SHL, rn, int32_t(c & 31));
        } else if ((c & 31) == 0) {
            if (Arithmetic) Shift(SHIFT_SAR, rn, 31);
            else Alu(OP_MOV, rn, ImmOp(0));
        } else {
            Shift(Arithmetic ? SHIFT_SAR : SHIFT_SHR, rn, int32_t((0u - c) & 31));
        }
        Written(n);
        return;
    }
    Load(ECX, count);
    TestRegReg(ECX, ECX);
    JumpToLabelSlot(1, CC_GE, JUMP_SHORT);
    NegReg(ECX);
    if (Arithmetic) {
        // A count of 0 becomes 0xFF, which the host masks to 31.
        TestRegImm(CL, 0x1F);
        SetccReg(CC_E, AL);
        AluRegReg(ALU_SUB, CL, AL);
        shiftCl(SHIFT_SAR);
    } else {
        TestRegImm(CL, 0x1F);
        JumpToLabelSlot(3, CC_NE, JUMP_SHORT);
        Alu(OP_MOV, rn, ImmOp(0));
        JumpToLabelSlot(2, JUMP_ALWAYS, JUMP_SHORT);
        BindLabelSlot(3);
        shiftCl(SHIFT_SHR);
    }
    JumpToLabelSlot(4, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(1);
    shiftCl(SHIFT_SHL);
    // A slot is bound only after a jump to it in this instruction: binding
    // it again would move an earlier instruction's jump here.
    if (!Arithmetic) BindLabelSlot(2);
    BindLabelSlot(4);
    Written(n);
}

}  // namespace

// DIV1: one step of the non-restoring division. The old SR is kept in EDX
// (T, the bit shifted in), tmp0 (the shifted dividend) in ECX; Rn is worked
// on in its host register or in EAX, stored back at the end. The divisor is
// read before Rn changes.
void EmitMacLSaturate(int32_t slot) {
    using namespace X86;
    Sh4Registers& regs = g_Sh4Registers;
    MovzxRegMem(ECX, &regs.MACH, SIZE16);
    AluRegMem(ALU_ADD, EAX, &regs.MACL);
    AluRegReg(ALU_ADC, ECX, EDX);
    AluRegImm(ALU_CMP, ECX, int32_t(0xFFFF8000u));
    JumpToLabelSlot(slot, CC_GE, JUMP_SHORT);
    MovRegImm(ECX, 0x8000);
    AluRegReg(ALU_XOR, EAX, EAX);
    JumpToLabelSlot(slot + 1, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(slot);
    AluRegImm(ALU_CMP, ECX, 0x7FFF);
    JumpToLabelSlot(slot + 2, CC_LE, JUMP_SHORT);
    MovRegImm(ECX, 0x7FFF);
    MovRegImm(EAX, -1);
    BindLabelSlot(slot + 1);
    BindLabelSlot(slot + 2);
    MovMemReg(&regs.MACL, EAX);
    MovMemReg(&regs.MACH, ECX);
}

void EmitDivideStep(Opnd rn, Opnd divisor, Opnd f) {
    int32_t n = rn.kind == Opnd::REG ? rn.reg : EAX;
    if (rn.kind != Opnd::REG) Load(EAX, rn);
    Load(EDX, f);
    // The new Q is the bit shifted out; each path then toggles it or not.
    auto shiftIn = [&] {
        ShiftRegImm(SHIFT_SHR, EDX, 1);
        ShiftRegImm(SHIFT_RCL, n, 1);
        MovRegReg(ECX, n);
        Test(f, ImmOp(SR_M));
        JumpToLabelSlot(2, CC_E, JUMP_SHORT);
    };
    // Subtract or add the divisor; a jump on cc to `slot`, else on to `done`
    // (or into the toggle that follows when done < 0).
    auto step = [&](int32_t op, int32_t cc, int32_t slot, int32_t done) {
        Alu(op, RegOp(n), divisor);
        AluRegReg(ALU_CMP, n, ECX);
        JumpToLabelSlot(slot, cc, JUMP_SHORT);
        if (done >= 0) JumpToLabelSlot(done, JUMP_ALWAYS, JUMP_SHORT);
    };
    Test(f, ImmOp(SR_Q));
    JumpToLabelSlot(0, CC_E, JUMP_SHORT);
    // Q = 1
    TestRegReg(n, n);
    JumpToLabelSlot(1, CC_L, JUMP_SHORT);
    Alu(ALU_AND, f, ImmOp(~SR_Q));
    BindLabelSlot(1);
    shiftIn();
    step(ALU_SUB, CC_BE, 3, 4);  // M = 1: no borrow toggles Q
    BindLabelSlot(2);
    step(ALU_ADD, CC_B, 5, 6);  // M = 0: a carry toggles Q
    // Q = 0
    BindLabelSlot(0);
    TestRegReg(n, n);
    JumpToLabelSlot(1, CC_GE, JUMP_SHORT);
    Alu(ALU_OR, f, ImmOp(SR_Q));
    BindLabelSlot(1);
    shiftIn();
    step(ALU_ADD, CC_AE, 7, 8);  // M = 1: no carry toggles Q
    BindLabelSlot(2);
    step(ALU_SUB, CC_BE, 9, -1);  // M = 0: a borrow toggles Q
    BindLabelSlot(3);
    BindLabelSlot(5);
    BindLabelSlot(7);
    Alu(ALU_XOR, f, ImmOp(SR_Q));
    BindLabelSlot(4);
    BindLabelSlot(6);
    BindLabelSlot(8);
    BindLabelSlot(9);
    if (rn.kind != Opnd::REG) Alu(OP_MOV, rn, RegOp(EAX));
    // T = (Q == M)
    Load(EAX, f);
    Load(EDX, f);
    AluRegImm(ALU_AND, EAX, int32_t(SR_Q));
    AluRegImm(ALU_AND, EDX, int32_t(SR_M));
    Alu(ALU_AND, f, ImmOp(~SR_T));
    ShiftRegImm(SHIFT_SHR, EDX, 1);
    AluRegReg(ALU_XOR, ECX, ECX);
    AluRegReg(ALU_CMP, EAX, EDX);
    SetccReg(CC_E, CL);
    Alu(ALU_OR, f, RegOp(ECX));
}

void TranslateAdd() { FormAdd(); }
void TranslateAddImm() { FormAddImm(); }
void TranslateSub() { FormSub(); }
void TranslateAnd() { FormAnd(); }
void TranslateOr() { FormOr(); }
void TranslateXor() { FormXor(); }
void TranslateAndImm() { FormAndImm(); }
void TranslateOrImm() { FormOrImm(); }
void TranslateXorImm() { FormXorImm(); }
void TranslateNot() { FormNot(); }
void TranslateNeg() { FormNeg(); }
void TranslateAddc() { FormAddc(); }
void TranslateSubc() { FormSubc(); }
void TranslateAddv() { FormAddv(); }
void TranslateSubv() { FormSubv(); }
void TranslateNegc() { FormNegc(); }
void TranslateDt() { FormDt(); }
void TranslateCmpEq() { FormCmpEq(); }
void TranslateCmpHs() { FormCmpHs(); }
void TranslateCmpGe() { FormCmpGe(); }
void TranslateCmpHi() { FormCmpHi(); }
void TranslateCmpGt() { FormCmpGt(); }
void TranslateTst() { FormTst(); }
void TranslateCmpPz() { FormCmpPz(); }
void TranslateCmpPl() { FormCmpPl(); }
void TranslateCmpEqImm() { FormCmpEqImm(); }
void TranslateTstImm() { FormTstImm(); }
void TranslateCmpStr() { FormCmpStr(); }
void TranslateMulL() { FormMulL(); }
void TranslateMuluW() { FormMuluW(); }
void TranslateMulsW() { FormMulsW(); }
void TranslateDmuluL() { FormDmuluL(); }
void TranslateDmulsL() { FormDmulsL(); }
void TranslateDiv0u() { FormDiv0u(); }
void TranslateDiv0s() { FormDiv0s(); }
void TranslateDiv1() { FormDiv1(); }
void TranslateMacL() { FormMacL(); }
void TranslateMacW() { FormMacW(); }
void TranslateShll() { FormShll(); }
void TranslateShal() { FormShll(); }
void TranslateShlr() { FormShlr(); }
void TranslateShar() { FormShar(); }
void TranslateRotl() { FormRotl(); }
void TranslateRotr() { FormRotr(); }
void TranslateRotcl() { FormRotcl(); }
void TranslateRotcr() { FormRotcr(); }
void TranslateShll2() { FormShiftBy<SHIFT_SHL, 2>(); }
void TranslateShll8() { FormShiftBy<SHIFT_SHL, 8>(); }
void TranslateShll16() { FormShiftBy<SHIFT_SHL, 16>(); }
void TranslateShlr2() { FormShiftBy<SHIFT_SHR, 2>(); }
void TranslateShlr8() { FormShiftBy<SHIFT_SHR, 8>(); }
void TranslateShlr16() { FormShiftBy<SHIFT_SHR, 16>(); }
void TranslateShad() { FormDynamicShift<true>(); }
void TranslateShld() { FormDynamicShift<false>(); }



}  // namespace SH4::r
