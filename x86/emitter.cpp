// Emitter state, lock, buffer limit, raw output and forward-jump labels.
#include "x86/emitter.h"

#include "base/errors.h"
#include "x86/encode.h"

namespace X86 {
namespace detail {

// The one emitter state, shared by all code generators. Begin takes its lock and End gives it
// back, so the fields belong to one thread's compilation in between.
CodeEmitter Emitter;

// Called when a form needs more room than is left: the compilation's output
// stops here and the remaining forms write into the scratch area.
uint8_t* Overrun() {
  CodeEmitter& e = Emitter;
  // Only the first overrun fixes stopAt. Later ones start with emit inside the scratch area and
  // must not move the recorded end of the real code.
  if (!e.overflowed) {
    e.overflowed = 1;
    e.stopAt = e.emit;
    // An earlier error, such as a short jump out of range, stays the one reported.
    if (e.result == 0) e.result = ERR_OUT_OF_MEMORY;
  }
  // Each overrun rewinds to the start of the scratch area, so it can be reused however much code
  // still follows.
  e.emit = e.scratch;
  e.limit = (uintptr_t)(e.scratch + sizeof e.scratch);
  return e.scratch;
}

}  // namespace detail

namespace {

using namespace detail;

constexpr uintptr_t kNoLimit = ~(uintptr_t)0;

// Walks each list by reference so that the head itself is nulled; next is read before the node is
// deleted.
void FreeLists() {
  for (JumpPatch*& head : Emitter.lists) {
    JumpPatch* n = head;
    while (n) {
      JumpPatch* next = n->next;
      delete n;
      n = next;
    }
    head = nullptr;
  }
}

// Writes the placeholder of a forward jump at the emit pointer; returns its end.
uint8_t* Placeholder(uint8_t* p, int32_t condition, int32_t forceNear) {
  // The near form takes 5 bytes for a plain jump and 6 for a conditional one, the short form 2.
  // Patch writes the same form over it, so the two must agree on these lengths.
  if (forceNear) {
    if (condition < 0) {
      *p++ = 0xE9;
    } else {
      *p++ = 0x0F;
      *p++ = (uint8_t)(0x80 + (condition & 15));
    }
    return Put32(p, 0);
  }
  *p++ = condition < 0 ? 0xEB : (uint8_t)(0x70 + (condition & 15));
  *p++ = 0;
  return p;
}

// Patches one recorded jump to reach `target`. A short placeholder has room
// for the rel8 form only: out of range it is left as it is.
int32_t Patch(int32_t forceNear, int32_t condition, uint8_t* patchAt, uint8_t* after,
              uint8_t* target) {
  // x86 counts a relative jump from the end of its instruction: a short jump at 0x100 ends at
  // 0x102, and target 0x110 gives 14.
  int32_t distance = (int32_t)(target - after);
  uint8_t* p = patchAt;
  if (forceNear) {
    if (condition < 0) {
      *p++ = 0xE9;
    } else {
      *p++ = 0x0F;
      *p++ = (uint8_t)(0x80 + (condition & 15));
    }
    Put32(p, (uint32_t)distance);
    return 0;
  }
  if (distance < -128 || distance > 127) {
    if (Emitter.result == 0) Emitter.result = ERR_INTERNAL;
    return ERR_INTERNAL;
  }
  p[0] = condition < 0 ? 0xEB : (uint8_t)(0x70 + (condition & 15));
  p[1] = (uint8_t)distance;
  return 0;
}

}  // namespace

void Init() {
  // Heads are nulled without freeing, so any lists still holding nodes must be emptied by End
  // first.
  for (JumpPatch*& head : Emitter.lists) head = nullptr;
  Emitter.emit = nullptr;
  Emitter.limit = kNoLimit;
  Emitter.result = 0;
  Emitter.overflowed = 0;
  Emitter.stopAt = nullptr;
  // The flag lets Init run again without initializing the same critical section twice.
  if (!Emitter.lockReady) {
    InitializeCriticalSection(&Emitter.lock);
    Emitter.lockReady = 1;
  }
}

void Shutdown() {
  if (Emitter.lockReady) {
    DeleteCriticalSection(&Emitter.lock);
    Emitter.lockReady = 0;
  }
}

// Blocks while another thread is compiling. The lock stays held on return, so each Begin needs its
// End, on the same thread and after errors too.
void Begin(uint8_t* code, uint8_t* limit) {
  EnterCriticalSection(&Emitter.lock);
  Emitter.emit = code;
  // A limit below the start leaves no room at all.
  Emitter.limit = limit == nullptr ? kNoLimit : limit < code ? (uintptr_t)code : (uintptr_t)limit;
  Emitter.result = 0;
  Emitter.overflowed = 0;
  Emitter.stopAt = nullptr;
  // The new number makes jump slots recorded earlier stale, so they need no clearing here.
  Emitter.compilation++;
  Emitter.homes.on = 0;
  Emitter.homes.count = 0;
  Emitter.homes.broken = 0;
  Emitter.base.on = 0;
  Emitter.base.reg = NO_REGISTER;
}

// Only describes the range, kept as start and size; the on flag is left as it was, and StateBaseOn
// switches the encoding.
void SetStateBase(int32_t reg, const void* origin, const void* lo, const void* hi) {
  Emitter.base.reg = reg;
  Emitter.base.origin = (uintptr_t)origin;
  Emitter.base.lo = (uintptr_t)lo;
  Emitter.base.size = (uintptr_t)hi - (uintptr_t)lo;
}

// Stays off without a register, so callers may ask for it unconditionally.
void StateBaseOn(int32_t on) { Emitter.base.on = on && Emitter.base.reg != NO_REGISTER; }

int32_t StateBaseRegister() { return Emitter.base.reg; }

void SetStackHomes(const void* const* words, int32_t count) {
  // Words past the eighth are dropped without an error and keep their absolute encoding.
  if (count > kMaxStackHomes) count = kMaxStackHomes;
  for (int32_t i = 0; i < count; ++i) Emitter.homes.word[i] = (uintptr_t)words[i];
  Emitter.homes.count = count;
}

void StackHomesOn(int32_t on) { Emitter.homes.on = on && Emitter.homes.count > 0; }

int32_t StackHomesBroken() { return Emitter.homes.broken; }

// The result is read and the lists are freed before the lock is left, since the next Begin may
// reset the state at once.
int32_t End() {
  int32_t r = Emitter.result;
  FreeLists();
  // Brings emit back from the scratch area to the end of the real code, where GetPointer also
  // points.
  if (Emitter.overflowed) Emitter.emit = Emitter.stopAt;
  Emitter.limit = kNoLimit;
  LeaveCriticalSection(&Emitter.lock);
  return r;
}

uint8_t* GetPointer() { return Emitter.overflowed ? Emitter.stopAt : Emitter.emit; }

int32_t Overflowed() { return Emitter.overflowed; }

uint32_t RoomLeft() {
  if (Emitter.overflowed) return 0;
  if (Emitter.limit == kNoLimit) return 0xFFFFFFFFu;
  uintptr_t room = Emitter.limit - (uintptr_t)Emitter.emit;
  // Clamped because the difference can exceed 32 bits in a 64-bit build.
  return room > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)room;
}

