// MMU-set translators of the floating-point forms. The transfer size and
// the precision follow FPSCR.SZ and FPSCR.PR when the code runs, so a block
// serves every mode and needs no guard. The arithmetic runs on the x87 unit
// with memory operands, the interpreter's sequence, so both agree bit for
// bit. A 64-bit access translates its second word on its own: a pair at an
// address that is not 8-byte aligned may cross into another page.
#include "sh4/fpu.h"
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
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
inline uint32_t* Double(uint32_t field) { return &r.FR[field & 14]; }
inline uint32_t* Pair(uint32_t field) { return (field & 1) ? &r.XF[field & 14] : &r.FR[field & 14]; }
inline uint32_t* Extended(uint32_t i) { return &r.XF[i ^ 1]; }

enum Addressing { PLAIN, INDEXED, POST_INC, PRE_DEC };

// EAX := the virtual address of the access (pre-decrement by `size`).
void Address(Addressing mode, uint32_t* base, int32_t size) {
    MovRegMem(EAX, base);
    if (mode == INDEXED) AluRegMem(ALU_ADD, EAX, &r.R[0]);
    if (mode == PRE_DEC) AluRegImm(ALU_SUB, EAX, size);
}

// Physical addresses of the first word into `first` and, for a pair, of
// the second into `second`; exit 3 on a fault, before any register changed.
void TranslateBoth(Addressing mode, uint32_t* base, int32_t size, bool write, int32_t first, int32_t second) {
    int32_t (*translate)(uint32_t) = write ? MMU::TranslateWrite : MMU::TranslateRead;
    Address(mode, base, size);
    PushReg(EAX);
    CallRel(reinterpret_cast<const void*>(translate));
    AluRegImm8(ALU_ADD, ESP, 4);
    TestRegReg(EAX, EAX);
    JumpToLabelList(3, CC_NE, JUMP_NEAR);
    MovRegMem(first, &g_Sh4RunState.physicalAddress);
    if (size == 8) {
        Address(mode, base, size);
        AluRegImm(ALU_ADD, EAX, 4);
        PushReg(EAX);
        CallRel(reinterpret_cast<const void*>(translate));
        AluRegImm8(ALU_ADD, ESP, 4);
        TestRegReg(EAX, EAX);
        JumpToLabelList(3, CC_NE, JUMP_NEAR);
        MovRegMem(second, &g_Sh4RunState.physicalAddress);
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

void CopyWord(uint32_t* dst, const uint32_t* src) {
    int32_t t = NextMmuScratchRegister();
    MovRegMem(t, src);
    MovMemReg(dst, t);
}

// ---- Arithmetic ----

const void* Operand(uint32_t field, bool pr) { return pr ? (const void*)Double(field) : (const void*)Single(field); }
int32_t Width(bool pr) { return pr ? FREAL64 : FREAL32; }

// FRn := FRn op FRm with FRm as the x87 destination, as in the
// interpreter: of two NaNs with the same significand the unit returns the
// destination's, so the operand roles decide the sign.
template <int FOp>
void Arithmetic() {
    ByMode(FPSCR_PR, [](bool pr) {
        uint32_t n = FieldN(), m = FieldM();
        FldMem(Operand(m, pr), Width(pr));
        FldMem(Operand(n, pr), Width(pr));
        FopPStiSt0(FOp, 1);
        FstpMem(Operand(n, pr), Width(pr));
    });
}
void SquareRoot() {
    ByMode(FPSCR_PR, [](bool pr) {
        uint32_t n = FieldN();
        FldMem(Operand(n, pr), Width(pr));
        Fsqrt();
        FstpMem(Operand(n, pr), Width(pr));
    });
}
// FCMP/EQ (equal or unordered) and FCMP/GT (FRn > FRm, ordered); T in [SR].
template <int Cc>
void Compare() {
    ByMode(FPSCR_PR, [](bool pr) {
        uint32_t n = FieldN(), m = FieldM();
        AluRegReg(ALU_XOR, ECX, ECX);
        AluMemImm(ALU_AND, &r.SR, SIZE32, ~1);
        FldMem(Operand(m, pr), Width(pr));
        FldMem(Operand(n, pr), Width(pr));
        FucomipSt(1);
        SetccReg(Cc, CL);
        FstpSt(0);
        AluMemReg(ALU_OR, &r.SR, ECX);
    });
}
void Float() {
    ByMode(FPSCR_PR, [](bool pr) {
        FildMem(&r.FPUL, FINT32);
        FstpMem(Operand(FieldN(), pr), Width(pr));
    });
}

// FTRC: truncation through a control word with RC = 11; the x87 store
// gives 0x80000000 for NaN and every value out of range, which becomes
// 0x7FFFFFFF for the positive ones (2^31 and above, infinity).
uint32_t savedControl, truncatingControl;
void Truncate() {
    ByMode(FPSCR_PR, [](bool pr) {
        uint32_t m = FieldN();
        FldMem(Operand(m, pr), Width(pr));
        FnstcwMem(&savedControl);
        MovzxRegMem(EAX, &savedControl, SIZE16);
        AluRegImm(ALU_OR, EAX, 0xC00);
        MovMemReg(&truncatingControl, EAX);
        FldcwMem(&truncatingControl);
        FistpMem(&r.FPUL, FINT32);
        FldcwMem(&savedControl);
        if (pr) {
            MovRegMem(EAX, Double(m) + 1);
            AluRegImm(ALU_CMP, EAX, 0x41E00000);
            JumpToLabelSlot(8, CC_L, JUMP_SHORT);
            AluRegImm(ALU_CMP, EAX, 0x7FF00000);
            JumpToLabelSlot(9, CC_G, JUMP_SHORT);
            JumpToLabelSlot(10, CC_L, JUMP_SHORT);
            AluMemImm(ALU_CMP, Double(m), SIZE32, 0);
            JumpToLabelSlot(11, CC_NE, JUMP_SHORT);
            BindLabelSlot(10);
            MovMemImm(&r.FPUL, SIZE32, 0x7FFFFFFF);
            BindLabelSlot(8);
            BindLabelSlot(9);
            BindLabelSlot(11);
        } else {
            MovRegMem(EAX, Single(m));
            AluRegImm(ALU_CMP, EAX, 0x4F000000);
            JumpToLabelSlot(8, CC_L, JUMP_SHORT);
            AluRegImm(ALU_CMP, EAX, 0x7F800000);
            JumpToLabelSlot(9, CC_G, JUMP_SHORT);
            MovMemImm(&r.FPUL, SIZE32, 0x7FFFFFFF);
            BindLabelSlot(8);
            BindLabelSlot(9);
        }
    });
}

// The operations below take every operand onto the stack first and keep the
// interpreter's operand roles: a signalling NaN met as a memory operand, or
// two NaNs in the other roles, would give another NaN.

// FMAC FR0,FRm,FRn: product and sum at the unit's precision, one rounding
// to single; PR ignored.
void MultiplyAdd() {
    uint32_t n = FieldN(), m = FieldM();
    FldMem(Single(0), FREAL32);
    FldMem(Single(m), FREAL32);
    FopPStiSt0(FOP_MUL, 1);
    FldMem(Single(n), FREAL32);
    FopPStiSt0(FOP_ADD, 1);
    FstpMem(Single(n), FREAL32);
}
// FSRRA FRn: 1 / sqrt, rounded once to single; PR ignored.
void ReciprocalRoot() {
    uint32_t n = FieldN();
    FldMem(Single(n), FREAL32);
    Fsqrt();
    Fld1();
    FopPStiSt0(FOP_DIVR, 1);
    FstpMem(Single(n), FREAL32);
}
// FIPR FVm,FVn: bits 10-11 select FVn, bits 8-9 FVm; only FR(n+3) changes.
void InnerProduct() {
    uint32_t n = (Op() >> 8) & 12, m = (Op() >> 6) & 12;
    for (uint32_t k = 0; k < 4; ++k) {
        FldMem(Single(m + k), FREAL32);
        FldMem(Single(n + k), FREAL32);
        FopPStiSt0(FOP_MUL, 1);
        if (k > 0) FopPStiSt0(FOP_ADD, 1);
    }
    FstpMem(Single(n + 3), FREAL32);
}
// FTRV XMTRX,FVn: element (row, column) of XMTRX is XF(4 * column + row).
// FVn stays on the stack under the sums; each row is rounded to single as
// it is formed and FVn is replaced once all four are.
uint32_t rows[4];
void MatrixVector() {
    uint32_t n = (Op() >> 8) & 12;
    for (uint32_t k = 0; k < 4; ++k) FldMem(Single(n + k), FREAL32);
    for (uint32_t row = 0; row < 4; ++row) {
        // ST(4 - col) holds element col of FVn below the running sum.
        for (uint32_t col = 0; col < 4; ++col) {
            FldMem(Extended(4 * col + row), FREAL32);
            FopSt0Sti(FOP_MUL, col == 0 ? 4 : 5 - col);
            if (col > 0) FopPStiSt0(FOP_ADD, 1);
        }
        FstpMem(&rows[row], FREAL32);
    }
    for (uint32_t k = 0; k < 4; ++k) {
        FstpSt(0);
        CopyWord(Single(n + k), &rows[k]);
    }
}
// The FSCA table word of the 16-bit angle in EAX: a quarter period mirrored
// for the second and fourth quarter, bit 15 giving the sign.
void SineOf(uint32_t* dst) {
    MovRegReg(EDX, EAX);
    ShiftRegImm(SHIFT_SHL, EDX, 17);
    ShiftRegImm(SHIFT_SAR, EDX, 31);
    AluRegReg(ALU_XOR, EDX, EAX);
    AluRegImm(ALU_AND, EDX, 0x3FFF);
    ShiftRegImm(SHIFT_SHL, EDX, 2);
    MovRegBaseDisp(EDX, EDX, int32_t(uintptr_t(g_FscaTable)));
    MovRegReg(ECX, EAX);
    AluRegImm(ALU_AND, ECX, 0x8000);
    ShiftRegImm(SHIFT_SHL, ECX, 16);
    AluRegReg(ALU_OR, EDX, ECX);
    MovMemReg(dst, EDX);
}
void SineCosine() {
    uint32_t n = FieldN() & 14;
    MovzxRegMem(EAX, &r.FPUL, SIZE16);
    SineOf(Single(n));
    AluRegImm(ALU_ADD, EAX, 0x4000);
    AluRegImm(ALU_AND, EAX, 0xFFFF);
    SineOf(Single(n + 1));
}
void ToDouble() {
    FldMem(&r.FPUL, FREAL32);
    FstpMem(Double(FieldN()), FREAL64);
}
void ToSingle() {
    FldMem(Double(FieldN()), FREAL64);
    FstpMem(&r.FPUL, FREAL32);
}

// ---- Register moves and constants ----

void Move() {
    BySize([](int32_t size) {
        uint32_t n = FieldN(), m = FieldM();
        if (size == 8) {
            CopyWord(Pair(n), Pair(m));
            CopyWord(Pair(n) + 1, Pair(m) + 1);
        } else {
            CopyWord(Single(n), Single(m));
        }
    });
}
void ChangeBanks() {
    MovRegMem(EAX, &r.FPSCR);
    AluRegImm(ALU_XOR, EAX, int32_t(FPSCR_FR));
    PushReg(EAX);
    CallRel(reinterpret_cast<const void*>(WriteFPSCR));
    AluRegImm8(ALU_ADD, ESP, 4);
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

void TranslateMmuFadd() { Arithmetic<FOP_ADD>(); }
void TranslateMmuFsub() { Arithmetic<FOP_SUBR>(); }
void TranslateMmuFmul() { Arithmetic<FOP_MUL>(); }
void TranslateMmuFdiv() { Arithmetic<FOP_DIVR>(); }
void TranslateMmuFsqrt() { SquareRoot(); }
void TranslateMmuFcmpEq() { Compare<CC_E>(); }
void TranslateMmuFcmpGt() { Compare<CC_A>(); }
void TranslateMmuFloat() { Float(); }
void TranslateMmuFtrc() { Truncate(); }
void TranslateMmuFmac() { MultiplyAdd(); }
void TranslateMmuFsrra() { ReciprocalRoot(); }
void TranslateMmuFipr() { InnerProduct(); }
void TranslateMmuFtrv() { MatrixVector(); }
void TranslateMmuFsca() { SineCosine(); }
void TranslateMmuFcnvsd() { ToDouble(); }
void TranslateMmuFcnvds() { ToSingle(); }
void TranslateMmuFmov() { Move(); }
void TranslateMmuFsts() { CopyWord(Single(FieldN()), &r.FPUL); }
void TranslateMmuFlds() { CopyWord(&r.FPUL, Single(FieldN())); }
void TranslateMmuFldi0() { MovMemImm(Single(FieldN()), SIZE32, 0); }
void TranslateMmuFldi1() { MovMemImm(Single(FieldN()), SIZE32, 0x3F800000); }
void TranslateMmuFneg() { AluMemImm(ALU_XOR, Single(FieldN()), SIZE32, int32_t(0x80000000u)); }
void TranslateMmuFabs() { AluMemImm(ALU_AND, Single(FieldN()), SIZE32, 0x7FFFFFFF); }
void TranslateMmuFschg() { AluMemImm(ALU_XOR, &r.FPSCR, SIZE32, int32_t(FPSCR_SZ)); }
void TranslateMmuFrchg() { ChangeBanks(); }

}  // namespace SH4::r
