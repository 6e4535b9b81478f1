// State of the GD-ROM drive shared by its register file, packet commands and
// data transfer. Everything here changes under the drive lock, except the
// register reads, which take no lock.
#pragma once
#include <windows.h>

#include <cstdint>

#include "base/refstring.h"
#include "base/ringbuffer.h"
#include "base/workerthread.h"
#include "gdrom/gdrom.h"

namespace GDROM {

// Status bits.
constexpr uint32_t BSY = 0x80, DRDY = 0x40, DRQ = 0x08, CHECK = 0x01;
// Interrupt reason: command/packet phase, data to the host, complete.
constexpr uint32_t IREASON_PACKET = 1, IREASON_DATA = 2, IREASON_COMPLETE = 3;

// Drive states.
enum : int32_t {
    STATE_OPEN = 0, STATE_SPINUP = 1, STATE_NODISC = 2, STATE_PAUSED = 3, STATE_STANDBY = 4,
    STATE_READING = 5, STATE_PLAYING = 8
};

constexpr int32_t PENDING_NONE = -1;
constexpr int32_t PENDING_PACKET = 0x100;  // + packet op
constexpr uint32_t READ_BUFFER_SIZE = 0x80000;
constexpr uint32_t FIFO_SIZE = 0x400000;
constexpr int32_t RAW = 2352;

struct GdRomDrive {
    CRITICAL_SECTION lock;
    int32_t lockReady;
    int32_t mode;  // 0 synchronous, 1 polled, 2 worker
    WorkerThread worker;
    RefString directory;
    RefString imagePath;

    uint8_t* readBuffer;
    RingBuffer fifo;
    int32_t dmaReady;

    int32_t state;
    int32_t stateSince;  // host milliseconds
    int32_t audioStatus;
    int32_t discType;

    int32_t position;  // FAD
    int32_t sectorsToRead;
    uint32_t dataSelect;
    int32_t playStart, playEnd, playRepeat;

    int32_t pending;
    uint8_t packet[12];
    int32_t packetIndex;  // -1 when no packet is being collected
    uint32_t latchedFeatures;
    uint32_t byteCountLimit;
    uint32_t pioSize, pioDone;

    uint8_t sense[10];
    uint8_t reply[408];

    uint32_t status;
    uint32_t statusMask;
    uint32_t error;
    uint32_t features;
    uint32_t interruptReason;
    uint32_t byteCountLow, byteCountHigh;
    uint32_t driveSelect;
    uint32_t deviceControl;
    uint32_t command;
    int32_t interruptPending;
};
extern GdRomDrive g_GdRomDrive;

struct DriveLockGuard {
    DriveLockGuard() { Lock(); }
    ~DriveLockGuard() { Unlock(); }
    DriveLockGuard(const DriveLockGuard&) = delete;
    DriveLockGuard& operator=(const DriveLockGuard&) = delete;
};

// The registers as a reset leaves them: error 1, features and command 0,
// interrupt reason "packet", byte count 0xEB14 (the ATAPI signature), drive
// select 0, device control 8, status mask 0xBF, audio status 0x15 (none).
void ResetTaskFile();
// Interrupt line (SB_ISTEXT bit 0), respecting nIEN.
void FinishWithInterrupt();
void ClearPendingInterrupt();
void SetState(int32_t state);
int32_t DriveStatusCode();
// Runs a command now (mode 0), wakes the worker (mode 2) or leaves it to the
// next poll (mode 1).
void Dispatch(int32_t pending);

// Packet commands and the drive timer.
void RunPacket();
void RunDeferredPacket(int32_t op);
void UpdateDriveState();
void Fatal(int32_t code, const RefString& function);
void FailCommand(uint8_t key, uint8_t asc, uint8_t ascq);
void SucceedWithoutData();
void SucceedWithData(const uint8_t* data, uint32_t length);

// Data transfer.
void SetupTransfer();
void CzytajPlyte(int32_t force);
void OnDataConsumed();
void EmptyFifo();
int32_t WlozPlyte();

}  // namespace GDROM
