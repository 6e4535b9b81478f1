// SSE and x87 instruction forms. In register-register forms the reg field is
// the destination (or loaded register) and rm the source.
#include "x86/emitter.h"
#include "x86/encode.h"

namespace X86 {

using namespace detail;

namespace {

// prefix (0 = none), 0F, op, then the operand.
inline uint8_t* SseHead(uint8_t* p, uint8_t prefix, uint8_t op) {
  // The prefix has to stand before the 0F escape. For opcode 0x10 it is all that tells MOVUPS
  // (none), MOVUPD (66), MOVSS (F3) and MOVSD (F2) apart.
  if (prefix) *p++ = prefix;
  *p++ = 0x0F;
  *p++ = op;
  return p;
}
inline void SseRR(uint8_t prefix, uint8_t op, int32_t reg, int32_t rm) {
  uint8_t* p = SseHead(Reserve(), prefix, op);
  Commit(RegReg(p, reg, rm));
}
// Serves loads and stores alike: the opcode carries the direction and the register stays in the
// reg field. Mem may replace the absolute address with a stack home or the state base.
inline void SseMem(uint8_t prefix, uint8_t op, int32_t reg, const void* address) {
  uint8_t* p = SseHead(Reserve(), prefix, op);
  Commit(Mem(p, reg, address));
}
// BaseDisp marks the stack homes broken when the base is ESP. Example: F3 0F 10 with reg 1, base 5
// and disp 8 ends in 4D 08, since 0x40 | 1 << 3 | 5 is 0x4D.
inline void SseBD(uint8_t prefix, uint8_t op, int32_t reg, int32_t base, int32_t disp) {
  uint8_t* p = SseHead(Reserve(), prefix, op);
  Commit(BaseDisp(p, reg, base, disp));
}

// Opcode byte of SSE operation numbers 1..13.
constexpr uint8_t kSseOpcode[14] = {0,    0x58, 0x54, 0x2F, 0x5E, 0x59, 0x56,
                                    0x51, 0x5C, 0x57, 0x7C, 0x7D, 0x53, 0x52};

// The prefix of an SSE operation, or -1 when the combination has no encoding.
inline int32_t SsePrefix(int32_t opCode) {
  // The low byte selects the operation. Callers index kSseOpcode with the same byte, so a value
  // outside the table has to come back as -1.
  int32_t n = opCode & 0xFF;
  bool scalar = (opCode & SSE_SCALAR) != 0, dbl = (opCode & SSE_DOUBLE) != 0;
  switch (n) {
    case SSE_COMI:  // COMISS / COMISD: ordered compare, always scalar
    case SSE_AND:   // the bitwise operations exist only packed
    case SSE_OR:
    case SSE_XOR:
      // Zero is a valid answer here and means that no prefix byte is written; only -1 means no
      // encoding.
      return dbl ? 0x66 : 0;
    case SSE_HADD:
    case SSE_HSUB:
      // The horizontal operations are packed only, so the scalar flag is ignored, and the single
      // precision form carries F2 instead of no prefix.
      return dbl ? 0x66 : 0xF2;
    case SSE_RCP:
    case SSE_RSQRT:  // single precision only
      if (dbl) return -1;
      return scalar ? 0xF3 : 0;
    default:
      // Keeps the callers' table index in range; number 0 is refused because its table entry is
      // only a filler.
      if (n < 1 || n > 13) return -1;
      if (dbl) return scalar ? 0xF2 : 0x66;
      return scalar ? 0xF3 : 0;
  }
}

// x87 memory form by width flag: the opcode and reg field for each of up to
// three widths (opcode 0 = none).
struct FWidths {
  // An opcode of 0 marks an unused entry, so the other two arrays may hold anything at that index.
  uint8_t op[3];
  uint8_t n[3];
  int32_t flag[3];
};
inline void FMem(const FWidths& w, const void* address, int32_t width) {
  for (int i = 0; i < 3; i++) {
    // The opcode test keeps an unused entry, whose flag is 0, from matching a width of 0. Nothing
    // is reserved before a match, so an unsupported width leaves the emit position alone.
    if (w.op[i] != 0 && w.flag[i] == width) {
      uint8_t* p = Reserve();
      *p++ = w.op[i];
      // The reg field is no register here: it extends the opcode and picks the operation.
      Commit(Mem(p, w.n[i], address));
      return;
    }
  }
}
inline void FTwo(uint8_t a, uint8_t b) {
  uint8_t* p = Reserve(2);
  p[0] = a;
  p[1] = b;
  Commit(p + 2);
}

// Second byte of the DC and DE register forms: SUB/SUBR and DIV/DIVR are
// exchanged there; COM and COMP have no such form.
inline int32_t PopFormByte(int32_t op, int32_t i) {
  // Indexed by operation number. Example: op 4 with i = 1 gives 0xC0 + 5 * 8 + 1 = 0xE9, while the
  // D8 form of the same operation uses 0xE1.
  static constexpr int8_t kRow[8] = {0, 1, -1, -1, 5, 4, 7, 6};
  // The unsigned compare also refuses negative numbers, and it must run before the table is read.
  if ((uint32_t)op > 7 || kRow[op] < 0) return -1;
  return 0xC0 + kRow[op] * 8 + (i & 7);
}

}  // namespace

// Between registers MOVSS replaces only the low 32 bits of dst, while the load from memory below
// also clears the upper 96. MOVSD differs in the same way with 64 bits.
void MovssXmmXmm(int32_t dst, int32_t src) { SseRR(0xF3, 0x10, dst, src); }
void MovssXmmMem(int32_t xmm, const void* address) { SseMem(0xF3, 0x10, xmm, address); }
void MovssXmmBaseDisp(int32_t xmm, int32_t base, int32_t disp) { SseBD(0xF3, 0x10, xmm, base, disp); }
// The store opcode 0x11 still wants the XMM register in the reg field, so the arguments change
// places on the way to SseMem.
void MovssMemXmm(const void* address, int32_t xmm) { SseMem(0xF3, 0x11, xmm, address); }
void MovssBaseDispXmm(int32_t base, int32_t disp, int32_t xmm) { SseBD(0xF3, 0x11, xmm, base, disp); }
void MovsdXmmXmm(int32_t dst, int32_t src) { SseRR(0xF2, 0x10, dst, src); }
void MovsdXmmMem(int32_t xmm, const void* address) { SseMem(0xF2, 0x10, xmm, address); }
void MovsdXmmBaseDisp(int32_t xmm, int32_t base, int32_t disp) { SseBD(0xF2, 0x10, xmm, base, disp); }
void MovsdMemXmm(const void* address, int32_t xmm) { SseMem(0xF2, 0x11, xmm, address); }
void MovsdBaseDispXmm(int32_t base, int32_t disp, int32_t xmm) { SseBD(0xF2, 0x11, xmm, base, disp); }
// Replaces the low 64 bits and keeps the upper half, unlike the MOVSD load, which clears it.
void MovlpdXmmMem(int32_t xmm, const void* address) { SseMem(0x66, 0x12, xmm, address); }
void MovlpdXmmBaseDisp(int32_t xmm, int32_t base, int32_t disp) { SseBD(0x66, 0x12, xmm, base, disp); }
void MovapsXmmXmm(int32_t dst, int32_t src) { SseRR(0, 0x28, dst, src); }
// The aligned moves fault at run time unless the address is a multiple of 16; the MOVUPS and
// MOVUPD forms accept any alignment.
void MovapsXmmMem(int32_t xmm, const void* address) { SseMem(0, 0x28, xmm, address); }
void MovapsMemXmm(const void* address, int32_t xmm) { SseMem(0, 0x29, xmm, address); }
void MovupsXmmXmm(int32_t dst, int32_t src) { SseRR(0, 0x10, dst, src); }
void MovupsXmmMem(int32_t xmm, const void* address) { SseMem(0, 0x10, xmm, address); }
void MovupsMemXmm(const void* address, int32_t xmm) { SseMem(0, 0x11, xmm, address); }
void MovapdXmmXmm(int32_t dst, int32_t src) { SseRR(0x66, 0x28, dst, src); }
void MovapdXmmMem(int32_t xmm, const void* address) { SseMem(0x66, 0x28, xmm, address); }
void MovapdMemXmm(const void* address, int32_t xmm) { SseMem(0x66, 0x29, xmm, address); }
void MovupdXmmXmm(int32_t dst, int32_t src) { SseRR(0x66, 0x10, dst, src); }
void MovupdXmmMem(int32_t xmm, const void* address) { SseMem(0x66, 0x10, xmm, address); }
void MovupdMemXmm(const void* address, int32_t xmm) { SseMem(0x66, 0x11, xmm, address); }

void SseOpXmmXmm(int32_t op, int32_t dst, int32_t src) {
  int32_t prefix = SsePrefix(op);
  // Has to come before the cast below, which would turn -1 into a 0xFF prefix byte.
  if (prefix < 0) return;
  SseRR((uint8_t)prefix, kSseOpcode[op & 0xFF], dst, src);
}

// The packed operations need a 16-byte aligned operand in memory; the scalar ones do not.
void SseOpXmmMem(int32_t op, int32_t xmm, const void* address) {
  int32_t prefix = SsePrefix(op);
  if (prefix < 0) return;
  SseMem((uint8_t)prefix, kSseOpcode[op & 0xFF], xmm, address);
}

void ShufpsXmmXmm(int32_t dst, int32_t src, int32_t imm8) {
  uint8_t* p = SseHead(Reserve(), 0, 0xC6);
  // Each two bits of imm8 pick a lane: the low two results come from dst, the high two from src.
  p = RegReg(p, dst, src);
  *p++ = (uint8_t)imm8;
  Commit(p);
}

void ShufpsXmmMem(int32_t xmm, const void* address, int32_t imm8) {
  uint8_t* p = SseHead(Reserve(), 0, 0xC6);
  // The immediate comes last in the encoding, so the address bytes must be complete before it is
  // appended.
  p = Mem(p, xmm, address);
  *p++ = (uint8_t)imm8;
  Commit(p);
}

void ShufpdXmmXmm(int32_t dst, int32_t src, int32_t imm8) {
  uint8_t* p = SseHead(Reserve(), 0x66, 0xC6);
  p = RegReg(p, dst, src);
  *p++ = (uint8_t)imm8;
  Commit(p);
}

void ShufpdXmmMem(int32_t xmm, const void* address, int32_t imm8) {
  uint8_t* p = SseHead(Reserve(), 0x66, 0xC6);
  p = Mem(p, xmm, address);
  *p++ = (uint8_t)imm8;
  Commit(p);
}

void Cvtsi2ssXmmMem(int32_t xmm, const void* address) { SseMem(0xF3, 0x2A, xmm, address); }
void Cvtsi2sdXmmMem(int32_t xmm, const void* address) { SseMem(0xF2, 0x2A, xmm, address); }
void Cvttss2siRegMem(int32_t reg, const void* address) {
  // The destination is a general register, and the form exists only for 32-bit ones here; other
  // sizes write nothing. The conversion truncates toward zero.
  if (Is32(reg)) SseMem(0xF3, 0x2C, reg, address);
}
void Cvttsd2siRegMem(int32_t reg, const void* address) {
  if (Is32(reg)) SseMem(0xF2, 0x2C, reg, address);
}
// The prefix names the source type: F3 reads a float and widens it, F2 below reads a double and
// narrows it.
void Cvtss2sdXmmMem(int32_t xmm, const void* address) { SseMem(0xF3, 0x5A, xmm, address); }
void Cvtsd2ssXmmMem(int32_t xmm, const void* address) { SseMem(0xF2, 0x5A, xmm, address); }

void FfreeSt(int32_t i) { FTwo(0xDD, (uint8_t)(0xC0 + (i & 7))); }

void FildMem(const void* address, int32_t width) {
  // The 16-bit and 64-bit forms share opcode DF and differ only in the reg field, 0 against 5.
  static constexpr FWidths w = {{0xDF, 0xDB, 0xDF}, {0, 0, 5}, {FINT16, FINT32, FINT64}};
  FMem(w, address, width);
}

void FistMem(const void* address, int32_t width) {
  // FIST has no 64-bit form, so FINT64 writes nothing; only the popping FISTP can store that
  // width.
  static constexpr FWidths w = {{0xDF, 0xDB, 0}, {2, 2, 0}, {FINT16, FINT32, 0}};
  FMem(w, address, width);
}

void FistpMem(const void* address, int32_t width) {
  static constexpr FWidths w = {{0xDF, 0xDB, 0xDF}, {3, 3, 7}, {FINT16, FINT32, FINT64}};
  FMem(w, address, width);
}

void FldMem(const void* address, int32_t width) {
  static constexpr FWidths w = {{0xD9, 0xDD, 0xDB}, {0, 0, 5}, {FREAL32, FREAL64, FREAL80}};
  FMem(w, address, width);
}

void FldSt(int32_t i) { FTwo(0xD9, (uint8_t)(0xC0 + (i & 7))); }

void FstMem(const void* address, int32_t width) {
  // An 80-bit store exists only as the popping FSTP, so FREAL80 writes nothing here.
  static constexpr FWidths w = {{0xD9, 0xDD, 0}, {2, 2, 0}, {FREAL32, FREAL64, 0}};
  FMem(w, address, width);
}

void FstSt(int32_t i) { FTwo(0xDD, (uint8_t)(0xD0 + (i & 7))); }

void FstpMem(const void* address, int32_t width) {
  static constexpr FWidths w = {{0xD9, 0xDD, 0xDB}, {3, 3, 7}, {FREAL32, FREAL64, FREAL80}};
  FMem(w, address, width);
}

void FstpSt(int32_t i) { FTwo(0xDD, (uint8_t)(0xD8 + (i & 7))); }

void FiopMem(int32_t op, const void* address, int32_t width) {
  // Checked before the narrowing casts below, which would turn 256 into operation 0.
  if ((uint32_t)op > 7) return;
  const FWidths w = {{0xDE, 0xDA, 0}, {(uint8_t)op, (uint8_t)op, 0}, {FINT16, FINT32, 0}};
  FMem(w, address, width);
}

void FopMem(int32_t op, const void* address, int32_t width) {
  if ((uint32_t)op > 7) return;
  const FWidths w = {{0xD8, 0xDC, 0}, {(uint8_t)op, (uint8_t)op, 0}, {FREAL32, FREAL64, 0}};
  FMem(w, address, width);
}

void FopSt0Sti(int32_t op, int32_t i) {
  if ((uint32_t)op > 7) return;
  // Example: op 4 with i = 2 gives 0xC0 + 32 + 2, so the bytes are D8 E2.
  FTwo(0xD8, (uint8_t)(0xC0 + op * 8 + (i & 7)));
}

void FopStiSt0(int32_t op, int32_t i) {
  int32_t b = PopFormByte(op, i);
  // A compare operation or a number out of range yields -1 and writes nothing.
  if (b >= 0) FTwo(0xDC, (uint8_t)b);
}

void FopPStiSt0(int32_t op, int32_t i) {
  int32_t b = PopFormByte(op, i);
  if (b >= 0) FTwo(0xDE, (uint8_t)b);
}

// Compares ST(0) with ST(i), puts the result straight into ZF, PF and CF, then pops once.
void FucomipSt(int32_t i) { FTwo(0xDF, (uint8_t)(0xE8 + (i & 7))); }

void FnstcwMem(const void* address) {
  uint8_t* p = Reserve();
  *p++ = 0xD9;
  Commit(Mem(p, 7, address));
}

void FldcwMem(const void* address) {
  uint8_t* p = Reserve();
  *p++ = 0xD9;
  Commit(Mem(p, 5, address));
}

void Fld1() { FTwo(0xD9, 0xE8); }
void Fsin() { FTwo(0xD9, 0xFE); }
void Fcos() { FTwo(0xD9, 0xFF); }
// Replaces ST(0) with the sine and then pushes the cosine, so the x87 stack grows by one and needs
// a free register.
void Fsincos() { FTwo(0xD9, 0xFB); }
void Fsqrt() { FTwo(0xD9, 0xFA); }

}  // namespace X86
