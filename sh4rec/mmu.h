// SH-4 recompiler, translation-on side of core 2: the MMU translator set.
// Blocks of this set keep every SH-4 register in memory, translate every
// data address through the TLB at run time and leave through three
// exception exits (label lists 1-3 of the emitter):
//   1: undefined opcode or privileged instruction in user mode (0x180/0x1A0)
//   2: floating-point instruction with SR.FD set (0x800/0x820)
//   3: an address translation or a handler has already raised its exception
// ESI carries the physical address of a read, EDI that of a write; EBX
// the PC the block was entered at.
#pragma once
#include <cstdint>

#include "sh4rec/sh4rec.h"
#include "x86/emitter.h"

namespace SH4::r {

extern Translator g_MmuTranslatorTable[65536];

// Fills the MMU set's table: a form's own MMU translator, else a call of its
// interpreter handler; undefined opcodes jump to exit 1.
void BuildMmuTranslatorTable();
// 1 unless the current opcode is undefined.
int32_t HasMmuTranslator();
// ADD [PC],2, the delay flag around a slot, the FD check of the block's
// first floating-point instruction, then the opcode's translator.
void TranslateMmuInstruction(int32_t inDelaySlot);
// The prologue saves ESI, EDI and EBX and loads EBX with the PC the block
// is entered at; the epilogue restores them.
void EmitMmuBlockPrologue();
void EmitMmuBlockEpilogue();
// reg := the value [PC] holds while the current instruction runs (its
// address + 2), from EBX.
void EmitMmuPcInto(int32_t reg);

// The virtual address in `reg` (ESI for a read, EDI for a write, or
// another register that is not EAX, ECX or EDX) becomes the physical one,
// or the code leaves through exit 3; EAX, ECX and EDX change. With inline
// RAM accesses (OPT_RX) a page held by the translation cache takes no call.
void EmitTranslateRead(int32_t reg = X86::ESI);
void EmitTranslateWrite(int32_t reg = X86::EDI);
void EmitFpuEnabledCheck();
void EmitPrivilegedCheck();
void TranslateMmuIllegal();
void TranslateMmuByHandler();
int32_t NextMmuScratchRegister();
void EmitMmuHandlerCall(int32_t pageReg, const void* table);
void EmitMmuAddToRegister(uint32_t n, int32_t imm);
void EmitMmuSubFromRegister(uint32_t n, int32_t imm);

// The block's checks are emitted again for later instructions, which no
// longer use the translation cache (SR changed).
void ForgetMmuChecks();
// 1 when the translator neither reads PC nor can fault (a floating-point
// one: once the block's FD check stands before it).
int32_t MmuTranslatorIsRegisterOnly(Translator t);
// How a register-only translator uses T: it reads it, or it sets T from
// other values alone (0: neither).
constexpr int32_t T_READ = 1, T_WRITTEN = 2;
int32_t MmuTranslatorUseOfT(Translator t);
// Instructions from the one after `physical` up to the first that
// overwrites T, when all before it are register-only and do not read T
// (0: T is still read, or something may fault, first). The block compiler
// then keeps compiling until that instruction.
int32_t MmuInstructionsUntilTOverwritten(uint32_t physical, uint32_t virt);
// Set by the block compiler for its next instruction (not a slot): the T it
// writes is overwritten unread, so its translator need not store it.
void SetMmuTOverwritten(int32_t on);
int32_t MmuTOverwritten();
// Emits the PC update still owed for register-only instructions; the
// block's end calls it (or drops it when a branch sets PC).
void FlushMmuPc();
void DropMmuPc();

}  // namespace SH4::r

namespace SH4 {

// Compiles the MMU-set block for the code at physical address `physical`,
// which the CPU fetches at virtual address `virt`; returns its entry.
uint8_t* CompileMmuBlock(uint32_t physical, uint32_t virt);

}  // namespace SH4