// Writes straight to memory without Reserve or Commit, so the caller must own n bytes at the
// address. For n = 11 it writes one 8-byte form and one 3-byte form.
void WriteNops(uint8_t* at, int32_t n) {
  static const uint8_t kNops[8][8] = {{0x90},
                                      {0x66, 0x90},
                                      {0x0F, 0x1F, 0x00},
                                      {0x0F, 0x1F, 0x40, 0x00},
                                      {0x0F, 0x1F, 0x44, 0x00, 0x00},
                                      {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
                                      {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
                                      {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00}};
  while (n > 0) {
    int32_t k = n > 8 ? 8 : n;
    std::memcpy(at, kNops[k - 1], (size_t)k);
    at += k;
    n -= k;
  }
}

void AlignCode(int32_t boundary) {
  // The negated address masked by boundary - 1 is the distance to the next multiple: an address
  // ending in 0x13 with boundary 16 needs 13 bytes, and an aligned one needs 0.
  int32_t n = (int32_t)(-(uintptr_t)Emitter.emit & (uintptr_t)(boundary - 1));
  if (n == 0) return;
  uint8_t* p = Reserve((uint32_t)n);
  // Once output has stopped, padding serves no purpose and nothing is committed.
  if (Emitter.overflowed) return;
  WriteNops(p, n);
  Commit(p + n);
}

void EmitByte(uint8_t b) {
  uint8_t* p = Reserve(1);
  *p++ = b;
  Commit(p);
}

// Works from the inside out: Reserve provides the room, Put16 stores the value and returns its
// end, and Commit takes that end.
void EmitWord(uint16_t w) { Commit(Put16(Reserve(2), w)); }

void EmitDword(uint32_t d) { Commit(Put32(Reserve(4), d)); }

void OperandSizePrefix() { EmitByte(0x66); }

void AddressSizePrefix() { EmitByte(0x67); }

// Masking to 3 bits lets full register codes be passed: mod 3 with EAX (0x20) and ECX (0x21) gives
// 0xC1.
void ModRm(int32_t mod, int32_t reg, int32_t rm) {
  EmitByte((uint8_t)(mod << 6 | (reg & 7) << 3 | (rm & 7)));
}

// Unlike ModRm nothing is masked, so index and base must be plain numbers 0 to 7, and scale the
// exponent 0 to 3.
void Sib(int32_t scale, int32_t index, int32_t base) {
  EmitByte((uint8_t)(scale << 6 | index << 3 | base));
}

void JumpToLabelList(int32_t list, int32_t condition, int32_t forceNear) {
  // Six bytes cover the longest form, 0F 8x with a 32-bit distance, so the form need not be known
  // yet.
  uint8_t* p = Reserve(6);
  JumpPatch* n = new JumpPatch;
  n->forceNear = forceNear;
  n->condition = condition;
  n->patchAt = p;
  p = Placeholder(p, condition, forceNear);
  Commit(p);
  // The end is kept beside the start because Patch measures the distance from it.
  n->after = p;
  n->next = Emitter.lists[list];
  Emitter.lists[list] = n;
}

// Binds to the current emit pointer. One failed jump does not stop the rest from being patched.
// The nodes stay listed until End, so binding the same list again would redirect its earlier jumps
// as well.
int32_t BindLabelList(int32_t list) {
  // After an overrun the jumps and their target are not all in the caller's
  // buffer: nothing is patched.
  if (Emitter.overflowed) return 0;
  int32_t r = 0;
  for (JumpPatch* n = Emitter.lists[list]; n; n = n->next) {
    if (Patch(n->forceNear, n->condition, n->patchAt, n->after, Emitter.emit) != 0)
      r = ERR_INTERNAL;
  }
  return r;
}

void JumpToLabelSlot(int32_t slot, int32_t condition, int32_t forceNear) {
  uint8_t* p = Reserve(6);
  JumpSlot& s = Emitter.slots[slot];
  s.forceNear = forceNear;
  s.condition = condition;
  s.patchAt = p;
  p = Placeholder(p, condition, forceNear);
  Commit(p);
  s.after = p;
  // Marks the record as belonging to this compilation, which BindLabelSlot checks before it
  // writes.
  s.compilation = Emitter.compilation;
}

int32_t BindLabelSlot(int32_t slot) {
  if (Emitter.overflowed) return 0;
  JumpSlot& s = Emitter.slots[slot];
  // A record left by an earlier compilation points into code that is not
  // this compilation's to change.
  if (s.patchAt == nullptr || s.compilation != Emitter.compilation) return 0;
  return Patch(s.forceNear, s.condition, s.patchAt, s.after, Emitter.emit);
}

// The displacement counts from the end of whichever form is chosen, 2 or 6 bytes long. A caller
// that needs a fixed length has to pass forceNear, since small distances otherwise shrink the
// jump.
void JccTo(int32_t condition, int32_t displacement, int32_t forceNear) {
  uint8_t* p = Reserve(6);
  if (!forceNear && displacement >= -128 && displacement <= 127) {
    *p++ = (uint8_t)(0x70 + (condition & 15));
    *p++ = (uint8_t)displacement;
  } else {
    *p++ = 0x0F;
    *p++ = (uint8_t)(0x80 + (condition & 15));
    p = Put32(p, (uint32_t)displacement);
  }
  Commit(p);
}

// Same choice as JccTo, but the near form is E9 with a 32-bit distance, 5 bytes in all.
void JmpTo(int32_t displacement, int32_t forceNear) {
  uint8_t* p = Reserve(5);
  if (!forceNear && displacement >= -128 && displacement <= 127) {
    *p++ = 0xEB;
    *p++ = (uint8_t)displacement;
  } else {
    *p++ = 0xE9;
    p = Put32(p, (uint32_t)displacement);
  }
  Commit(p);
}

}  // namespace X86
