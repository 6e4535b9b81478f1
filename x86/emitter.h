// x86 code emitter shared by every code generator: one process-wide emit
// pointer, forward-jump labels and one encoder per instruction form.
#pragma once
#include <cstdint>

namespace X86 {

// Register operand codes: 0x20 + r 32-bit, 0x10 + r 16-bit (0x66 prefix),
// r alone 8-bit. The exact codes 0x20, 0x10 and 0 name the accumulator.
enum : int32_t {
  EAX = 0x20, ECX, EDX, EBX, ESP, EBP, ESI, EDI,
  AX = 0x10, CX, DX, BX, SP, BP, SI, DI,
  AL = 0, CL, DL, BL, AH, CH, DH, BH,
  NO_REGISTER = -1,
};
// Size codes of forms whose only operand is in memory (same bit rule).
enum : int32_t { SIZE8 = 0, SIZE16 = 16, SIZE32 = 32 };
// Group-1 arithmetic operations (ModRM reg field).
enum : int32_t { ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP };
// Group-2 shift operations.
enum : int32_t { SHIFT_ROL, SHIFT_ROR, SHIFT_RCL, SHIFT_RCR, SHIFT_SHL, SHIFT_SHR, SHIFT_SAL, SHIFT_SAR };
// Condition codes, added to 0x70 / 0x0F 0x80 / 0x0F 0x40 / 0x0F 0x90.
enum : int32_t {
  CC_O, CC_NO, CC_B, CC_AE, CC_E, CC_NE, CC_BE, CC_A,
  CC_S, CC_NS, CC_P, CC_NP, CC_L, CC_GE, CC_LE, CC_G,
};
// Jump kinds of the label calls: forceNear values and the unconditional "condition".
enum : int32_t { JUMP_SHORT = 0, JUMP_NEAR = 0x20, JUMP_ALWAYS = -1 };
// SSE operation numbers with the scalar and double-precision flags.
enum : int32_t {
  SSE_ADD = 1, SSE_AND, SSE_COMI, SSE_DIV, SSE_MUL, SSE_OR, SSE_SQRT, SSE_SUB, SSE_XOR,
  SSE_HADD, SSE_HSUB, SSE_RCP, SSE_RSQRT,
  SSE_SCALAR = 0x1000, SSE_DOUBLE = 0x8000,
};
// x87 operation numbers (reg field of the memory forms).
enum : int32_t { FOP_ADD, FOP_MUL, FOP_COM, FOP_COMP, FOP_SUB, FOP_SUBR, FOP_DIV, FOP_DIVR };
// x87 width flags: integers 16/32/64-bit, reals 32/64/80-bit.
enum : int32_t { FINT16 = 1, FINT32 = 2, FINT64 = 4, FREAL32 = 2, FREAL64 = 4, FREAL80 = 8 };

// Longest x86 instruction; every form needs this much room before the limit.
constexpr uint32_t kMaxInstructionLength = 15;

// ---- Lifecycle and emit pointer ----
void Init();
void Shutdown();
// Enters the emitter lock and starts a compilation at `code`. No byte is ever
// written at or past `limit` (nullptr: no limit); a form that would need room
// past it ends the compilation's output (see Overflowed).
void Begin(uint8_t* code, uint8_t* limit = nullptr);
// Frees the jump lists and leaves the lock. Returns 0, ERR_OUT_OF_MEMORY after
// a buffer overrun, or ERR_INTERNAL after a short jump bound out of range
// (the first error of the compilation).
int32_t End();
// The first byte after the generated code (after an overrun: the first byte
// that could not be written; nothing at or after it belongs to the compilation).
uint8_t* GetPointer();
// 1 once a form did not fit before the limit; later forms write nothing.
int32_t Overflowed();
// Bytes left before the limit (0 after an overrun, 0xFFFFFFFF without a limit).
uint32_t RoomLeft();

// ---- Stack homes ----
// Words of memory that the code being emitted keeps in stack slots: while
// homes are on, an absolute operand inside homed word i is encoded
// [esp + 4 * i + offset] (the caller copies the words in and out). The code
// emitted meanwhile must leave ESP where it is and call nothing: a push,
// pop, call, return, ESP operand or ESP-based operand marks the homes broken,
// and the caller builds its code again without them. Begin clears them.
constexpr int32_t kMaxStackHomes = 8;
void SetStackHomes(const void* const* words, int32_t count);
void StackHomesOn(int32_t on);
int32_t StackHomesBroken();

// ---- State base ----
// A register that holds `origin` in the code being emitted: while on, an
// absolute operand in [lo, hi) is encoded [reg + (address - origin)], the
// same memory through a base register (which the host renames like a
// register; absolute operands it does not). Popping the register turns it
// off; the caller turns it on again where the register holds `origin`.
// Begin clears it.
void SetStateBase(int32_t reg, const void* origin, const void* lo, const void* hi);
void StateBaseOn(int32_t on);
// The register, or NO_REGISTER.
int32_t StateBaseRegister();

// ---- Raw output and encoding steps ----
// n bytes of NOPs at `at` (the longest forms first: 0F 1F /0 up to 8 bytes).
void WriteNops(uint8_t* at, int32_t n);
// NOPs up to the next multiple of `boundary` (a power of two) in the code.
void AlignCode(int32_t boundary);
void EmitByte(uint8_t b);
void EmitWord(uint16_t w);
void EmitDword(uint32_t d);
void OperandSizePrefix();
void AddressSizePrefix();
void ModRm(int32_t mod, int32_t reg, int32_t rm);
void Sib(int32_t scale, int32_t index, int32_t base);

// ---- Labels: lists 0..7 (many jumps, bound once), slots 0..63 (one jump) ----
void JumpToLabelList(int32_t list, int32_t condition, int32_t forceNear);
// Both binds return 0, or ERR_INTERNAL when a short jump cannot reach (it is
// left unpatched and the error is kept for End).
int32_t BindLabelList(int32_t list);
void JumpToLabelSlot(int32_t slot, int32_t condition, int32_t forceNear);
int32_t BindLabelSlot(int32_t slot);
void JccTo(int32_t condition, int32_t displacement, int32_t forceNear);
void JmpTo(int32_t displacement, int32_t forceNear);

// ---- Integer forms ----
// Mem operands are absolute host addresses; BaseDisp operands [base + disp]
// take a 32-bit register code as base.
void MovRegImm(int32_t reg, int32_t imm);
void MovRegReg(int32_t dst, int32_t src);
void MovRegMem(int32_t reg, const void* address);
void MovRegBaseDisp(int32_t dst, int32_t base, int32_t disp);
void MovMemImm(const void* address, int32_t size, int32_t imm);
void MovBaseDispImm(int32_t base, int32_t disp, int32_t size, int32_t imm);
void MovMemReg(const void* address, int32_t reg);
void MovBaseDispReg(int32_t base, int32_t disp, int32_t reg);
void MovsxRegReg(int32_t dst, int32_t src);
void MovsxRegMem(int32_t dst, const void* address, int32_t sourceSize);
void MovsxRegBaseDisp(int32_t dst, int32_t base, int32_t disp, int32_t sourceSize);
void MovzxRegReg(int32_t dst, int32_t src);
void MovzxRegMem(int32_t dst, const void* address, int32_t sourceSize);
void MovzxRegBaseDisp(int32_t dst, int32_t base, int32_t disp, int32_t sourceSize);
void CmovRegReg(int32_t cc, int32_t dst, int32_t src);
void CmovRegMem(int32_t cc, int32_t dst, const void* address);
void XchgRegReg(int32_t a, int32_t b);
void XchgRegMem(int32_t reg, const void* address);
void PushImm(int32_t imm, int32_t size);
void PushReg(int32_t reg);
void PushMem(const void* address, int32_t size);
void Pushfd();
void PopReg(int32_t reg);
void PopMem(const void* address, int32_t size);
void Popfd();
void BtRegImm(int32_t reg, int32_t bit);
void BtRegReg(int32_t reg, int32_t bitReg);
void BtMemImm(const void* address, int32_t size, int32_t bit);
void BtMemReg(const void* address, int32_t bitReg);
void Bswap(int32_t reg);
void AluRegImm32(int32_t op, int32_t reg, int32_t imm);
void AluRegReg(int32_t op, int32_t dst, int32_t src);
void AluRegMem(int32_t op, int32_t reg, const void* address);
void AluMemImm32(int32_t op, const void* address, int32_t size, int32_t imm);
void AluMemReg(int32_t op, const void* address, int32_t reg);
void AluRegImm8(int32_t op, int32_t reg, int32_t imm8);
void AluMemImm8(int32_t op, const void* address, int32_t size, int32_t imm8);
// Choose the sign-extended 8-bit immediate where it gives the same value:
// signed -128..127 for ADD/ADC/SBB/SUB/CMP, only 0..127 for OR/AND/XOR.
void AluRegImm(int32_t op, int32_t reg, int32_t imm);
void AluMemImm(int32_t op, const void* address, int32_t size, int32_t imm);
void TestRegImm(int32_t reg, int32_t imm);
void TestRegReg(int32_t a, int32_t b);
void TestMemImm(const void* address, int32_t size, int32_t imm);
void TestMemReg(const void* address, int32_t reg);
void NegReg(int32_t reg);
void NegMem(const void* address, int32_t size);
void NotReg(int32_t reg);
void NotMem(const void* address, int32_t size);
void DecReg(int32_t reg);
void DecMem(const void* address, int32_t size);
void IncReg(int32_t reg);
void IncMem(const void* address, int32_t size);
void ImulReg(int32_t reg);
void ImulMem(const void* address, int32_t size);
void ImulRegReg(int32_t dst, int32_t src);
void ImulRegMem(int32_t dst, const void* address);
void ImulRegRegImm(int32_t dst, int32_t src, int32_t imm);
void ImulRegMemImm(int32_t dst, const void* address, int32_t imm);
void MulReg(int32_t reg);
void MulMem(const void* address, int32_t size);
void ShiftRegImm(int32_t op, int32_t reg, int32_t count);
void ShiftMemImm(int32_t op, const void* address, int32_t size, int32_t count);
void ShiftRegCl(int32_t op, int32_t reg);
void ShiftMemCl(int32_t op, const void* address, int32_t size);
// Double-precision shifts: dst shifted, bits taken from src (0F A4 / 0F AC).
void ShldRegRegImm(int32_t dst, int32_t src, int32_t count);
void ShrdRegRegImm(int32_t dst, int32_t src, int32_t count);
void SetccReg(int32_t cc, int32_t reg);
void SetccMem(int32_t cc, const void* address);
void SetCarry(int32_t bit);
void Cmc();
void CallRel(const void* target);
void CallReg(int32_t reg);
void CallMem(const void* address);
void Ret(int32_t n);
void JmpRel(const void* target);
void JmpReg(int32_t reg);
void JmpMem(const void* address);
void Jcxz(int32_t rel8);
void Jecxz(int32_t rel8);

// ---- SSE forms (XMM registers 0..7) ----
void MovssXmmXmm(int32_t dst, int32_t src);
void MovssXmmMem(int32_t xmm, const void* address);
void MovssXmmBaseDisp(int32_t xmm, int32_t base, int32_t disp);
void MovssMemXmm(const void* address, int32_t xmm);
void MovssBaseDispXmm(int32_t base, int32_t disp, int32_t xmm);
void MovsdXmmXmm(int32_t dst, int32_t src);
void MovsdXmmMem(int32_t xmm, const void* address);
void MovsdXmmBaseDisp(int32_t xmm, int32_t base, int32_t disp);
void MovsdMemXmm(const void* address, int32_t xmm);
void MovsdBaseDispXmm(int32_t base, int32_t disp, int32_t xmm);
void MovlpdXmmMem(int32_t xmm, const void* address);
void MovlpdXmmBaseDisp(int32_t xmm, int32_t base, int32_t disp);
void MovapsXmmXmm(int32_t dst, int32_t src);
void MovapsXmmMem(int32_t xmm, const void* address);
void MovapsMemXmm(const void* address, int32_t xmm);
void MovupsXmmXmm(int32_t dst, int32_t src);
void MovupsXmmMem(int32_t xmm, const void* address);
void MovupsMemXmm(const void* address, int32_t xmm);
void MovapdXmmXmm(int32_t dst, int32_t src);
void MovapdXmmMem(int32_t xmm, const void* address);
void MovapdMemXmm(const void* address, int32_t xmm);
void MovupdXmmXmm(int32_t dst, int32_t src);
void MovupdXmmMem(int32_t xmm, const void* address);
void MovupdMemXmm(const void* address, int32_t xmm);
void SseOpXmmXmm(int32_t op, int32_t dst, int32_t src);
void SseOpXmmMem(int32_t op, int32_t xmm, const void* address);
void ShufpsXmmXmm(int32_t dst, int32_t src, int32_t imm8);
void ShufpsXmmMem(int32_t xmm, const void* address, int32_t imm8);
void ShufpdXmmXmm(int32_t dst, int32_t src, int32_t imm8);
void ShufpdXmmMem(int32_t xmm, const void* address, int32_t imm8);
// Conversions: integer operands are 32-bit, reg a 32-bit register code.
void Cvtsi2ssXmmMem(int32_t xmm, const void* address);
void Cvtsi2sdXmmMem(int32_t xmm, const void* address);
void Cvttss2siRegMem(int32_t reg, const void* address);
void Cvttsd2siRegMem(int32_t reg, const void* address);
void Cvtss2sdXmmMem(int32_t xmm, const void* address);
void Cvtsd2ssXmmMem(int32_t xmm, const void* address);

// ---- x87 forms (ST(i) = i) ----
void FfreeSt(int32_t i);
void FildMem(const void* address, int32_t width);
void FistMem(const void* address, int32_t width);
void FistpMem(const void* address, int32_t width);
void FldMem(const void* address, int32_t width);
void FldSt(int32_t i);
void FstMem(const void* address, int32_t width);
void FstSt(int32_t i);
void FstpMem(const void* address, int32_t width);
void FstpSt(int32_t i);
// Integer operand arithmetic: width FINT16 (DE /op) or FINT32 (DA /op).
void FiopMem(int32_t op, const void* address, int32_t width);
void FopMem(int32_t op, const void* address, int32_t width);
void FopSt0Sti(int32_t op, int32_t i);
void FopStiSt0(int32_t op, int32_t i);
void FopPStiSt0(int32_t op, int32_t i);
// Unordered compare of ST(0) with ST(i) into ZF/PF/CF, then pop.
void FucomipSt(int32_t i);
void FnstcwMem(const void* address);
void FldcwMem(const void* address);
void Fld1();
void Fsin();
void Fcos();
void Fsincos();
void Fsqrt();

}  // namespace X86
