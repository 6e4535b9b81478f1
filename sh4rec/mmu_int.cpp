// MMU-set translators of the integer, memory and system forms: the twins of
// the normal set's, with every register in memory and every address
// translated at run time. A memory form changes its registers only after
// its translation succeeded, so a faulting instruction can be restarted.
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"
#include "sh4rec/translators.h"

namespace SH4::r {

namespace {

using namespace X86;

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

inline uint32_t* RN() { return RegAddr(FieldN()); }
inline uint32_t* RM() { return RegAddr(FieldM()); }
inline int32_t Imm8() { return int32_t(int8_t(Op() & 0xFF)); }
inline uint32_t Disp4() { return Op() & 15; }
inline uint32_t Disp8() { return Op() & 0xFF; }

// T := the host condition (the flags of the last instruction); SR is read
// and written once (EAX and EDX change). Nothing is written when a later
// instruction of the block overwrites T before anything reads it or can
// fault.
void SetT(int32_t cc) {
    if (MmuTOverwritten()) return;
    SetccReg(cc, DL);
    MovzxRegReg(EDX, DL);
    MovRegMem(EAX, &r.SR);
    AluRegImm(ALU_AND, EAX, ~1);
    AluRegReg(ALU_OR, EAX, EDX);
    MovMemReg(&r.SR, EAX);
}

void Extend(int32_t size) {
    if (size == 1) MovsxRegReg(EAX, AL);
    else if (size == 2) MovsxRegReg(EAX, AX);
}

// ---- Address computation: the virtual address to translate ----

// [base] + disp (+ [index]) into `reg`.
void Address(int32_t reg, const void* base, int32_t disp, const void* index = nullptr) {
    MovRegMem(reg, base);
    if (index) AluRegMem(ALU_ADD, reg, index);
    if (disp) AluRegImm(ALU_ADD, reg, disp);
}

// The page call of a read at the physical address in `reg` (shifted by
// the call sequence), sign-extended.
void ReadAt(int32_t reg, int32_t size) {
    PushReg(reg);
    ShiftRegImm(SHIFT_SHR, reg, 16);
    EmitMmuHandlerCall(reg, ReadTable(size));
    AluRegImm8(ALU_ADD, ESP, 4);
    Extend(size);
}

// EAX := the value at physical ESI, sign-extended; the inline RAM path
// when the option asks for it (every plain load: the RAM handlers read the
// same bytes). The RAM offset is aligned as the RAM handlers align it,
// which keeps the access inside the array.
void LoadPhysical(int32_t size, bool inlineRam) {
    if (inlineRam && Option(OPT_RX)) {
        int32_t t = NextMmuScratchRegister();
        if (t == EAX) t = NextMmuScratchRegister();
        MovRegReg(t, ESI);
        AluRegImm(ALU_AND, t, 0x1C000000);
        AluRegImm(ALU_CMP, t, 0x0C000000);
        JumpToLabelSlot(1, CC_NE, JUMP_SHORT);
        AluRegImm(ALU_AND, ESI, int32_t(RamMask(size)));
        if (size == 4) MovRegBaseDisp(EAX, ESI, int32_t(uintptr_t(RamBase())));
        else MovsxRegBaseDisp(EAX, ESI, int32_t(uintptr_t(RamBase())), size == 1 ? SIZE8 : SIZE16);
        JumpToLabelSlot(2, JUMP_ALWAYS, JUMP_SHORT);
        BindLabelSlot(1);
        ReadAt(ESI, size);
        BindLabelSlot(2);
        return;
    }
    ReadAt(ESI, size);
}

// Load of `size` bytes from [base] + disp (+ [index]) into dst; with
// postInc the base register advances after the translation.
void Load(int32_t size, const void* base, int32_t disp, const void* index, uint32_t* dst, uint32_t* postInc) {
    Address(ESI, base, disp, index);
    EmitTranslateRead();
    if (postInc) AluMemImm(ALU_ADD, postInc, SIZE32, size);
    LoadPhysical(size, true);
    MovMemReg(dst, EAX);
}

// The word at `value` stored at the physical address in EDI: straight
// into RAM when the page holds no translated code (option OPT_RX), else the
// page call. The word is read when the store happens.
void StorePhysical(int32_t size, const void* value) {
    Opnd v = MemOp(value);
    EmitStoreAtRegister(size, EDI, false, &v);
}

void Store(int32_t size, const void* base, int32_t disp, const void* index, const void* value) {
    Address(EDI, base, disp, index);
    EmitTranslateWrite();
    StorePhysical(size, value);
}

// Rn -= size after the translation; the value is read after the decrement,
// so with m = n the decremented address is stored, as the interpreter does.
void StorePreDec(int32_t size, uint32_t* rn, const void* value) {
    MovRegMem(EDI, rn);
    AluRegImm(ALU_SUB, EDI, size);
    EmitTranslateWrite();
    AluMemImm(ALU_SUB, rn, SIZE32, size);
    StorePhysical(size, value);
}

// ---- Moves ----

void MovImm() { MovMemImm(RN(), SIZE32, Imm8()); }
void Mov() {
    if (FieldN() == FieldM()) return;
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, RM());
    MovMemReg(RN(), t);
}
void Mova() {
    int32_t t = NextMmuScratchRegister();
    EmitMmuPcInto(t);
    AluRegImm(ALU_ADD, t, int32_t(Disp8() * 4 + 2));
    AluRegImm(ALU_AND, t, int32_t(0xFFFFFFFC));
    MovMemReg(&r.R[0], t);
}
void Movt() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, &r.SR);
    AluRegImm(ALU_AND, t, 1);
    MovMemReg(RN(), t);
}
void MovWLoadPcRel() {
    EmitMmuPcInto(ESI);
    AluRegImm(ALU_ADD, ESI, int32_t(Disp8() * 2 + 2));
    EmitTranslateRead();
    LoadPhysical(2, true);
    MovMemReg(RN(), EAX);
}
void MovLLoadPcRel() {
    EmitMmuPcInto(ESI);
    AluRegImm(ALU_ADD, ESI, int32_t(Disp8() * 4 + 2));
    AluRegImm(ALU_AND, ESI, int32_t(0xFFFFFFFC));
    EmitTranslateRead();
    LoadPhysical(4, true);
    MovMemReg(RN(), EAX);
}

