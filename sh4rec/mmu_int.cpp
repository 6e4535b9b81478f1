// MMU-set translators of the integer, memory and system forms: the twins of
// the normal set's, with every register in memory and every address
// translated at run time. A memory form changes its registers only after
// its translation succeeded, so a faulting instruction can be restarted.
#include <cstring>

#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"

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

// T := the host condition (the flags of the last instruction).
void SetT(int32_t cc) {
    SetccReg(cc, AL);
    MovzxRegReg(EAX, AL);
    AluMemImm(ALU_AND, &r.SR, SIZE32, ~1);
    AluMemReg(ALU_OR, &r.SR, EAX);
}

void Extend(int32_t size) {
    if (size == 1) MovsxRegReg(EAX, AL);
    else if (size == 2) MovsxRegReg(EAX, AX);
}

// ---- Address computation: the virtual address pushed for translation ----

// [base] + disp (+ [index]) into `reg`, then pushed.
void PushAddress(int32_t reg, const void* base, int32_t disp, const void* index = nullptr) {
    if (disp == 0 && !index) {
        PushMem(base, SIZE32);
        return;
    }
    MovRegMem(reg, base);
    if (index) AluRegMem(ALU_ADD, reg, index);
    if (disp) AluRegImm(ALU_ADD, reg, disp);
    PushReg(reg);
}

// EAX := the value at physical ESI, sign-extended; the inline RAM path
// when the option asks for it. The RAM offset is aligned as the RAM
// handlers align it, which keeps the access inside the array.
void LoadPhysical(int32_t size, bool inlineRam) {
    const void* table = ReadTable(size);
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
        PushReg(ESI);
        ShiftRegImm(SHIFT_SHR, ESI, 16);
        EmitMmuHandlerCall(ESI, table);
        AluRegImm8(ALU_ADD, ESP, 4);
        Extend(size);
        BindLabelSlot(2);
        return;
    }
    PushReg(ESI);
    ShiftRegImm(SHIFT_SHR, ESI, 16);
    EmitMmuHandlerCall(ESI, table);
    AluRegImm8(ALU_ADD, ESP, 4);
    Extend(size);
}

// Load of `size` bytes from [base] + disp (+ [index]) into dst; with
// postInc the base register advances after the translation.
void Load(int32_t size, const void* base, int32_t disp, const void* index, uint32_t* dst, uint32_t* postInc,
          bool inlineRam) {
    PushAddress(ESI, base, disp, index);
    EmitTranslateRead();
    if (postInc) AluMemImm(ALU_ADD, postInc, SIZE32, size);
    LoadPhysical(size, inlineRam);
    MovMemReg(dst, EAX);
}

// The value pushed, then the physical address in EDI: the page call.
void StorePhysical(int32_t size) {
    PushReg(EDI);
    ShiftRegImm(SHIFT_SHR, EDI, 16);
    EmitMmuHandlerCall(EDI, WriteTable(size));
    AluRegImm8(ALU_ADD, ESP, 8);
}

void Store(int32_t size, const void* base, int32_t disp, const void* index, const void* value) {
    PushAddress(EDI, base, disp, index);
    EmitTranslateWrite();
    PushMem(value, SIZE32);
    StorePhysical(size);
}

