// Entry points of modules that are not part of the program yet: the
// translating cores' block maps. Each behaves as its hardware does while
// that module has nothing to do (no translated block); an entry is removed
// when its module is added.
#include "core/memory/mmap.h"
#include "sh4/sh4.h"

namespace SH4 {
void FlushBlocks() { MMAP::UnmarkCode(0, 0x1000000); }
void InvalidateBlocks(int32_t, int32_t) {}
}  // namespace SH4