template <int Size>
void LoadAt() { Load(Size, RM(), 0, nullptr, RN(), nullptr); }
template <int Size>
void LoadPostInc() { Load(Size, RM(), 0, nullptr, RN(), FieldN() == FieldM() ? nullptr : RM()); }
void MovLLoadDisp() { Load(4, RM(), int32_t(Disp4() * 4), nullptr, RN(), nullptr); }
void MovBLoadDisp() { Load(1, RM(), int32_t(Disp4()), nullptr, &r.R[0], nullptr); }
void MovWLoadDisp() { Load(2, RM(), int32_t(Disp4() * 2), nullptr, &r.R[0], nullptr); }
template <int Size>
void LoadIndexed() { Load(Size, RM(), 0, &r.R[0], RN(), nullptr); }
template <int Size>
void LoadGbr() { Load(Size, &r.GBR, int32_t(Disp8() * Size), nullptr, &r.R[0], nullptr); }

template <int Size>
void StoreAt() { Store(Size, RN(), 0, nullptr, RM()); }
template <int Size>
void StorePreDecT() { StorePreDec(Size, RN(), RM()); }
void MovLStoreDisp() { Store(4, RN(), int32_t(Disp4() * 4), nullptr, RM()); }
// The byte and word forms with a 4-bit displacement take their base from bits 4-7.
void MovBStoreDisp() { Store(1, RM(), int32_t(Disp4()), nullptr, &r.R[0]); }
void MovWStoreDisp() { Store(2, RM(), int32_t(Disp4() * 2), nullptr, &r.R[0]); }
template <int Size>
void StoreIndexed() { Store(Size, RN(), 0, &r.R[0], RM()); }
template <int Size>
void StoreGbr() { Store(Size, &r.GBR, int32_t(Disp8() * Size), nullptr, &r.R[0]); }
void MovcaL() { Store(4, RN(), 0, nullptr, &r.R[0]); }

// ---- Arithmetic and logic on the registers in memory ----

template <int AluOp>
void AluRmRn() {
    MovRegMem(EAX, RM());
    AluMemReg(AluOp, RN(), EAX);
}
void AddImm() { AluMemImm(ALU_ADD, RN(), SIZE32, Imm8()); }
template <int AluOp>
void AluImmR0() { AluMemImm(AluOp, &r.R[0], SIZE32, int32_t(Disp8())); }
void Not() {
    MovRegMem(EAX, RM());
    NotReg(EAX);
    MovMemReg(RN(), EAX);
}
void Neg() {
    MovRegMem(EAX, RM());
    NegReg(EAX);
    MovMemReg(RN(), EAX);
}
void ExtuB() {
    MovzxRegMem(EAX, RM(), SIZE8);
    MovMemReg(RN(), EAX);
}
void ExtuW() {
    MovzxRegMem(EAX, RM(), SIZE16);
    MovMemReg(RN(), EAX);
}
void ExtsB() {
    MovsxRegMem(EAX, RM(), SIZE8);
    MovMemReg(RN(), EAX);
}
void ExtsW() {
    MovsxRegMem(EAX, RM(), SIZE16);
    MovMemReg(RN(), EAX);
}
void SwapW() {
    MovRegMem(EAX, RM());
    ShiftRegImm(SHIFT_ROL, EAX, 16);
    MovMemReg(RN(), EAX);
}
void Xtrct() {
    MovRegMem(EAX, RN());
    MovRegMem(EDX, RM());
    ShrdRegRegImm(EAX, EDX, 16);
    MovMemReg(RN(), EAX);
}
void Tst() {
    MovRegMem(EAX, RM());
    TestMemReg(RN(), EAX);
    SetT(CC_E);
}
void TstImm() {
    TestMemImm(&r.R[0], SIZE32, int32_t(Disp8()));
    SetT(CC_E);
}
template <int Cc>
void CmpRmRn() {
    MovRegMem(EAX, RN());
    AluRegMem(ALU_CMP, EAX, RM());
    SetT(Cc);
}
void CmpEqImm() {
    AluMemImm(ALU_CMP, &r.R[0], SIZE32, Imm8());
    SetT(CC_E);
}
void CmpPz() {
    AluMemImm(ALU_CMP, RN(), SIZE32, 0);
    SetT(CC_GE);
}
void CmpPl() {
    AluMemImm(ALU_CMP, RN(), SIZE32, 0);
    SetT(CC_G);
}
void Dt() {
    AluMemImm(ALU_SUB, RN(), SIZE32, 1);
    SetT(CC_E);
}
// The carry forms: T in and out through the host's carry flag.
void Addc() {
    MovRegMem(EAX, RM());
    BtMemImm(&r.SR, SIZE32, 0);
    AluMemReg(ALU_ADC, RN(), EAX);
    SetT(CC_B);
}
void Subc() {
    MovRegMem(EAX, RM());
    BtMemImm(&r.SR, SIZE32, 0);
    AluMemReg(ALU_SBB, RN(), EAX);
    SetT(CC_B);
}
void Negc() {
    MovRegMem(EDX, RM());
    MovRegImm(EAX, 0);
    BtMemImm(&r.SR, SIZE32, 0);
    AluRegReg(ALU_SBB, EAX, EDX);
    MovMemReg(RN(), EAX);
    SetT(CC_B);
}
template <int AluOp>
void Overflowing() {
    MovRegMem(EAX, RM());
    AluMemReg(AluOp, RN(), EAX);
    SetT(CC_O);
}
void Clrt() { AluMemImm(ALU_AND, &r.SR, SIZE32, ~1); }
void Sett() { AluMemImm(ALU_OR, &r.SR, SIZE32, 1); }
// The shifts by one: T receives the bit shifted out (the carry).
template <int Kind>
void ShiftOut() {
    ShiftMemImm(Kind, RN(), SIZE32, 1);
    SetT(CC_B);
}
template <int Kind, int Count>
void ShiftBy() { ShiftMemImm(Kind, RN(), SIZE32, Count); }
void MulL() {
    MovRegMem(EAX, RN());
    ImulRegMem(EAX, RM());
    MovMemReg(&r.MACL, EAX);
}
void MuluW() {
    MovzxRegMem(EAX, RN(), SIZE16);
    MovzxRegMem(EDX, RM(), SIZE16);
    ImulRegReg(EAX, EDX);
    MovMemReg(&r.MACL, EAX);
}
void MulsW() {
    MovsxRegMem(EAX, RN(), SIZE16);
    MovsxRegMem(EDX, RM(), SIZE16);
    ImulRegReg(EAX, EDX);
    MovMemReg(&r.MACL, EAX);
}

