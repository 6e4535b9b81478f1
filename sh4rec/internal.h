// Shared by the normal-set translators: the register cache, the operand
// conventions and the memory-access shapes.
#pragma once
#include <cstdint>
#include <utility>

#include "core/memory/mmap.h"
#include "sh4/sh4.h"
#include "sh4rec/sh4rec.h"
#include "x86/emitter.h"

namespace SH4::r {

// Register-cache state bits.
constexpr uint32_t LOADED = 1, CLEAN = 2, CONSTANT = 4;

struct RegisterCache {
    int32_t useCount[16];
    int32_t order[16];
    int32_t hostReg[16];
    uint32_t state[16];
    uint32_t constValue[16];
    int32_t tUseCount;
    int32_t tHostReg;
    uint32_t tState;
    int32_t pushOrder[8];
};
extern RegisterCache g_Cache;

// SH-4 address of the instruction being translated.
extern uint32_t g_InstructionAddress;

inline Sh4Registers& R() { return g_Sh4Registers; }
inline Sh4RunState& S() { return g_Sh4RunState; }
inline uint32_t Op() { return g_Sh4RunState.opcode; }
inline uint32_t FieldN() { return (g_Sh4RunState.opcode >> 8) & 15; }
inline uint32_t FieldM() { return (g_Sh4RunState.opcode >> 4) & 15; }
inline bool Option(uint32_t bit) { return (g_RecompilerOptions & bit) != 0; }
inline uint32_t* RegAddr(uint32_t n) { return &g_Sh4Registers.R[n]; }

int32_t LoadRegister(uint32_t n);
void StoreRegister(uint32_t n);
int32_t LoadTBit();
void StoreTBit();
void MaterializeConstant(uint32_t n, int32_t keep);
void ReleaseRegister(uint32_t n);
void SaveHostRegister(int32_t hostReg);
void CountRegisterUses();
int32_t NextScratchRegister();
int32_t NextXmmRegister();
// Every register and T written back and forgotten (host assignments and
// the push order stay): later instructions reload from memory.
void FullFlush();

// ---- Operands: a host register, a memory word or an immediate ----
struct Opnd {
    enum Kind : uint8_t { REG, MEM, IMM } kind;
    int32_t reg;
    const void* mem;
    uint32_t imm;
};
inline Opnd RegOp(int32_t reg) { return {Opnd::REG, reg, nullptr, 0}; }
inline Opnd MemOp(const void* mem) { return {Opnd::MEM, -1, mem, 0}; }
inline Opnd ImmOp(uint32_t imm) { return {Opnd::IMM, -1, nullptr, imm}; }

inline bool IsConst(uint32_t n) { return (g_Cache.state[n] & CONSTANT) != 0; }
inline uint32_t ConstOf(uint32_t n) { return g_Cache.constValue[n]; }

// Rn as a source: its constant, its (loaded) host register, the scratch
// register forwarding it, or [Rn].
Opnd Src(uint32_t n);
// Rn for read-modify-write: a constant is written out first. A register
// kept in memory and named again in the block is worked on in a scratch
// register and forwarded (see AllowForwarding).
Opnd Modify(uint32_t n);
// Rn as a pure destination: a constant is dropped, the host register saved.
Opnd Dest(uint32_t n);
// After a write through Modify or Dest: loaded, memory copy not clean; a
// forwarded register is stored to its word here (a MOV: the flags stay).
void Written(uint32_t n);
// base + index in a scratch register, folded when both are constants.
Opnd AddressIndexed(Opnd base, Opnd index);

// Forwarding: a register kept in memory whose value a scratch register
// still holds, so that the next instruction that names it reads no memory
// (its word is stored at every write all the same). It lives only across
// the translators that take every scratch register through
// NextScratchRegister or FreeScratch (`keeps`); any other drops it before
// it runs, as do block starts and side exits.
void AllowForwarding(bool keeps);
// After a translator: the forwarded register stays for the next one.
void EndForwarding();
// A scratch register that no operand uses and that is not forwarding a
// register (forwarding is dropped when no other is left).
int32_t FreeScratch(Opnd a = {Opnd::IMM, -1, nullptr, 0}, Opnd b = {Opnd::IMM, -1, nullptr, 0});
// Rn becomes a translation-time constant (or, without constant tracking,
// the value is stored at once).
void SetConstant(uint32_t n, uint32_t value);

// The T register: the host register caching SR, or [SR].
Opnd TReg();
inline void TWritten() { g_Cache.tState &= ~CLEAN; }
// A copy of T in bit 0 of a scratch register, left by the code just
// emitted (the T register itself is written as well): valid only while
// nothing else has been emitted, so that a conditional branch right after
// the instruction that set T tests the copy instead of reading [SR].
void NoteTInScratch(int32_t reg);
// The scratch register holding T at this point of the code, or -1.
int32_t TInScratch();
// A T merge (code that only moves a new T into the T register) just
// emitted from `start`. An instruction that sets T without reading it calls
// DropDeadTMerge before it emits anything: a merge right before it, with
// nothing emitted between, is dead and becomes NOPs.
void NoteTMerge(const uint8_t* start);
void DropDeadTMerge();
// T as the instruction being translated leaves it is never read: within a
// few instructions that neither read T nor can leave the block, one sets T
// without reading it. Such an instruction need not produce T.
bool TOverwrittenLater();

// dst op= src for the group-1 operations; MOV as op = -1; any operand pair
// (memory to memory through a scratch register).
constexpr int32_t OP_MOV = -1;
void Alu(int32_t op, Opnd dst, Opnd src);
void Test(Opnd a, Opnd b);
void Shift(int32_t op, Opnd dst, int32_t count);
void Push(Opnd o);
// reg := o (MOV, or MOV imm).
void Load(int32_t reg, Opnd o);

// Moves of a control or system register word to Rn, to @-Rn, from Rm and
// from @Rm+ (register field bits 8-11); EmitReadPostIncrement leaves the
// word at Rm in EAX and steps Rm by 4.
void TranslateStoreControlRegister(const uint32_t* reg);
void TranslateStoreControlRegisterPreDec(const uint32_t* reg);
void TranslateLoadControlRegister(uint32_t* reg);
void TranslateLoadControlRegisterPostInc(uint32_t* reg);
void EmitReadPostIncrement();

// One DIV1 step on Rn (a host register, or memory worked on in EAX),
// the divisor (any operand, read before Rn changes) and the SR word f.
// EAX, ECX and EDX are clobbered.
void EmitDivideStep(Opnd rn, Opnd divisor, Opnd f);
// MAC.L with S = 1: MACH:MACL (MACH's low 16 bits) plus the product in
// EDX:EAX, saturated to 0xFFFF8000:00000000..0x00007FFF:FFFFFFFF (a negative
// overflow leaves MACH 0x00008000) and stored; label slots slot..slot + 2,
// ECX clobbered. Both translator sets emit it.
void EmitMacLSaturate(int32_t slot);

// TRAPA's exception entry with PC at the TRAPA's address + 2: TRA := imm
// * 4, the general exception at VBR + 0x100 (code 0x160), SPC moved on past
// the TRAPA; EAX, ECX and EDX are clobbered. SLEEP's run flag by STBCR.STBY
// (label slots slot, slot + 1). Both translator sets emit them.
void EmitTrapaException();
void EmitSleep(int32_t slot);

// ---- Memory access ----
// CALL dword [table + pageReg*4].
void EmitHandlerCall(int32_t pageReg, const void* table);
// dest := read of `size` bytes at base + disp; sign-extended. dest is EAX
// or a register other than EAX, ECX and EDX (loaded straight from RAM on
// the inline path).
void EmitRead(int32_t size, Opnd base, bool inlineRam, int32_t disp = 0, int32_t dest = X86::EAX);
// Write of `size` bytes at base + disp, plus the register `index` when the
// base is a register (both other than EAX, ECX, EDX and ESP). Operands are
// resolved (Src, Modify) before: nothing may push between the two.
void EmitWrite(int32_t size, Opnd base, Opnd value, int32_t disp = 0, int32_t index = X86::NO_REGISTER);
// The address half of a write whose value the caller has pushed.
void EmitWriteAddress(int32_t size, Opnd address);
// The pushed value stored at the address in `reg` (any register; it is
// clobbered, as are EAX, ECX and EDX): with option OPT_RX straight into RAM
// when the address is in area 3 and no byte it writes holds translated code,
// else through the write page table. `normalSet`: a page call is followed
// by the normal set's MMUCR.AT test. With `value`, nothing is pushed: the
// value is that operand (memory, an immediate, or a register other than
// EAX, ECX and EDX), read only by the store or pushed for the page call.
void EmitStoreAtRegister(int32_t size, int32_t reg, bool normalSet, const Opnd* value = nullptr);
// The RAM array as an absolute address.
inline uint8_t* RamBase() { return MMAP::g_Ram; }
inline bool InArea3(uint32_t a) { return (a & 0x1C000000) == 0x0C000000; }
// Host offset mask of an aligned access of `size` bytes (the RAM handlers
// align down, which also keeps every access inside the array).
inline uint32_t RamMask(int32_t size) { return 0x1000000u - uint32_t(size); }

const void* ReadTable(int32_t size);
const void* WriteTable(int32_t size);

// Interpreter fallback: the form runs through its handler; the block
// leaves when the handler raised an exception.
void TranslateByHandler();
// Unless SR's `bit` is as the form needs it (set when `wanted`), the
// block runs the form's handler, which raises its exception, and leaves.
void EmitHandlerUnlessSrBit(uint32_t bit, bool wanted);
// The privilege test of a privileged or cache form; false when the whole
// form already ran through its handler (in a delay slot).
bool InPrivilegedMode();
// Exit of the block from the middle: pops, count, dispatch on [PC].
void EmitEarlyExit(int32_t count);
// RET with 0 in EAX: the run loop looks the next block up itself.
void XorEaxAndReturn();
void LeaveIfTranslationOn();

}  // namespace SH4::r
