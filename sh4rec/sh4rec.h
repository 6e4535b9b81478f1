// SH-4 recompiler, translation side of core 2: translator tables and option
// word, the per-block register cache and the per-instruction step.
#pragma once
#include <cstdint>

namespace SH4::r {

// Option word bits (section "SH4r" of Zelkora.ini).
constexpr uint32_t OPT_CMOV = 0x2;
constexpr uint32_t OPT_SSE = 0x4;
constexpr uint32_t OPT_SSE2 = 0x8;
constexpr uint32_t OPT_SSE3 = 0x10;
constexpr uint32_t OPT_ALLOCATE = 0x400;
constexpr uint32_t OPT_CONSTANTS = 0x800;
constexpr uint32_t OPT_RX = 0x1000;
constexpr uint32_t OPT_FPU_TESTED = 0x4000;
constexpr uint32_t OPT_FPU_UNTESTED = 0x8000;
constexpr uint32_t OPT_LDST = 0x10000;

extern uint32_t g_RecompilerOptions;

using Translator = void (*)();
extern Translator g_TranslatorTable[65536];

// Register-cache state saved at a conditional branch for its side exit.
struct RegisterCacheSnapshot {
    int32_t pushOrder[8];
    int32_t hostReg[16];
    uint32_t state[16];
    uint32_t constValue[16];
    int32_t tHostReg;
    uint32_t tState;
};

void BuildTranslatorTable(uint32_t optionWord);
void MarkOperandForms();
// 1 when the current opcode has a translator in the normal set.
int32_t HasTranslator();
// Pass 1 counts register uses; any other pass emits the instruction at pc.
void TranslateInstruction(uint32_t pc, int32_t pass);
// The page-call paths of the block's inline RAM accesses: the block's last
// code, after its exits (each path sets the register cache and the emitter's
// state base as they were at its access); every block whose instructions
// were translated emits them.
void EmitColdPaths();

void ResetRegisterCache();
void AllocateHostRegisters();
void SaveRegisterCache(RegisterCacheSnapshot* snapshot);
void RestoreRegisterCache(const RegisterCacheSnapshot* snapshot);
// Block exit: dirty registers and T written back, pushed host registers popped.
void FlushRegisterCache();
// Pops the pushed host registers without changing the cache (an early exit
// after a full write-back).
void EmitPops();

void TranslateIllegal();

// Instruction number (1-based) in its block of the instruction being
// translated, and 1 while it is a delay slot: the interpreter fallback
// leaves the block with that count when its handler raised an exception.
extern int32_t g_InstructionIndex;
extern int32_t g_InDelaySlot;
// RET with the entry of the block for [PC] in EAX (0 = none yet).
void EmitDynamicExit();
// 1 when the opcode's translator reads FPSCR.PR or SZ at translation time.
int32_t DependsOnFpuMode(uint32_t opcode);

}  // namespace SH4::r
