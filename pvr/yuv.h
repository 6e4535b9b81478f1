// The Tile Accelerator's YUV converter: planar YUV420 or YUV422 macroblocks
// become 16-bit UYVY texels in video memory.
#pragma once
#include <cstdint>

namespace YUV {

// A new transfer: every TA_YUV_TEX_BASE or TA_YUV_TEX_CTRL write.
void Reset();
// Any number of bytes; blocks of 64 bytes drive the converter.
void Feed(const void* data, int32_t byteCount);
// 32-byte bursts to the YUV FIFO area (area 4, 0x10800000-0x10FFFFFF).
void FifoWrite(uint32_t address, const uint32_t* words);
// Write the half macroblock just received.
void ConvertLinear();
void ConvertTiled();

}  // namespace YUV
