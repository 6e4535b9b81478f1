// SH-4 on-chip interrupt controller: ICR and the IPRA-IPRC priorities of the
// on-chip sources, their pending bits and the acceptance of IRL and on-chip
// requests at sub-slice boundaries.
#pragma once
#include <cstdint>

namespace INTC {

// Marks on-chip source `source` (its index in acceptance order) pending.
uint32_t RaiseInterrupt(uint32_t source);
void AcceptInterrupt();
void Reset(int32_t kind);
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);
uint32_t PendingMask();

}  // namespace INTC
