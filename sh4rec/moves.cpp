// Normal-set translators of the data moves: register and immediate moves,
// PC-relative literals, rearrangements, every MOV.B/W/L addressing mode and
// the moves between general and system registers.
#include "sh4rec/internal.h"

namespace SH4::r {

namespace {

using namespace X86;

inline uint32_t Imm8() { return Op() & 0xFF; }
inline uint32_t SImm8() { return uint32_t(int32_t(int8_t(Op() & 0xFF))); }
inline uint32_t Disp4() { return Op() & 0xF; }

// Rn := EAX (a loaded value).
void WriteFromEax(uint32_t n) {
    Opnd d = Dest(n);
    Alu(OP_MOV, d, RegOp(EAX));
    Written(n);
}

// Rn := value through a scratch register (or directly).
void WriteValue(uint32_t n, Opnd v) {
    Opnd d = Dest(n);
    Alu(OP_MOV, d, v);
    Written(n);
}

// A constant register adjusted at translation time stays a constant.
void AdjustConstant(uint32_t n, int32_t delta) {
    g_Cache.constValue[n] += uint32_t(delta);
    g_Cache.state[n] = LOADED | CONSTANT;
}

// [base] + offset into a scratch register; constants are folded.
Opnd AddressPlus(Opnd base, uint32_t offset) {
    if (base.kind == Opnd::IMM) return ImmOp(base.imm + offset);
    int32_t sr = NextScratchRegister();
    Load(sr, base);
    if (offset) AluRegImm(ALU_ADD, sr, int32_t(offset));
    return RegOp(sr);
}

Opnd AddressIndexed(Opnd base, Opnd index) {
    if (base.kind == Opnd::IMM && index.kind == Opnd::IMM) return ImmOp(base.imm + index.imm);
    if (base.kind == Opnd::IMM) std::swap(base, index);
    int32_t sr = NextScratchRegister();
    Load(sr, base);
    Alu(ALU_ADD, RegOp(sr), index);
    return RegOp(sr);
}

void TranslateMovImm() { SetConstant(FieldN(), SImm8()); }

void TranslateMov() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n) return;
    if (IsConst(m)) {
        SetConstant(n, ConstOf(m));
        return;
    }
    WriteValue(n, Src(m));
}

void TranslateMova() { SetConstant(0, (g_InstructionAddress & ~3u) + 4 + 4 * Imm8()); }

void TranslateMovt() {
    uint32_t n = FieldN();
    Opnd t = TReg();
    int32_t sr = NextScratchRegister();
    Load(sr, t);
    AluRegImm(ALU_AND, sr, 1);
    WriteValue(n, RegOp(sr));
}

template <int Size>
void TranslateLoadPcRel() {
    uint32_t a = Size == 2 ? g_InstructionAddress + 4 + 2 * Imm8() : (g_InstructionAddress & ~3u) + 4 + 4 * Imm8();
    EmitRead(Size, ImmOp(a), false);
    WriteFromEax(FieldN());
}

// Byte and word rearrangements.
template <typename Fold, typename Emit>
void Rearrange(Fold fold, Emit emit) {
    uint32_t n = FieldN(), m = FieldM();
    if (IsConst(m)) {
        SetConstant(n, fold(ConstOf(m)));
        return;
    }
    Opnd src = Src(m);
    int32_t sr = NextScratchRegister();
    Load(sr, src);
    emit(sr);
    WriteValue(n, RegOp(sr));
}

void TranslateSwapB() {
    Rearrange([](uint32_t c) { return (c & 0xFFFF0000u) | ((c & 0xFF) << 8) | ((c >> 8) & 0xFF); },
              [](int32_t sr) { XchgRegReg(sr & 7, (sr & 7) + 4); });
}
void TranslateSwapW() {
    Rearrange([](uint32_t c) { return (c << 16) | (c >> 16); }, [](int32_t sr) { ShiftRegImm(SHIFT_ROL, sr, 16); });
}
void TranslateExtuB() {
    Rearrange([](uint32_t c) { return c & 0xFF; }, [](int32_t sr) { MovzxRegReg(sr, sr & 7); });
}
void TranslateExtuW() {
    Rearrange([](uint32_t c) { return c & 0xFFFF; }, [](int32_t sr) { MovzxRegReg(sr, (sr & 7) | 0x10); });
}
void TranslateExtsB() {
    Rearrange([](uint32_t c) { return uint32_t(int32_t(int8_t(c))); }, [](int32_t sr) { MovsxRegReg(sr, sr & 7); });
}
void TranslateExtsW() {
    Rearrange([](uint32_t c) { return uint32_t(int32_t(int16_t(c))); },
              [](int32_t sr) { MovsxRegReg(sr, (sr & 7) | 0x10); });
}

