// The sound block's pages in area 0: its register window, the real-time
// clock and the 2 MB wave RAM.
#include "aica/mmap.h"
#include "core/memory/mmap.h"

namespace MMAP {

void InstallSoundPages() {
    using namespace AICA::MMAP;
    InstallArea(0, 0x700000, 0x70FFFF, ReadRegisterByte, nullptr, ReadRegisterLong, WriteRegisterByte, nullptr,
                WriteRegisterLong, nullptr);
    InstallArea(0, 0x710000, 0x71FFFF, nullptr, nullptr, ReadRtc, nullptr, nullptr, WriteRtc, nullptr);
    InstallArea(0, 0x800000, 0x9FFFFF, ReadWaveByte, ReadWaveWord, ReadWaveLong, WriteWaveByte, WriteWaveWord,
                WriteWaveLong, WriteWaveBlock);
}

}  // namespace MMAP
