// The GD-ROM drive's registers share page 0x005F with the HOLLY registers:
// the drive takes its 8- and 16-bit accesses, HOLLY the 32-bit ones.
#include "core/memory/mmap.h"
#include "gdrom/gdrom.h"

namespace MMAP {

void InstallGdRomPages() {
    InstallArea(0, 0x5F0000, 0x5FFFFF, GDROM::ReadRegister8, GDROM::ReadData16, nullptr, GDROM::WriteRegister8,
                GDROM::WriteData16, nullptr, nullptr);
}

}  // namespace MMAP