// ---- Branches: the target goes to the branch-target word; the block
// copies it into PC after the slot ----

void Bra() {
    int32_t t = NextMmuScratchRegister();
    EmitMmuPcInto(t);
    AluRegImm(ALU_ADD, t, (int32_t(Op() << 20) >> 20) * 2 + 2);
    MovMemReg(&s.branchTarget, t);
}
void Bsr() {
    int32_t t = NextMmuScratchRegister();
    EmitMmuPcInto(t);
    AluRegImm(ALU_ADD, t, 2);
    MovMemReg(&r.PR, t);
    AluRegImm(ALU_ADD, t, (int32_t(Op() << 20) >> 20) * 2);
    MovMemReg(&s.branchTarget, t);
}
void Braf() {
    int32_t t = NextMmuScratchRegister();
    EmitMmuPcInto(t);
    AluRegImm(ALU_ADD, t, 2);
    AluRegMem(ALU_ADD, t, RN());
    MovMemReg(&s.branchTarget, t);
}
void Bsrf() {
    int32_t t = NextMmuScratchRegister();
    EmitMmuPcInto(t);
    AluRegImm(ALU_ADD, t, 2);
    MovMemReg(&r.PR, t);
    AluRegMem(ALU_ADD, t, RN());
    MovMemReg(&s.branchTarget, t);
}
void Jmp() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, RN());
    MovMemReg(&s.branchTarget, t);
}
void Jsr() {
    int32_t t1 = NextMmuScratchRegister(), t2 = NextMmuScratchRegister();
    MovRegMem(t1, RN());
    EmitMmuPcInto(t2);
    MovMemReg(&s.branchTarget, t1);
    AluRegImm(ALU_ADD, t2, 2);
    MovMemReg(&r.PR, t2);
}
void Rts() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, &r.PR);
    MovMemReg(&s.branchTarget, t);
}
template <bool IfT>
void BranchNoSlot() {
    TestMemImm(&r.SR, SIZE32, 1);
    JumpToLabelSlot(1, IfT ? CC_E : CC_NE, JUMP_SHORT);
    EmitMmuPcInto(EAX);
    AluRegImm(ALU_ADD, EAX, Imm8() * 2 + 2);
    MovMemReg(&r.PC, EAX);
    BindLabelSlot(1);
}
template <bool IfT>
void BranchWithSlot() {
    int32_t t1 = NextMmuScratchRegister(), t2 = NextMmuScratchRegister();
    EmitMmuPcInto(t1);
    AluRegImm(ALU_ADD, t1, 2);
    if (Option(OPT_CMOV)) {
        MovRegReg(t2, t1);
        AluRegImm(ALU_ADD, t2, Imm8() * 2);
        TestMemImm(&r.SR, SIZE32, 1);
        CmovRegReg(IfT ? CC_NE : CC_E, t1, t2);
    } else {
        TestMemImm(&r.SR, SIZE32, 1);
        JumpToLabelSlot(1, IfT ? CC_E : CC_NE, JUMP_SHORT);
        AluRegImm(ALU_ADD, t1, Imm8() * 2);
        BindLabelSlot(1);
    }
    MovMemReg(&s.branchTarget, t1);
}

// ---- The remaining register forms ----

