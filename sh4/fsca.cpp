// The FSCA sine table: loaded from "ROM\FSCA.bin" or computed with the x87
// sine instruction, as the console's own table was.
#include <io.h>

#include <cstring>

#include "sh4/fpu.h"

namespace SH4 {

float g_FscaTable[16384];

namespace {

constexpr uint32_t TABLE_BYTES = sizeof(g_FscaTable);

inline double HostSine(double x) {
    double s;
    asm("fsin" : "=t"(s) : "0"(x));
    return s;
}

// Reads the whole file; a short file leaves the table for computing.
bool ReadTableFile() {
    int fd = _open("ROM\\FSCA.bin", _O_RDONLY | _O_BINARY);
    if (fd < 0) return false;
    static uint8_t buffer[TABLE_BYTES];
    uint32_t total = 0;
    while (total < TABLE_BYTES) {
        int n = _read(fd, buffer + total, TABLE_BYTES - total);
        if (n <= 0) break;
        total += uint32_t(n);
    }
    _close(fd);
    if (total < TABLE_BYTES) return false;
    std::memcpy(g_FscaTable, buffer, TABLE_BYTES);
    return true;
}

}  // namespace

void LoadFscaTable() {
    if (ReadTableFile()) return;
    for (int32_t i = 0; i < 16384; ++i) {
        // 2 pi / 65536; the angle is rounded to single before the sine.
        float x = float(i * 9.587379924285257e-05);
        g_FscaTable[i] = float(HostSine(double(x)));
    }
}

}  // namespace SH4
