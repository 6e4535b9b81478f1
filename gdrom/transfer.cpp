// GD-ROM data transfer: sectors from the image into the 4 MB sector FIFO,
// out by PIO data-register reads or GD-DMA; "GDROM.ini", disc insertion and
// the three threading modes (in the register write, in the main loop's poll,
// on a worker thread).
#include <windows.h>

#include <cstring>
#include <new>

#include "base/clock.h"
#include "base/errors.h"
#include "base/inifile.h"
#include "base/text.h"
#include "core/memory/mmap.h"
#include "core/shell/zelkora.h"
#include "gdrom/drive.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

namespace GDROM {

namespace {

GdRomDrive& g = g_GdRomDrive;

constexpr uint32_t MAX_PIO_PHASE = 0xFFFE;

bool DmaMode() { return (g.latchedFeatures & 1) != 0; }
// Read without the lock while the worker changes them.
bool DriveReady() {
    return DmaMode() ? __atomic_load_n(&g.dmaReady, __ATOMIC_ACQUIRE) != 0
                     : (__atomic_load_n(&g.status, __ATOMIC_ACQUIRE) & DRQ) != 0;
}
bool Reading() { return __atomic_load_n(&g.state, __ATOMIC_ACQUIRE) == STATE_READING; }

int32_t Fail(const char* function, int32_t code) {
    ErrorChain::Add("GD-ROM", function);
    return code;
}

DWORD WINAPI WorkerThreadProc(LPVOID parameter) {
    WorkerThread* w = static_cast<WorkerThread*>(parameter);
    for (;;) {
        Lock();
        ExecuteCommand();
        UpdateDriveState();
        Unlock();
        DWORD r = MsgWaitForMultipleObjects(1, &w->semaphore, FALSE, DWORD(w->waitMs), QS_POSTMESSAGE);
        if (r == WAIT_OBJECT_0 + 1) {
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) return 0;
            }
        }
    }
}

// Registers as after a soft reset, but busy until the tray has closed.
void PowerOnDefaults() {
    g.dmaReady = 0;
    g.interruptPending = 0;
    ResetTaskFile();
    g.discType = 0;
    g.position = 150;
    g.sectorsToRead = 0;
    g.dataSelect = 0;
    g.playStart = g.playEnd = g.playRepeat = 0;
    g.packetIndex = -1;
    g.latchedFeatures = 0;
    g.byteCountLimit = 0;
    g.pioSize = g.pioDone = 0;
    std::memset(g.packet, 0, sizeof(g.packet));
    std::memset(g.sense, 0, sizeof(g.sense));
    g.pending = PENDING_NONE;
    g.status = BSY;
    SetState(STATE_SPINUP);
}

}  // namespace

void EmptyFifo() { g.fifo.Reset(); }

int32_t Przygotuj(const RefString& directory) {
    g.directory = directory;
    g.imagePath = RefString();
    g.mode = 2;
    IniFile ini;
    int32_t r = ini.Load(directory + "\\GDROM.ini");
    if (r != 0 && r != ERR_FILE_OPEN) return Fail("Przygotuj", r);
    int32_t s = r == 0 ? ini.FindSection("Settings") : -1;
    if (s >= 0) {
        const IniSection* section = ini.SectionAt(s);
        int32_t k = section->FindKey("GDMT");
        int32_t mt;
        // A value that is not a number keeps the worker thread.
        if (k >= 0 && Text::ParseInt(section->EntryAt(k)->value, &mt) == 0) g.mode = mt < 0 ? 0 : mt == 0 ? 1 : 2;
        k = section->FindKey("image");
        if (k >= 0) g.imagePath = section->EntryAt(k)->value;
    }
    if (!g.readBuffer) g.readBuffer = new (std::nothrow) uint8_t[READ_BUFFER_SIZE];
    if (!g.readBuffer || g.fifo.Resize(FIFO_SIZE) != 0) return Fail("Przygotuj", ERR_OUT_OF_MEMORY);
    {
        DriveLockGuard lock;
        PowerOnDefaults();
    }
    if (g.mode == 2) {
        Zelkora::LogMessage("GD-ROM", "MT mode", 0);
        r = g.worker.Start(WorkerThreadProc, 3, 200);
        if (r != 0) return Fail("Przygotuj", r);
    }
    return 0;
}

int32_t WlozPlyte() {
    if (g.state != STATE_OPEN) SetState(STATE_OPEN);
    OCD::CloseImage();
    g.audioStatus = 0x15;
    g.discType = 0;
    g.position = 150;
    g.sectorsToRead = 0;
    if (!g.imagePath.IsEmpty()) {
        int32_t r = OCD::OtworzObraz(g.imagePath);
        if (r != 0) return Fail("WlozPlyte", r);
    }
    return 0;
}

int32_t InsertDisc() {
    DriveLockGuard lock;
    return WlozPlyte();
}

int32_t Poll(int32_t) {
    if (g.mode == 2 || !g.readBuffer) return 0;
    DriveLockGuard lock;
    if (g.mode == 1) ExecuteCommand();
    UpdateDriveState();
    return 0;
}

void Release() {
    // The worker uses the FIFO, the buffers and the lock: it has ended
    // before any of them goes.
    if (g.worker.thread) g.worker.Stop();
    {
        DriveLockGuard lock;
        g.imagePath = RefString();
        WlozPlyte();
    }
    g.fifo.Resize(0);
    delete[] g.readBuffer;
    g.readBuffer = nullptr;
    if (g.lockReady) {
        DeleteCriticalSection(&g.lock);
        g.lockReady = 0;
    }
}

