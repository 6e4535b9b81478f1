// MMU-set translators of the floating-point forms. The transfer size and
// the precision follow FPSCR.SZ and FPSCR.PR when the code runs, so a block
// serves every mode and needs no guard; the forms without a memory operand
// run the bodies the normal set runs (sh4rec/fpu_forms.h) with T in [SR].
// A 64-bit access translates its second word on its own: a pair at an
// address that is not 8-byte aligned may cross into another page.
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4rec/fpu_forms.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"
#include "sh4rec/translators.h"

namespace SH4::r {

namespace {

using namespace X86;

Sh4Registers& r = g_Sh4Registers;

// FRi in slot i ^ 1, DRn as slots n, n + 1; with SZ = 1 an odd field names
// XD(n - 1), word [1] at the lower address.
inline uint32_t* Single(uint32_t field) { return &r.FR[field ^ 1]; }
inline uint32_t* Pair(uint32_t field) { return (field & 1) ? &r.XF[field & 14] : &r.FR[field & 14]; }

enum Addressing { PLAIN, INDEXED, POST_INC, PRE_DEC };

// `reg` := the virtual address of the access (pre-decrement by `size`).
void Address(Addressing mode, uint32_t* base, int32_t size, int32_t reg) {
    MovRegMem(reg, base);
    if (mode == INDEXED) AluRegMem(ALU_ADD, reg, &r.R[0]);
    if (mode == PRE_DEC) AluRegImm(ALU_SUB, reg, size);
}

// Physical addresses of the first word into `first` and, for a pair, of
// the second into `second`; exit 3 on a fault, before any register changed.
void TranslateBoth(Addressing mode, uint32_t* base, int32_t size, bool write, int32_t first, int32_t second) {
    Address(mode, base, size, first);
    if (write) EmitTranslateWrite(first);
    else EmitTranslateRead(first);
    if (size == 8) {
        Address(mode, base, size, second);
        AluRegImm(ALU_ADD, second, 4);
        if (write) EmitTranslateWrite(second);
        else EmitTranslateRead(second);
    }
}

void ReadWordAt(int32_t physical, uint32_t* dst) {
    PushReg(physical);
    ShiftRegImm(SHIFT_SHR, physical, 16);
    EmitMmuHandlerCall(physical, ReadTable(4));
    AluRegImm8(ALU_ADD, ESP, 4);
    MovMemReg(dst, EAX);
}

void WriteWordAt(int32_t physical, const uint32_t* src) {
    PushMem(src, SIZE32);
    PushReg(physical);
    ShiftRegImm(SHIFT_SHR, physical, 16);
    EmitMmuHandlerCall(physical, WriteTable(4));
    AluRegImm8(ALU_ADD, ESP, 8);
}

// One size of the access: translate, then the register update, then the
// page calls.
void LoadSized(Addressing mode, uint32_t* base, uint32_t n, int32_t size) {
    TranslateBoth(mode, base, size, false, ESI, EDI);
    if (mode == POST_INC) AluMemImm(ALU_ADD, base, SIZE32, size);
    if (size == 8) {
        ReadWordAt(ESI, Pair(n) + 1);
        ReadWordAt(EDI, Pair(n));
    } else {
        ReadWordAt(ESI, Single(n));
    }
}

void StoreSized(Addressing mode, uint32_t* base, uint32_t m, int32_t size) {
    TranslateBoth(mode, base, size, true, EDI, ESI);
    if (mode == PRE_DEC) AluMemImm(ALU_SUB, base, SIZE32, size);
    if (size == 8) {
        WriteWordAt(EDI, Pair(m) + 1);
        WriteWordAt(ESI, Pair(m));
    } else {
        WriteWordAt(EDI, Single(m));
    }
}

// Both settings of an FPSCR bit, chosen when the code runs.
template <typename F>
void ByMode(uint32_t bit, F body) {
    TestMemImm(&r.FPSCR, SIZE32, int32_t(bit));
    JumpToLabelSlot(5, CC_NE, JUMP_NEAR);
    body(false);
    JumpToLabelSlot(6, JUMP_ALWAYS, JUMP_NEAR);
    BindLabelSlot(5);
    body(true);
    BindLabelSlot(6);
}
template <typename F>
void BySize(F sized) {
    ByMode(FPSCR_SZ, [&](bool pairs) { sized(pairs ? 8 : 4); });
}

}  // namespace

void TranslateMmuFmovLoad() { BySize([](int32_t size) { LoadSized(PLAIN, RegAddr(FieldM()), FieldN(), size); }); }
void TranslateMmuFmovLoadIndexed() {
    BySize([](int32_t size) { LoadSized(INDEXED, RegAddr(FieldM()), FieldN(), size); });
}
void TranslateMmuFmovLoadPostInc() {
    BySize([](int32_t size) { LoadSized(POST_INC, RegAddr(FieldM()), FieldN(), size); });
}
void TranslateMmuFmovStore() { BySize([](int32_t size) { StoreSized(PLAIN, RegAddr(FieldN()), FieldM(), size); }); }
void TranslateMmuFmovStoreIndexed() {
    BySize([](int32_t size) { StoreSized(INDEXED, RegAddr(FieldN()), FieldM(), size); });
}
void TranslateMmuFmovStorePreDec() {
    BySize([](int32_t size) { StoreSized(PRE_DEC, RegAddr(FieldN()), FieldM(), size); });
}

// Both precisions (sizes) of a body, chosen when the code runs.
void TranslateMmuFadd() { ByMode(FPSCR_PR, [](bool pr) { EmitFpArithmetic(FOP_ADD, pr); }); }
void TranslateMmuFsub() { ByMode(FPSCR_PR, [](bool pr) { EmitFpArithmetic(FOP_SUB, pr); }); }
void TranslateMmuFmul() { ByMode(FPSCR_PR, [](bool pr) { EmitFpArithmetic(FOP_MUL, pr); }); }
void TranslateMmuFdiv() { ByMode(FPSCR_PR, [](bool pr) { EmitFpArithmetic(FOP_DIV, pr); }); }
void TranslateMmuFsqrt() { ByMode(FPSCR_PR, EmitFsqrt); }
void TranslateMmuFcmpEq() { ByMode(FPSCR_PR, [](bool pr) { EmitFcmp(CC_E, pr, MemOp(&r.SR)); }); }
void TranslateMmuFcmpGt() { ByMode(FPSCR_PR, [](bool pr) { EmitFcmp(CC_A, pr, MemOp(&r.SR)); }); }
void TranslateMmuFloat() { ByMode(FPSCR_PR, EmitFloat); }
void TranslateMmuFtrc() { ByMode(FPSCR_PR, EmitFtrc); }
void TranslateMmuFmov() { ByMode(FPSCR_SZ, EmitFmov); }
void TranslateMmuFmac() { EmitFmac(); }
void TranslateMmuFsrra() { EmitFsrra(); }
void TranslateMmuFipr() { EmitFipr(); }
void TranslateMmuFtrv() { EmitFtrv(); }
void TranslateMmuFsca() { EmitFsca(); }
void TranslateMmuFcnvsd() { EmitFcnvsd(); }
void TranslateMmuFcnvds() { EmitFcnvds(); }
void TranslateMmuFsts() { EmitFsts(); }
void TranslateMmuFlds() { EmitFlds(); }
void TranslateMmuFldi0() { EmitFldi(0); }
void TranslateMmuFldi1() { EmitFldi(0x3F800000); }
void TranslateMmuFneg() { EmitFneg(); }
void TranslateMmuFabs() { EmitFabs(); }
void TranslateMmuFschg() { EmitFschg(); }
void TranslateMmuFrchg() { EmitFrchg(); }

}  // namespace SH4::r