void SwapB() {
    MovRegMem(EAX, RM());
    ShiftRegImm(SHIFT_ROL, AX, 8);
    MovMemReg(RN(), EAX);
}
// The rotates through T: T goes into the carry first.
template <int Kind>
void RotateThroughT() {
    BtMemImm(&r.SR, SIZE32, 0);
    ShiftMemImm(Kind, RN(), SIZE32, 1);
    SetT(CC_B);
}
// SHAD/SHLD: a count of 0 to 31 shifts left; a negative count shifts right
// by its magnitude mod 32, where 0 means 32 (all sign bits, or zero).
template <bool Arithmetic>
void DynamicShift() {
    MovRegMem(ECX, RM());
    MovRegMem(EAX, RN());
    TestRegReg(ECX, ECX);
    JumpToLabelSlot(8, CC_S, JUMP_SHORT);
    ShiftRegCl(SHIFT_SHL, EAX);
    JumpToLabelSlot(9, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(8);
    NegReg(ECX);
    AluRegImm(ALU_AND, ECX, 31);
    JumpToLabelSlot(10, CC_E, JUMP_SHORT);
    ShiftRegCl(Arithmetic ? SHIFT_SAR : SHIFT_SHR, EAX);
    JumpToLabelSlot(11, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(10);
    if (Arithmetic) ShiftRegImm(SHIFT_SAR, EAX, 31);
    else AluRegReg(ALU_XOR, EAX, EAX);
    BindLabelSlot(9);
    BindLabelSlot(11);
    MovMemReg(RN(), EAX);
}
// T := some byte of Rm ^ Rn is zero: (x - 0x01010101) & ~x & 0x80808080.
void CmpStr() {
    MovRegMem(EAX, RM());
    AluRegMem(ALU_XOR, EAX, RN());
    MovRegReg(EDX, EAX);
    AluRegImm(ALU_SUB, EDX, 0x01010101);
    NotReg(EAX);
    AluRegReg(ALU_AND, EAX, EDX);
    TestRegImm(EAX, int32_t(0x80808080u));
    SetT(CC_NE);
}
template <bool Signed>
void Dmul() {
    MovRegMem(EAX, RN());
    if (Signed) ImulMem(RM(), SIZE32);
    else MulMem(RM(), SIZE32);
    MovMemReg(&r.MACL, EAX);
    MovMemReg(&r.MACH, EDX);
}
void Div0u() { AluMemImm(ALU_AND, &r.SR, SIZE32, int32_t(~(SR_M | SR_Q | SR_T))); }
// Q := Rn's sign, M := Rm's sign, T := Q ^ M.
void Div0s() {
    MovRegMem(ECX, &r.SR);
    AluRegImm(ALU_AND, ECX, int32_t(~(SR_M | SR_Q | SR_T)));
    MovRegMem(EAX, RN());
    ShiftRegImm(SHIFT_SHR, EAX, 31);
    MovRegMem(EDX, RM());
    ShiftRegImm(SHIFT_SHR, EDX, 31);
    AluRegReg(ALU_OR, ECX, EAX);
    AluRegReg(ALU_XOR, ECX, EDX);
    ShiftRegImm(SHIFT_SHL, EAX, 8);
    AluRegReg(ALU_OR, ECX, EAX);
    ShiftRegImm(SHIFT_SHL, EDX, 9);
    AluRegReg(ALU_OR, ECX, EDX);
    MovMemReg(&r.SR, ECX);
}
// One step of the division (the normal set's step, on the words in memory);
// the divisor is read before Rn changes, so with m = n it is Rn before the
// shift.
void Div1() { EmitDivideStep(MemOp(RN()), MemOp(RM()), MemOp(&r.SR)); }
void Clrs() { AluMemImm(ALU_AND, &r.SR, SIZE32, int32_t(~SR_S)); }
void Sets() { AluMemImm(ALU_OR, &r.SR, SIZE32, int32_t(SR_S)); }
void Clrmac() {
    MovMemImm(&r.MACH, SIZE32, 0);
    MovMemImm(&r.MACL, SIZE32, 0);
}

// ---- Memory forms with a computation: MAC, TAS.B, the GBR byte ops ----

// MAC.L/MAC.W @Rm+,@Rn+: both addresses are translated before either
// register changes; with m = n the second operand is the one after the
// first (the first increment comes before the second read).
template <int Size>
void Mac() {
    uint32_t n = FieldN(), m = FieldM();
    MovRegMem(ESI, RM());
    EmitTranslateRead();
    MovRegReg(EDI, ESI);
    Address(ESI, RN(), m == n ? Size : 0);
    EmitTranslateRead();
    AluMemImm(ALU_ADD, RM(), SIZE32, Size);
    AluMemImm(ALU_ADD, RN(), SIZE32, Size);
    ReadAt(EDI, Size);
    PushReg(EAX);
    ReadAt(ESI, Size);
    PopReg(EDX);
    ImulReg(EDX);
    if (Size == 4) {
        // S = 1: the sum of the 48-bit accumulator (MACH's low 16 bits) and
        // the product, saturated to 0xFFFF8000:00000000..0x00007FFF:FFFFFFFF,
        // a negative overflow leaving MACH 0x00008000.
        TestMemImm(&r.SR, SIZE32, int32_t(SR_S));
        JumpToLabelSlot(8, CC_NE, JUMP_SHORT);
        AluMemReg(ALU_ADD, &r.MACL, EAX);
        AluMemReg(ALU_ADC, &r.MACH, EDX);
        JumpToLabelSlot(9, JUMP_ALWAYS, JUMP_NEAR);
        BindLabelSlot(8);
        EmitMacLSaturate(10);
        BindLabelSlot(9);
    } else {
        // S = 1: MACL alone, saturated to the signed 32-bit range: a wrapped
        // sum's sign tells which limit was passed.
        TestMemImm(&r.SR, SIZE32, int32_t(SR_S));
        JumpToLabelSlot(8, CC_NE, JUMP_SHORT);
        AluMemReg(ALU_ADD, &r.MACL, EAX);
        AluMemReg(ALU_ADC, &r.MACH, EDX);
        JumpToLabelSlot(9, JUMP_ALWAYS, JUMP_SHORT);
        BindLabelSlot(8);
        AluMemReg(ALU_ADD, &r.MACL, EAX);
        JumpToLabelSlot(10, CC_NO, JUMP_SHORT);
        MovRegMem(EAX, &r.MACL);
        ShiftRegImm(SHIFT_SAR, EAX, 31);
        AluRegImm(ALU_XOR, EAX, int32_t(0x80000000u));
        MovMemReg(&r.MACL, EAX);
        BindLabelSlot(9);
        BindLabelSlot(10);
    }
}

// Read-modify-write of the byte at the address in EDI, translated for
// writing: `modify` changes EAX (the byte, zero-extended).
template <typename F>
void ModifyByte(F modify) {
    EmitTranslateWrite();
    MovRegReg(ESI, EDI);
    PushReg(EDI);
    ShiftRegImm(SHIFT_SHR, EDI, 16);
    EmitMmuHandlerCall(EDI, ReadTable(1));
    MovzxRegReg(EAX, AL);
    modify();
    PushReg(EAX);
    PushReg(ESI);
    EmitMmuHandlerCall(EDI, WriteTable(1));
    AluRegImm8(ALU_ADD, ESP, 12);
}
void TasB() {
    MovRegMem(EDI, RN());
    ModifyByte([] {
        AluRegReg(ALU_XOR, EDX, EDX);
        AluMemImm(ALU_AND, &r.SR, SIZE32, ~1);
        TestRegReg(EAX, EAX);
        SetccReg(CC_E, DL);
        AluMemReg(ALU_OR, &r.SR, EDX);
        AluRegImm(ALU_OR, EAX, 0x80);
    });
}
template <int AluOp>
void GbrByte() {
    Address(EDI, &r.GBR, 0, &r.R[0]);
    ModifyByte([] { AluRegImm(AluOp, EAX, int32_t(Disp8())); });
}
void TstB() {
    Address(ESI, &r.GBR, 0, &r.R[0]);
    EmitTranslateRead();
    ReadAt(ESI, 1);
    TestRegImm(EAX, int32_t(Disp8()));
    SetT(CC_E);
}

// ---- Control and system registers ----

enum Check { NO_CHECK, PRIVILEGED, FPU_ENABLED };
void Checked(Check c) {
    if (c == PRIVILEGED) EmitPrivilegedCheck();
    else if (c == FPU_ENABLED) EmitFpuEnabledCheck();
}

// STC/STS x,Rn; LDC/LDS Rn,x (the register field is bits 8-11 in both).
void StoreFrom(Check c, const uint32_t* x) {
    Checked(c);
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, x);
    MovMemReg(RN(), t);
}
void LoadInto(Check c, uint32_t* x) {
    Checked(c);
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, RN());
    MovMemReg(x, t);
}
// STC.L/STS.L x,@-Rn.
void StorePreDecFrom(Check c, const uint32_t* x) {
    Checked(c);
    StorePreDec(4, RN(), x);
}
// LDC.L/LDS.L @Rn+,x.
void LoadPostIncInto(Check c, uint32_t* x) {
    Checked(c);
    MovRegMem(ESI, RN());
    EmitTranslateRead();
    AluMemImm(ALU_ADD, RN(), SIZE32, 4);
    LoadPhysical(4, Option(OPT_LDST));
    MovMemReg(x, EAX);
}
// LDC Rn,SR and LDS Rn,FPSCR go through the register's write routine
// (bank switch, interrupt check; bank swap and host rounding).
void LoadThrough(Check c, void (*install)(uint32_t)) {
    Checked(c);
    PushMem(RN(), SIZE32);
    CallRel(reinterpret_cast<const void*>(install));
    AluRegImm8(ALU_ADD, ESP, 4);
}
// The .L forms: the value read replaces the pushed address as the
// argument; Rn advances after the value is installed, so for SR it is the
// register of the newly selected bank.
void LoadPostIncThrough(Check c, void (*install)(uint32_t)) {
    Checked(c);
    MovRegMem(ESI, RN());
    EmitTranslateRead();
    PushReg(ESI);
    ShiftRegImm(SHIFT_SHR, ESI, 16);
    EmitMmuHandlerCall(ESI, ReadTable(4));
    MovBaseDispReg(ESP, 0, EAX);
    CallRel(reinterpret_cast<const void*>(install));
    AluRegImm8(ALU_ADD, ESP, 4);
    AluMemImm(ALU_ADD, RN(), SIZE32, 4);
}
inline uint32_t* Banked() { return &r.Bank[(Op() >> 4) & 7]; }

