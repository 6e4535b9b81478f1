// The AICA interrupt controller: sources towards the ARM7 (prioritised FIQ,
// held back while the processor is in FIQ mode) and towards the SH-4 (HOLLY
// external interrupt bit 1).
#pragma once
#include <cstdint>

namespace AicaIntc {

void Reset();
void RaiseArm(uint32_t bits);
void ClearArm(uint32_t bits);
void AcknowledgeArm();
void DeliverPending();
void RaiseSh4(uint32_t bits);
void ClearSh4(uint32_t bits);
// -1 when no interrupt is presented to the ARM7, else its level 0..7.
int32_t CurrentLevel();
uint32_t Deferred();

}  // namespace AicaIntc
