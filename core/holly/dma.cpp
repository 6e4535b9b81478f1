// HOLLY system-bus DMA: channel 2, GD-ROM, G2 and PVR DMA paced by credits
// of SH-4 cycles, and the Sort DMA that walks a link table of display-list
// blocks. Every address comes from the guest: data are read and written
// through the page tables or with offsets wrapped inside RAM and VRAM.
#include "core/holly/dma.h"

#include <cstring>

#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/zelkora.h"
#include "gdrom/gdrom.h"
#include "pvr/ta.h"
#include "pvr/yuv.h"
#include "sh4/dmac.h"
#include "sh4/sh4.h"

namespace HOLLY::DMA {
namespace {

enum { CH2, GD, G2, PVR, CHANNEL_COUNT };

DmaChannel channels[CHANNEL_COUNT];
// Set by the interrupt controller (any thread), taken on the main thread.
uint32_t g2StartRequested = 0;

constexpr int32_t kMaxCredit = 0x7FFFFFFF;
constexpr uint32_t RAM_MASK = ::MMAP::RAM_SIZE - 1;
// Sort DMA: table entries read per pass, and blocks fed per pass before a
// chain counts as a bad link (a cycle in the links).
constexpr int32_t kSortEntriesPerPass = 1024;
constexpr int32_t kSortBlocksPerPass = 65536;

constexpr uint32_t CH2_END = 0x80000, GD_END = 0x4000, G2_END = 0x8000, PVR_END = 0x800, SORT_END = 0x100000;
constexpr uint32_t SORT_BAD_LINK = 0x10000000;

inline bool On(uint32_t address) { return (Reg(address) & 1) != 0; }
inline bool Ch2Running() { return Reg(SB_C2DST) != 0; }
inline bool GdRunning() { return (Reg(SB_GDEN) & Reg(SB_GDST)) != 0; }
inline bool G2Running() { return (Reg(SB_ADEN) & Reg(SB_ADST)) != 0; }
inline bool PvrRunning() { return (Reg(SB_PDEN) & Reg(SB_PDST)) != 0; }

// Credits are added in 64 bits and saturate, so a long sleep or a host stall
// cannot wrap one into a large negative value.
inline void AddCredit(DmaChannel& c, int64_t cycles) {
    int64_t v = int64_t(c.credit) + cycles;
    c.credit = v > kMaxCredit ? kMaxCredit : v < -kMaxCredit - 1 ? -kMaxCredit - 1 : int32_t(v);
}

inline int32_t Budget(const DmaChannel& c, int32_t bytesPerCycle) {
    if (c.credit <= 0) return 0;
    int64_t b = int64_t(c.credit) * bytesPerCycle;
    return b > kMaxCredit ? kMaxCredit : int32_t(b);
}

// Reads length bytes of the SH-4 address space into buffer: RAM with its
// offset wrapping at 16 MB, anything else word by word through the page
// tables.
void ReadBus(uint8_t* buffer, uint32_t address, uint32_t length) {
    if (((address >> 26) & 7) == 3) {
        uint32_t o = address & RAM_MASK;
        while (length) {
            uint32_t n = ::MMAP::RAM_SIZE - o < length ? ::MMAP::RAM_SIZE - o : length;
            std::memcpy(buffer, ::MMAP::g_Ram + o, n);
            buffer += n;
            length -= n;
            o = 0;
        }
        return;
    }
    for (uint32_t i = 0; i < length; i += 4) {
        uint32_t w = ::MMAP::Read32(address + i);
        std::memcpy(buffer + i, &w, length - i < 4 ? length - i : 4);
    }
}

void TransferCh2(int32_t budget) {
    DmaChannel& c = channels[CH2];
    int32_t n = c.count < budget ? c.count : budget;
    const uint8_t* source = nullptr;
    int32_t count = SH4::DMAC::TransferExternal(2, &source, n);
    if (count <= 0) return;
    // A source outside RAM delivers nothing, but its bytes are counted.
    if (source) {
        uint32_t d = c.first & 0x01FFFFE0;
        if (d <= 0x7FFFFF) {
            HOLLY::TA::FeedBlock(source, count, 0);
        } else if (d <= 0xFFFFFF) {
            YUV::Feed(source, count);
        } else {
            bool path32 = (c.first & 0x2000000) ? Reg(SB_LMMODE1) != 0 : Reg(SB_LMMODE0) != 0;
            if (path32) HOLLY::MMAP::CopyToVram32Path(c.first, source, uint32_t(count));
            else HOLLY::MMAP::CopyToVram64Path(c.first, source, uint32_t(count));
        }
    }
    // Texture memory destinations advance; the register keeps its area bits.
    if ((c.first & 0x01FFFFE0) > 0xFFFFFF) {
        c.first += uint32_t(count);
        Reg(SB_C2DSTAT) = (c.first & 0x03FFFFE0) | 0x10000000;
    }
    c.count -= count;
    Reg(SB_C2DLEN) = uint32_t(c.count + 31) & 0x00FFFFE0;
    if (c.count <= 0) {
        Reg(SB_C2DST) = 0;
        HOLLY::RaiseInterrupt(CH2_END);
    }
    c.credit -= count / 256;
}

void TransferGd() {
    DmaChannel& c = channels[GD];
    if (!GDROM::IsDmaDataReady()) return;
    int32_t units = c.credit / 50;
    if (units <= 0) return;
    int32_t n = c.total - c.count < units ? c.total - c.count : units;
    int32_t moved = GDROM::DmaTransfer(c.first, n);
    if (moved < 0) moved = 0;
    if (moved > n) moved = n;
    c.count += moved;
    c.first += uint32_t(moved);
    Reg(SB_GDSTARD) = c.first & 0x1FFFFFE0;
    Reg(SB_GDLEND) = uint32_t(c.count) & 0x01FFFFE0;
    if (c.count >= c.total) {
        Reg(SB_GDST) = 0;
        HOLLY::RaiseInterrupt(GD_END);
    }
    c.credit -= moved * 50;
}

void TransferG2(int32_t budget) {
    DmaChannel& c = channels[G2];
    int32_t n = c.count < budget ? c.count : budget;
    if (Reg(SB_ADDIR) & 1) Zelkora::ReportFatalError(ERR_INTERNAL, "HOLLY/DMA", "SB_ADDIR == 1");
    // The source is read in pieces, so no copy reaches past RAM.
    alignas(4) uint8_t piece[4096];
    for (int32_t done = 0; done < n;) {
        uint32_t k = uint32_t(n - done < int32_t(sizeof piece) ? n - done : int32_t(sizeof piece));
        ReadBus(piece, c.first + uint32_t(done), k);
        ::MMAP::CopyToBus32(c.second + uint32_t(done), piece, k);
        done += int32_t(k);
    }
    c.count -= n;
    c.first += uint32_t(n);
    c.second += uint32_t(n);
    if (c.count > 0) {
        Reg(SB_ADLEND) = uint32_t(c.count + 31) & 0x01FFFFE0;
        Reg(SB_ADSTAGD) = c.second & 0x1FFFFFE0;
        Reg(SB_ADSTARD) = c.first & 0x1FFFFFE0;
    } else {
        Reg(SB_ADSTARD) = Reg(SB_ADSTAR);
        Reg(SB_ADSTAGD) = Reg(SB_ADSTAG);
        Reg(SB_ADLEND) = Reg(SB_ADLEN) & 0x01FFFFE0;
        Reg(SB_ADST) = 0;
        if (Reg(SB_ADLEN) & 0x80000000u) Reg(SB_ADEN) = 0;
        HOLLY::RaiseInterrupt(G2_END);
    }
    c.credit -= n / 4;
}

void TransferPvr(int32_t budget) {
    DmaChannel& c = channels[PVR];
    int32_t n = (c.count < budget ? c.count : budget) & ~3;
    bool toSystem = Reg(SB_PDDIR) & 1;
    for (int32_t i = 0; i < n; i += 4) {
        uint32_t system = c.first + uint32_t(i), pvr = c.second + uint32_t(i);
        if (toSystem) ::MMAP::Write32(system, ::MMAP::Read32(pvr));
        else ::MMAP::Write32(pvr, ::MMAP::Read32(system));
    }
    c.first += uint32_t(n);
    c.second += uint32_t(n);
    Reg(SB_PDSTARD) = c.first & 0x1FFFFFE0;
    Reg(SB_PDSTAPD) = c.second & 0x1FFFFFE0;
    c.count -= n;
    if (c.count > 0) {
        Reg(SB_PDLEND) = uint32_t(c.count + 31) & 0x00FFFFE0;
    } else {
        Reg(SB_PDST) = 0;
        Reg(SB_PDLEND) = Reg(SB_PDLEN) & 0x00FFFFE0;
        HOLLY::RaiseInterrupt(PVR_END);
    }
    c.credit -= n / 16;
}

// Feeds one display-list block of the Sort DMA to the Tile Accelerator.
void FeedSortBlock(uint32_t address, uint32_t length) {
    uint32_t o = address & RAM_MASK;
    if (((address >> 26) & 7) == 3 && o + length <= ::MMAP::RAM_SIZE) {
        HOLLY::TA::FeedBlock(::MMAP::g_Ram + o, int32_t(length), 1);
        return;
    }
    alignas(4) uint8_t block[256 * 32];
    ReadBus(block, address, length);
    HOLLY::TA::FeedBlock(block, int32_t(length), 1);
}

void TransferSort() {
    uint32_t table = Reg(SB_SDSTAW), base = Reg(SB_SDBAAW);
    bool wide = Reg(SB_SDWLT) != 0;
    int32_t shift = Reg(SB_SDLAS) ? 5 : 0;
    int32_t entries = 0, blocks = 0;
    int64_t link;
    for (;;) {
        uint32_t entry = table + uint32_t(entries) * (wide ? 4 : 2);
        link = wide ? ::MMAP::Read32(entry) : ::MMAP::Read16(entry);
        ++entries;
        while (link != 1 && link != 2) {
            if (++blocks > kSortBlocksPerPass) {
                link = -1;
                break;
            }
            uint32_t p = base + (uint32_t(link) << shift);
            uint32_t header[8];
            int32_t found = -1;
            for (int32_t k = 0; k < 4 && found < 0; ++k) {
                ReadBus(reinterpret_cast<uint8_t*>(header), p + uint32_t(k) * 32, 32);
                uint32_t type = header[0] >> 29;
                if (type == 4 || type == 5) found = k;
            }
            if (found < 0) {
                link = -1;
                break;
            }
            uint32_t size = header[6] & 0xFF;
            FeedSortBlock(p, (size ? size : 256) * 32);
            link = header[7];
        }
        if (link != 1 || entries >= kSortEntriesPerPass) break;
    }
    Reg(SB_SDDIV) += uint32_t(entries);
    Reg(SB_SDSTAW) = table + uint32_t(entries) * (wide ? 4 : 2);
    if (link == 2) {
        Reg(SB_SDST) = 0;
        HOLLY::RaiseInterrupt(SORT_END);
    } else if (link == -1) {
        Reg(SB_SDST) = 0;
        HOLLY::RaiseErrorInterrupt(SORT_BAD_LINK);
    }
}

void TakeG2Request() {
    if (!__atomic_load_n(&g2StartRequested, __ATOMIC_ACQUIRE)) return;
    if (!__atomic_exchange_n(&g2StartRequested, 0u, __ATOMIC_ACQ_REL)) return;
    if (On(SB_ADEN) && !On(SB_ADST)) StartG2(0);
}

void Transfers() {
    if (Ch2Running()) {
        int32_t b = Budget(channels[CH2], 256);
        if (b > 0) TransferCh2(b);
    }
    if (GdRunning()) TransferGd();
    if (G2Running()) {
        int32_t b = Budget(channels[G2], 4);
        if (b > 0) TransferG2(b);
    }
    if (PvrRunning()) {
        int32_t b = Budget(channels[PVR], 16);
        if (b > 0) TransferPvr(b);
    }
}

}  // namespace

void Prepare() {
    for (DmaChannel& c : channels) c = {};
    g2StartRequested = 0;
}
void Release() {}

void StartCh2() {
    DmaChannel& c = channels[CH2];
    c.first = Reg(SB_C2DSTAT);
    c.count = Reg(SB_C2DLEN) ? int32_t(Reg(SB_C2DLEN)) : 0x1000000;
    c.credit = 0;
}
void StopCh2() { Reg(SB_C2DST) = 0; }

void StartSort() { Reg(SB_SDDIV) = 0; }
void StopSort() { Reg(SB_SDST) = 0; }

void StartGd() {
    DmaChannel& c = channels[GD];
    c.total = Reg(SB_GDLEN) ? int32_t(Reg(SB_GDLEN)) : 0x2000000;
    c.count = 0;
    c.first = Reg(SB_GDSTAR);
    Reg(SB_GDSTARD) = Reg(SB_GDSTAR);
    Reg(SB_GDLEND) = 0;
    c.credit = 1500;
    SetRunFlags(RUN_END_SUBSLICE);
}
void StopGd() { Reg(SB_GDST) = 0; }

void StartG2(int32_t byRegister) {
    // SB_ADTSEL bit 1 selects the start by interrupt trigger. A refused
    // register start leaves SB_ADST clear, so the channel neither runs on a
    // stale record nor blocks the trigger, which waits for SB_ADST 0.
    bool byTrigger = (Reg(SB_ADTSEL) & 2) != 0;
    if (byTrigger && byRegister) Reg(SB_ADST) = 0;
    if (byTrigger ? byRegister != 0 : byRegister == 0) return;
    DmaChannel& c = channels[G2];
    uint32_t length = Reg(SB_ADLEN) & 0x01FFFFE0;
    Reg(SB_ADLEND) = length;
    c.count = length ? int32_t(length) : 0x2000000;
    if (!byRegister) Reg(SB_ADST) = 1;
    c.first = Reg(SB_ADSTAR);
    c.second = Reg(SB_ADSTAG);
    Reg(SB_ADSTARD) = c.first;
    Reg(SB_ADSTAGD) = c.second;
    c.credit = 1500;
}
void StopG2() { Reg(SB_ADST) = 0; }

void StartPvr(int32_t byRegister) {
    DmaChannel& c = channels[PVR];
    c.count = Reg(SB_PDLEN) ? int32_t(Reg(SB_PDLEN)) : 0x1000000;
    c.first = Reg(SB_PDSTAR);
    c.second = Reg(SB_PDSTAP);
    Reg(SB_PDSTARD) = c.first;
    Reg(SB_PDSTAPD) = c.second;
    Reg(SB_PDLEND) = Reg(SB_PDLEN);
    if (!byRegister) Reg(SB_PDST) = 1;
    c.credit = 0;
}
void StopPvr() { Reg(SB_PDST) = 0; }

void RequestG2Start() { __atomic_store_n(&g2StartRequested, 1u, __ATOMIC_RELEASE); }

void Step(int32_t cycles) {
    TakeG2Request();
    if (Ch2Running()) AddCredit(channels[CH2], cycles);
    if (GdRunning()) AddCredit(channels[GD], cycles);
    if (G2Running()) AddCredit(channels[G2], cycles);
    if (PvrRunning()) AddCredit(channels[PVR], cycles);
    Transfers();
}

void CreditCycles(int32_t executed, int32_t due) {
    for (DmaChannel& c : channels) {
        if (executed < 0) c.credit = kMaxCredit;
        else AddCredit(c, int64_t(due) - executed);
    }
}

void Service() {
    TakeG2Request();
    Transfers();
    if (Reg(SB_SDST)) TransferSort();
}

const DmaChannel& Channel(int32_t index) { return channels[index & 3]; }

}  // namespace HOLLY::DMA
