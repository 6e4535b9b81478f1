// Integer instruction forms. Register-register forms write mod 11, Mem forms
// an absolute [disp32], BaseDisp forms [base + disp]; immediates follow.
// A size that has no encoding in the form writes nothing.
#include "x86/emitter.h"
#include "x86/encode.h"

namespace X86 {

using namespace detail;

namespace {

// The unsigned compare refuses negative numbers too. The number ends up in a three-bit field or is
// multiplied by 8 into an opcode, so a larger one would select another instruction.
inline bool GroupOp(int32_t op) { return (uint32_t)op <= 7; }

// The 8-bit immediate form holds the value: signed for the arithmetic ops,
// 0..127 for OR/AND/XOR so that bit 7 of a mask is never sign-extended. The
// test is on the whole 32-bit immediate for 16-bit operands as well.
inline bool FitsImm8(int32_t op, int32_t imm) {
  // 0x52 has bits 1, 4 and 6 set, the numbers of OR, AND and XOR. Example: AND with -1 fails the
  // unsigned test and takes the full immediate, while AND with 0x7F fits. The op must already be
  // in 0..7, or the shift count is out of range.
  if ((0x52 >> op) & 1) return (uint32_t)imm <= 127;
  return imm >= -128 && imm <= 127;
}

// Two-byte opcode 0F xx with a 16-bit prefix for 16-bit operands; 32/16 only.
inline uint8_t* Op0F(uint8_t* p, int32_t code, uint8_t op) {
  // Only the 16-bit size is marked, so an 8-bit code would come out as the 32-bit form. Callers
  // turn 8-bit operands away first.
  p = SizePrefix(p, code);
  *p++ = 0x0F;
  *p++ = op;
  return p;
}

// MOVSX/MOVZX: op16 takes a 16-bit source into a 32-bit register, op16 - 1
// an 8-bit source into a 32- or 16-bit register.
inline uint8_t* ExtendOp(uint8_t* p, int32_t dst, int32_t sourceSize, uint8_t op16) {
  if (Is32(dst)) {
    // There is nothing to extend from 32 to 32 bits. A null result tells the caller not to commit,
    // which leaves the emit position where it was.
    if (Is32(sourceSize)) return nullptr;
    *p++ = 0x0F;
    *p++ = Is16(sourceSize) ? op16 : (uint8_t)(op16 - 1);
    return p;
  }
  // With op16 0xB7 this writes 66 0F B6, the zero extension of a byte into a 16-bit register.
  if (Is16(dst) && Is8(sourceSize)) {
    *p++ = 0x66;
    *p++ = 0x0F;
    *p++ = (uint8_t)(op16 - 1);
    return p;
  }
  return nullptr;
}

// Group forms F7 / F6 /n, FF / FE /n and friends on a register or memory.
inline void UnaryReg(int32_t reg, uint8_t op, uint8_t op8, int32_t n) {
  uint8_t* p = Reserve();
  p = SizedOp(p, reg, op, op8);
  // The operand goes into rm, because the reg field holds n, which picks the operation within the
  // opcode group.
  Commit(RegReg(p, n, reg));
}
inline void UnaryMem(const void* address, int32_t size, uint8_t op, uint8_t op8, int32_t n) {
  uint8_t* p = Reserve();
  p = SizedOp(p, size, op, op8);
  Commit(Mem(p, n, address));
}

}  // namespace

void MovRegImm(int32_t reg, int32_t imm) {
  // Loading ESP moves the stack, after which the homes' offsets no longer point at their words.
  UsesStackIfEsp(reg);
  uint8_t* p = Reserve();
  // The register is part of the opcode, so there is no ModRM byte. The instruction takes 5 bytes
  // for 32-bit, 4 for 16-bit and 2 for 8-bit registers.
  if (Is32(reg)) {
    *p++ = (uint8_t)(0xB8 + (reg & 7));
  } else if (Is16(reg)) {
    *p++ = 0x66;
    *p++ = (uint8_t)(0xB8 + (reg & 7));
  } else {
    *p++ = (uint8_t)(0xB0 + (reg & 7));
  }
  Commit(PutImm(p, reg, imm));
}

void MovRegReg(int32_t dst, int32_t src) {
  UsesStackIfEsp(dst);
  uint8_t* p = Reserve();
  // Opcodes 89 and 88 write to rm, so src sits in the reg field and dst in rm. The operand size
  // comes from dst alone.
  p = SizedOp(p, dst, 0x89, 0x88);
  Commit(RegReg(p, src, dst));
}

void MovRegMem(int32_t reg, const void* address) {
  UsesStackIfEsp(reg);
  uint8_t* p = Reserve();
  // The accumulator has a form without ModRM, 5 bytes instead of 6 for EAX. It can only hold an
  // absolute address, so an operand that is rebased onto a register must take the general form.
  if ((reg == EAX || reg == AX || reg == AL) && !Rebased(address)) {
    p = SizedOp(p, reg, 0xA1, 0xA0);
    Commit(Put32(p, Addr(address)));
    return;
  }
  p = SizedOp(p, reg, 0x8B, 0x8A);
  Commit(Mem(p, reg, address));
}

void MovRegBaseDisp(int32_t dst, int32_t base, int32_t disp) {
  uint8_t* p = Reserve();
  p = SizedOp(p, dst, 0x8B, 0x8A);
  // An ESP base marks the stack homes broken here, since the code then addresses the stack by
  // itself.
  Commit(BaseDisp(p, dst, base, disp));
}

void MovMemImm(const void* address, int32_t size, int32_t imm) {
  uint8_t* p = Reserve();
  p = SizedOp(p, size, 0xC7, 0xC6);
  // The reg field must be 0 for this opcode. The address bytes go first because the immediate
  // closes the instruction.
  p = Mem(p, 0, address);
  Commit(PutImm(p, size, imm));
}

void MovBaseDispImm(int32_t base, int32_t disp, int32_t size, int32_t imm) {
  uint8_t* p = Reserve();
  p = SizedOp(p, size, 0xC7, 0xC6);
  p = BaseDisp(p, 0, base, disp);
  Commit(PutImm(p, size, imm));
}

void MovMemReg(const void* address, int32_t reg) {
  uint8_t* p = Reserve();
  // Same limit as for the load: the short store has no ModRM byte and cannot address a homed word
  // or the state base.
  if ((reg == EAX || reg == AX || reg == AL) && !Rebased(address)) {
    p = SizedOp(p, reg, 0xA3, 0xA2);
    Commit(Put32(p, Addr(address)));
    return;
  }
  p = SizedOp(p, reg, 0x89, 0x88);
  Commit(Mem(p, reg, address));
}

void MovBaseDispReg(int32_t base, int32_t disp, int32_t reg) {
  uint8_t* p = Reserve();
  p = SizedOp(p, reg, 0x89, 0x88);
  Commit(BaseDisp(p, reg, base, disp));
}

void MovsxRegReg(int32_t dst, int32_t src) {
  // The code of src also gives the source size. Example: a 32-bit dst takes 0F BF from a 16-bit
  // register and 0F BE from an 8-bit one.
  uint8_t* p = ExtendOp(Reserve(), dst, src, 0xBF);
  if (p) Commit(RegReg(p, dst, src));
}

void MovsxRegMem(int32_t dst, const void* address, int32_t sourceSize) {
  uint8_t* p = ExtendOp(Reserve(), dst, sourceSize, 0xBF);
  if (p) Commit(Mem(p, dst, address));
}

void MovsxRegBaseDisp(int32_t dst, int32_t base, int32_t disp, int32_t sourceSize) {
  uint8_t* p = ExtendOp(Reserve(), dst, sourceSize, 0xBF);
  if (p) Commit(BaseDisp(p, dst, base, disp));
}

void MovzxRegReg(int32_t dst, int32_t src) {
  // Opcode B7 zero-extends where BF sign-extends; the allowed size pairs are the same.
  uint8_t* p = ExtendOp(Reserve(), dst, src, 0xB7);
  if (p) Commit(RegReg(p, dst, src));
}

void MovzxRegMem(int32_t dst, const void* address, int32_t sourceSize) {
  uint8_t* p = ExtendOp(Reserve(), dst, sourceSize, 0xB7);
  if (p) Commit(Mem(p, dst, address));
}

void MovzxRegBaseDisp(int32_t dst, int32_t base, int32_t disp, int32_t sourceSize) {
  uint8_t* p = ExtendOp(Reserve(), dst, sourceSize, 0xB7);
  if (p) Commit(BaseDisp(p, dst, base, disp));
}

void CmovRegReg(int32_t cc, int32_t dst, int32_t src) {
  if (Is8(dst)) return;
  // The mask keeps the opcode within 0x40..0x4F. Condition 4, for example, gives 0F 44.
  uint8_t* p = Op0F(Reserve(), dst, (uint8_t)(0x40 + (cc & 15)));
  Commit(RegReg(p, dst, src));
}

// The processor reads the memory operand even when the condition is false, so the address must be
// readable either way.
void CmovRegMem(int32_t cc, int32_t dst, const void* address) {
  if (Is8(dst)) return;
  uint8_t* p = Op0F(Reserve(), dst, (uint8_t)(0x40 + (cc & 15)));
  Commit(Mem(p, dst, address));
}

void XchgRegReg(int32_t a, int32_t b) {
  uint8_t* p = Reserve();
  // The one-byte form exists only for the accumulator. Exchanging it with itself is left to the
  // general form, because 0x90 is NOP.
  if ((a == EAX && b != EAX) || (a == AX && b != AX)) {
    p = SizePrefix(p, a);
    *p++ = (uint8_t)(0x90 + (b & 7));
    Commit(p);
    return;
  }
  p = SizedOp(p, a, 0x87, 0x86);
  Commit(RegReg(p, a, b));
}

// An exchange with memory locks the bus implicitly, so it is atomic but slower than a plain load
// and store.
void XchgRegMem(int32_t reg, const void* address) {
  uint8_t* p = Reserve();
  p = SizedOp(p, reg, 0x87, 0x86);
  Commit(Mem(p, reg, address));
}

void PushImm(int32_t imm, int32_t size) {
  UsesStack();
  uint8_t* p = Reserve();
  // The byte is sign-extended when pushed, and ESP still moves by 4. The 16-bit form moves it by
  // only 2.
  if (Is8(size)) {
    *p++ = 0x6A;
  } else {
    p = SizePrefix(p, size);
    *p++ = 0x68;
  }
  Commit(PutImm(p, size, imm));
}

void PushReg(int32_t reg) {
  // Pushing moves ESP, so every [esp + 4 * i] offset handed out for a homed word would be off from
  // here on.
  UsesStack();
  if (Is8(reg)) return;
  uint8_t* p = SizePrefix(Reserve(), reg);
  *p++ = (uint8_t)(0x50 + (reg & 7));
  Commit(p);
}

void PushMem(const void* address, int32_t size) {
  UsesStack();
  if (Is8(size)) return;
  uint8_t* p = SizePrefix(Reserve(), size);
  *p++ = 0xFF;
  Commit(Mem(p, 6, address));
}

void Pushfd() {
  UsesStack();
  EmitByte(0x9C);
}

void PopReg(int32_t reg) {
  UsesStack();
  // The popped value replaces the origin held by this register, so later operands have to go back
  // to absolute addresses.
  if (reg == Emitter.base.reg) Emitter.base.on = 0;
  if (Is8(reg)) return;
  uint8_t* p = SizePrefix(Reserve(), reg);
  *p++ = (uint8_t)(0x58 + (reg & 7));
  Commit(p);
}

void PopMem(const void* address, int32_t size) {
  UsesStack();
  if (Is8(size)) return;
  uint8_t* p = SizePrefix(Reserve(), size);
  *p++ = 0x8F;
  Commit(Mem(p, 0, address));
}

void Popfd() {
  UsesStack();
  EmitByte(0x9D);
}

void BtRegImm(int32_t reg, int32_t bit) {
  if (Is8(reg)) return;
  uint8_t* p = Op0F(Reserve(), reg, 0xBA);
  // The 4 selects BT within the 0F BA group. The tested bit ends up in the carry flag and the
  // operand stays unchanged.
  p = RegReg(p, 4, reg);
  *p++ = (uint8_t)bit;
  Commit(p);
}

void BtRegReg(int32_t reg, int32_t bitReg) {
  if (Is8(reg)) return;
  uint8_t* p = Op0F(Reserve(), reg, 0xA3);
  // The register with the bit number goes into the reg field and the tested one into rm. The
  // number is taken modulo the operand size.
  Commit(RegReg(p, bitReg, reg));
}

void BtMemImm(const void* address, int32_t size, int32_t bit) {
  if (Is8(size)) return;
  uint8_t* p = Op0F(Reserve(), size, 0xBA);
  p = Mem(p, 4, address);
  *p++ = (uint8_t)bit;
  Commit(p);
}

void BtMemReg(const void* address, int32_t bitReg) {
  if (Is8(bitReg)) return;
  uint8_t* p = Op0F(Reserve(), bitReg, 0xA3);
  // Unlike the register form, the bit number is not reduced to the operand size. Bit 35 of a
  // 32-bit operand at A is bit 3 of the word at A + 4.
  Commit(Mem(p, bitReg, address));
}

void Bswap(int32_t reg) {
  // BSWAP has no defined result for 16-bit registers and no 8-bit form, so only 32-bit ones are
  // encoded.
  if (!Is32(reg)) return;
  uint8_t* p = Reserve();
  *p++ = 0x0F;
  *p++ = (uint8_t)(0xC8 + (reg & 7));
  Commit(p);
}

void AluRegImm32(int32_t op, int32_t reg, int32_t imm) {
  UsesStackIfEsp(reg);
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  if (reg == EAX || reg == AX || reg == AL) {
    // The accumulator form drops the ModRM byte. Example: op 5 gives 0x05 + 40 = 0x2D for EAX and
    // 0x2C for AL.
    p = SizedOp(p, reg, (uint8_t)(0x05 + op * 8), (uint8_t)(0x04 + op * 8));
  } else {
    p = SizedOp(p, reg, 0x81, 0x80);
    p = RegReg(p, op, reg);
  }
  Commit(PutImm(p, reg, imm));
}

void AluRegReg(int32_t op, int32_t dst, int32_t src) {
  UsesStackIfEsp(dst);
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  // This opcode column writes to rm, so dst goes there. Example: op 6 on EAX with itself is 31 C0.
  p = SizedOp(p, dst, (uint8_t)(0x01 + op * 8), (uint8_t)(op * 8));
  Commit(RegReg(p, src, dst));
}

void AluRegMem(int32_t op, int32_t reg, const void* address) {
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  // The 03 and 02 columns reverse the direction: the register is the destination and memory the
  // source.
  p = SizedOp(p, reg, (uint8_t)(0x03 + op * 8), (uint8_t)(0x02 + op * 8));
  Commit(Mem(p, reg, address));
}

void AluMemImm32(int32_t op, const void* address, int32_t size, int32_t imm) {
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  p = SizedOp(p, size, 0x81, 0x80);
  p = Mem(p, op, address);
  Commit(PutImm(p, size, imm));
}

void AluMemReg(int32_t op, const void* address, int32_t reg) {
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  p = SizedOp(p, reg, (uint8_t)(0x01 + op * 8), (uint8_t)(op * 8));
  Commit(Mem(p, reg, address));
}

// Opcode 83 sign-extends its byte to the operand size, so the caller must pass a value in
// -128..127. An imm8 of 0x80 would act as -128.
void AluRegImm8(int32_t op, int32_t reg, int32_t imm8) {
  UsesStackIfEsp(reg);
  if (!GroupOp(op) || Is8(reg)) return;
  uint8_t* p = SizePrefix(Reserve(), reg);
  *p++ = 0x83;
  p = RegReg(p, op, reg);
  *p++ = (uint8_t)imm8;
  Commit(p);
}

void AluMemImm8(int32_t op, const void* address, int32_t size, int32_t imm8) {
  if (!GroupOp(op) || Is8(size)) return;
  uint8_t* p = SizePrefix(Reserve(), size);
  *p++ = 0x83;
  p = Mem(p, op, address);
  *p++ = (uint8_t)imm8;
  Commit(p);
}

void AluRegImm(int32_t op, int32_t reg, int32_t imm) {
  // Also protects FitsImm8 below, which shifts by op. Example: adding 5 to EAX becomes 83 C0 05, 3
  // bytes where the full form needs 5.
  if (!GroupOp(op)) return;
  // An 8-bit operand has no sign-extended form; its full form is one byte.
  if (!Is8(reg) && FitsImm8(op, imm))
    AluRegImm8(op, reg, imm);
  else
    AluRegImm32(op, reg, imm);
}

void AluMemImm(int32_t op, const void* address, int32_t size, int32_t imm) {
  if (!GroupOp(op)) return;
  // Same choice as for registers. For a 32-bit operand the short form saves three bytes.
  if (!Is8(size) && FitsImm8(op, imm))
    AluMemImm8(op, address, size, imm);
  else
    AluMemImm32(op, address, size, imm);
}

void TestRegImm(int32_t reg, int32_t imm) {
  uint8_t* p = Reserve();
  // TEST has no sign-extended byte form, so the immediate always takes the full operand size and
  // only the accumulator gets a shorter encoding.
  if (reg == EAX || reg == AX || reg == AL) {
    p = SizedOp(p, reg, 0xA9, 0xA8);
  } else {
    p = SizedOp(p, reg, 0xF7, 0xF6);
    p = RegReg(p, 0, reg);
  }
  Commit(PutImm(p, reg, imm));
}

void TestRegReg(int32_t a, int32_t b) {
  uint8_t* p = Reserve();
  p = SizedOp(p, a, 0x85, 0x84);
  Commit(RegReg(p, b, a));
}

void TestMemImm(const void* address, int32_t size, int32_t imm) {
  uint8_t* p = Reserve();
  p = SizedOp(p, size, 0xF7, 0xF6);
  p = Mem(p, 0, address);
  Commit(PutImm(p, size, imm));
}

void TestMemReg(const void* address, int32_t reg) {
  uint8_t* p = Reserve();
  p = SizedOp(p, reg, 0x85, 0x84);
  Commit(Mem(p, reg, address));
}

// The F7 and F6 group serves several operations through its reg field: 2 is NOT, 3 NEG, 4 MUL and
// 5 IMUL.
void NegReg(int32_t reg) { UnaryReg(reg, 0xF7, 0xF6, 3); }
void NegMem(const void* address, int32_t size) { UnaryMem(address, size, 0xF7, 0xF6, 3); }
void NotReg(int32_t reg) { UnaryReg(reg, 0xF7, 0xF6, 2); }
void NotMem(const void* address, int32_t size) { UnaryMem(address, size, 0xF7, 0xF6, 2); }

void DecReg(int32_t reg) {
  // The one-byte opcodes that hold the register cover only 32-bit and 16-bit operands. DEC and INC
  // leave the carry flag as it was, unlike SUB and ADD with 1.
  if (Is8(reg)) {
    UnaryReg(reg, 0xFF, 0xFE, 1);
    return;
  }
  uint8_t* p = SizePrefix(Reserve(), reg);
  *p++ = (uint8_t)(0x48 + (reg & 7));
  Commit(p);
}
void DecMem(const void* address, int32_t size) { UnaryMem(address, size, 0xFF, 0xFE, 1); }

void IncReg(int32_t reg) {
  if (Is8(reg)) {
    UnaryReg(reg, 0xFF, 0xFE, 0);
    return;
  }
  uint8_t* p = SizePrefix(Reserve(), reg);
  *p++ = (uint8_t)(0x40 + (reg & 7));
  Commit(p);
}
void IncMem(const void* address, int32_t size) { UnaryMem(address, size, 0xFF, 0xFE, 0); }

// The one-operand form multiplies the accumulator and writes the double-width product, EDX:EAX for
// 32-bit operands, so both registers are overwritten.
void ImulReg(int32_t reg) { UnaryReg(reg, 0xF7, 0xF6, 5); }
void ImulMem(const void* address, int32_t size) { UnaryMem(address, size, 0xF7, 0xF6, 5); }

void ImulRegReg(int32_t dst, int32_t src) {
  if (Is8(dst)) return;
  uint8_t* p = Op0F(Reserve(), dst, 0xAF);
  // Here dst is in the reg field and src in rm, the reverse of the 89 and 01 opcodes above.
  Commit(RegReg(p, dst, src));
}

void ImulRegMem(int32_t dst, const void* address) {
  if (Is8(dst)) return;
  uint8_t* p = Op0F(Reserve(), dst, 0xAF);
  Commit(Mem(p, dst, address));
}

void ImulRegRegImm(int32_t dst, int32_t src, int32_t imm) {
  if (Is8(dst)) return;
  uint8_t* p = SizePrefix(Reserve(), dst);
  *p++ = 0x69;
  p = RegReg(p, dst, src);
  // Opcode 69 takes an immediate of the operand's size, 4 or 2 bytes, sized by dst.
  Commit(PutImm(p, dst, imm));
}

void ImulRegMemImm(int32_t dst, const void* address, int32_t imm) {
  if (Is8(dst)) return;
  uint8_t* p = SizePrefix(Reserve(), dst);
  *p++ = 0x69;
  p = Mem(p, dst, address);
  Commit(PutImm(p, dst, imm));
}

void MulReg(int32_t reg) { UnaryReg(reg, 0xF7, 0xF6, 4); }
void MulMem(const void* address, int32_t size) { UnaryMem(address, size, 0xF7, 0xF6, 4); }

void ShiftRegImm(int32_t op, int32_t reg, int32_t count) {
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  // A shift by one has its own opcode without a count byte. A count of 0 still writes the general
  // form, which changes neither operand nor flags.
  if (count == 1) {
    p = SizedOp(p, reg, 0xD1, 0xD0);
    Commit(RegReg(p, op, reg));
    return;
  }
  p = SizedOp(p, reg, 0xC1, 0xC0);
  p = RegReg(p, op, reg);
  *p++ = (uint8_t)count;
  Commit(p);
}

void ShiftMemImm(int32_t op, const void* address, int32_t size, int32_t count) {
  if (!GroupOp(op)) return;
  uint8_t* p = Reserve();
  if (count == 1) {
    p = SizedOp(p, size, 0xD1, 0xD0);
    Commit(Mem(p, op, address));
    return;
  }
  p = SizedOp(p, size, 0xC1, 0xC0);
  p = Mem(p, op, address);
  *p++ = (uint8_t)count;
  Commit(p);
}

void ShiftRegCl(int32_t op, int32_t reg) {
  if (!GroupOp(op)) return;
  // The count comes from CL at run time, and op becomes the reg field of the D3 or D2 group.
  UnaryReg(reg, 0xD3, 0xD2, op);
}

void ShiftMemCl(int32_t op, const void* address, int32_t size) {
  if (!GroupOp(op)) return;
  UnaryMem(address, size, 0xD3, 0xD2, op);
}

void ShldRegRegImm(int32_t dst, int32_t src, int32_t count) {
  if (Is8(dst)) return;
  uint8_t* p = Op0F(Reserve(), dst, 0xA4);
  // dst is shifted and sits in rm; src in the reg field supplies the bits that move in and is not
  // changed. SHRD below uses the same layout.
  p = RegReg(p, src, dst);
  *p++ = (uint8_t)count;
  Commit(p);
}

void ShrdRegRegImm(int32_t dst, int32_t src, int32_t count) {
  if (Is8(dst)) return;
  uint8_t* p = Op0F(Reserve(), dst, 0xAC);
  p = RegReg(p, src, dst);
  *p++ = (uint8_t)count;
  Commit(p);
}

void SetccReg(int32_t cc, int32_t reg) {
  // SETcc writes one byte, 0 or 1, and leaves the rest of the full register as it was, so there is
  // no wider form.
  if (!Is8(reg)) return;
  uint8_t* p = Reserve();
  *p++ = 0x0F;
  *p++ = (uint8_t)(0x90 + (cc & 15));
  Commit(RegReg(p, 0, reg));
}

void SetccMem(int32_t cc, const void* address) {
  uint8_t* p = Reserve();
  *p++ = 0x0F;
  *p++ = (uint8_t)(0x90 + (cc & 15));
  Commit(Mem(p, 0, address));
}

void SetCarry(int32_t bit) { EmitByte(bit ? 0xF9 : 0xF8); }

void Cmc() { EmitByte(0xF5); }

void CallRel(const void* target) {
  UsesStack();
  uint8_t* p = Reserve(5);
  *p = 0xE8;
  // The distance counts from the end of the 5-byte instruction, and unsigned wraparound covers
  // backward targets. Example: a call at 0x2000 to 0x1000 stores 0xFFFFEFFB. It uses p because
  // Reserve may return a different place than the old emit pointer.
  Commit(Put32(p + 1, Addr(target) - (Addr(p) + 5)));
}

void CallReg(int32_t reg) {
  UsesStack();
  uint8_t* p = Reserve();
  *p++ = 0xFF;
  Commit(RegReg(p, 2, reg));
}

void CallMem(const void* address) {
  UsesStack();
  uint8_t* p = Reserve();
  *p++ = 0xFF;
  Commit(Mem(p, 2, address));
}

void Ret(int32_t n) {
  UsesStack();
  uint8_t* p = Reserve(3);
  // A nonzero n takes the form that also drops n bytes of arguments after the return address; only
  // its low 16 bits are stored.
  if (n == 0) {
    *p++ = 0xC3;
  } else {
    *p++ = 0xC2;
    p = Put16(p, (uint32_t)n);
  }
  Commit(p);
}

void JmpRel(const void* target) {
  uint8_t* p = Reserve(5);
  *p = 0xE9;
  // Same distance as in CallRel, but a jump pushes nothing, so the stack homes stay valid.
  Commit(Put32(p + 1, Addr(target) - (Addr(p) + 5)));
}

void JmpReg(int32_t reg) {
  uint8_t* p = Reserve();
  *p++ = 0xFF;
  Commit(RegReg(p, 4, reg));
}

void JmpMem(const void* address) {
  uint8_t* p = Reserve();
  *p++ = 0xFF;
  // The jump goes to the address stored in this memory word, not to the word itself.
  Commit(Mem(p, 4, address));
}

void Jcxz(int32_t rel8) {
  // The 67 prefix makes the instruction test CX instead of ECX. rel8 counts from the end of these
  // 3 bytes.
  uint8_t* p = Reserve(3);
  *p++ = 0x67;
  *p++ = 0xE3;
  *p++ = (uint8_t)rel8;
  Commit(p);
}

void Jecxz(int32_t rel8) {
  // rel8 counts from the end of the 2 bytes and must lie in -128..127, as only its low byte is
  // kept. A value of -2 would jump back to this instruction.
  uint8_t* p = Reserve(2);
  *p++ = 0xE3;
  *p++ = (uint8_t)rel8;
  Commit(p);
}

}  // namespace X86
