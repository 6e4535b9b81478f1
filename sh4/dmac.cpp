// SH-4 DMA controller (on-chip module 20 at 0xFFA00000): SAR, DAR, DMATCR
// and CHCR of four channels and DMAOR; the auto-request block copy and the
// external-request steps that HOLLY's channel-2 DMA pulls.
#include "sh4/dmac.h"

#include <cstdio>
#include <cstring>

#include "base/errors.h"
#include "core/memory/mmap.h"
#include "core/shell/zelkora.h"
#include "sh4/intc.h"
#include "sh4/onchip.h"
#include "sh4/sh4.h"

namespace SH4::DMAC {
namespace {

struct DmacState {
    uint32_t sar[4];
    uint32_t dar[4];
    uint32_t dmatcr[4];  // 0x1000000 stands for a written 0
    uint32_t chcr[4];
    uint32_t dmaor;
    // One unit that straddles the end of RAM, gathered across the wrap.
    alignas(32) uint8_t bounce[32];
};
DmacState dmac;

constexpr uint32_t CHCR_DE = 0x1, CHCR_TE = 0x2, CHCR_IE = 0x4;
constexpr uint32_t DMAOR_DDT = 0x8000;
constexpr uint32_t RAM_MASK = ::MMAP::RAM_SIZE - 1;

// Transfer unit by TS: 8, 1, 2, 4 or 32 bytes; 5-7 have none.
inline uint32_t Unit(uint32_t chcr) {
    static constexpr uint32_t kUnit[8] = {8, 1, 2, 4, 32, 0, 0, 0};
    return kUnit[(chcr >> 4) & 7];
}
// Address step by SM or DM: fixed, increment, decrement, fixed.
inline int32_t Direction(uint32_t mode) {
    static constexpr int32_t kStep[4] = {0, 1, -1, 0};
    return kStep[mode & 3];
}
inline uint32_t Rs(uint32_t chcr) { return (chcr >> 8) & 0xF; }

inline bool Ready(int32_t ch) {
    uint32_t c = dmac.chcr[ch];
    return (dmac.dmaor & 7) == 1 && (c & CHCR_DE) && !(c & CHCR_TE) && Unit(c) != 0;
}

inline bool InRam(uint32_t address) { return ((address >> 26) & 7) == 3; }

void EndOfTransfer(int32_t ch) {
    dmac.chcr[ch] |= CHCR_TE;
    if (dmac.chcr[ch] & CHCR_IE) INTC::RaiseInterrupt(uint32_t(2 + ch));
}

[[noreturn]] void Fatal(const char* text) { Zelkora::ReportFatalError(ERR_INTERNAL, "SH4/DMAC", text); }

// Ascending copy inside RAM with both offsets wrapping at 16 MB. More than
// 16 MB only writes RAM over again, so the copy stops there.
void CopyInRam(uint32_t source, uint32_t destination, uint64_t length) {
    if (length > ::MMAP::RAM_SIZE) length = ::MMAP::RAM_SIZE;
    uint32_t s = source & RAM_MASK, d = destination & RAM_MASK;
    uint8_t* ram = ::MMAP::g_Ram;
    while (length) {
        uint32_t n = uint32_t(length);
        if (n > ::MMAP::RAM_SIZE - s) n = ::MMAP::RAM_SIZE - s;
        if (n > ::MMAP::RAM_SIZE - d) n = ::MMAP::RAM_SIZE - d;
        if (d > s && d < s + n) {
            // Overlapping forward: unit after unit repeats the source pattern.
            for (uint32_t i = 0; i < n; ++i) ram[d + i] = ram[s + i];
        } else {
            std::memmove(ram + d, ram + s, n);
        }
        ::MMAP::InvalidateCode(int32_t(d), int32_t(n));
        length -= n;
        s = (s + n) & RAM_MASK;
        d = (d + n) & RAM_MASK;
    }
}

}  // namespace

uint32_t ReadRegister(uint32_t a) {
    if ((a & 0xFF) == 0x40) return dmac.dmaor;
    int32_t ch = int32_t((a >> 4) & 3);
    switch ((a >> 2) & 3) {
    case 0: return dmac.sar[ch];
    case 1: return dmac.dar[ch];
    case 2: return dmac.dmatcr[ch] & 0xFFFFFF;
    default:
        if (ch == 0 && (dmac.dmaor & DMAOR_DDT)) return (dmac.chcr[0] & 0xFFF0) | 1;
        return dmac.chcr[ch];
    }
}

void WriteRegister(uint32_t a, uint32_t v) {
    if ((a & 0xFF) == 0x40) {
        // AE and NMIF can only be cleared.
        dmac.dmaor = (v & 0x8301) | (v & dmac.dmaor & 0x6);
        return;
    }
    int32_t ch = int32_t((a >> 4) & 3);
    switch ((a >> 2) & 3) {
    case 0: dmac.sar[ch] = v; break;
    case 1: dmac.dar[ch] = v; break;
    case 2:
        dmac.dmatcr[ch] = v & 0xFFFFFF;
        if (dmac.dmatcr[ch] == 0) dmac.dmatcr[ch] = 0x1000000;
        break;
    default:
        dmac.chcr[ch] = v & (ch < 2 ? 0xFF0AFFF7u : 0xFF0FFFF7u);
        StartChannel(ch);
        break;
    }
}

void Reset(int32_t) {
    for (uint32_t& c : dmac.chcr) c = 0;
    dmac.dmaor = 0;
}

void StartChannel(int32_t ch) {
    if (ch < 0 || ch > 3 || !Ready(ch)) return;
    uint32_t c = dmac.chcr[ch];
    uint32_t rs = Rs(c);
    char text[64];
    if (rs == 0) {
        // Auto request: the whole block at once, then the program ends, as
        // nothing on the console uses it.
        uint32_t unit = Unit(c);
        uint64_t length = uint64_t(unit) * dmac.dmatcr[ch];
        if (InRam(dmac.sar[ch]) && InRam(dmac.dar[ch])) CopyInRam(dmac.sar[ch], dmac.dar[ch], length);
        dmac.sar[ch] += uint32_t(int64_t(Direction(c >> 12)) * int64_t(length));
        dmac.dar[ch] += uint32_t(int64_t(Direction(c >> 14)) * int64_t(length));
        dmac.dmatcr[ch] = 0;
        EndOfTransfer(ch);
        std::snprintf(text, sizeof text, "DMA%d", int(ch));
        Fatal(text);
    }
    if (rs == 2 || rs == 3) return;
    std::snprintf(text, sizeof text, "DMA%d: 0x%02x", int(ch), unsigned(rs));
    Fatal(text);
}

int32_t TransferExternal(int32_t ch, const uint8_t** hostPointer, int32_t maxBytes) {
    *hostPointer = nullptr;
    if (ch < 0 || ch > 3 || !Ready(ch) || maxBytes <= 0) return 0;
    uint32_t c = dmac.chcr[ch];
    if (Rs(c) != 2) {
        char text[64];
        std::snprintf(text, sizeof text, "DMA%d: nieznany typ transferu 0x%02x", int(ch), unsigned(Rs(c)));
        Fatal(text);
    }
    uint32_t unit = Unit(c);
    uint32_t n = uint32_t(maxBytes) / unit;
    if (n > dmac.dmatcr[ch]) n = dmac.dmatcr[ch];
    if (n == 0) return 0;
    uint32_t sar = dmac.sar[ch];
    if (InRam(sar)) {
        uint32_t offset = sar & RAM_MASK;
        // Units up to the end of RAM; the rest follows from its start in the
        // next step. A unit across the end is gathered on its own.
        uint32_t fit = (::MMAP::RAM_SIZE - offset) / unit;
        if (fit == 0) {
            for (uint32_t i = 0; i < unit; ++i) dmac.bounce[i] = ::MMAP::g_Ram[(offset + i) & RAM_MASK];
            *hostPointer = dmac.bounce;
            n = 1;
        } else {
            if (n > fit) n = fit;
            *hostPointer = ::MMAP::g_Ram + offset;
        }
    }
    dmac.sar[ch] = sar + uint32_t(Direction(c >> 12) * int32_t(unit)) * n;
    dmac.dmatcr[ch] -= n;
    if (dmac.dmatcr[ch] == 0) EndOfTransfer(ch);
    return int32_t(n * unit);
}

int32_t CheckExternalRequest(int32_t ch) {
    if (ch < 0 || ch > 3 || !Ready(ch)) return 0;
    char text[64];
    std::snprintf(text, sizeof text, "DMA%d: nieznany typ transferu 0x%02x", int(ch), unsigned(Rs(dmac.chcr[ch])));
    Fatal(text);
}

}  // namespace SH4::DMAC
