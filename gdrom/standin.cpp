// The GD-ROM drive's side of GD-DMA and CD audio while the drive is not part
// of the program: a drive with no disc never has DMA data ready and never
// plays CD audio.
#include <cstdint>

namespace GDROM {
int32_t IsDmaDataReady() { return 0; }
int32_t DmaTransfer(uint32_t, int32_t) { return 0; }
int32_t IsCddaPlaying() { return 0; }
}  // namespace GDROM

namespace OCD {
int32_t CzytajAudio(void*, int32_t) { return 0; }
}  // namespace OCD
