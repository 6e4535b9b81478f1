// The AICA's ARM7 sound processor: register file with the mode banks,
// exceptions and resets, the instruction interpreter, the block translator
// to x86 and the AICA-side glue that paces it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/refstring.h"

// Generated code addresses this record absolutely: the field order is fixed.
struct Arm7State {
    uint32_t R[16];          // current mode's registers; R15 is the next fetch address
    uint32_t CPSR;
    uint32_t SPSR;           // saved status of the current mode
    uint32_t userR8[5];      // user R8-R12 while in FIQ mode
    uint32_t fiqR8[5];       // FIQ R8-R12 while in any other mode
    uint32_t bank[6][3];     // R13, R14, SPSR: user/system, FIQ, IRQ, SVC, abort, undefined
    int32_t fiqLine;
    int32_t irqLine;
    int32_t shifterCarry;    // interpreter scratch: shifter carry-out
    int32_t shifterOverflow;
    uint32_t pending;        // bit 0 FIQ to check before the next block, bit 1 IRQ raised
    uint32_t opcode;         // instruction being interpreted or translated
    uint32_t cyclesDone;
};
static_assert(offsetof(Arm7State, R) == 0x00);
static_assert(offsetof(Arm7State, CPSR) == 0x40 && offsetof(Arm7State, SPSR) == 0x44);
static_assert(offsetof(Arm7State, userR8) == 0x48 && offsetof(Arm7State, fiqR8) == 0x5C);
static_assert(offsetof(Arm7State, bank) == 0x70);
static_assert(offsetof(Arm7State, fiqLine) == 0xB8 && offsetof(Arm7State, irqLine) == 0xBC);
static_assert(offsetof(Arm7State, pending) == 0xC8 && offsetof(Arm7State, opcode) == 0xCC);
static_assert(offsetof(Arm7State, cyclesDone) == 0xD0);

extern Arm7State g_Arm7State;

// CPSR bits.
constexpr uint32_t CPSR_N = 0x80000000, CPSR_Z = 0x40000000, CPSR_C = 0x20000000,
                   CPSR_V = 0x10000000, CPSR_I = 0x80, CPSR_F = 0x40, CPSR_T = 0x20,
                   CPSR_MODE = 0x1F;
constexpr uint32_t MODE_USER = 0x10, MODE_FIQ = 0x11, MODE_IRQ = 0x12, MODE_SVC = 0x13,
                   MODE_ABORT = 0x17, MODE_UNDEFINED = 0x1B, MODE_SYSTEM = 0x1F;
constexpr int32_t BANK_USER = 0, BANK_FIQ = 1, BANK_IRQ = 2, BANK_SVC = 3, BANK_ABORT = 4,
                  BANK_UNDEFINED = 5;

namespace ARM7 {

// Register bank of every 5-bit mode value (reserved values included).
int32_t BankOf(uint32_t cpsr);
void SwitchMode(uint32_t newCpsr);
void SetFiqLine(int32_t level);
void SetIrqLine(int32_t level);
uint32_t ReadCpsr();
// The FIQ check made before each block: takes the interrupt when the line is
// high and F is clear.
void EnterFiq();
void Reset();
void SoftReset();
void PowerOnReset();
int32_t Prepare();
void Release();
// Exception entries shared by both engines; `next` is the return address.
void EnterSoftwareInterrupt(uint32_t next);
void EnterUndefined(uint32_t next);

RefString FormatCpsr(uint32_t value);
void DumpRegisters();
void DumpCoreState();
[[noreturn]] void RaiseFatal(const char* module, const char* text);

// One interpreted instruction, then the FIQ check.
void StepWithFiq();

}  // namespace ARM7

namespace ARM7::i {
int32_t Step();
int32_t Run(int32_t budget);
}  // namespace ARM7::i

namespace ARM7::r {
int32_t Prepare();
int32_t Run(int32_t budget);
// Clears the block table and empties the code buffer.
void DiscardAll();
// Test seams: bytes of the code buffer in use, the block entry for a PC, and
// a smaller buffer (0: the whole 1 MB), which also discards every block.
uint32_t CodeBytesUsed();
void* BlockEntry(uint32_t pc);
void LimitCodeBuffer(uint32_t bytes);
// The call-threaded engine: blocks of calls into the interpreter's handlers.
int32_t RunCallThreaded(int32_t budget);
void DiscardCallThreaded();
}  // namespace ARM7::r

class RateCounter;

// The AICA side of the ARM7: its clock, its reset line (ARMRST) and its run
// for the host time passed.
namespace AICA::ARM {
void Reset();
int32_t Przygotuj();
void SetResetLine(int32_t held);
int32_t Run();
void Release();
// Test seams: the pacer and the hold flag.
const RateCounter& Pacer();
int32_t Held();
}  // namespace AICA::ARM