// Rn -= size after the translation; the value is read after the decrement,
// so with m = n the decremented address is stored, as the interpreter does.
void StorePreDec(int32_t size, uint32_t* rn, const void* value) {
    MovRegMem(EDI, rn);
    AluRegImm(ALU_SUB, EDI, size);
    PushReg(EDI);
    EmitTranslateWrite();
    AluMemImm(ALU_SUB, rn, SIZE32, size);
    PushMem(value, SIZE32);
    StorePhysical(size);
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
    MovRegMem(t, &r.PC);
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
void MovWLoadPcRel() { Load(2, &r.PC, int32_t(Disp8() * 2 + 2), nullptr, RN(), nullptr, false); }
void MovLLoadPcRel() {
    MovRegMem(ESI, &r.PC);
    AluRegImm(ALU_ADD, ESI, int32_t(Disp8() * 4 + 2));
    AluRegImm(ALU_AND, ESI, int32_t(0xFFFFFFFC));
    PushReg(ESI);
    EmitTranslateRead();
    LoadPhysical(4, false);
    MovMemReg(RN(), EAX);
}

template <int Size>
void LoadAt() { Load(Size, RM(), 0, nullptr, RN(), nullptr, true); }
template <int Size>
void LoadPostInc() { Load(Size, RM(), 0, nullptr, RN(), FieldN() == FieldM() ? nullptr : RM(), true); }
void MovLLoadDisp() { Load(4, RM(), int32_t(Disp4() * 4), nullptr, RN(), nullptr, true); }
void MovBLoadDisp() { Load(1, RM(), int32_t(Disp4()), nullptr, &r.R[0], nullptr, false); }
void MovWLoadDisp() { Load(2, RM(), int32_t(Disp4() * 2), nullptr, &r.R[0], nullptr, false); }
template <int Size>
void LoadIndexed() { Load(Size, RM(), 0, &r.R[0], RN(), nullptr, false); }
template <int Size>
void LoadGbr() { Load(Size, &r.GBR, int32_t(Disp8() * Size), nullptr, &r.R[0], nullptr, false); }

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
    MovRegMem(t, &r.PC);
    AluRegImm(ALU_ADD, t, (int32_t(Op() << 20) >> 20) * 2 + 2);
    MovMemReg(&s.branchTarget, t);
}
void Bsr() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, &r.PC);
    AluRegImm(ALU_ADD, t, 2);
    MovMemReg(&r.PR, t);
    AluRegImm(ALU_ADD, t, (int32_t(Op() << 20) >> 20) * 2);
    MovMemReg(&s.branchTarget, t);
}
void Braf() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, &r.PC);
    AluRegImm(ALU_ADD, t, 2);
    AluRegMem(ALU_ADD, t, RN());
    MovMemReg(&s.branchTarget, t);
}
void Bsrf() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, &r.PC);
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
    MovRegMem(t2, &r.PC);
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
    AluMemImm(ALU_ADD, &r.PC, SIZE32, Imm8() * 2 + 2);
    BindLabelSlot(1);
}
template <bool IfT>
void BranchWithSlot() {
    int32_t t1 = NextMmuScratchRegister(), t2 = NextMmuScratchRegister();
    MovRegMem(t1, &r.PC);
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

// ---- Control and system registers without a privilege or FPU check ----

template <uint32_t Sh4Registers::*Reg>
void StoreReg() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, &(r.*Reg));
    MovMemReg(RN(), t);
}
template <uint32_t Sh4Registers::*Reg>
void LoadReg() {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, RN());
    MovMemReg(&(r.*Reg), t);
}
template <uint32_t Sh4Registers::*Reg>
void StoreRegPreDec() { StorePreDec(4, RN(), &(r.*Reg)); }
template <uint32_t Sh4Registers::*Reg>
void LoadRegPostInc() {
    PushMem(RN(), SIZE32);
    EmitTranslateRead();
    AluMemImm(ALU_ADD, RN(), SIZE32, 4);
    if (Option(OPT_LDST)) {
        LoadPhysical(4, true);
    } else {
        LoadPhysical(4, false);
    }
    MovMemReg(&(r.*Reg), EAX);
}