// ---- System instructions ----

// SR := SSR before the slot runs, which is checked again under it; the
// slot's own privilege still follows the RTE slot SR.
void Rte() {
    EmitPrivilegedCheck();
    int32_t t1 = NextMmuScratchRegister(), t2 = NextMmuScratchRegister();
    MovRegMem(t1, &r.SR);
    MovRegMem(t2, &r.SPC);
    PushMem(&r.SSR, SIZE32);
    MovMemReg(&s.rteSlotSr, t1);
    MovMemReg(&s.branchTarget, t2);
    CallRel(reinterpret_cast<const void*>(WriteSR));
    AluRegImm8(ALU_ADD, ESP, 4);
    ForgetMmuChecks();
}
void Trapa() { EmitTrapaException(); }
// Standby when STBCR.STBY is set, else sleep.
void Sleep() {
    EmitPrivilegedCheck();
    EmitSleep(8);
}
void Ldtlb() {
    EmitPrivilegedCheck();
    CallRel(reinterpret_cast<const void*>(MMU::LoadTlbEntry));
}
// Only a store-queue address does anything: no cache is modelled.
void Pref() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, RN());
    AluRegImm(ALU_AND, t, int32_t(0xFC000000u));
    AluRegImm(ALU_CMP, t, int32_t(0xE0000000u));
    JumpToLabelSlot(8, CC_NE, JUMP_SHORT);
    PushMem(RN(), SIZE32);
    CallRel(reinterpret_cast<const void*>(MMU::Prefetch));
    AluRegImm8(ALU_ADD, ESP, 4);
    TestRegReg(EAX, EAX);
    JumpToLabelList(3, CC_NE, JUMP_NEAR);
    BindLabelSlot(8);
}
// The cache operations keep only their translation and its exception.
void Ocbi() {
    MovRegMem(EDI, RN());
    EmitTranslateWrite();
}
void Ocbp() {
    MovRegMem(ESI, RN());
    EmitTranslateRead();
}

}  // namespace

