// Normal-set translators of the data moves: register and immediate moves,
// PC-relative literals, rearrangements, every MOV.B/W/L addressing mode and
// the moves between general and system registers.
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/translators.h"

namespace SH4::r {

namespace {

using namespace X86;

inline uint32_t Imm8() { return Op() & 0xFF; }
inline uint32_t SImm8() { return uint32_t(int32_t(int8_t(Op() & 0xFF))); }
inline uint32_t Disp4() { return Op() & 0xF; }

// Rn := the `size` bytes at base + disp, read straight into Rn's host
// register when it has one.
void ReadInto(uint32_t n, int32_t size, Opnd base, uint32_t disp, bool inlineRam) {
    Opnd d = Dest(n);
    EmitRead(size, base, inlineRam, int32_t(disp), d.kind == Opnd::REG ? d.reg : EAX);
    if (d.kind != Opnd::REG) MovMemReg(d.mem, EAX);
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

// Rm += size after a read at the address it held (`a`, its operand then).
void StepPastRead(uint32_t m, Opnd a, int32_t size) {
    if (a.kind == Opnd::IMM) {
        AdjustConstant(m, size);
        return;
    }
    Alu(ALU_ADD, Modify(m), ImmOp(uint32_t(size)));
    Written(m);
}

void FormMovImm() { SetConstant(FieldN(), SImm8()); }

void FormMov() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n) return;
    if (IsConst(m)) {
        SetConstant(n, ConstOf(m));
        return;
    }
    WriteValue(n, Src(m));
}

void FormMova() { SetConstant(0, (g_InstructionAddress & ~3u) + 4 + 4 * Imm8()); }

void FormMovt() {
    uint32_t n = FieldN();
    Opnd t = TReg();
    int32_t sr = NextScratchRegister();
    Load(sr, t);
    AluRegImm(ALU_AND, sr, 1);
    WriteValue(n, RegOp(sr));
}

template <int Size>
void FormLoadPcRel() {
    uint32_t a = Size == 2 ? g_InstructionAddress + 4 + 2 * Imm8() : (g_InstructionAddress & ~3u) + 4 + 4 * Imm8();
    ReadInto(FieldN(), Size, ImmOp(a), 0, false);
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

void FormSwapB() {
    Rearrange([](uint32_t c) { return (c & 0xFFFF0000u) | ((c & 0xFF) << 8) | ((c >> 8) & 0xFF); },
              [](int32_t sr) { XchgRegReg(sr & 7, (sr & 7) + 4); });
}
void FormSwapW() {
    Rearrange([](uint32_t c) { return (c << 16) | (c >> 16); }, [](int32_t sr) { ShiftRegImm(SHIFT_ROL, sr, 16); });
}
void FormExtuB() {
    Rearrange([](uint32_t c) { return c & 0xFF; }, [](int32_t sr) { MovzxRegReg(sr, sr & 7); });
}
void FormExtuW() {
    Rearrange([](uint32_t c) { return c & 0xFFFF; }, [](int32_t sr) { MovzxRegReg(sr, (sr & 7) | 0x10); });
}
void FormExtsB() {
    Rearrange([](uint32_t c) { return uint32_t(int32_t(int8_t(c))); }, [](int32_t sr) { MovsxRegReg(sr, sr & 7); });
}
void FormExtsW() {
    Rearrange([](uint32_t c) { return uint32_t(int32_t(int16_t(c))); },
              [](int32_t sr) { MovsxRegReg(sr, (sr & 7) | 0x10); });
}

void FormXtrct() {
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
void FormLoad() {
    ReadInto(FieldN(), Size, Src(FieldM()), 0, Option(OPT_RX));
}

// Rm steps after the read (m != n), which takes its address from Rm.
template <int Size>
void FormLoadPostInc() {
    uint32_t n = FieldN(), m = FieldM();
    if (m == n) {
        FormLoad<Size>();
        return;
    }
    Opnd a = Src(m);
    ReadInto(n, Size, a, 0, Option(OPT_RX));
    StepPastRead(m, a, Size);
}

void FormMovLLoadDisp() {
    ReadInto(FieldN(), 4, Src(FieldM()), 4 * Disp4(), Option(OPT_RX));
}

template <int Size>
void FormLoadDispR0() {
    ReadInto(0, Size, Src(FieldM()), Size * Disp4(), false);
}

template <int Size>
void FormLoadIndexed() {
    uint32_t n = FieldN(), m = FieldM();
    Opnd base = Src(m), index = Src(0);
    ReadInto(n, Size, AddressIndexed(base, index), 0, false);
}

template <int Size>
void FormLoadGbr() {
    ReadInto(0, Size, MemOp(&R().GBR), Size * Imm8(), false);
}

// ---- Stores ----

template <int Size>
void FormStore() {
    Opnd v = Src(FieldM());
    Opnd a = Src(FieldN());
    EmitWrite(Size, a, v);
}

template <int Size>
void FormStorePreDec() {
    uint32_t n = FieldN(), m = FieldM();
    // As the interpreter does it: Rn is decremented first, so with m = n the
    // decremented value is stored.
    // The value is read when the store happens: Rm unchanged by the
    // decrement, or (m = n) the decremented Rn.
    if (IsConst(n)) {
        g_Cache.constValue[n] -= Size;
        g_Cache.state[n] = LOADED | CONSTANT;
        EmitWrite(Size, ImmOp(ConstOf(n)), Src(m));
        return;
    }
    Opnd v = Src(m);
    Opnd rn = Modify(n);
    Alu(ALU_SUB, rn, ImmOp(Size));
    Written(n);
    EmitWrite(Size, rn, m == n ? rn : v);
}

void FormMovLStoreDisp() {
    Opnd v = Src(FieldM());
    EmitWrite(4, Src(FieldN()), v, int32_t(4 * Disp4()));
}

template <int Size>
void FormStoreDispR0() {
    Opnd v = Src(0);
    EmitWrite(Size, Src(FieldM()), v, int32_t(Size * Disp4()));
}

// A callee-saved host register (a guest register's).
inline bool InHostRegister(const Opnd& o) {
    return o.kind == Opnd::REG && o.reg != EAX && o.reg != ECX && o.reg != EDX;
}

template <int Size>
void FormStoreIndexed() {
    Opnd v = Src(FieldM());
    Opnd base = Src(FieldN()), index = Src(0);
    if (InHostRegister(base) && InHostRegister(index)) {
        EmitWrite(Size, base, v, 0, index.reg);
        return;
    }
    EmitWrite(Size, AddressIndexed(base, index), v);
}

template <int Size>
void FormStoreGbr() {
    EmitWrite(Size, MemOp(&R().GBR), Src(0), int32_t(Size * Imm8()));
}

// ---- Memory test-and-set and the byte operations at GBR + R0 (page
// calls: the byte may be a device register) ----

// T := (AL & mask) == 0.
void SetTFromByte(Opnd f, uint32_t mask) {
    AluRegReg(ALU_XOR, EDX, EDX);
    Alu(ALU_AND, f, ImmOp(~SR_T));
    if (mask == 0xFF) TestRegReg(AL, AL);
    else TestRegImm(AL, int32_t(mask));
    SetccReg(CC_E, DL);
    Alu(ALU_OR, f, RegOp(EDX));
    TWritten();
}

void FormTasB() {
    Opnd f = TReg();
    Opnd a = Src(FieldN());
    EmitRead(1, a, false);
    SetTFromByte(f, 0xFF);
    AluRegImm(ALU_OR, EAX, 0x80);
    MovzxRegReg(EAX, AL);
    PushReg(EAX);
    EmitWriteAddress(1, a);
}

Opnd GbrIndexed() { return AddressIndexed(MemOp(&R().GBR), Src(0)); }

void FormTstB() {
    Opnd f = TReg();
    Opnd a = GbrIndexed();
    EmitRead(1, a, false);
    SetTFromByte(f, Imm8());
}

// AND.B, OR.B, XOR.B #imm,@(R0,GBR): the address waits on the stack
// during the read.
template <int AluOp>
void FormGbrByteOp() {
    Opnd a = GbrIndexed();
    PushReg(a.reg);
    EmitRead(1, a, false);
    PopReg(EDX);
    AluRegImm(AluOp, EAX, int32_t(Imm8()));
    MovzxRegReg(EAX, AL);
    PushReg(EAX);
    EmitWriteAddress(1, RegOp(EDX));
}

// ---- System registers (the FPUL and FPSCR forms run through their
// handlers, which check SR.FD) ----

}  // namespace

Opnd AddressIndexed(Opnd base, Opnd index) {
    if (base.kind == Opnd::IMM && index.kind == Opnd::IMM) return ImmOp(base.imm + index.imm);
    if (base.kind == Opnd::IMM) std::swap(base, index);
    int32_t sr = NextScratchRegister();
    Load(sr, base);
    Alu(ALU_ADD, RegOp(sr), index);
    return RegOp(sr);
}

// The generic moves of a control or system register (a word of
// Sh4Registers) to and from Rn; the register field is bits 8-11.
void TranslateStoreControlRegister(const uint32_t* reg) { WriteValue(FieldN(), MemOp(reg)); }

void TranslateStoreControlRegisterPreDec(const uint32_t* reg) {
    uint32_t n = FieldN();
    if (IsConst(n)) {
        AdjustConstant(n, -4);
        EmitWrite(4, ImmOp(ConstOf(n)), MemOp(reg));
        return;
    }
    Opnd rn = Modify(n);
    Alu(ALU_SUB, rn, ImmOp(4));
    Written(n);
    EmitWrite(4, rn, MemOp(reg));
}

void TranslateLoadControlRegister(uint32_t* reg) { Alu(OP_MOV, MemOp(reg), Src(FieldN())); }

void EmitReadPostIncrement() {
    uint32_t m = FieldN();
    Opnd a = Src(m);
    EmitRead(4, a, Option(OPT_LDST));
    StepPastRead(m, a, 4);
}

void TranslateLoadControlRegisterPostInc(uint32_t* reg) {
    EmitReadPostIncrement();
    MovMemReg(reg, EAX);
}

// Privileged forms, and the cache forms whose access checks only user mode
// makes: a block running in user mode calls the interpreter's handler
// instead (which raises the illegal-instruction or address-error
// exception, or does the work) and leaves through [PC]. In a delay slot the
// form runs through its handler (the slot-illegal exception; a cache form's
// handler may return without one, and the slot's branch must still follow).
bool InPrivilegedMode() {
    if (g_InDelaySlot) {
        TranslateByHandler();
        return false;
    }
    EmitHandlerUnlessSrBit(SR_MD, true);
    return true;
}

namespace {

uint32_t* BankRegister() { return &R().Bank[(Op() >> 4) & 7]; }

// PREF @Rn writes a store queue out when Rn points into the queues' area.
void FormPref() {
    Opnd a = Src(FieldN());
    if (a.kind == Opnd::IMM) {
        if ((a.imm & 0xFC000000u) != 0xE0000000u) return;
    } else {
        int32_t sr = NextScratchRegister();
        Load(sr, a);
        AluRegImm(ALU_AND, sr, int32_t(0xFC000000u));
        AluRegImm(ALU_CMP, sr, int32_t(0xE0000000u));
        JumpToLabelSlot(0, CC_NE, JUMP_SHORT);
    }
    Push(a);
    CallRel(reinterpret_cast<const void*>(MMU::Prefetch));
    AluRegImm8(ALU_ADD, ESP, 4);
    if (a.kind != Opnd::IMM) BindLabelSlot(0);
    LeaveIfTranslationOn();
}

// MOVCA.L R0,@Rn stores like MOV.L (no cache is modelled).
void FormMovcaL() {
    Opnd v = Src(0);
    Opnd a = Src(FieldN());
    EmitWrite(4, a, v);
}

// A privileged move of one control register (or of the other bank's).
template <auto Form, uint32_t Sh4Registers::*Reg>
void PrivilegedMove() {
    if (InPrivilegedMode()) Form(&(R().*Reg));
}
template <auto Form>
void PrivilegedBankMove() {
    if (InPrivilegedMode()) Form(BankRegister());
}

// STC SR,Rn and STC.L SR,@-Rn see T as the block has it.
void FormStcSr() { WriteValue(FieldN(), TReg()); }
void FormStcLSr() {
    StoreTBit();
    TranslateStoreControlRegisterPreDec(&R().SR);
}

// LDC Rm,SR and LDC.L @Rm+,SR: the new SR may select the other register
// bank, so the cache is written back and forgotten before the write; the
// block ends after them. The .L form steps Rm after the write, so with a
// bank switch it is the newly selected bank's Rm, as in the interpreter.
void CallWriteSr() {
    FullFlush();
    CallRel(reinterpret_cast<const void*>(WriteSR));
    AluRegImm8(ALU_ADD, ESP, 4);
}
void FormLdcSr() {
    Push(Src(FieldN()));
    CallWriteSr();
}
void FormLdcLSr() {
    uint32_t m = FieldN();
    EmitRead(4, Src(m), Option(OPT_LDST));
    PushReg(EAX);
    CallWriteSr();
    AluMemImm(ALU_ADD, RegAddr(m), SIZE32, 4);
}

}  // namespace

void TranslateMovImm() { FormMovImm(); }
void TranslateMov() { FormMov(); }
void TranslateMova() { FormMova(); }
void TranslateMovt() { FormMovt(); }
void TranslateMovWLoadPcRel() { FormLoadPcRel<2>(); }
void TranslateMovLLoadPcRel() { FormLoadPcRel<4>(); }
void TranslateSwapB() { FormSwapB(); }
void TranslateSwapW() { FormSwapW(); }
void TranslateExtuB() { FormExtuB(); }
void TranslateExtuW() { FormExtuW(); }
void TranslateExtsB() { FormExtsB(); }
void TranslateExtsW() { FormExtsW(); }
void TranslateXtrct() { FormXtrct(); }
void TranslateMovBLoad() { FormLoad<1>(); }
void TranslateMovWLoad() { FormLoad<2>(); }
void TranslateMovLLoad() { FormLoad<4>(); }
void TranslateMovBLoadPostInc() { FormLoadPostInc<1>(); }
void TranslateMovWLoadPostInc() { FormLoadPostInc<2>(); }
void TranslateMovLLoadPostInc() { FormLoadPostInc<4>(); }
void TranslateMovLLoadDisp() { FormMovLLoadDisp(); }
void TranslateMovBLoadDisp() { FormLoadDispR0<1>(); }
void TranslateMovWLoadDisp() { FormLoadDispR0<2>(); }
void TranslateMovBLoadIndexed() { FormLoadIndexed<1>(); }
void TranslateMovWLoadIndexed() { FormLoadIndexed<2>(); }
void TranslateMovLLoadIndexed() { FormLoadIndexed<4>(); }
void TranslateMovBLoadGbr() { FormLoadGbr<1>(); }
void TranslateMovWLoadGbr() { FormLoadGbr<2>(); }
void TranslateMovLLoadGbr() { FormLoadGbr<4>(); }
void TranslateMovBStore() { FormStore<1>(); }
void TranslateMovWStore() { FormStore<2>(); }
void TranslateMovLStore() { FormStore<4>(); }
void TranslateMovBStorePreDec() { FormStorePreDec<1>(); }
void TranslateMovWStorePreDec() { FormStorePreDec<2>(); }
void TranslateMovLStorePreDec() { FormStorePreDec<4>(); }
void TranslateMovLStoreDisp() { FormMovLStoreDisp(); }
void TranslateMovBStoreDisp() { FormStoreDispR0<1>(); }
void TranslateMovWStoreDisp() { FormStoreDispR0<2>(); }
void TranslateMovBStoreIndexed() { FormStoreIndexed<1>(); }
void TranslateMovWStoreIndexed() { FormStoreIndexed<2>(); }
void TranslateMovLStoreIndexed() { FormStoreIndexed<4>(); }
void TranslateMovBStoreGbr() { FormStoreGbr<1>(); }
void TranslateMovWStoreGbr() { FormStoreGbr<2>(); }
void TranslateMovLStoreGbr() { FormStoreGbr<4>(); }
void TranslateStcGbr() { TranslateStoreControlRegister(&R().GBR); }
void TranslateStsMach() { TranslateStoreControlRegister(&R().MACH); }
void TranslateStsMacl() { TranslateStoreControlRegister(&R().MACL); }
void TranslateStsPr() { TranslateStoreControlRegister(&R().PR); }
void TranslateStcLGbr() { TranslateStoreControlRegisterPreDec(&R().GBR); }
void TranslateStsLMach() { TranslateStoreControlRegisterPreDec(&R().MACH); }
void TranslateStsLMacl() { TranslateStoreControlRegisterPreDec(&R().MACL); }
void TranslateStsLPr() { TranslateStoreControlRegisterPreDec(&R().PR); }
void TranslateLdcGbr() { TranslateLoadControlRegister(&R().GBR); }
void TranslateLdsMach() { TranslateLoadControlRegister(&R().MACH); }
void TranslateLdsMacl() { TranslateLoadControlRegister(&R().MACL); }
void TranslateLdsPr() { TranslateLoadControlRegister(&R().PR); }
void TranslateLdcLGbr() { TranslateLoadControlRegisterPostInc(&R().GBR); }
void TranslateLdsLMach() { TranslateLoadControlRegisterPostInc(&R().MACH); }
void TranslateLdsLMacl() { TranslateLoadControlRegisterPostInc(&R().MACL); }
void TranslateLdsLPr() { TranslateLoadControlRegisterPostInc(&R().PR); }

void TranslateStcVbr() { PrivilegedMove<TranslateStoreControlRegister, &Sh4Registers::VBR>(); }
void TranslateStcSsr() { PrivilegedMove<TranslateStoreControlRegister, &Sh4Registers::SSR>(); }
void TranslateStcSpc() { PrivilegedMove<TranslateStoreControlRegister, &Sh4Registers::SPC>(); }
void TranslateStcDbr() { PrivilegedMove<TranslateStoreControlRegister, &Sh4Registers::DBR>(); }
void TranslateStcSgr() { PrivilegedMove<TranslateStoreControlRegister, &Sh4Registers::SGR>(); }
void TranslateStcBank() { PrivilegedBankMove<TranslateStoreControlRegister>(); }
void TranslateStcLVbr() { PrivilegedMove<TranslateStoreControlRegisterPreDec, &Sh4Registers::VBR>(); }
void TranslateStcLSsr() { PrivilegedMove<TranslateStoreControlRegisterPreDec, &Sh4Registers::SSR>(); }
void TranslateStcLSpc() { PrivilegedMove<TranslateStoreControlRegisterPreDec, &Sh4Registers::SPC>(); }
void TranslateStcLDbr() { PrivilegedMove<TranslateStoreControlRegisterPreDec, &Sh4Registers::DBR>(); }
void TranslateStcLSgr() { PrivilegedMove<TranslateStoreControlRegisterPreDec, &Sh4Registers::SGR>(); }
void TranslateStcLBank() { PrivilegedBankMove<TranslateStoreControlRegisterPreDec>(); }
void TranslateLdcVbr() { PrivilegedMove<TranslateLoadControlRegister, &Sh4Registers::VBR>(); }
void TranslateLdcSsr() { PrivilegedMove<TranslateLoadControlRegister, &Sh4Registers::SSR>(); }
void TranslateLdcSpc() { PrivilegedMove<TranslateLoadControlRegister, &Sh4Registers::SPC>(); }
void TranslateLdcDbr() { PrivilegedMove<TranslateLoadControlRegister, &Sh4Registers::DBR>(); }
void TranslateLdcBank() { PrivilegedBankMove<TranslateLoadControlRegister>(); }
void TranslateLdcLVbr() { PrivilegedMove<TranslateLoadControlRegisterPostInc, &Sh4Registers::VBR>(); }
void TranslateLdcLSsr() { PrivilegedMove<TranslateLoadControlRegisterPostInc, &Sh4Registers::SSR>(); }
void TranslateLdcLSpc() { PrivilegedMove<TranslateLoadControlRegisterPostInc, &Sh4Registers::SPC>(); }
void TranslateLdcLDbr() { PrivilegedMove<TranslateLoadControlRegisterPostInc, &Sh4Registers::DBR>(); }
void TranslateLdcLBank() { PrivilegedBankMove<TranslateLoadControlRegisterPostInc>(); }
void TranslateStcSr() {
    if (InPrivilegedMode()) FormStcSr();
}
void TranslateStcLSr() {
    if (InPrivilegedMode()) FormStcLSr();
}
void TranslateLdcSr() {
    if (InPrivilegedMode()) FormLdcSr();
}
void TranslateLdcLSr() {
    if (InPrivilegedMode()) FormLdcLSr();
}
void TranslateTasB() { FormTasB(); }
void TranslateTstB() { FormTstB(); }
void TranslateAndB() { FormGbrByteOp<ALU_AND>(); }
void TranslateOrB() { FormGbrByteOp<ALU_OR>(); }
void TranslateXorB() { FormGbrByteOp<ALU_XOR>(); }

void TranslatePref() {
    if (InPrivilegedMode()) FormPref();
}
void TranslateOcbi() { InPrivilegedMode(); }
void TranslateOcbp() { InPrivilegedMode(); }
void TranslateOcbwb() { InPrivilegedMode(); }
void TranslateMovcaL() { FormMovcaL(); }

}  // namespace SH4::r
