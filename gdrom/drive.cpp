// GD-ROM drive: the ATA register file with its 8- and 16-bit handlers, the
// ATA commands and the interrupt line.
#include "gdrom/drive.h"

#include <cstring>

#include "base/clock.h"
#include "core/holly/holly.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

namespace GDROM {

// Emulates the drive's host interface on one shared state object. A write to the command register
// goes through WriteCommand, which either finishes at once or hands the code to Dispatch, and the
// threading mode decides when ExecuteCommand runs it. PACKET instead opens a collecting phase:
// WriteData16 gathers six words and then calls RunPacket. Completion is reported through
// FinishWithInterrupt, and the host acknowledges it by reading the status register. Initialize
// must come first, because the lock it creates guards the command path.
GdRomDrive g_GdRomDrive;

namespace {

GdRomDrive& g = g_GdRomDrive;

// The registers by address bits 2-7 (each answers at four addresses); reads
// and writes of one address may reach different registers.
#define GDROM_REGISTER_TABLE(R)                                      \
    R(GD_ALTSTAT_DEVCTRL, 0x005F7018) /* alternate status / device control */ \
    R(GD_ERROR_FEATURES, 0x005F7084)                                 \
    R(GD_IREASON, 0x005F7088)                                        \
    R(GD_SECTNUM, 0x005F708C)                                        \
    R(GD_BYCTLLO, 0x005F7090)                                        \
    R(GD_BYCTLHI, 0x005F7094)                                        \
    R(GD_DRVSEL, 0x005F7098)                                         \
    R(GD_STATUS_COMMAND, 0x005F709C)

#define GDROM_REGISTER_INDEX(name, address) name = ((address) >> 2) & 0x3F,
// Each index is the word offset within the 256-byte window: 0x005F709C gives 0x9C >> 2 = 0x27.
enum : uint32_t { GDROM_REGISTER_TABLE(GDROM_REGISTER_INDEX) };
#undef GDROM_REGISTER_INDEX

constexpr uint32_t NIEN = 0x02;

// The mask drops the top six address bits, so 0xA05F7018 and 0x005F7018 reach the same register.
inline bool InWindow(uint32_t address) { return (address & 0x03FFFF00u) == 0x005F7000u; }
inline uint32_t Index(uint32_t address) { return (address >> 2) & 0x3F; }

void WriteCommand(uint32_t v) {
    // While busy, only NOP and soft reset get through. Dispatch has a single pending slot, so
    // either one replaces a command still waiting there.
    if ((g.status & BSY) && v != 0x00 && v != 0x08) return;
    g.status = (g.status | BSY) & ~(DRDY | DRQ | CHECK);
    if (g.interruptPending) ClearPendingInterrupt();
    g.dmaReady = 0;
    if (g.state == STATE_READING) SetState(STATE_PAUSED);
    g.sectorsToRead = 0;
    EmptyFifo();
    g.command = v;
    switch (v) {
    case 0x00:  // NOP
    case 0x08:  // soft reset
    case 0x90:  // diagnostic
    case 0xA1:  // identify
        Dispatch(int32_t(v));
        break;
    case 0xA0:  // PACKET
        g.latchedFeatures = 0;
        // The reset mask 0xBF hides DRDY (0x40) from the host; from the first PACKET command on it
        // becomes visible.
        g.statusMask = 0xFF;
        g.status |= DRQ;
        g.packetIndex = 0;
        g.interruptReason = IREASON_PACKET;
        g.error = g.features & 1;
        // BSY falls last, when DRQ and the packet index are already set up for the host's first
        // data word. No interrupt announces this phase.
        g.status &= ~BSY;
        break;
    case 0xEF:  // set features
        g.error = 0;
        g.status = (g.status | DRDY) & ~BSY;
        FinishWithInterrupt();
        break;
    default:
        g.error = 4;  // ABRT
        g.status = (g.status | CHECK) & ~BSY;
        FinishWithInterrupt();
        break;
    }
}

void SoftReset() {
    g.dmaReady = 0;
    g.interruptPending = 0;
    HOLLY::ClearExternalInterrupt(1);
    ResetTaskFile();
    // The head returns to the start of the data area, which is 45150 for disc type 5 and 150 for
    // the others.
    g.position = g.discType == 5 ? 45150 : 150;
    g.sectorsToRead = 0;
    g.packetIndex = -1;
    g.pioDone = 0;
    std::memset(g.sense, 0, sizeof(g.sense));
    g.pending = PENDING_NONE;
    // States below STATE_STANDBY stay as they are, so a reset does not cut short an open tray or a
    // spin-up.
    if (g.state >= STATE_STANDBY) SetState(STATE_PAUSED);
    g.status = 0;
}

}  // namespace

void ResetTaskFile() {
    g.error = 1;
    g.features = 0;
    g.command = 0;
    g.interruptReason = IREASON_PACKET;
    g.byteCountLow = 0x14;
    g.byteCountHigh = 0xEB;
    g.driveSelect = 0;
    g.deviceControl = 8;
    g.statusMask = 0xBF;
    g.audioStatus = 0x15;
}

void Lock() { EnterCriticalSection(&g.lock); }
void Unlock() { LeaveCriticalSection(&g.lock); }

void Initialize() {
    // Relies on the global drive object starting zeroed. A second call keeps the existing lock but
    // still closes the image.
    if (!g.lockReady) {
        InitializeCriticalSection(&g.lock);
        g.lockReady = 1;
    }
    OCD::CloseImage();
}

void FinishWithInterrupt() {
    // The request is remembered even when nIEN holds the line down, so that WriteRegister8 can
    // raise it once the host clears nIEN.
    g.interruptPending = 1;
    if (g.deviceControl & NIEN) HOLLY::ClearExternalInterrupt(1);
    else HOLLY::RaiseExternalInterrupt(1);
}

void ClearPendingInterrupt() {
    g.interruptPending = 0;
    HOLLY::ClearExternalInterrupt(1);
}

void SetState(int32_t state) {
    g.state = state;
    // The stamp is renewed even if the state does not change, so time in a state counts from the
    // latest call.
    g.stateSince = PerfClock::nowMs;
}

// The low digit comes from the state and the high one from the disc type: STATE_READING with type
// 5 gives 3 | 0x80 = 0x83. Codes 6 (open) and 7 (no disc) carry no disc type.
int32_t DriveStatusCode() {
    static const int32_t kCodes[9] = {6, 1, 7, 1, 2, 3, 4, 5, 3};
    int32_t code = g.state >= 0 && g.state <= 8 ? kCodes[g.state] : 0;
    if (code == 6 || code == 7) return code;
    switch (g.discType) {
    case 2: return code | 0x10;
    case 3: return code | 0x20;
    case 4: return code | 0x30;
    case 5: return code | 0x80;
    default: return code;
    }
}

void Dispatch(int32_t pending) {
    // In mode 0 the command has run by the time the register write returns; in the other modes BSY
    // stays set until it is picked up.
    g.pending = pending;
    if (g.mode == 0) ExecuteCommand();
    else if (g.mode == 2 && g.worker.semaphore) ReleaseSemaphore(g.worker.semaphore, 1, nullptr);
}

void ExecuteCommand() {
    int32_t p = g.pending;
    if (p == PENDING_NONE) return;
    // Emptied before the command runs, so a further wake-up finds nothing to do and a handler may
    // queue new work.
    g.pending = PENDING_NONE;
    if (p >= PENDING_PACKET) {
        // Packet operations sit above the 8-bit ATA codes: 0x130 is packet operation 0x30, not an
        // ATA command.
        RunDeferredPacket(p - PENDING_PACKET);
        return;
    }
    switch (p) {
    case 0x00:  // NOP
    case 0xA1:  // identify: this drive answers neither
        g.error = 4;
        g.status = (g.status & ~BSY) | DRDY | CHECK;
        FinishWithInterrupt();
        break;
    case 0x90:
        g.error = 1;
        g.status &= ~BSY;
        FinishWithInterrupt();
        break;
    case 0x08: SoftReset(); break;
    default: break;
    }
}

uint32_t ReadRegister8(uint32_t address) {
    if (!InWindow(address)) return 0;
    switch (Index(address)) {
    // Gives the same value as the status register but leaves the interrupt pending.
    case GD_ALTSTAT_DEVCTRL: return g.status & g.statusMask;
    case GD_ERROR_FEATURES: return g.error;
    case GD_IREASON: return g.interruptReason;
    case GD_SECTNUM: return uint32_t(DriveStatusCode());
    case GD_BYCTLLO: return g.byteCountLow;
    case GD_BYCTLHI: return g.byteCountHigh;
    case GD_DRVSEL: return g.driveSelect;
    case GD_STATUS_COMMAND: {
        // The worker may raise an interrupt between the status read and the
        // clear: both happen under the drive lock there.
        if (g.mode == 2) {
            DriveLockGuard lock;
            uint32_t v = g.status & g.statusMask;
            ClearPendingInterrupt();
            return v;
        }
        uint32_t v = g.status & g.statusMask;
        ClearPendingInterrupt();
        return v;
    }
    default: return 0;
    }
}

void WriteRegister8(uint32_t address, uint32_t value) {
    if (!InWindow(address)) return;
    uint32_t v = value & 0xFF;
    uint32_t i = Index(address);
    // Tested ahead of the BSY check below, because WriteCommand has its own rule for a busy drive.
    // Other register writes are dropped while BSY is set.
    if (i == GD_STATUS_COMMAND) {
        DriveLockGuard lock;
        WriteCommand(v);
        return;
    }
    if (g.status & BSY) return;
    switch (i) {
    case GD_ALTSTAT_DEVCTRL: {
        DriveLockGuard lock;
        g.deviceControl = v & NIEN;
        // Clearing nIEN delivers an interrupt that was held back; setting it lowers the line but
        // keeps the request pending.
        if (g.interruptPending && !(v & NIEN)) HOLLY::RaiseExternalInterrupt(1);
        else HOLLY::ClearExternalInterrupt(1);
        break;
    }
    case GD_ERROR_FEATURES: g.features = v; break;
    case GD_BYCTLLO: g.byteCountLow = v; break;
    case GD_BYCTLHI: g.byteCountHigh = v; break;
    case GD_DRVSEL: g.driveSelect = v; break;
    default: break;
    }
}

void WriteData16(uint32_t address, uint32_t value) {
    if (!InWindow(address)) return;
    DriveLockGuard lock;
    int32_t index = g.packetIndex;
    if ((g.status & BSY) || index < 0 || index > 5) return;
    // Words arrive low byte first: a first word of 0x0030 stores 0x30 in packet[0] and 0x00 in
    // packet[1].
    g.packet[2 * index] = uint8_t(value);
    g.packet[2 * index + 1] = uint8_t(value >> 8);
    if (index < 5) {
        g.packetIndex = index + 1;
        return;
    }
    g.packetIndex = -1;
    g.pioDone = 0;
    // Features and byte count are frozen with the sixth word, so later register writes do not
    // alter this packet. High 0x80 and low 0x00 give a limit of 0x8000.
    g.latchedFeatures = g.features;
    g.byteCountLimit = (g.byteCountHigh << 8) | g.byteCountLow;
    g.status = (g.status | BSY) & ~(DRDY | DRQ);
    RunPacket();
}

int32_t GetThreadingMode() { return g.mode; }

}  // namespace GDROM