void TranslateMmuNop() {}
void TranslateMmuMovImm() { MovImm(); }
void TranslateMmuMov() { Mov(); }
void TranslateMmuMova() { Mova(); }
void TranslateMmuMovt() { Movt(); }
void TranslateMmuMovWLoadPcRel() { MovWLoadPcRel(); }
void TranslateMmuMovLLoadPcRel() { MovLLoadPcRel(); }
void TranslateMmuMovBLoad() { LoadAt<1>(); }
void TranslateMmuMovWLoad() { LoadAt<2>(); }
void TranslateMmuMovLLoad() { LoadAt<4>(); }
void TranslateMmuMovBLoadPostInc() { LoadPostInc<1>(); }
void TranslateMmuMovWLoadPostInc() { LoadPostInc<2>(); }
void TranslateMmuMovLLoadPostInc() { LoadPostInc<4>(); }
void TranslateMmuMovLLoadDisp() { MovLLoadDisp(); }
void TranslateMmuMovBLoadDisp() { MovBLoadDisp(); }
void TranslateMmuMovWLoadDisp() { MovWLoadDisp(); }
void TranslateMmuMovBLoadIndexed() { LoadIndexed<1>(); }
void TranslateMmuMovWLoadIndexed() { LoadIndexed<2>(); }
void TranslateMmuMovLLoadIndexed() { LoadIndexed<4>(); }
void TranslateMmuMovBLoadGbr() { LoadGbr<1>(); }
void TranslateMmuMovWLoadGbr() { LoadGbr<2>(); }
void TranslateMmuMovLLoadGbr() { LoadGbr<4>(); }
void TranslateMmuMovBStore() { StoreAt<1>(); }
void TranslateMmuMovWStore() { StoreAt<2>(); }
void TranslateMmuMovLStore() { StoreAt<4>(); }
void TranslateMmuMovBStorePreDec() { StorePreDecT<1>(); }
void TranslateMmuMovWStorePreDec() { StorePreDecT<2>(); }
void TranslateMmuMovLStorePreDec() { StorePreDecT<4>(); }
void TranslateMmuMovLStoreDisp() { MovLStoreDisp(); }
void TranslateMmuMovBStoreDisp() { MovBStoreDisp(); }
void TranslateMmuMovWStoreDisp() { MovWStoreDisp(); }
void TranslateMmuMovBStoreIndexed() { StoreIndexed<1>(); }
void TranslateMmuMovWStoreIndexed() { StoreIndexed<2>(); }
void TranslateMmuMovLStoreIndexed() { StoreIndexed<4>(); }
void TranslateMmuMovBStoreGbr() { StoreGbr<1>(); }
void TranslateMmuMovWStoreGbr() { StoreGbr<2>(); }
void TranslateMmuMovLStoreGbr() { StoreGbr<4>(); }
void TranslateMmuMovcaL() { MovcaL(); }
void TranslateMmuAdd() { AluRmRn<ALU_ADD>(); }
void TranslateMmuSub() { AluRmRn<ALU_SUB>(); }
void TranslateMmuAnd() { AluRmRn<ALU_AND>(); }
void TranslateMmuOr() { AluRmRn<ALU_OR>(); }
void TranslateMmuXor() { AluRmRn<ALU_XOR>(); }
void TranslateMmuAddImm() { AddImm(); }
void TranslateMmuAndImm() { AluImmR0<ALU_AND>(); }
void TranslateMmuOrImm() { AluImmR0<ALU_OR>(); }
void TranslateMmuXorImm() { AluImmR0<ALU_XOR>(); }
void TranslateMmuNot() { Not(); }
void TranslateMmuNeg() { Neg(); }
void TranslateMmuExtuB() { ExtuB(); }
void TranslateMmuExtuW() { ExtuW(); }
void TranslateMmuExtsB() { ExtsB(); }
void TranslateMmuExtsW() { ExtsW(); }
void TranslateMmuSwapB() { SwapB(); }
void TranslateMmuSwapW() { SwapW(); }
void TranslateMmuXtrct() { Xtrct(); }
void TranslateMmuTst() { Tst(); }
void TranslateMmuTstImm() { TstImm(); }
void TranslateMmuCmpEq() { CmpRmRn<CC_E>(); }
void TranslateMmuCmpHs() { CmpRmRn<CC_AE>(); }
void TranslateMmuCmpGe() { CmpRmRn<CC_GE>(); }
void TranslateMmuCmpHi() { CmpRmRn<CC_A>(); }
void TranslateMmuCmpGt() { CmpRmRn<CC_G>(); }
void TranslateMmuCmpEqImm() { CmpEqImm(); }
void TranslateMmuCmpPz() { CmpPz(); }
void TranslateMmuCmpPl() { CmpPl(); }
void TranslateMmuCmpStr() { CmpStr(); }
void TranslateMmuDt() { Dt(); }
void TranslateMmuAddc() { Addc(); }
void TranslateMmuSubc() { Subc(); }
void TranslateMmuNegc() { Negc(); }
void TranslateMmuAddv() { Overflowing<ALU_ADD>(); }
void TranslateMmuSubv() { Overflowing<ALU_SUB>(); }
void TranslateMmuClrt() { Clrt(); }
void TranslateMmuSett() { Sett(); }
void TranslateMmuClrs() { Clrs(); }
void TranslateMmuSets() { Sets(); }
void TranslateMmuClrmac() { Clrmac(); }
void TranslateMmuShll() { ShiftOut<SHIFT_SHL>(); }
void TranslateMmuShal() { ShiftOut<SHIFT_SHL>(); }
void TranslateMmuShlr() { ShiftOut<SHIFT_SHR>(); }
void TranslateMmuShar() { ShiftOut<SHIFT_SAR>(); }
void TranslateMmuRotl() { ShiftOut<SHIFT_ROL>(); }
void TranslateMmuRotr() { ShiftOut<SHIFT_ROR>(); }
void TranslateMmuRotcl() { RotateThroughT<SHIFT_RCL>(); }
void TranslateMmuRotcr() { RotateThroughT<SHIFT_RCR>(); }
void TranslateMmuShll2() { ShiftBy<SHIFT_SHL, 2>(); }
void TranslateMmuShll8() { ShiftBy<SHIFT_SHL, 8>(); }
void TranslateMmuShll16() { ShiftBy<SHIFT_SHL, 16>(); }
void TranslateMmuShlr2() { ShiftBy<SHIFT_SHR, 2>(); }
void TranslateMmuShlr8() { ShiftBy<SHIFT_SHR, 8>(); }
void TranslateMmuShlr16() { ShiftBy<SHIFT_SHR, 16>(); }
void TranslateMmuShad() { DynamicShift<true>(); }
void TranslateMmuShld() { DynamicShift<false>(); }
void TranslateMmuMulL() { MulL(); }
void TranslateMmuMuluW() { MuluW(); }
void TranslateMmuMulsW() { MulsW(); }
void TranslateMmuDmuluL() { Dmul<false>(); }
void TranslateMmuDmulsL() { Dmul<true>(); }
void TranslateMmuDiv0u() { Div0u(); }
void TranslateMmuDiv0s() { Div0s(); }
void TranslateMmuDiv1() { Div1(); }
void TranslateMmuMacL() { Mac<4>(); }
void TranslateMmuMacW() { Mac<2>(); }
void TranslateMmuTasB() { TasB(); }
void TranslateMmuTstB() { TstB(); }
void TranslateMmuAndB() { GbrByte<ALU_AND>(); }
void TranslateMmuOrB() { GbrByte<ALU_OR>(); }
void TranslateMmuXorB() { GbrByte<ALU_XOR>(); }
void TranslateMmuBra() { Bra(); }
void TranslateMmuBsr() { Bsr(); }
void TranslateMmuBraf() { Braf(); }
void TranslateMmuBsrf() { Bsrf(); }
void TranslateMmuJmp() { Jmp(); }
void TranslateMmuJsr() { Jsr(); }
void TranslateMmuRts() { Rts(); }
void TranslateMmuRte() { Rte(); }
void TranslateMmuBt() { BranchNoSlot<true>(); }
void TranslateMmuBf() { BranchNoSlot<false>(); }
void TranslateMmuBtS() { BranchWithSlot<true>(); }
void TranslateMmuBfS() { BranchWithSlot<false>(); }
void TranslateMmuTrapa() { Trapa(); }
void TranslateMmuSleep() { Sleep(); }
void TranslateMmuLdtlb() { Ldtlb(); }
void TranslateMmuPref() { Pref(); }
void TranslateMmuOcbi() { Ocbi(); }
void TranslateMmuOcbp() { Ocbp(); }
void TranslateMmuOcbwb() { Ocbp(); }