struct Named {
    const char* form;
    Translator translate;
};
const Named kMmuTranslators[] = {
    {"Nop", TranslateNop},
    {"MovImm", MovImm},
    {"Mov", Mov},
    {"Mova", Mova},
    {"Movt", Movt},
    {"MovWLoadPcRel", MovWLoadPcRel},
    {"MovLLoadPcRel", MovLLoadPcRel},
    {"MovBLoad", LoadAt<1>},
    {"MovWLoad", LoadAt<2>},
    {"MovLLoad", LoadAt<4>},
    {"MovBLoadPostInc", LoadPostInc<1>},
    {"MovWLoadPostInc", LoadPostInc<2>},
    {"MovLLoadPostInc", LoadPostInc<4>},
    {"MovLLoadDisp", MovLLoadDisp},
    {"MovBLoadDisp", MovBLoadDisp},
    {"MovWLoadDisp", MovWLoadDisp},
    {"MovBLoadIndexed", LoadIndexed<1>},
    {"MovWLoadIndexed", LoadIndexed<2>},
    {"MovLLoadIndexed", LoadIndexed<4>},
    {"MovBLoadGbr", LoadGbr<1>},
    {"MovWLoadGbr", LoadGbr<2>},
    {"MovLLoadGbr", LoadGbr<4>},
    {"MovBStore", StoreAt<1>},
    {"MovWStore", StoreAt<2>},
    {"MovLStore", StoreAt<4>},
    {"MovBStorePreDec", StorePreDecT<1>},
    {"MovWStorePreDec", StorePreDecT<2>},
    {"MovLStorePreDec", StorePreDecT<4>},
    {"MovLStoreDisp", MovLStoreDisp},
    {"MovBStoreDisp", MovBStoreDisp},
    {"MovWStoreDisp", MovWStoreDisp},
    {"MovBStoreIndexed", StoreIndexed<1>},
    {"MovWStoreIndexed", StoreIndexed<2>},
    {"MovLStoreIndexed", StoreIndexed<4>},
    {"MovBStoreGbr", StoreGbr<1>},
    {"MovWStoreGbr", StoreGbr<2>},
    {"MovLStoreGbr", StoreGbr<4>},
    {"MovcaL", MovcaL},
    {"Add", AluRmRn<ALU_ADD>},
    {"Sub", AluRmRn<ALU_SUB>},
    {"And", AluRmRn<ALU_AND>},
    {"Or", AluRmRn<ALU_OR>},
    {"Xor", AluRmRn<ALU_XOR>},
    {"AddImm", AddImm},
    {"AndImm", AluImmR0<ALU_AND>},
    {"OrImm", AluImmR0<ALU_OR>},
    {"XorImm", AluImmR0<ALU_XOR>},
    {"Not", Not},
    {"Neg", Neg},
    {"ExtuB", ExtuB},
    {"ExtuW", ExtuW},
    {"ExtsB", ExtsB},
    {"ExtsW", ExtsW},
    {"SwapW", SwapW},
    {"Xtrct", Xtrct},
    {"Tst", Tst},
    {"TstImm", TstImm},
    {"CmpEq", CmpRmRn<CC_E>},
    {"CmpHs", CmpRmRn<CC_AE>},
    {"CmpGe", CmpRmRn<CC_GE>},
    {"CmpHi", CmpRmRn<CC_A>},
    {"CmpGt", CmpRmRn<CC_G>},
    {"CmpEqImm", CmpEqImm},
    {"CmpPz", CmpPz},
    {"CmpPl", CmpPl},
    {"Dt", Dt},
    {"Addc", Addc},
    {"Subc", Subc},
    {"Negc", Negc},
    {"Addv", Overflowing<ALU_ADD>},
    {"Subv", Overflowing<ALU_SUB>},
    {"Clrt", Clrt},
    {"Sett", Sett},
    {"Shll", ShiftOut<SHIFT_SHL>},
    {"Shal", ShiftOut<SHIFT_SHL>},
    {"Shlr", ShiftOut<SHIFT_SHR>},
    {"Shar", ShiftOut<SHIFT_SAR>},
    {"Shll2", ShiftBy<SHIFT_SHL, 2>},
    {"Shll8", ShiftBy<SHIFT_SHL, 8>},
    {"Shll16", ShiftBy<SHIFT_SHL, 16>},
    {"Shlr2", ShiftBy<SHIFT_SHR, 2>},
    {"Shlr8", ShiftBy<SHIFT_SHR, 8>},
    {"Shlr16", ShiftBy<SHIFT_SHR, 16>},
    {"MulL", MulL},
    {"MuluW", MuluW},
    {"MulsW", MulsW},
    {"Bra", Bra},
    {"Bsr", Bsr},
    {"Braf", Braf},
    {"Bsrf", Bsrf},
    {"Jmp", Jmp},
    {"Jsr", Jsr},
    {"Rts", Rts},
    {"Bt", BranchNoSlot<true>},
    {"Bf", BranchNoSlot<false>},
    {"BtS", BranchWithSlot<true>},
    {"BfS", BranchWithSlot<false>},
    {"StcGbr", StoreReg<&Sh4Registers::GBR>},
    {"StsMach", StoreReg<&Sh4Registers::MACH>},
    {"StsMacl", StoreReg<&Sh4Registers::MACL>},
    {"StsPr", StoreReg<&Sh4Registers::PR>},
    {"LdcGbr", LoadReg<&Sh4Registers::GBR>},
    {"LdsMach", LoadReg<&Sh4Registers::MACH>},
    {"LdsMacl", LoadReg<&Sh4Registers::MACL>},
    {"LdsPr", LoadReg<&Sh4Registers::PR>},
    {"StcLGbr", StoreRegPreDec<&Sh4Registers::GBR>},
    {"StsLMach", StoreRegPreDec<&Sh4Registers::MACH>},
    {"StsLMacl", StoreRegPreDec<&Sh4Registers::MACL>},
    {"StsLPr", StoreRegPreDec<&Sh4Registers::PR>},
    {"LdcLGbr", LoadRegPostInc<&Sh4Registers::GBR>},
    {"LdsLMach", LoadRegPostInc<&Sh4Registers::MACH>},
    {"LdsLMacl", LoadRegPostInc<&Sh4Registers::MACL>},
    {"LdsLPr", LoadRegPostInc<&Sh4Registers::PR>},
    {"FmovLoad", TranslateMmuFmovLoad},
    {"FmovLoadIndexed", TranslateMmuFmovLoadIndexed},
    {"FmovLoadPostInc", TranslateMmuFmovLoadPostInc},
    {"FmovStore", TranslateMmuFmovStore},
    {"FmovStoreIndexed", TranslateMmuFmovStoreIndexed},
    {"FmovStorePreDec", TranslateMmuFmovStorePreDec},
};

