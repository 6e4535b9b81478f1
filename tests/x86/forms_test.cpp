// Encodings as cannot be made to produce, and operand sizes without an
// encoding, which must write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "x86/emitter.h"

namespace {

// Runs single emitter calls into a small filled buffer and compares the bytes they leave with
// hand-written encodings. Each table row holds a callable; Emit opens a compilation around it,
// checks that nothing lies past the emit pointer and returns the bytes before it. Two tests expect
// exact bytes, the third expects an empty result. The generated code is never executed here.
struct Emitted {
  std::vector<uint8_t> bytes;
};

Emitted Emit(const std::function<void()>& f) {
  // 0xCC marks untouched bytes, and 32 bytes leave room beyond the 15 that the longest x86
  // instruction can take.
  std::vector<uint8_t> buf(32, 0xCC);
  X86::Init();
  X86::Begin(buf.data(), buf.data() + buf.size());
  f();
  // Taken before End, while the emit pointer still belongs to this compilation.
  size_t n = X86::GetPointer() - buf.data();
  // End also lets the next Begin proceed, so each Emit has to reach it. Zero means no overrun was
  // recorded, and a refused form must give zero too.
  EXPECT_EQ(X86::End(), 0);
  // With n = 0 this covers the whole buffer, so a form that writes bytes without advancing the
  // pointer is caught as well.
  for (size_t i = n; i < buf.size(); i++) EXPECT_EQ(buf[i], 0xCC) << "byte " << i << " written past the form";
  return {std::vector<uint8_t>(buf.begin(), buf.begin() + n)};
}

TEST(X86Forms, EncodingsAsDoesNotChoose) {
  struct Case {
    const char* what;
    std::function<void()> emit;
    std::vector<uint8_t> bytes;
  };
  // In the xchg rows the first operand goes into the reg field: C8 is 11 001 000, ECX then EAX.
  // Exchanging EAX with itself keeps the two-byte form as well, although the accumulator comes
  // first. In F1, 11 110 001, the middle field is the /6.
  const Case cases[] = {
      // as writes 90+r whenever either operand is the accumulator; the short
      // form is taken only with the accumulator first.
      {"xchg ecx, eax", [] { X86::XchgRegReg(X86::ECX, X86::EAX); }, {0x87, 0xC8}},
      {"xchg cx, ax", [] { X86::XchgRegReg(X86::CX, X86::AX); }, {0x66, 0x87, 0xC8}},
      {"xchg eax, eax", [] { X86::XchgRegReg(X86::EAX, X86::EAX); }, {0x87, 0xC0}},
      {"xchg edi, eax", [] { X86::XchgRegReg(X86::EDI, X86::EAX); }, {0x87, 0xF8}},
      // as encodes SAL as SHL (/4); the emitter writes the operation number.
      {"sal ecx, 1 (/6)", [] { X86::ShiftRegImm(X86::SHIFT_SAL, X86::ECX, 1); }, {0xD1, 0xF1}},
      {"sal cl, cl (/6)", [] { X86::ShiftRegCl(X86::SHIFT_SAL, X86::CL); }, {0xD2, 0xF1}},
      // "fop st(0), st" reads like the D8 form, which as prefers.
      {"fsub st(0), st", [] { X86::FopStiSt0(X86::FOP_SUB, 0); }, {0xDC, 0xE8}},
      {"fdivp st(0), st", [] { X86::FopPStiSt0(X86::FOP_DIV, 0); }, {0xDE, 0xF8}},
  };
  for (const Case& c : cases) EXPECT_EQ(Emit(c.emit).bytes, c.bytes) << c.what;
}

TEST(X86Forms, ScalarFlagOnPackedOnlySseOperations) {
  // The bitwise operations and HADDPD/HSUBPD exist only packed: F3/F2 in
  // front of them is a reserved encoding (F2 0F 7C would even be HADDPS).
  struct Case {
    // Operation number ORed with the SSE_SCALAR and SSE_DOUBLE flags.
    int32_t op;
    std::vector<uint8_t> bytes;
  };
  // The scalar flag must leave no trace, while SSE_DOUBLE still adds 66. The F2 in the
  // single-precision HADD row belongs to HADDPS itself.
  const Case cases[] = {
      {X86::SSE_AND | X86::SSE_SCALAR, {0x0F, 0x54, 0xCA}},
      {X86::SSE_OR | X86::SSE_SCALAR, {0x0F, 0x56, 0xCA}},
      {X86::SSE_XOR | X86::SSE_SCALAR, {0x0F, 0x57, 0xCA}},
      {X86::SSE_XOR | X86::SSE_SCALAR | X86::SSE_DOUBLE, {0x66, 0x0F, 0x57, 0xCA}},
      {X86::SSE_HADD | X86::SSE_SCALAR, {0xF2, 0x0F, 0x7C, 0xCA}},
      {X86::SSE_HADD | X86::SSE_SCALAR | X86::SSE_DOUBLE, {0x66, 0x0F, 0x7C, 0xCA}},
      {X86::SSE_HSUB | X86::SSE_SCALAR | X86::SSE_DOUBLE, {0x66, 0x0F, 0x7D, 0xCA}},
      {X86::SSE_COMI | X86::SSE_SCALAR | X86::SSE_DOUBLE, {0x66, 0x0F, 0x2F, 0xCA}},
  };
  // Destination 1 and source 2 give the closing byte CA in every row: 11 001 010.
  for (const Case& c : cases)
    EXPECT_EQ(Emit([&] { X86::SseOpXmmXmm(c.op, 1, 2); }).bytes, c.bytes) << "op 0x" << std::hex << c.op;
}

TEST(X86Forms, SizesWithoutEncodingWriteNothing) {
  // Only encoded as an operand, never read, so any address will do.
  const void* a = (const void*)0x1000;
  // ALU and shift numbers fill a three-bit opcode field, so 8, 9 and -1 do not fit. FIST to 64
  // bits and FST to 80 bits exist only as the popping FISTP and FSTP.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"movsx to an 8-bit register", [] { X86::MovsxRegReg(X86::AL, X86::CL); }},
      {"movsx from a 32-bit register", [] { X86::MovsxRegReg(X86::EAX, X86::ECX); }},
      {"movzx word from word", [=] { X86::MovzxRegMem(X86::AX, a, 16); }},
      {"cmov 8-bit", [] { X86::CmovRegReg(X86::CC_E, X86::AL, X86::CL); }},
      {"push 8-bit register", [] { X86::PushReg(X86::CL); }},
      {"pop byte", [=] { X86::PopMem(a, 0); }},
      {"bt 8-bit", [] { X86::BtRegImm(X86::CL, 3); }},
      {"bswap 16-bit", [] { X86::Bswap(X86::CX); }},
      {"alu imm8 on 8-bit", [] { X86::AluRegImm8(X86::ALU_ADD, X86::CL, 1); }},
      {"alu op 8", [] { X86::AluRegImm(8, X86::ECX, 1); }},
      {"alu mem op 9", [=] { X86::AluMemImm(9, a, 32, 1); }},
      {"alu reg-reg op -1", [] { X86::AluRegReg(-1, X86::ECX, X86::EDX); }},
      {"shift op 8", [] { X86::ShiftRegImm(8, X86::ECX, 3); }},
      {"setcc 32-bit", [] { X86::SetccReg(X86::CC_E, X86::EAX); }},
      {"imul 8-bit two operands", [] { X86::ImulRegReg(X86::AL, X86::CL); }},
      {"fild 80-bit", [=] { X86::FildMem(a, 8); }},
      {"fist 64-bit", [=] { X86::FistMem(a, X86::FINT64); }},
      {"fld 16-bit", [=] { X86::FldMem(a, 1); }},
      {"fst 80-bit", [=] { X86::FstMem(a, X86::FREAL80); }},
      {"fiadd 64-bit", [=] { X86::FiopMem(X86::FOP_ADD, a, X86::FINT64); }},
      {"fadd 80-bit", [=] { X86::FopMem(X86::FOP_ADD, a, X86::FREAL80); }},
      {"fcom st(i), st", [] { X86::FopStiSt0(X86::FOP_COM, 1); }},
      {"fcompp-like", [] { X86::FopPStiSt0(X86::FOP_COMP, 1); }},
      {"sse op 0", [] { X86::SseOpXmmXmm(0, 1, 2); }},
      {"sse op 14", [=] { X86::SseOpXmmMem(14 | X86::SSE_SCALAR, 1, a); }},
      {"rcp double", [] { X86::SseOpXmmXmm(X86::SSE_RCP | X86::SSE_DOUBLE, 1, 2); }},
      {"cvttss2si to 16-bit", [=] { X86::Cvttss2siRegMem(X86::CX, a); }},
  };
  for (const auto& c : cases) EXPECT_TRUE(Emit(c.second).bytes.empty()) << c.first;
}

}  // namespace
