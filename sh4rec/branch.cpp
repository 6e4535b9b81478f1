// Normal-set translators of the branches, the system instructions (RTE,
// TRAPA, SLEEP, LDTLB), the T/S/MAC flag instructions and NOP. A branch
// stores or records its target; the block compiler emits the exits.
#include "sh4/mmu.h"
#include "sh4rec/internal.h"
#include "sh4rec/translators.h"

namespace SH4::r {

namespace {

using namespace X86;

inline uint32_t Disp8Target() { return g_InstructionAddress + 4 + 2 * uint32_t(int32_t(int8_t(Op() & 0xFF))); }
inline uint32_t Disp12Target() { return g_InstructionAddress + 4 + 2 * uint32_t(int32_t(Op() << 20) >> 20); }

void FormBra() {
    uint32_t target = Disp12Target();
    S().branchTarget = target;
    MovMemImm(&R().PC, SIZE32, int32_t(target));
}
void FormBsr() {
    MovMemImm(&R().PR, SIZE32, int32_t(g_InstructionAddress + 4));
    FormBra();
}
void FormBraf() {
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
void FormBsrf() {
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
void FormJmp() { Alu(OP_MOV, MemOp(&R().PC), Src(FieldN())); }
void FormJsr() {
    Opnd rn = Src(FieldN());
    MovMemImm(&R().PR, SIZE32, int32_t(g_InstructionAddress + 4));
    Alu(OP_MOV, MemOp(&R().PC), rn);
}
void FormRts() { Alu(OP_MOV, MemOp(&R().PC), MemOp(&R().PR)); }

// BT, BF, BT/S, BF/S: ZF is left set exactly when T = 0. Right after the
// instruction that set T, its copy in a scratch register is tested.
void FormConditional() {
    S().branchTarget = Disp8Target();
    Opnd tr = TReg();
    int32_t t = TInScratch();
    if (t >= 0) TestRegImm(AL + (t & 7), 1);
    else Test(tr, ImmOp(1));
}

// RTE: PC := SPC for after the slot, SR := SSR before it. The new SR may
// select the other register bank: nothing cached survives the write.
void FormRte() {
    FullFlush();
    int32_t sr = NextScratchRegister();
    MovRegMem(sr, &R().SPC);
    MovMemReg(&R().PC, sr);
    PushMem(&R().SSR, SIZE32);
    CallRel(reinterpret_cast<const void*>(WriteSR));
    AluRegImm8(ALU_ADD, ESP, 4);
}

// TRAPA #imm: the exception saves SR and R15, and may switch banks.
void FormTrapa() {
    FullFlush();
    MovMemImm(&R().PC, SIZE32, int32_t(g_InstructionAddress + 2));
    EmitTrapaException();
}

void FormClrt() {
    Alu(ALU_AND, TReg(), ImmOp(~SR_T));
    TWritten();
}
void FormSett() {
    Alu(ALU_OR, TReg(), ImmOp(SR_T));
    TWritten();
}
void FormClrs() {
    Alu(ALU_AND, TReg(), ImmOp(~SR_S));
    TWritten();
}
void FormSets() {
    Alu(ALU_OR, TReg(), ImmOp(SR_S));
    TWritten();
}
void FormClrmac() {
    MovMemImm(&R().MACL, SIZE32, 0);
    MovMemImm(&R().MACH, SIZE32, 0);
}

}  // namespace

// PC is the address + 2 at the call, which the exception saves less 2:
// SPC moves on to the instruction after the TRAPA.
void EmitTrapaException() {
    MovRegMem(ECX, &R().VBR);
    PushImm(0x160, SIZE32);
    AluRegImm(ALU_ADD, ECX, 0x100);
    MovMemImm(&g_Sh4OnChip.ccn[CCN_TRA], SIZE32, int32_t((Op() & 0xFF) * 4));
    PushReg(ECX);
    CallRel(reinterpret_cast<const void*>(RaiseException));
    AluRegImm8(ALU_ADD, ESP, 8);
    AluMemImm(ALU_ADD, &R().SPC, SIZE32, 2);
}

// Standby when STBCR.STBY is set, else sleep; other threads set run flags
// too, so the OR is locked.
void EmitSleep(int32_t slot) {
    TestMemImm(&g_Sh4OnChip.cpg[CPG_STBCR], SIZE32, int32_t(STBCR_STBY));
    JumpToLabelSlot(slot, CC_NE, JUMP_SHORT);
    EmitByte(0xF0);
    AluMemImm(ALU_OR, &S().runFlags, SIZE32, int32_t(RUN_SLEEP));
    JumpToLabelSlot(slot + 1, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(slot);
    EmitByte(0xF0);
    AluMemImm(ALU_OR, &S().runFlags, SIZE32, int32_t(RUN_STANDBY));
    BindLabelSlot(slot + 1);
}

void TranslateBra() { FormBra(); }
void TranslateBsr() { FormBsr(); }
void TranslateBraf() { FormBraf(); }
void TranslateBsrf() { FormBsrf(); }
void TranslateJmp() { FormJmp(); }
void TranslateJsr() { FormJsr(); }
void TranslateRts() { FormRts(); }
void TranslateBt() { FormConditional(); }
void TranslateBf() { FormConditional(); }
void TranslateBtS() { FormConditional(); }
void TranslateBfS() { FormConditional(); }
// RTE in a delay slot re-arms the branch (as the interpreter does): the
// instruction after it runs as its slot. In user mode it raises the
// illegal-instruction exception, the slot-illegal one in a slot.
void TranslateRte() {
    EmitHandlerUnlessSrBit(SR_MD, true);
    FormRte();
}
void TranslateTrapa() {
    if (g_InDelaySlot) TranslateByHandler();
    else FormTrapa();
}
void TranslateSleep() {
    if (InPrivilegedMode()) EmitSleep(0);
}
void TranslateLdtlb() {
    if (InPrivilegedMode()) CallRel(reinterpret_cast<const void*>(MMU::LoadTlbEntry));
}
void TranslateClrt() { FormClrt(); }
void TranslateSett() { FormSett(); }
void TranslateClrs() { FormClrs(); }
void TranslateSets() { FormSets(); }
void TranslateClrmac() { FormClrmac(); }

}  // namespace SH4::r