void TranslateXtrct() {
    uint32_t n = FieldN(), m = FieldM();
    if (IsConst(m) && IsConst(n)) {
        SetConstant(n, (ConstOf(m) << 16) | (ConstOf(n) >> 16));
        return;
    }
    Opnd src = Src(m);
    Opnd rn = Modify(n);
    if (src.kind == Opnd::REG && src.reg == rn.reg) {
        ShiftRegImm(SHIFT_ROL, rn.reg, 16);  // m = n: the halves exchange
    } else {
        int32_t sr = NextScratchRegister();
        Load(sr, src);
        Shift(SHIFT_SHR, rn, 16);
        ShiftRegImm(SHIFT_SHL, sr, 16);
        Alu(ALU_OR, rn, RegOp(sr));
    }
    Written(n);
}

// ---- Loads ----

template <int Size>
void TranslateLoad() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd a = Src(m);
    EmitRead(Size, a, Option(OPT_RX));
    WriteFromEax(n);
}

template <int Size>
void TranslateLoadPostInc() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n) {
        TranslateLoad<Size>();
        return;
    }
    Opnd a = Src(m);
    if (a.kind == Opnd::IMM) {
        AdjustConstant(m, Size);
    } else {
        Opnd rm = Modify(m);
        int32_t sr = NextScratchRegister();
        Load(sr, a);
        Alu(ALU_ADD, rm, ImmOp(Size));
        Written(m);
        a = RegOp(sr);
    }
    EmitRead(Size, a, Option(OPT_RX));
    WriteFromEax(n);
}

void TranslateMovLLoadDisp() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd a = AddressPlus(Src(m), 4 * Disp4());
    EmitRead(4, a, Option(OPT_RX));
    WriteFromEax(n);
}

template <int Size>
void TranslateLoadDispR0() {
    Opnd a = AddressPlus(Src(FieldM()), Size * Disp4());
    EmitRead(Size, a, false);
    WriteFromEax(0);
}

template <int Size>
void TranslateLoadIndexed() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd base = Src(m), index = Src(0);
    EmitRead(Size, AddressIndexed(base, index), false);
    WriteFromEax(n);
}

template <int Size>
void TranslateLoadGbr() {
    Opnd a = AddressPlus(MemOp(&R().GBR), Size * Imm8());
    EmitRead(Size, a, false);
    WriteFromEax(0);
}

// ---- Stores ----

template <int Size>
void TranslateStore() {
    Opnd v = Src(FieldM());
    Opnd a = Src(FieldN());
    EmitWrite(Size, a, v);
}

template <int Size>
void TranslateStorePreDec() {
    uint32_t n = FieldN(), m = FieldM();
    // As the interpreter does it: Rn is decremented first, so with m = n the
    // decremented value is stored.
    if (IsConst(n)) {
        g_Cache.constValue[n] -= Size;
        g_Cache.state[n] = LOADED | CONSTANT;
        Push(Src(m));
        EmitWriteAddress(Size, ImmOp(ConstOf(n)));
        return;
    }
    Opnd v = Src(m);
    Opnd rn = Modify(n);
    if (m == n) {
        Alu(ALU_SUB, rn, ImmOp(Size));
        Written(n);
        Push(rn);
    } else {
        Push(v);
        Alu(ALU_SUB, rn, ImmOp(Size));
        Written(n);
    }
    EmitWriteAddress(Size, rn);
}

void TranslateMovLStoreDisp() {
    Opnd v = Src(FieldM());
    Opnd a = AddressPlus(Src(FieldN()), 4 * Disp4());
    EmitWrite(4, a, v);
}

template <int Size>
void TranslateStoreDispR0() {
    Opnd v = Src(0);
    Opnd a = AddressPlus(Src(FieldM()), Size * Disp4());
    EmitWrite(Size, a, v);
}

template <int Size>
void TranslateStoreIndexed() {
    Opnd v = Src(FieldM());
    Opnd base = Src(FieldN()), index = Src(0);
    Opnd a = AddressIndexed(base, index);
    EmitWrite(Size, a, v);
}

template <int Size>
void TranslateStoreGbr() {
    Opnd v = Src(0);
    Opnd a = AddressPlus(MemOp(&R().GBR), Size * Imm8());
    EmitWrite(Size, a, v);
}

// ---- System registers (the non-privileged ones; the others run through
// their handlers, which check the privilege, as do the FPUL and FPSCR
// forms for SR.FD) ----

template <uint32_t Sh4Registers::*Reg>
void TranslateStoreControl() {
    WriteValue(FieldN(), MemOp(&(R().*Reg)));
}

template <uint32_t Sh4Registers::*Reg>
void TranslateStoreControlPreDec() {
    uint32_t n = FieldN();
    if (IsConst(n)) {
        AdjustConstant(n, -4);
        PushMem(&(R().*Reg), SIZE32);
        EmitWriteAddress(4, ImmOp(ConstOf(n)));
        return;
    }
    Opnd rn = Modify(n);
    PushMem(&(R().*Reg), SIZE32);
    Alu(ALU_SUB, rn, ImmOp(4));
    Written(n);
    EmitWriteAddress(4, rn);
}

