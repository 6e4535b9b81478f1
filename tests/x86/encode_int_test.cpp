// Integer forms against GNU as over tables of registers, memory operands and
// immediates at the encoding boundaries.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "tests/x86/asm_check.h"
#include "x86/emitter.h"

using namespace x86test;

namespace {

// The index is the operation number, which is also the reg field of the 80/81/83 opcodes; the
// arithmetic test relies on 1, 4 and 6 being or, and, xor.
const char* const kAlu[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
// SAL (6) is left out: as writes /4 for it, the emitter the operation number.
const int kShiftOps[] = {0, 1, 2, 3, 4, 5, 7};
// "sal" holds slot 6 so that "sar" stays at its number 7; the loop over kShiftOps does not reach
// it.
const char* const kShift[8] = {"rol", "ror", "rcl", "rcr", "shl", "shr", "sal", "sar"};

// Has values on both sides of the signed byte range, where the short immediate form ends, and the
// 32-bit extremes. Each must fit in int32_t, as the tests cast to it.
const std::vector<int64_t>& Imms32() {
  static const std::vector<int64_t> v = {0, 1, -1, 127, -128, 128, -129, 255, 0x80,
                                         0x7FFFFFFF, INT_MIN, 0x12345678, -0x12345678};
  return v;
}
// 16-bit immediates, written as the unsigned value as would assemble.
const std::vector<int64_t>& Imms16() {
  // 0xFF80 and 0xFFFF are -128 and -1 as signed words, but they reach the emitter as 65408 and
  // 65535, which matters where the encoding is chosen by value.
  static const std::vector<int64_t> v = {0, 1, 0x7F, 0x80, 0xFF, 0x1234, 0x7FFF, 0x8000, 0xFF80, 0xFFFF};
  return v;
}
const std::vector<int64_t>& Imms8() {
  static const std::vector<int64_t> v = {0, 1, 0x7F, 0x80, 0xFF};
  return v;
}
// Accepts a register code or a width, like PtrName: 0x25 and 32 both select the 32-bit list, and a
// value with neither size bit selects the byte list.
const std::vector<int64_t>& ImmsFor(int32_t code) {
  return (code & 0x20) ? Imms32() : (code & 0x10) ? Imms16() : Imms8();
}
// Byte operands are written as size 0, not 8, to agree with register codes, where neither size bit
// is set.
const std::vector<int32_t>& Sizes() {
  static const std::vector<int32_t> v = {32, 16, 0};
  return v;
}
// AH is not included: only the low byte of the accumulator has short encodings.
bool IsAcc(int32_t code) { return code == X86::EAX || code == X86::AX || code == X86::AL; }

// Every absolute and [base + disp] operand with its text, for forms that
// come in Mem and BaseDisp variants.
struct MemOperand {
  // Selects which of the fields below count; the builders leave the others at zero.
  bool absolute;
  uint32_t address;
  int32_t base, disp;
  // The size comes from the caller, so one operand list serves all three widths.
  std::string Text(int32_t sizeCode) const {
    return std::string(PtrName(sizeCode)) + " " + (absolute ? AbsText(address) : BaseDispText(base, disp));
  }
};
std::vector<MemOperand> AbsOperands() {
  std::vector<MemOperand> v;
  for (uint32_t a : AbsAddresses()) v.push_back({true, a, 0, 0});
  return v;
}
std::vector<MemOperand> BaseDispOperands() {
  std::vector<MemOperand> v;
  // Gives 8 bases times 9 displacements, 72 operands, among them esp, which needs a SIB byte, and
  // ebp, which has no form without a displacement.
  for (const Reg& b : Regs32())
    for (int32_t d : Displacements()) v.push_back({false, 0, b.code, d});
  return v;
}

TEST(X86Encoding, Moves) {
  AsmBatch b;
  for (const Reg& r : AllRegs()) {
    for (int64_t i : ImmsFor(r.code))
      b.Add("mov " + std::string(r.name) + ", " + Num(i), [&] { X86::MovRegImm(r.code, (int32_t)i); });
    for (const Reg& s : AllRegs()) {
      // Bits 0x30 hold the width, so this drops pairs such as eax (0x20) with ax (0x10), which mov
      // cannot encode.
      if ((s.code & 0x30) != (r.code & 0x30)) continue;
      // Two opcodes can express a register-to-register move. The prefix pins the one with the
      // source in the reg field, so that as has a single answer to compare.
      b.Add("{store} mov " + std::string(r.name) + ", " + s.name, [&] { X86::MovRegReg(r.code, s.code); });
    }
    // For eax, ax and al, as picks the short opcodes that carry a bare address and no ModRM byte,
    // so the emitter must do so too for these cases to match.
    for (const MemOperand& m : AbsOperands()) {
      b.Add("mov " + std::string(r.name) + ", " + m.Text(r.code), [&] { X86::MovRegMem(r.code, Ptr(m.address)); });
      b.Add("mov " + m.Text(r.code) + ", " + r.name, [&] { X86::MovMemReg(Ptr(m.address), r.code); });
    }
    for (const MemOperand& m : BaseDispOperands()) {
      b.Add("mov " + std::string(r.name) + ", " + m.Text(r.code),
            [&] { X86::MovRegBaseDisp(r.code, m.base, m.disp); });
      b.Add("mov " + m.Text(r.code) + ", " + r.name, [&] { X86::MovBaseDispReg(m.base, m.disp, r.code); });
    }
  }
  // With a memory destination and an immediate there is no register to give the width, so it is
  // passed separately and shown in the text as the pointer size.
  for (int32_t size : Sizes()) {
    for (int64_t i : ImmsFor(size)) {
      for (const MemOperand& m : AbsOperands())
        b.Add("mov " + m.Text(size) + ", " + Num(i), [&] { X86::MovMemImm(Ptr(m.address), size, (int32_t)i); });
      for (const MemOperand& m : BaseDispOperands())
        b.Add("mov " + m.Text(size) + ", " + Num(i),
              [&] { X86::MovBaseDispImm(m.base, m.disp, size, (int32_t)i); });
    }
  }
  b.Check();
}

TEST(X86Encoding, SignAndZeroExtension) {
  AsmBatch b;
  // The memory variants take the source width as their last argument, because the destination
  // register does not tell whether a byte or a word is read.
  struct Ext {
    const char* name;
    void (*rr)(int32_t, int32_t);
    void (*rm)(int32_t, const void*, int32_t);
    void (*rbd)(int32_t, int32_t, int32_t, int32_t);
  };
  const Ext exts[] = {{"movsx", X86::MovsxRegReg, X86::MovsxRegMem, X86::MovsxRegBaseDisp},
                      {"movzx", X86::MovzxRegReg, X86::MovzxRegMem, X86::MovzxRegBaseDisp}};
  for (const Ext& e : exts) {
    for (const Reg& d : Regs32()) {
      for (const Reg& s : Regs16()) b.Add(std::string(e.name) + " " + d.name + ", " + s.name, [&] { e.rr(d.code, s.code); });
      for (const Reg& s : Regs8()) b.Add(std::string(e.name) + " " + d.name + ", " + s.name, [&] { e.rr(d.code, s.code); });
      // These are source widths for a 32-bit destination: 16 for a word, 0 for a byte.
      for (int32_t src : {16, 0}) {
        for (const MemOperand& m : AbsOperands())
          b.Add(std::string(e.name) + " " + d.name + ", " + m.Text(src), [&] { e.rm(d.code, Ptr(m.address), src); });
        for (const MemOperand& m : BaseDispOperands())
          b.Add(std::string(e.name) + " " + d.name + ", " + m.Text(src), [&] { e.rbd(d.code, m.base, m.disp, src); });
      }
    }
    // A 16-bit destination can only be extended from a byte, hence the fixed size 0 below.
    for (const Reg& d : Regs16()) {
      for (const Reg& s : Regs8()) b.Add(std::string(e.name) + " " + d.name + ", " + s.name, [&] { e.rr(d.code, s.code); });
      for (const MemOperand& m : AbsOperands())
        b.Add(std::string(e.name) + " " + d.name + ", " + m.Text(0), [&] { e.rm(d.code, Ptr(m.address), 0); });
      for (const MemOperand& m : BaseDispOperands())
        b.Add(std::string(e.name) + " " + d.name + ", " + m.Text(0), [&] { e.rbd(d.code, m.base, m.disp, 0); });
    }
  }
  b.Check();
}

TEST(X86Encoding, CmovXchgPushPop) {
  AsmBatch b;
  for (int cc = 0; cc < 16; cc++) {
    // cmov has no 8-bit form, so only these two sets are used. The loop goes over pointers, which
    // avoids copying the vectors into the list.
    for (const auto* set : {&Regs32(), &Regs16()}) {
      for (const Reg& d : *set) {
        for (const Reg& s : *set)
          b.Add("cmov" + std::string(kCond[cc]) + " " + d.name + ", " + s.name, [&] { X86::CmovRegReg(cc, d.code, s.code); });
        b.Add("cmov" + std::string(kCond[cc]) + " " + d.name + ", " + PtrName(d.code) + " " + AbsText(0x12345678),
              [&] { X86::CmovRegMem(cc, d.code, Ptr(0x12345678)); });
      }
    }
  }
  for (const Reg& a : AllRegs()) {
    for (const Reg& c : AllRegs()) {
      if ((a.code & 0x30) != (c.code & 0x30)) continue;
      // as writes 90+r for any accumulator operand; only the first-operand
      // case is the short form here (see XchgWithAccumulatorSecond).
      if (!(a.code & 0x30) || !IsAcc(c.code)) {
        // Without a prefix as takes the one-byte form for eax or ax in first place; {load} pins
        // the ModRM form and its operand order elsewhere. AL counts as an accumulator but has no
        // one-byte form, so byte pairs get the prefix as well.
        std::string pre = IsAcc(a.code) && (a.code & 0x30) ? "" : "{load} ";
        b.Add(pre + "xchg " + a.name + ", " + c.name, [&] { X86::XchgRegReg(a.code, c.code); });
      }
    }
    for (uint32_t addr : AbsAddresses())
      b.Add("xchg " + std::string(a.name) + ", " + PtrName(a.code) + " " + AbsText(addr),
            [&] { X86::XchgRegMem(a.code, Ptr(addr)); });
  }
  // Size 32 asks for the full immediate even for 0 or 1, which as would otherwise shorten to a
  // byte, hence the symbol.
  for (int64_t i : Imms32()) b.Add("push " + b.Imm32(i), [&] { X86::PushImm((int32_t)i, 32); });
  for (int64_t i : Imms16()) b.Add("push word ptr " + b.Imm32(i), [&] { X86::PushImm((int32_t)i, 16); });
  // Size 0 is the sign-extended byte form, so the values stay within -128 to 127 and as shortens
  // the plain number by itself.
  for (int64_t i : {0, 1, -1, 127, -128}) b.Add("push " + Num(i), [&] { X86::PushImm((int32_t)i, 0); });
  for (const auto* set : {&Regs32(), &Regs16()}) {
    for (const Reg& r : *set) {
      b.Add("push " + std::string(r.name), [&] { X86::PushReg(r.code); });
      b.Add("pop " + std::string(r.name), [&] { X86::PopReg(r.code); });
    }
  }
  // push and pop have no byte-sized memory operand, so size 0 is left out.
  for (int32_t size : {32, 16}) {
    for (uint32_t addr : AbsAddresses()) {
      b.Add("push " + std::string(PtrName(size)) + " " + AbsText(addr), [&] { X86::PushMem(Ptr(addr), size); });
      b.Add("pop " + std::string(PtrName(size)) + " " + AbsText(addr), [&] { X86::PopMem(Ptr(addr), size); });
    }
  }
  b.Add("pushfd", [] { X86::Pushfd(); });
  b.Add("popfd", [] { X86::Popfd(); });
  b.Check();
}

TEST(X86Encoding, BitTestAndByteSwap) {
  AsmBatch b;
  for (const auto* set : {&Regs32(), &Regs16()}) {
    for (const Reg& r : *set) {
      // Bit 31 lies outside a 16-bit register, yet the text keeps it, so the emitter must write
      // the number unreduced.
      for (int bit : {0, 1, 15, 31})
        b.Add("bt " + std::string(r.name) + ", " + Num(bit), [&] { X86::BtRegImm(r.code, bit); });
      for (const Reg& s : *set) b.Add("bt " + std::string(r.name) + ", " + s.name, [&] { X86::BtRegReg(r.code, s.code); });
      for (uint32_t addr : AbsAddresses()) {
        b.Add("bt " + std::string(PtrName(r.code)) + " " + AbsText(addr) + ", " + r.name,
              [&] { X86::BtMemReg(Ptr(addr), r.code); });
        // Here the register supplies only the width in the text, so the same line recurs for the
        // eight registers of a set.
        b.Add("bt " + std::string(PtrName(r.code)) + " " + AbsText(addr) + ", 29",
              [&] { X86::BtMemImm(Ptr(addr), r.code, 29); });
      }
    }
  }
  // bswap is tested on 32-bit registers only, as its result for a 16-bit operand is undefined.
  for (const Reg& r : Regs32()) b.Add("bswap " + std::string(r.name), [&] { X86::Bswap(r.code); });
  b.Check();
}

TEST(X86Encoding, GroupOneArithmetic) {
  AsmBatch b;
  for (int op = 0; op < 8; op++) {
    const std::string mn = kAlu[op];
    // True for or, and, xor, for which the choosing form takes the byte encoding only for 0 to
    // 127.
    const bool logical = op == 1 || op == 4 || op == 6;
    for (const Reg& r : AllRegs()) {
      const std::string rn = r.name;
      for (int64_t i : ImmsFor(r.code)) {
        // The explicit full-size form, on the accumulator its short encoding.
        b.Add(mn + " " + rn + ", " + ((r.code & 0x30) ? b.Imm32(i) : Num(i)),
              [&] { X86::AluRegImm32(op, r.code, (int32_t)i); });
        if (!(r.code & 0x30)) {
          // No sign-extended form for 8-bit operands: the choosing form is the full one.
          b.Add(mn + " " + rn + ", " + Num(i), [&] { X86::AluRegImm(op, r.code, (int32_t)i); });
        } else {
          // The choosing form: a mask with bit 7 set is never sign-extended.
          // A 16-bit operand is judged by the immediate as passed, so 0xFFFF
          // keeps the full form and only -1 takes the short one.
          bool shortForm = logical ? (i >= 0 && i <= 127) : (i >= -128 && i <= 127);
          // A plain number lets as shorten, and Imm32 forbids it. "add ecx, 127" is short and 128
          // is full; "or ecx, -1" must be full although as would shorten it, so it needs the
          // symbol.
          b.Add(mn + " " + rn + ", " + (shortForm ? Num(i) : b.Imm32(i)),
                [&] { X86::AluRegImm(op, r.code, (int32_t)i); });
        }
      }
      // The 16-bit list has no negative values, so the sign-extended side is covered here.
      if ((r.code & 0x30) == 0x10)
        for (int64_t i : {-1, -128, -129}) {
          bool shortForm = !logical && i >= -128;
          // The full form is spelled as the unsigned word: -129 becomes 0xFF7F, and for the
          // logical operations -1 becomes 0xFFFF.
          b.Add(mn + " " + rn + ", " + (shortForm ? Num(i) : b.Imm32(i & 0xFFFF)),
                [&] { X86::AluRegImm(op, r.code, (int32_t)i); });
        }
      // The byte form is requested outright here, so it applies to the logical operations too,
      // even with -1; a plain number makes as choose the same.
      if (r.code & 0x30)
        for (int64_t i : {0, 1, -1, 127, -128})
          b.Add(mn + " " + rn + ", " + Num(i), [&] { X86::AluRegImm8(op, r.code, (int32_t)i); });
      // As with mov, either operand could go in the reg field; {store} fixes the choice.
      for (const Reg& s : AllRegs())
        if ((s.code & 0x30) == (r.code & 0x30))
          b.Add("{store} " + mn + " " + rn + ", " + s.name, [&] { X86::AluRegReg(op, r.code, s.code); });
      for (uint32_t addr : AbsAddresses()) {
        std::string m = std::string(PtrName(r.code)) + " " + AbsText(addr);
        b.Add(mn + " " + rn + ", " + m, [&] { X86::AluRegMem(op, r.code, Ptr(addr)); });
        b.Add(mn + " " + m + ", " + rn, [&] { X86::AluMemReg(op, Ptr(addr), r.code); });
      }
    }
    for (int32_t size : Sizes()) {
      for (uint32_t addr : {0x00000000u, 0x12345678u, 0xFFFFFFFCu}) {
        std::string m = std::string(PtrName(size)) + " " + AbsText(addr);
        for (int64_t i : ImmsFor(size)) {
          // Byte operands have a single immediate size, so a plain number is enough for them;
          // wider ones need the symbol to keep as from shortening.
          b.Add(mn + " " + m + ", " + (size ? b.Imm32(i) : Num(i)), [&] { X86::AluMemImm32(op, Ptr(addr), size, (int32_t)i); });
          if (size) {
            // The same rule as for registers. Byte operands do not enter this branch, so the
            // choosing memory form is tested for 32 and 16 bits only.
            bool shortForm = logical ? (i >= 0 && i <= 127) : (i >= -128 && i <= 127);
            b.Add(mn + " " + m + ", " + (shortForm ? Num(i) : b.Imm32(i)),
                  [&] { X86::AluMemImm(op, Ptr(addr), size, (int32_t)i); });
          }
        }
        if (size == 16)
          for (int64_t i : {-1, -128, -129}) {
            // Among the three values only -1 and -128 outside the logical operations can take the
            // byte form; -129 is just past its range.
            bool shortForm = !logical && i >= -128;
            b.Add(mn + " " + m + ", " + (shortForm ? Num(i) : b.Imm32(i & 0xFFFF)),
                  [&] { X86::AluMemImm(op, Ptr(addr), size, (int32_t)i); });
          }
        if (size)
          for (int64_t i : {0, 1, -1, 127, -128})
            b.Add(mn + " " + m + ", " + Num(i), [&] { X86::AluMemImm8(op, Ptr(addr), size, (int32_t)i); });
      }
    }
  }
  b.Check();
}

TEST(X86Encoding, TestNegNotIncDec) {
  AsmBatch b;
  for (const Reg& r : AllRegs()) {
    const std::string rn = r.name;
    // test has no sign-extended byte immediate, so as cannot shorten the number and Imm32 is not
    // needed.
    for (int64_t i : ImmsFor(r.code)) b.Add("test " + rn + ", " + Num(i), [&] { X86::TestRegImm(r.code, (int32_t)i); });
    // No {store} prefix here: test has one opcode per width for two registers, with the second one
    // in the reg field.
    for (const Reg& s : AllRegs())
      if ((s.code & 0x30) == (r.code & 0x30))
        b.Add("test " + rn + ", " + s.name, [&] { X86::TestRegReg(r.code, s.code); });
    b.Add("neg " + rn, [&] { X86::NegReg(r.code); });
    b.Add("not " + rn, [&] { X86::NotReg(r.code); });
    // In 32-bit code the wider registers have one-byte inc and dec opcodes, which as prefers,
    // while byte registers need a ModRM byte; the emitter has to make the same split.
    b.Add("inc " + rn, [&] { X86::IncReg(r.code); });
    b.Add("dec " + rn, [&] { X86::DecReg(r.code); });
    b.Add("imul " + rn, [&] { X86::ImulReg(r.code); });
    b.Add("mul " + rn, [&] { X86::MulReg(r.code); });
    for (uint32_t addr : AbsAddresses())
      b.Add("test " + std::string(PtrName(r.code)) + " " + AbsText(addr) + ", " + rn,
            [&] { X86::TestMemReg(Ptr(addr), r.code); });
  }
  for (int32_t size : Sizes()) {
    for (uint32_t addr : AbsAddresses()) {
      std::string m = std::string(PtrName(size)) + " " + AbsText(addr);
      for (int64_t i : ImmsFor(size)) b.Add("test " + m + ", " + Num(i), [&] { X86::TestMemImm(Ptr(addr), size, (int32_t)i); });
      b.Add("neg " + m, [&] { X86::NegMem(Ptr(addr), size); });
      b.Add("not " + m, [&] { X86::NotMem(Ptr(addr), size); });
      b.Add("inc " + m, [&] { X86::IncMem(Ptr(addr), size); });
      b.Add("dec " + m, [&] { X86::DecMem(Ptr(addr), size); });
      b.Add("imul " + m, [&] { X86::ImulMem(Ptr(addr), size); });
      b.Add("mul " + m, [&] { X86::MulMem(Ptr(addr), size); });
    }
  }
  b.Check();
}

TEST(X86Encoding, TwoAndThreeOperandMultiply) {
  AsmBatch b;
  for (const auto* set : {&Regs32(), &Regs16()}) {
    for (const Reg& d : *set) {
      for (const Reg& s : *set) {
        b.Add("imul " + std::string(d.name) + ", " + s.name, [&] { X86::ImulRegReg(d.code, s.code); });
        // Imm32 means the full-size immediate is expected even for 0 or 1, where as would pick the
        // byte form for a plain number.
        for (int64_t i : ImmsFor(d.code))
          b.Add("imul " + std::string(d.name) + ", " + s.name + ", " + b.Imm32(i),
                [&] { X86::ImulRegRegImm(d.code, s.code, (int32_t)i); });
      }
      for (uint32_t addr : AbsAddresses()) {
        std::string m = std::string(PtrName(d.code)) + " " + AbsText(addr);
        b.Add("imul " + std::string(d.name) + ", " + m, [&] { X86::ImulRegMem(d.code, Ptr(addr)); });
        // -3 would fit in a byte, so this too shows that the memory form keeps its full immediate.
        b.Add("imul " + std::string(d.name) + ", " + m + ", " + b.Imm32(-3), [&] { X86::ImulRegMemImm(d.code, Ptr(addr), -3); });
      }
    }
  }
  b.Check();
}

TEST(X86Encoding, Shifts) {
  AsmBatch b;
  for (int op : kShiftOps) {
    const std::string mn = kShift[op];
    for (const Reg& r : AllRegs()) {
      // For a count of 1 as uses the opcode without an immediate byte, and for the others, 0
      // included, one with it. 31 exceeds the width of byte and word registers but is written as
      // given.
      for (int count : {0, 1, 2, 8, 31})
        b.Add(mn + " " + r.name + ", " + Num(count), [&] { X86::ShiftRegImm(op, r.code, count); });
      b.Add(mn + " " + r.name + ", cl", [&] { X86::ShiftRegCl(op, r.code); });
    }
    for (int32_t size : Sizes()) {
      for (uint32_t addr : AbsAddresses()) {
        std::string m = std::string(PtrName(size)) + " " + AbsText(addr);
        for (int count : {1, 3}) b.Add(mn + " " + m + ", " + Num(count), [&] { X86::ShiftMemImm(op, Ptr(addr), size, count); });
        b.Add(mn + " " + m + ", cl", [&] { X86::ShiftMemCl(op, Ptr(addr), size); });
      }
    }
  }
  // Double shifts have no byte form, and no special opcode for a count of 1, so 1 and 12 both
  // carry an immediate byte.
  for (const auto* set : {&Regs32(), &Regs16()})
    for (const Reg& d : *set)
      for (const Reg& s : *set)
        for (int count : {1, 12}) {
          b.Add("shld " + std::string(d.name) + ", " + s.name + ", " + Num(count), [&] { X86::ShldRegRegImm(d.code, s.code, count); });
          b.Add("shrd " + std::string(d.name) + ", " + s.name + ", " + Num(count), [&] { X86::ShrdRegRegImm(d.code, s.code, count); });
        }
  b.Check();
}

TEST(X86Encoding, FlagsCallsAndJumps) {
  AsmBatch b;
  for (int cc = 0; cc < 16; cc++) {
    for (const Reg& r : Regs8()) b.Add("set" + std::string(kCond[cc]) + " " + r.name, [&] { X86::SetccReg(cc, r.code); });
    b.Add("set" + std::string(kCond[cc]) + " byte ptr " + AbsText(0x12345678), [&] { X86::SetccMem(cc, Ptr(0x12345678)); });
    // A known displacement is written as given; out of rel8 range the near form.
    for (int32_t d : {0, 1, -1, 127, -128, 128, -129, 0x12345678}) {
      bool fits = d >= -128 && d <= 127;
      // In the text "." is the start of the instruction, while d counts from its end, so the
      // length is added: 6 bytes near, 2 short. d = 127 reads ". + 129" in the short form, and d =
      // 128 reads ". + 134" in the near one.
      std::string near = "{disp32} j" + std::string(kCond[cc]) + " . + " + Num(6LL + d);
      b.Add(fits ? "j" + std::string(kCond[cc]) + " . + " + Num(2LL + d) : near, [&] { X86::JccTo(cc, d, 0); });
      // JUMP_NEAR asks for the long form even when d fits in a byte; {disp32} keeps as from
      // shortening it.
      b.Add(near, [&] { X86::JccTo(cc, d, X86::JUMP_NEAR); });
    }
  }
  for (int32_t d : {0, 1, -1, 127, -128, 128, -129, 0x12345678}) {
    bool fits = d >= -128 && d <= 127;
    // The unconditional near jump has a one-byte opcode, so its length is 5 instead of 6.
    std::string near = "{disp32} jmp . + " + Num(5LL + d);
    b.Add(fits ? "jmp . + " + Num(2LL + d) : near, [&] { X86::JmpTo(d, 0); });
    b.Add(near, [&] { X86::JmpTo(d, X86::JUMP_NEAR); });
  }
  // Both instructions exist only with a byte displacement, so the values stay in its range. jcxz
  // carries an address-size prefix in 32-bit code, which makes it 3 bytes long instead of 2.
  for (int32_t d : {0, 5, -5, 127, -128}) {
    b.Add("jecxz . + " + Num(2 + d), [&] { X86::Jecxz(d); });
    b.Add("jcxz . + " + Num(3 + d), [&] { X86::Jcxz(d); });
  }
  for (int64_t rel : {0LL, 5LL, -5LL, 0x1000LL, -0x1000LL}) {
    // CallRel takes a target address, not a displacement. GetPointer is read inside the lambda,
    // before anything is emitted, so it is the start of this 5-byte instruction; rel = -5 makes
    // the call target itself.
    b.Add("call . + " + Num(5 + rel), [&] { X86::CallRel(X86::GetPointer() + 5 + rel); });
    b.Add("{disp32} jmp . + " + Num(5 + rel), [&] { X86::JmpRel(X86::GetPointer() + 5 + rel); });
  }
  for (const Reg& r : Regs32()) {
    b.Add("call " + std::string(r.name), [&] { X86::CallReg(r.code); });
    b.Add("jmp " + std::string(r.name), [&] { X86::JmpReg(r.code); });
  }
  for (uint32_t addr : AbsAddresses()) {
    b.Add("call dword ptr " + AbsText(addr), [&] { X86::CallMem(Ptr(addr)); });
    b.Add("jmp dword ptr " + AbsText(addr), [&] { X86::JmpMem(Ptr(addr)); });
  }
  // For 0 the plain one-byte return is expected, not the form with a zero immediate; 65535 below
  // is the largest value its 16-bit field holds.
  b.Add("ret", [] { X86::Ret(0); });
  b.Add("ret 8", [] { X86::Ret(8); });
  b.Add("ret 65535", [] { X86::Ret(65535); });
  b.Add("clc", [] { X86::SetCarry(0); });
  b.Add("stc", [] { X86::SetCarry(1); });
  b.Add("cmc", [] { X86::Cmc(); });
  // A scaled-index call through a handler table, built from the raw steps.
  for (const Reg& r : Regs32()) {
    // esp cannot be an index: its number, 4, in that SIB field means no index.
    if (r.code == X86::ESP) continue;
    b.Add("call dword ptr [0x00400000 + " + std::string(r.name) + "*4]", [&] {
      X86::EmitByte(0xFF);
      // Mod 0 with rm 4 announces a SIB byte, and reg 2 selects the indirect call within opcode
      // FF. In the SIB, scale 2 means times 4, and base 5 under mod 0 means no base but a 32-bit
      // displacement. For ecx the bytes are FF 14 8D 00 00 40 00.
      X86::ModRm(0, 2, 4);
      X86::Sib(2, r.code & 7, 5);
      X86::EmitDword(0x00400000);
    });
  }
  b.Check();
}

TEST(X86Encoding, RawOutput) {
  // Raw steps whose bytes are not an instruction on their own.
  std::vector<uint8_t> buf(16, 0);
  X86::Init();
  X86::Begin(buf.data());
  // Words and dwords go out low byte first, so 0x580F must appear as 0F 58.
  X86::EmitWord(0x580F);
  X86::EmitDword(0x12345678);
  X86::OperandSizePrefix();
  X86::AddressSizePrefix();
  // 9 is cut to 1 and 10 to 2, giving the bits 11 001 010, which is 0xCA.
  X86::ModRm(3, 9, 10);  // fields masked to three bits
  // Two bytes for the word, four for the dword and one each for the two prefixes and the ModRM
  // make 9.
  EXPECT_EQ(X86::GetPointer(), buf.data() + 9);
  EXPECT_EQ(X86::End(), 0);
  const uint8_t expected[] = {0x0F, 0x58, 0x78, 0x56, 0x34, 0x12, 0x66, 0x67, 0xCA};
  EXPECT_EQ(0, memcmp(buf.data(), expected, sizeof expected));
}

}  // namespace