void TranslateMmuStcSr() { StoreFrom(PRIVILEGED, &r.SR); }
void TranslateMmuStcGbr() { StoreFrom(NO_CHECK, &r.GBR); }
void TranslateMmuStcVbr() { StoreFrom(PRIVILEGED, &r.VBR); }
void TranslateMmuStcSsr() { StoreFrom(PRIVILEGED, &r.SSR); }
void TranslateMmuStcSpc() { StoreFrom(PRIVILEGED, &r.SPC); }
void TranslateMmuStcSgr() { StoreFrom(PRIVILEGED, &r.SGR); }
void TranslateMmuStcDbr() { StoreFrom(PRIVILEGED, &r.DBR); }
void TranslateMmuStcBank() { StoreFrom(PRIVILEGED, Banked()); }
void TranslateMmuStsMach() { StoreFrom(NO_CHECK, &r.MACH); }
void TranslateMmuStsMacl() { StoreFrom(NO_CHECK, &r.MACL); }
void TranslateMmuStsPr() { StoreFrom(NO_CHECK, &r.PR); }
void TranslateMmuStsFpul() { StoreFrom(FPU_ENABLED, &r.FPUL); }
void TranslateMmuStsFpscr() { StoreFrom(FPU_ENABLED, &r.FPSCR); }

void TranslateMmuStcLSr() { StorePreDecFrom(PRIVILEGED, &r.SR); }
void TranslateMmuStcLGbr() { StorePreDecFrom(NO_CHECK, &r.GBR); }
void TranslateMmuStcLVbr() { StorePreDecFrom(PRIVILEGED, &r.VBR); }
void TranslateMmuStcLSsr() { StorePreDecFrom(PRIVILEGED, &r.SSR); }
void TranslateMmuStcLSpc() { StorePreDecFrom(PRIVILEGED, &r.SPC); }
void TranslateMmuStcLSgr() { StorePreDecFrom(PRIVILEGED, &r.SGR); }
void TranslateMmuStcLDbr() { StorePreDecFrom(PRIVILEGED, &r.DBR); }
void TranslateMmuStcLBank() { StorePreDecFrom(PRIVILEGED, Banked()); }
void TranslateMmuStsLMach() { StorePreDecFrom(NO_CHECK, &r.MACH); }
void TranslateMmuStsLMacl() { StorePreDecFrom(NO_CHECK, &r.MACL); }
void TranslateMmuStsLPr() { StorePreDecFrom(NO_CHECK, &r.PR); }
void TranslateMmuStsLFpul() { StorePreDecFrom(FPU_ENABLED, &r.FPUL); }
void TranslateMmuStsLFpscr() { StorePreDecFrom(FPU_ENABLED, &r.FPSCR); }

void TranslateMmuLdcSr() { LoadThrough(PRIVILEGED, WriteSR); }
void TranslateMmuLdcGbr() { LoadInto(NO_CHECK, &r.GBR); }
void TranslateMmuLdcVbr() { LoadInto(PRIVILEGED, &r.VBR); }
void TranslateMmuLdcSsr() { LoadInto(PRIVILEGED, &r.SSR); }
void TranslateMmuLdcSpc() { LoadInto(PRIVILEGED, &r.SPC); }
void TranslateMmuLdcDbr() { LoadInto(PRIVILEGED, &r.DBR); }
void TranslateMmuLdcBank() { LoadInto(PRIVILEGED, Banked()); }
void TranslateMmuLdsMach() { LoadInto(NO_CHECK, &r.MACH); }
void TranslateMmuLdsMacl() { LoadInto(NO_CHECK, &r.MACL); }
void TranslateMmuLdsPr() { LoadInto(NO_CHECK, &r.PR); }
void TranslateMmuLdsFpul() { LoadInto(FPU_ENABLED, &r.FPUL); }
void TranslateMmuLdsFpscr() { LoadThrough(FPU_ENABLED, WriteFPSCR); }

