// The GD-ROM drive's side of GD-DMA while the drive is not part of the
// program: a drive with no disc never has DMA data ready.
#include <cstdint>

namespace GDROM {
int32_t IsDmaDataReady() { return 0; }
int32_t DmaTransfer(uint32_t, int32_t) { return 0; }
}  // namespace GDROM
