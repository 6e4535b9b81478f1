// Normal-set translators of the branches, the T/S/MAC flag instructions
// and NOP. A branch stores or records its target; the block compiler
// emits the exits.
#include "sh4rec/internal.h"

namespace SH4::r {

namespace {

using namespace X86;

inline uint32_t Disp8Target() { return g_InstructionAddress + 4 + 2 * uint32_t(int32_t(int8_t(Op() & 0xFF))); }
inline uint32_t Disp12Target() { return g_InstructionAddress + 4 + 2 * uint32_t(int32_t(Op() << 20) >> 20); }

void TranslateBra() {
    uint32_t target = Disp12Target();
    S().branchTarget = target;
    MovMemImm(&R().PC, SIZE32, int32_t(target));
}
void TranslateBsr() {
    MovMemImm(&R().PR, SIZE32, int32_t(g_InstructionAddress + 4));
    TranslateBra();
}
void TranslateBraf() {
    uint32_t n = FieldN();
    uint32_t base = g_InstructionAddress + 4;
    if (IsConst(n)) {
        MovMemImm(&R().PC, SIZE32, int32_t(ConstOf(n) + base));
        return;
    }
    Opnd rn = Src(n);
    int32_t sr = NextScratchRegister();
    Load(sr, rn);
    AluRegImm(ALU_ADD, sr, int32_t(base));
    MovMemReg(&R().PC, sr);
}
void TranslateBsrf() {
    uint32_t n = FieldN();
    Opnd rn = Src(n);  // read before PR changes nothing, but keeps the load first
    MovMemImm(&R().PR, SIZE32, int32_t(g_InstructionAddress + 4));
    if (rn.kind == Opnd::IMM) {
        MovMemImm(&R().PC, SIZE32, int32_t(rn.imm + g_InstructionAddress + 4));
        return;
    }
    int32_t sr = NextScratchRegister();
    Load(sr, rn);
    AluRegImm(ALU_ADD, sr, int32_t(g_InstructionAddress + 4));
    MovMemReg(&R().PC, sr);
}
void TranslateJmp() { Alu(OP_MOV, MemOp(&R().PC), Src(FieldN())); }
void TranslateJsr() {
    Opnd rn = Src(FieldN());
    MovMemImm(&R().PR, SIZE32, int32_t(g_InstructionAddress + 4));
    Alu(OP_MOV, MemOp(&R().PC), rn);
}
void TranslateRts() { Alu(OP_MOV, MemOp(&R().PC), MemOp(&R().PR)); }

// BT, BF, BT/S, BF/S: ZF is left set exactly when T = 0.
void TranslateConditional() {
    S().branchTarget = Disp8Target();
    Test(TReg(), ImmOp(1));
}

void TranslateClrt() {
    Alu(ALU_AND, TReg(), ImmOp(~SR_T));
    TWritten();
}
void TranslateSett() {
    Alu(ALU_OR, TReg(), ImmOp(SR_T));
    TWritten();
}
void TranslateClrs() {
    Alu(ALU_AND, TReg(), ImmOp(~SR_S));
    TWritten();
}
void TranslateSets() {
    Alu(ALU_OR, TReg(), ImmOp(SR_S));
    TWritten();
}
void TranslateClrmac() {
    MovMemImm(&R().MACL, SIZE32, 0);
    MovMemImm(&R().MACH, SIZE32, 0);
}

}  // namespace

const NativeEntry g_BranchTranslators[] = {
    {"Bra", TranslateBra},     {"Bsr", TranslateBsr},   {"Braf", TranslateBraf},
    {"Bsrf", TranslateBsrf},   {"Jmp", TranslateJmp},   {"Jsr", TranslateJsr},
    {"Rts", TranslateRts},     {"Bt", TranslateConditional}, {"Bf", TranslateConditional},
    {"BtS", TranslateConditional}, {"BfS", TranslateConditional}, {"Clrt", TranslateClrt},
    {"Sett", TranslateSett},   {"Clrs", TranslateClrs}, {"Sets", TranslateSets},
    {"Clrmac", TranslateClrmac}, {"Nop", TranslateNop},
    {nullptr, nullptr},
};

}  // namespace SH4::r