void TranslateMmuLdcLSr() { LoadPostIncThrough(PRIVILEGED, WriteSR); }
void TranslateMmuLdcLGbr() { LoadPostIncInto(NO_CHECK, &r.GBR); }
void TranslateMmuLdcLVbr() { LoadPostIncInto(PRIVILEGED, &r.VBR); }
void TranslateMmuLdcLSsr() { LoadPostIncInto(PRIVILEGED, &r.SSR); }
void TranslateMmuLdcLSpc() { LoadPostIncInto(PRIVILEGED, &r.SPC); }
void TranslateMmuLdcLDbr() { LoadPostIncInto(PRIVILEGED, &r.DBR); }
void TranslateMmuLdcLBank() { LoadPostIncInto(PRIVILEGED, Banked()); }
void TranslateMmuLdsLMach() { LoadPostIncInto(NO_CHECK, &r.MACH); }
void TranslateMmuLdsLMacl() { LoadPostIncInto(NO_CHECK, &r.MACL); }
void TranslateMmuLdsLPr() { LoadPostIncInto(NO_CHECK, &r.PR); }
void TranslateMmuLdsLFpul() { LoadPostIncInto(FPU_ENABLED, &r.FPUL); }
void TranslateMmuLdsLFpscr() { LoadPostIncThrough(FPU_ENABLED, WriteFPSCR); }

namespace {

// Translators whose code neither reads PC nor can raise an exception: the
// PC update in front of them is folded into the next one.
const Translator kRegisterOnly[] = {
    TranslateMmuNop,    TranslateMmuMovImm, TranslateMmuMov,    TranslateMmuMovt,   TranslateMmuAdd,
    TranslateMmuSub,    TranslateMmuAnd,    TranslateMmuOr,     TranslateMmuXor,    TranslateMmuAddImm,
    TranslateMmuAndImm, TranslateMmuOrImm,  TranslateMmuXorImm, TranslateMmuNot,    TranslateMmuNeg,
    TranslateMmuExtuB,  TranslateMmuExtuW,  TranslateMmuExtsB,  TranslateMmuExtsW,  TranslateMmuSwapB,
    TranslateMmuSwapW,  TranslateMmuXtrct,  TranslateMmuTst,    TranslateMmuTstImm, TranslateMmuCmpEq,
    TranslateMmuCmpHs,  TranslateMmuCmpGe,  TranslateMmuCmpHi,  TranslateMmuCmpGt,  TranslateMmuCmpEqImm,
    TranslateMmuCmpPz,  TranslateMmuCmpPl,  TranslateMmuCmpStr, TranslateMmuDt,     TranslateMmuAddc,
    TranslateMmuSubc,   TranslateMmuNegc,   TranslateMmuAddv,   TranslateMmuSubv,   TranslateMmuClrt,
    TranslateMmuSett,   TranslateMmuClrs,   TranslateMmuSets,   TranslateMmuClrmac, TranslateMmuShll,
    TranslateMmuShal,   TranslateMmuShlr,   TranslateMmuShar,   TranslateMmuRotl,   TranslateMmuRotr,
    TranslateMmuRotcl,  TranslateMmuRotcr,  TranslateMmuShll2,  TranslateMmuShll8,  TranslateMmuShll16,
    TranslateMmuShlr2,  TranslateMmuShlr8,  TranslateMmuShlr16, TranslateMmuShad,   TranslateMmuShld,
    TranslateMmuMulL,   TranslateMmuMuluW,  TranslateMmuMulsW,  TranslateMmuDmuluL, TranslateMmuDmulsL,
    TranslateMmuDiv0u,  TranslateMmuDiv0s,  TranslateMmuDiv1,   TranslateMmuStcGbr, TranslateMmuStsMach,
    TranslateMmuStsMacl, TranslateMmuStsPr, TranslateMmuLdcGbr, TranslateMmuLdsMach, TranslateMmuLdsMacl,
    TranslateMmuLdsPr,
    // The floating-point forms without a memory operand, once the block's
    // FD check has been emitted.
    TranslateMmuFadd,   TranslateMmuFsub,   TranslateMmuFmul,   TranslateMmuFdiv,   TranslateMmuFsqrt,
    TranslateMmuFcmpEq, TranslateMmuFcmpGt, TranslateMmuFloat,  TranslateMmuFtrc,   TranslateMmuFmac,
    TranslateMmuFsrra,  TranslateMmuFipr,   TranslateMmuFtrv,   TranslateMmuFsca,   TranslateMmuFcnvsd,
    TranslateMmuFcnvds, TranslateMmuFmov,   TranslateMmuFsts,   TranslateMmuFlds,   TranslateMmuFldi0,
    TranslateMmuFldi1,  TranslateMmuFneg,   TranslateMmuFabs,   TranslateMmuFschg,  TranslateMmuFrchg,
};

}  // namespace

// Register-only translators that set T from other values alone, and those
// that read it.
const Translator kWritesT[] = {
    TranslateMmuTst,   TranslateMmuTstImm, TranslateMmuCmpEq, TranslateMmuCmpHs,    TranslateMmuCmpGe,
    TranslateMmuCmpHi, TranslateMmuCmpGt,  TranslateMmuCmpPz, TranslateMmuCmpEqImm, TranslateMmuCmpPl,
    TranslateMmuCmpStr, TranslateMmuDt,    TranslateMmuAddv,  TranslateMmuSubv,     TranslateMmuClrt,
    TranslateMmuSett,  TranslateMmuShll,   TranslateMmuShal,  TranslateMmuShlr,     TranslateMmuShar,
    TranslateMmuRotl,  TranslateMmuRotr,   TranslateMmuDiv0u, TranslateMmuDiv0s,
};
const Translator kReadsT[] = {
    TranslateMmuAddc,  TranslateMmuSubc,  TranslateMmuNegc, TranslateMmuRotcl,
    TranslateMmuRotcr, TranslateMmuDiv1,  TranslateMmuMovt,
};

template <size_t N>
bool In(const Translator (&list)[N], Translator t) {
    for (Translator k : list)
        if (k == t) return true;
    return false;
}

int32_t MmuTranslatorIsRegisterOnly(Translator t) { return In(kRegisterOnly, t) ? 1 : 0; }

int32_t MmuTranslatorUseOfT(Translator t) {
    if (In(kReadsT, t)) return T_READ;
    return In(kWritesT, t) ? T_WRITTEN : 0;
}



}  // namespace SH4::r
