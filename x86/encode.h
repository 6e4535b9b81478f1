// Emitter state and the encoding steps shared by the instruction-form files.
// Internal to x86/.
#pragma once
#include <windows.h>
#include <cstdint>
#include <cstring>

#include "x86/emitter.h"

namespace X86::detail {

struct JumpPatch {
  int32_t forceNear;
  int32_t condition;  // negative: JMP
  uint8_t* patchAt;
  uint8_t* after;
  JumpPatch* next;
};

// One fixed jump slot; `compilation` tells a record of this compilation from
// a stale one left by an earlier compilation.
struct JumpSlot {
  int32_t forceNear;
  int32_t condition;
  uint8_t* patchAt;
  uint8_t* after;
  uint32_t compilation;
};

struct CodeEmitter {
  uint8_t* emit;       // next byte to write
  uintptr_t limit;     // first byte that must not be written
  JumpPatch* lists[8];
  JumpSlot slots[64];
  CRITICAL_SECTION lock;
  int32_t lockReady;
  int32_t result;      // first error of the compilation
  int32_t overflowed;
  uint8_t* stopAt;     // caller's emit pointer when the overrun was detected
  uint32_t compilation;
  // Stack homes: words kept at [esp + 4 * i] while `on` (see emitter.h).
  struct {
    int32_t on;
    int32_t count;
    int32_t broken;
    uintptr_t word[kMaxStackHomes];
  } homes;
  // State base: `reg` holds `origin` while `on` (see emitter.h).
  struct {
    int32_t on;
    int32_t reg;
    uintptr_t origin, lo, size;
  } base;
  // Output of the forms after an overrun: reused from its start whenever full.
  alignas(16) uint8_t scratch[64];
};

extern CodeEmitter Emitter;

uint8_t* Overrun();

// The write position with room for n more bytes before the limit.
inline uint8_t* Reserve(uint32_t n) {
  uint8_t* p = Emitter.emit;
  if (__builtin_expect(Emitter.limit - (uintptr_t)p < n, 0)) p = Overrun();
  return p;
}
inline uint8_t* Reserve() { return Reserve(15); }
inline void Commit(uint8_t* p) { Emitter.emit = p; }

inline uint8_t* Put16(uint8_t* p, uint32_t v) {
  uint16_t w = (uint16_t)v;
  std::memcpy(p, &w, 2);
  return p + 2;
}
inline uint8_t* Put32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
  return p + 4;
}
inline uint32_t Addr(const void* a) { return (uint32_t)(uintptr_t)a; }

// Operand size by the shared bit rule: 0x20 first, then 0x10, else 8-bit.
inline bool Is32(int32_t code) { return (code & 0x20) != 0; }
inline bool Is16(int32_t code) { return (code & 0x30) == 0x10; }
inline bool Is8(int32_t code) { return (code & 0x30) == 0; }

// The 0x66 prefix for a 16-bit operand.
inline uint8_t* SizePrefix(uint8_t* p, int32_t code) {
  if (Is16(code)) *p++ = 0x66;
  return p;
}
// Prefix and opcode: op for 32/16-bit operands, op8 for 8-bit ones.
inline uint8_t* SizedOp(uint8_t* p, int32_t code, uint8_t op, uint8_t op8) {
  if (Is32(code)) {
    *p++ = op;
  } else if (code & 0x10) {
    *p++ = 0x66;
    *p++ = op;
  } else {
    *p++ = op8;
  }
  return p;
}
// An immediate of the operand's size.
inline uint8_t* PutImm(uint8_t* p, int32_t code, int32_t imm) {
  if (Is32(code)) return Put32(p, (uint32_t)imm);
  if (code & 0x10) return Put16(p, (uint32_t)imm);
  *p++ = (uint8_t)imm;
  return p;
}

// Offset from ESP of the stack slot holding `address`, or -1 when it is not
// inside a homed word (or homes are off).
inline int32_t HomeDisp(const void* address) {
  if (__builtin_expect(!Emitter.homes.on, 1)) return -1;
  for (int32_t i = 0; i < Emitter.homes.count; ++i) {
    uintptr_t d = (uintptr_t)address - Emitter.homes.word[i];
    if (d < 4) return 4 * i + (int32_t)d;
  }
  return -1;
}
// Code that moves ESP, calls or addresses the stack: the homes' offsets
// would no longer hold.
inline void UsesStack() {
  if (Emitter.homes.on) Emitter.homes.broken = 1;
}
inline void UsesStackIfEsp(int32_t reg) {
  if (reg == X86::ESP || reg == X86::SP) UsesStack();
}

inline uint8_t* RegReg(uint8_t* p, int32_t reg, int32_t rm) {
  *p++ = (uint8_t)(0xC0 | (reg & 7) << 3 | (rm & 7));
  return p;
}
// [base + disp]: no displacement for 0 (except EBP), disp8, else disp32;
// an ESP base needs the SIB byte 0x24.
inline uint8_t* BaseDispEncode(uint8_t* p, int32_t reg, int32_t base, int32_t disp) {
  int32_t b = base & 7;
  uint8_t r = (uint8_t)((reg & 7) << 3 | b);
  if (disp == 0 && b != 5) {
    *p++ = r;
    if (b == 4) *p++ = 0x24;
  } else if (disp >= -128 && disp <= 127) {
    *p++ = (uint8_t)(0x40 | r);
    if (b == 4) *p++ = 0x24;
    *p++ = (uint8_t)disp;
  } else {
    *p++ = (uint8_t)(0x80 | r);
    if (b == 4) *p++ = 0x24;
    p = Put32(p, (uint32_t)disp);
  }
  return p;
}

inline uint8_t* BaseDisp(uint8_t* p, int32_t reg, int32_t base, int32_t disp) {
  if ((base & 7) == 4) UsesStack();
  return BaseDispEncode(p, reg, base, disp);
}
inline bool InStateBase(const void* address) {
  return Emitter.base.on && (uintptr_t)address - Emitter.base.lo < Emitter.base.size;
}
// An absolute operand that is encoded relative to a register instead.
inline bool Rebased(const void* address) { return HomeDisp(address) >= 0 || InStateBase(address); }
// Absolute [disp32]: mod 00, rm 101; a homed word's stack slot, or the state
// base register plus the offset, instead.
inline uint8_t* Mem(uint8_t* p, int32_t reg, const void* address) {
  int32_t home = HomeDisp(address);
  if (__builtin_expect(home >= 0, 0)) return BaseDispEncode(p, reg, 4, home);
  if (__builtin_expect(InStateBase(address), 0))
    return BaseDispEncode(p, reg, Emitter.base.reg, (int32_t)((uintptr_t)address - Emitter.base.origin));
  *p++ = (uint8_t)(0x05 | (reg & 7) << 3);
  return Put32(p, Addr(address));
}

}  // namespace X86::detail
