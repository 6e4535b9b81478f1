// SH-4 timer unit: three down-counters on the 50 MHz peripheral clock,
// paced by the host performance counter.
#pragma once
#include <cstdint>

namespace TMU {

enum : uint32_t {
    TMU_TOCR, TMU_TSTR, TMU_TCOR0, TMU_TCNT0, TMU_TCR0, TMU_TCOR1, TMU_TCNT1, TMU_TCR1,
    TMU_TCOR2, TMU_TCNT2, TMU_TCR2, TMU_TCPR2, TMU_COUNT
};

// Counts the running channels down by the time since their last count;
// called at the start of every sub-slice.
void Update();
void Reset(int32_t kind);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);

}  // namespace TMU
