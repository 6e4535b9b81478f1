// SH-4 processor: register file, run state, control-register writes, resets,
// exceptions and the core-0 interpreter.
#pragma once
#include <cstddef>
#include <cstdint>

// Generated code addresses these records absolutely: the field order and
// alignment are fixed.
struct alignas(16) Sh4Registers {
    uint32_t R[16];     // R0-R15 of the selected bank
    uint32_t Bank[8];   // R0-R7 of the other bank
    uint32_t FR[16];    // current FP bank, FRi in slot i ^ 1 (DR pairs read as doubles)
    uint32_t XF[16];    // other FP bank, same pairwise swap
    uint32_t FPUL;
    uint32_t MACL;
    uint32_t MACH;
    uint32_t PC;        // instruction address + 2 while its handler runs
    uint32_t SPC;
    uint32_t PR;
    uint32_t SR;
    uint32_t SSR;
    uint32_t FPSCR;
    uint32_t GBR;
    uint32_t VBR;
    uint32_t SGR;
    uint32_t DBR;
};
static_assert(offsetof(Sh4Registers, R) == 0x00);
static_assert(offsetof(Sh4Registers, Bank) == 0x40);
static_assert(offsetof(Sh4Registers, FR) == 0x60 && offsetof(Sh4Registers, FR) % 16 == 0);
static_assert(offsetof(Sh4Registers, XF) == 0xA0 && offsetof(Sh4Registers, XF) % 16 == 0);
static_assert(offsetof(Sh4Registers, FPUL) == 0xE0);
static_assert(offsetof(Sh4Registers, MACL) == 0xE4 && offsetof(Sh4Registers, MACH) == 0xE8);
static_assert(offsetof(Sh4Registers, PC) == 0xEC);
static_assert(offsetof(Sh4Registers, SPC) == 0xF0 && offsetof(Sh4Registers, PR) == 0xF4);
static_assert(offsetof(Sh4Registers, SR) == 0xF8 && offsetof(Sh4Registers, SSR) == 0xFC);
static_assert(offsetof(Sh4Registers, FPSCR) == 0x100 && offsetof(Sh4Registers, GBR) == 0x104);
static_assert(offsetof(Sh4Registers, VBR) == 0x108 && offsetof(Sh4Registers, SGR) == 0x10C);
static_assert(offsetof(Sh4Registers, DBR) == 0x110);

struct Sh4RunState {
    uint32_t portA;             // port A input lines (bits 0-15)
    uint32_t portB;             // port B input lines (bits 0-7)
    uint32_t nmiLevel;
    uint32_t irlLevel;          // 0-15 from HOLLY, 15 = no request
    uint32_t runFlags;          // RUN_* bits, changed only atomically
    uint32_t mmuMode;           // bit 0 MMU emulation, bit 1 translation on
    uint32_t physicalAddress;   // result of the last MMU translation
    uint32_t rteSlotSr;         // SR before the last RTE, while its slot runs
    uint32_t delayCountdown;    // 2 after a delayed branch, 1 in its slot
    uint32_t branchTarget;
    uint32_t opcode;
    uint32_t instructionCount;
    uint32_t resetPending;      // power-on reset requested, done at sub-slice end
};
static_assert(offsetof(Sh4RunState, runFlags) == 0x10);
static_assert(offsetof(Sh4RunState, mmuMode) == 0x14);
static_assert(offsetof(Sh4RunState, physicalAddress) == 0x18);
static_assert(offsetof(Sh4RunState, rteSlotSr) == 0x1C);
static_assert(offsetof(Sh4RunState, delayCountdown) == 0x20);
static_assert(offsetof(Sh4RunState, branchTarget) == 0x24);
static_assert(offsetof(Sh4RunState, opcode) == 0x28);
static_assert(offsetof(Sh4RunState, instructionCount) == 0x2C);

extern Sh4Registers g_Sh4Registers;
extern Sh4RunState g_Sh4RunState;