// Forms whose code neither reads PC nor can raise an exception: the PC
// update in front of them is folded into the next one.
const char* const kRegisterOnly[] = {
    "Nop", "MovImm", "Mov", "Movt", "Add", "Sub", "And", "Or", "Xor", "AddImm", "AndImm", "OrImm", "XorImm",
    "Not", "Neg", "ExtuB", "ExtuW", "ExtsB", "ExtsW", "SwapW", "Xtrct", "Tst", "TstImm", "CmpEq", "CmpHs",
    "CmpGe", "CmpHi", "CmpGt", "CmpEqImm", "CmpPz", "CmpPl", "Dt", "Addc", "Subc", "Negc", "Addv", "Subv",
    "Clrt", "Sett", "Shll", "Shal", "Shlr", "Shar", "Shll2", "Shll8", "Shll16", "Shlr2", "Shlr8", "Shlr16",
    "MulL", "MuluW", "MulsW", "StcGbr", "StsMach", "StsMacl", "StsPr", "LdcGbr", "LdsMach", "LdsMacl", "LdsPr",
};

}  // namespace

int32_t MmuFormIsRegisterOnly(const char* name) {
    for (const char* n : kRegisterOnly)
        if (std::strcmp(n, name) == 0) return 1;
    return 0;
}

Translator MmuTranslatorOfForm(const char* name) {
    for (const Named& t : kMmuTranslators)
        if (std::strcmp(t.form, name) == 0) return t.translate;
    return nullptr;
}

}  // namespace SH4::r
