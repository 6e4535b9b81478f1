// Tile Accelerator: the parameter FIFO and the parser that turns the
// console's polygon stream into the current display list.
#pragma once
#include <cstdint>

namespace HOLLY::TA {

// Register hooks, called after the register file stored the written value.
void Init();
void Reset();
void SetGlobalTileClip();
void SetAllocCtrl();
void ListInit();
void ListCont();

uint32_t GetEnabledLists();
void OpenList(int32_t listType);

// FIFO area (area 4, 0x10000000-0x107FFFFF): 32-bit stores and 32-byte bursts.
void FifoWrite32(uint32_t address, uint32_t value);
void FifoWrite32Bytes(uint32_t address, const uint32_t* words);
// A block from the channel-2 DMA (fromSortDma 0) or the Sort DMA (1); any
// byte count, a trailing part of a parameter waits for the next input.
void FeedBlock(const void* data, int32_t byteCount, int32_t fromSortDma);
// Parses whole parameters and stages an incomplete trailing one.
void ProcessParameters(const uint32_t* words, int32_t count);

}  // namespace HOLLY::TA