// Run flags.
constexpr uint32_t RUN_SLEEP = 0x1;
constexpr uint32_t RUN_STANDBY = 0x2;
constexpr uint32_t RUN_NMI_CHANGED = 0x4;
constexpr uint32_t RUN_CHECK_INTERRUPTS = 0x8;
constexpr uint32_t RUN_TRANSLATION_SWITCHED = 0x10;
constexpr uint32_t RUN_END_SUBSLICE = 0x20;

// SR bits.
constexpr uint32_t SR_T = 0x1;
constexpr uint32_t SR_S = 0x2;
constexpr uint32_t SR_IMASK = 0xF0;
constexpr uint32_t SR_Q = 0x100;
constexpr uint32_t SR_M = 0x200;
constexpr uint32_t SR_FD = 0x8000;
constexpr uint32_t SR_BL = 0x10000000;
constexpr uint32_t SR_RB = 0x20000000;
constexpr uint32_t SR_MD = 0x40000000;

// FPSCR bits.
constexpr uint32_t FPSCR_RM = 0x3;
constexpr uint32_t FPSCR_DN = 0x40000;
constexpr uint32_t FPSCR_PR = 0x80000;
constexpr uint32_t FPSCR_SZ = 0x100000;
constexpr uint32_t FPSCR_FR = 0x200000;

// On-chip control registers used by the processor core. CCN register i sits
// at 0xFF000000 + 4 * i, CPG register i at 0xFFC00000 + 4 * i.
enum : uint32_t {
    CCN_PTEH, CCN_PTEL, CCN_TTB, CCN_TEA, CCN_MMUCR, CCN_BASRA, CCN_BASRB, CCN_CCR,
    CCN_TRA, CCN_EXPEVT, CCN_INTEVT, CCN_RESERVED11, CCN_PVR, CCN_PTEA, CCN_QACR0, CCN_QACR1,
    CCN_COUNT
};
enum : uint32_t { CPG_FRQCR, CPG_STBCR, CPG_WTCNT, CPG_WTCSR, CPG_STBCR2, CPG_COUNT };
constexpr uint32_t MMUCR_AT = 0x1;
constexpr uint32_t MMUCR_TI = 0x4;
constexpr uint32_t MMUCR_SQMD = 0x200;
constexpr uint32_t STBCR_STBY = 0x80;

struct Sh4OnChipRegisters {
    uint32_t ccn[CCN_COUNT];
    uint32_t cpg[CPG_COUNT];
};
extern Sh4OnChipRegisters g_Sh4OnChip;

inline void SetRunFlags(uint32_t bits) { __atomic_fetch_or(&g_Sh4RunState.runFlags, bits, __ATOMIC_SEQ_CST); }
inline void ClearRunFlags(uint32_t bits) { __atomic_fetch_and(&g_Sh4RunState.runFlags, ~bits, __ATOMIC_SEQ_CST); }
inline uint32_t GetRunFlags() { return __atomic_load_n(&g_Sh4RunState.runFlags, __ATOMIC_RELAXED); }

namespace SH4 {

using Handler = void (*)();

int32_t Przygotuj(uint32_t optionWord);
void PowerOnReset();
void ManualReset();
void WriteSR(uint32_t value);
void WriteFPSCR(uint32_t value);
void WriteMMUCR(uint32_t value);
void SetMmuEmulation(int32_t on);
int32_t SetNmi(int32_t level);
void SetPortInputs(uint32_t portA, uint32_t portB);
void SetIrl(uint32_t level);
// Records a power-on reset; the run loop performs it at the end of the
// sub-slice (a register write cannot reset the CPU inside its own handler).
void RequestReset();
// Called by every run loop at the end of each sub-slice.
void ServicePendingReset();

int32_t RaiseException(uint32_t vector, uint32_t code);

extern Handler g_HandlerTable[65536];
extern uint32_t g_OpcodeProperties[65536];
void BuildHandlerTable();
void FillOpcodeProperties();
void Step();
void StepWithPeripherals();
int32_t IsOpcodeImplemented();
int32_t RunInterpreter(int32_t budget);
void OpIllegal();

// SSE level taken from the option word at preparation (0 = host SSE untouched).
extern int32_t g_SseLevel;

}  // namespace SH4
