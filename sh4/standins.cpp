// Entry points of modules that are not part of the program yet: the DMA
// controller's reset, the translating cores' block maps and the HOLLY
// system-bus DMA. Each behaves as its hardware does while that module has
// nothing to do (no DMA running, no translated block); an entry is removed
// when its module is added.
#include "core/memory/mmap.h"
#include "sh4/sh4.h"

namespace SH4 {
namespace DMAC {
void Reset(int32_t) {}
// Register handlers of on-chip module 20 (declared in sh4/onchip.h).
uint32_t ReadRegister(uint32_t) { return 0; }
void WriteRegister(uint32_t, uint32_t) {}
}  // namespace DMAC

void FlushBlocks() { MMAP::UnmarkCode(0, 0x1000000); }
void InvalidateBlocks(int32_t, int32_t) {}
}  // namespace SH4

namespace HOLLY::DMA {
void Step(int32_t) {}
}