template <uint32_t Sh4Registers::*Reg>
void TranslateLoadControl() {
    Alu(OP_MOV, MemOp(&(R().*Reg)), Src(FieldN()));
}

template <uint32_t Sh4Registers::*Reg>
void TranslateLoadControlPostInc() {
    uint32_t m = FieldN();
    Opnd a = Src(m);
    if (a.kind == Opnd::IMM) {
        AdjustConstant(m, 4);
    } else {
        Opnd rm = Modify(m);
        int32_t sr = NextScratchRegister();
        Load(sr, a);
        Alu(ALU_ADD, rm, ImmOp(4));
        Written(m);
        a = RegOp(sr);
    }
    EmitRead(4, a, Option(OPT_LDST));
    MovMemReg(&(R().*Reg), EAX);
}

using R4 = Sh4Registers;

}  // namespace

const NativeEntry g_MoveTranslators[] = {
    {"MovImm", TranslateMovImm},
    {"Mov", TranslateMov},
    {"Mova", TranslateMova},
    {"Movt", TranslateMovt},
    {"MovWLoadPcRel", TranslateLoadPcRel<2>},
    {"MovLLoadPcRel", TranslateLoadPcRel<4>},
    {"SwapB", TranslateSwapB},
    {"SwapW", TranslateSwapW},
    {"ExtuB", TranslateExtuB},
    {"ExtuW", TranslateExtuW},
    {"ExtsB", TranslateExtsB},
    {"ExtsW", TranslateExtsW},
    {"Xtrct", TranslateXtrct},
    {"MovBLoad", TranslateLoad<1>},
    {"MovWLoad", TranslateLoad<2>},
    {"MovLLoad", TranslateLoad<4>},
    {"MovBLoadPostInc", TranslateLoadPostInc<1>},
    {"MovWLoadPostInc", TranslateLoadPostInc<2>},
    {"MovLLoadPostInc", TranslateLoadPostInc<4>},
    {"MovLLoadDisp", TranslateMovLLoadDisp},
    {"MovBLoadDisp", TranslateLoadDispR0<1>},
    {"MovWLoadDisp", TranslateLoadDispR0<2>},
    {"MovBLoadIndexed", TranslateLoadIndexed<1>},
    {"MovWLoadIndexed", TranslateLoadIndexed<2>},
    {"MovLLoadIndexed", TranslateLoadIndexed<4>},
    {"MovBLoadGbr", TranslateLoadGbr<1>},
    {"MovWLoadGbr", TranslateLoadGbr<2>},
    {"MovLLoadGbr", TranslateLoadGbr<4>},
    {"MovBStore", TranslateStore<1>},
    {"MovWStore", TranslateStore<2>},
    {"MovLStore", TranslateStore<4>},
    {"MovBStorePreDec", TranslateStorePreDec<1>},
    {"MovWStorePreDec", TranslateStorePreDec<2>},
    {"MovLStorePreDec", TranslateStorePreDec<4>},
    {"MovLStoreDisp", TranslateMovLStoreDisp},
    {"MovBStoreDisp", TranslateStoreDispR0<1>},
    {"MovWStoreDisp", TranslateStoreDispR0<2>},
    {"MovBStoreIndexed", TranslateStoreIndexed<1>},
    {"MovWStoreIndexed", TranslateStoreIndexed<2>},
    {"MovLStoreIndexed", TranslateStoreIndexed<4>},
    {"MovBStoreGbr", TranslateStoreGbr<1>},
    {"MovWStoreGbr", TranslateStoreGbr<2>},
    {"MovLStoreGbr", TranslateStoreGbr<4>},
    {"StcGbr", TranslateStoreControl<&R4::GBR>},
    {"StsMach", TranslateStoreControl<&R4::MACH>},
    {"StsMacl", TranslateStoreControl<&R4::MACL>},
    {"StsPr", TranslateStoreControl<&R4::PR>},
    {"StcLGbr", TranslateStoreControlPreDec<&R4::GBR>},
    {"StsLMach", TranslateStoreControlPreDec<&R4::MACH>},
    {"StsLMacl", TranslateStoreControlPreDec<&R4::MACL>},
    {"StsLPr", TranslateStoreControlPreDec<&R4::PR>},
    {"LdcGbr", TranslateLoadControl<&R4::GBR>},
    {"LdsMach", TranslateLoadControl<&R4::MACH>},
    {"LdsMacl", TranslateLoadControl<&R4::MACL>},
    {"LdsPr", TranslateLoadControl<&R4::PR>},
    {"LdcLGbr", TranslateLoadControlPostInc<&R4::GBR>},
    {"LdsLMach", TranslateLoadControlPostInc<&R4::MACH>},
    {"LdsLMacl", TranslateLoadControlPostInc<&R4::MACL>},
    {"LdsLPr", TranslateLoadControlPostInc<&R4::PR>},
    {nullptr, nullptr},
};

}  // namespace SH4::r