void SetupTransfer() {
    uint32_t n = g.fifo.used;
    if (n > 0) {
        g.interruptReason = IREASON_DATA;
        if (DmaMode()) {
            g.dmaReady = 1;
            return;
        }
        // A byte-count limit of 0 would open a phase that never completes.
        uint32_t limit = g.byteCountLimit ? g.byteCountLimit : MAX_PIO_PHASE;
        if (n > limit) n = limit;
        if (n > MAX_PIO_PHASE) n = MAX_PIO_PHASE;
        g.pioSize = n;
        g.pioDone = 0;
        g.byteCountLow = n & 0xFF;
        g.byteCountHigh = (n >> 8) & 0xFF;
        g.status = (g.status & ~BSY) | DRQ;
    } else {
        if (DmaMode()) g.dmaReady = 0;
        g.interruptReason = IREASON_COMPLETE;
        g.status = (g.status & ~(BSY | DRQ)) | DRDY;
    }
    FinishWithInterrupt();
}

void CzytajPlyte(int32_t force) {
    while (g.sectorsToRead > 0 && g.fifo.free >= uint32_t(RAW)) {
        int32_t count = g.sectorsToRead;
        uint32_t room = g.fifo.free < READ_BUFFER_SIZE ? g.fifo.free : READ_BUFFER_SIZE;
        int32_t bytes = int32_t(room);
        int32_t r = OCD::CzytajDane(g.dataSelect, g.position, &count, g.readBuffer, &bytes);
        if (r == 1 || r == 2) {
            FailCommand(5, r == 1 ? 0x21 : 0x64, 0);
            SetState(STATE_PAUSED);
            return;
        }
        if (r != 0) Fatal(r < 0 ? r : ERR_INTERNAL, "CzytajPlyte");
        if (count <= 0) break;
        g.fifo.Write(g.readBuffer, uint32_t(bytes));
        g.position += count;
        g.sectorsToRead -= count;
    }
    if (g.sectorsToRead <= 0 && g.state == STATE_READING) SetState(STATE_PAUSED);
    if (force || (g.fifo.used > 0 && !DriveReady())) SetupTransfer();
}

void OnDataConsumed() {
    Lock();
    bool reading = g.state == STATE_READING;
    if (!DmaMode() && g.pioDone >= g.pioSize) {
        g.status = (g.status | BSY) & ~DRQ;
        // While sectors are still coming, an empty FIFO waits for them
        // rather than reporting the command complete.
        if (!(reading && g.fifo.used == 0)) SetupTransfer();
        if (!reading) {
            Unlock();
            return;
        }
    } else if (g.fifo.used == 0) {
        if (DmaMode()) g.dmaReady = 0;
        else g.status = (g.status | BSY) & ~DRQ;
        if (!reading) {
            SetupTransfer();
            Unlock();
            return;
        }
    } else if (!reading) {
        Unlock();
        return;
    }
    if (g.mode == 0) CzytajPlyte(0);
    else if (g.mode == 2 && g.worker.semaphore) ReleaseSemaphore(g.worker.semaphore, 1, nullptr);
    if (g.fifo.used > 0) {
        Unlock();
        return;
    }
    if (g.mode == 1) {
        CzytajPlyte(0);
        Unlock();
        return;
    }
    Unlock();
    if (g.mode == 2) {
        // The worker needs the lock to make progress.
        while (!DriveReady() && Reading()) SwitchToThread();
    }
}

uint32_t ReadData16(uint32_t address) {
    if ((address & 0x03FFFF00u) != 0x005F7000u) return 0;
    if (g.fifo.used == 0) return 0;
    uint8_t b[2] = {0, 0};
    g.fifo.Read(b, 2);
    g.pioDone += 2;
    // A phase shorter than a sector ends with its last word even while the
    // FIFO stays nearly full. Otherwise only an empty FIFO or a read that
    // can go on gives the data-consumed step something to do.
    if ((!DmaMode() && g.pioDone >= g.pioSize) || g.fifo.used == 0 ||
        (g.fifo.free >= uint32_t(RAW) && Reading()))
        OnDataConsumed();
    return uint32_t(b[0]) | uint32_t(b[1]) << 8;
}

int32_t IsDmaDataReady() { return g.dmaReady; }

int32_t DmaTransfer(uint32_t address, int32_t bytes) {
    if (!g.dmaReady || bytes <= 0) return 0;
    int32_t moved = 0;
    while (moved < bytes && g.fifo.used > 0) {
        uint32_t m = uint32_t(bytes - moved);
        if (m > g.fifo.used) m = g.fifo.used;
        uint8_t *first, *second;
        uint32_t firstLen, secondLen;
        g.fifo.PeekRead(m, &first, &firstLen, &second, &secondLen);
        ::MMAP::CopyToBus(address, first, firstLen);
        if (secondLen) ::MMAP::CopyToBus(address + firstLen, second, secondLen);
        g.fifo.CommitRead(m);
        moved += int32_t(m);
        address += m;
        if (g.fifo.free >= uint32_t(RAW)) OnDataConsumed();
    }
    return moved;
}

int32_t IsCddaPlaying() { return OCD::IsPlaying(); }

}  // namespace GDROM
