// SH-4 DMA controller: four channels; on the console channel 2 in
// external-request mode feeds HOLLY's channel-2 DMA.
#pragma once
#include <cstdint>

namespace SH4::DMAC {

void Reset(int32_t kind);
// Register handlers of on-chip module 20.
uint32_t ReadRegister(uint32_t address);
void WriteRegister(uint32_t address, uint32_t value);

void StartChannel(int32_t channel);
// One step of an external-request transfer of up to maxBytes: the bytes the
// caller takes, contiguous from *hostPointer. The pointer is null when the
// source lies outside system RAM; the units are then consumed all the same.
int32_t TransferExternal(int32_t channel, const uint8_t** hostPointer, int32_t maxBytes);
int32_t CheckExternalRequest(int32_t channel);

}  // namespace SH4::DMAC
