// SH-4 serial ports. Nothing is received; the bytes the console sends
// through SCIF, its debug port, are appended to "SCIF.txt".
#include "sh4/scif.h"

#include <io.h>

#include "sh4/sh4.h"

namespace SCIF {

namespace {

enum : uint32_t { SCSMR1, SCBRR1, SCSCR1, SCTDR1, SCSSR1, SCRDR1, SCSCMR1, SCSPTR1, SCI_COUNT };
enum : uint32_t {
    SCSMR2, SCBRR2, SCSCR2, SCFTDR2, SCFSR2, SCFRDR2, SCFCR2, SCFDR2, SCSPTR2, SCLSR2, SCIF_COUNT
};
constexpr uint32_t SCSCR2_TE = 0x20;
// TDFE and TEND: the transmit FIFO is always empty.
constexpr uint32_t SCFSR2_TRANSMIT_DONE = 0x60;
// _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, owner read and write.
constexpr int OPEN_FLAGS = 0x8301;
constexpr int OPEN_MODE = 0x180;

uint32_t sci[SCI_COUNT];
uint32_t scif[SCIF_COUNT];
int logHandle = -1;

void Transmit(uint8_t byte) {
    if (logHandle < 0) logHandle = _open("SCIF.txt", OPEN_FLAGS, OPEN_MODE);
    if (logHandle >= 0) _write(logHandle, &byte, 1);
}

}  // namespace

uint32_t ReadSCI(uint32_t address) {
    uint32_t i = (address >> 2) & 63;
    return i < SCI_COUNT ? sci[i] : 0;
}

void WriteSCI(uint32_t address, uint32_t value) {
    uint32_t i = (address >> 2) & 63;
    switch (i) {
    // Bits 3-7 can only be cleared, bits 1-2 are read-only.
    case SCSSR1: sci[i] = (value & sci[i] & 0xF8) | (sci[i] & 0x06) | (value & 0x01); break;
    case SCSMR1: case SCBRR1: case SCSCR1: case SCTDR1: case SCSCMR1: case SCSPTR1:
        sci[i] = value & 0xFF;
        break;
    default: break;
    }
}

uint32_t ReadSCIF(uint32_t address) {
    uint32_t i = (address >> 2) & 63;
    uint32_t v = i < SCIF_COUNT ? scif[i] : 0;
    if (i == SCFSR2 || (scif[SCSCR2] & SCSCR2_TE)) v |= SCFSR2_TRANSMIT_DONE;
    return v;
}

void WriteSCIF(uint32_t address, uint32_t value) {
    uint32_t i = (address >> 2) & 63;
    switch (i) {
    case SCFTDR2:
        Transmit(uint8_t(value));
        scif[i] = value & 0xFF;
        break;
    // Bits 0-1 and 4-7 can only be cleared, bits 2-3 are read-only.
    case SCFSR2: scif[i] = ((value & scif[i] & 0xF3) | (scif[i] & 0xFF0C)) & 0xFF; break;
    case SCSPTR2: scif[i] = value & 0xF3; break;
    case SCLSR2: scif[i] = value & scif[i] & 1; break;
    case SCSMR2: case SCBRR2: case SCSCR2: case SCFCR2: scif[i] = value & 0xFF; break;
    default: break;
    }
}

void Reset(int32_t) {
    uint32_t scscmr1 = sci[SCSCMR1];
    for (uint32_t& w : sci) w = 0;
    sci[SCBRR1] = 0xFF;
    sci[SCTDR1] = 0xFF;
    sci[SCSSR1] = 0x84;
    sci[SCSCMR1] = scscmr1;
    for (uint32_t& w : scif) w = 0;
    scif[SCBRR2] = 0xFF;
    scif[SCFSR2] = 0x60;
}

int32_t Prepare() { return 0; }

void ResetLogFile() { logHandle = -1; }

void CloseLogFile() {
    if (logHandle >= 0) _close(logHandle);
    logHandle = -1;
}

}  // namespace SCIF
