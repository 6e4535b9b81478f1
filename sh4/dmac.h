// SH-4 DMA controller: four channels; on the console channel 2 in
// external-request mode feeds HOLLY's channel-2 DMA. The register handlers
// are declared with the on-chip modules (sh4/onchip.h), the reset with the
// processor (sh4/sh4.h).
#pragma once
#include <cstdint>

namespace SH4::DMAC {

void StartChannel(int32_t channel);
// One step of an external-request transfer of up to maxBytes: the bytes the
// caller takes, contiguous from *hostPointer. The pointer is null when the
// source lies outside system RAM; the units are then consumed all the same.
int32_t TransferExternal(int32_t channel, const uint8_t** hostPointer, int32_t maxBytes);
int32_t CheckExternalRequest(int32_t channel);

}  // namespace SH4::DMAC
