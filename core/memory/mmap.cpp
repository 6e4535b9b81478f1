// SH-4 address space: default page handlers, RAM, BIOS and flash handlers,
// bus copies and the store-queue page remap.
#include "core/memory/mmap.h"

#include <cstring>

namespace MMAP {

// The inline accessors in mmap.h call these entries without a null test, so ResetPageHandlers must
// fill them before the first bus access.
PageTables g_PageTables;
alignas(32) uint8_t g_Ram[RAM_SIZE];
alignas(32) uint8_t g_Bios[BIOS_SIZE + FLASH_SIZE];

namespace {

// Flash command state: 0-2 while the unlock sequence AA/55/A0 arrives, 3 when
// the next byte is programmed.
int32_t flashState = 0;

uint8_t* const flash = g_Bios + BIOS_SIZE;

// memcpy keeps the read valid at any host alignment, which CopyToBus needs because its source
// pointer may be odd.
template <typename T>
inline T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <typename T>
inline void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// The eight 64 MB areas repeat every 512 MB through P0-P3 (below 0xE0000000).
void FillPages(int area, uint32_t offsetStart, uint32_t offsetEnd, Read r8, Read r16, Read r32,
               Write w8, Write w16, Write w32, WriteBlock wb) {
    // Seven passes, 0x00000000 to 0xC0000000. Offset 0 of area 3 lands on pages 0x0C00, 0x2C00 and
    // so on up to 0xCC00, while pages from 0xE000 on keep what they had.
    for (uint32_t region = 0; region < 0xE0000000u; region += 0x20000000u) {
        uint32_t base = region | (uint32_t(area) << 26);
        // The start is rounded down and a partly covered page is taken whole. The second bound
        // keeps an oversized range inside its area.
        for (uint32_t off = offsetStart & ~0xFFFFu; off <= offsetEnd && off < 0x4000000u; off += 0x10000u) {
            uint32_t page = (base | off) >> 16;
            if (r8) g_PageTables.read8[page] = r8;
            if (r16) g_PageTables.read16[page] = r16;
            if (r32) g_PageTables.read32[page] = r32;
            if (w8) g_PageTables.write8[page] = w8;
            if (w16) g_PageTables.write16[page] = w16;
            if (w32) g_PageTables.write32[page] = w32;
            if (wb) g_PageTables.write32Bytes[page] = wb;
        }
    }
}

void Hole(int area, uint32_t s, uint32_t e) {
    FillPages(area, s, e, ReadHole8, ReadHole16, ReadHole32, WriteHole8, WriteHole16, WriteHole32, WriteHoleBlock);
}

}  // namespace

// Fills the table in layers: all pages unmapped first, then the memories over them. It overwrites
// each entry, so InstallArea and the functions built on it have to run afterwards.
void ResetPageHandlers() {
    flashState = 0;
    std::memset(g_CodePageMap, 0, sizeof(g_CodePageMap));
    std::memset(g_CodeMarks, 0, sizeof(g_CodeMarks));
    for (uint32_t p = 0; p < 65536; ++p) {
        g_PageTables.read8[p] = ReadUnmapped8;
        g_PageTables.read16[p] = ReadUnmapped16;
        g_PageTables.read32[p] = ReadUnmapped32;
        g_PageTables.write8[p] = WriteUnmapped8;
        g_PageTables.write16[p] = WriteUnmapped16;
        g_PageTables.write32[p] = WriteUnmapped32;
        g_PageTables.write32Bytes[p] = WriteUnmappedBlock;
    }
    // BIOS writes get no handler here and stay with the WriteUnmapped functions, which drop them.
    FillPages(0, 0x000000, 0x1FFFFF, ReadBios8, ReadBios16, ReadBios32, nullptr, nullptr, nullptr, nullptr);
    FillPages(0, 0x200000, 0x21FFFF, ReadFlash8, ReadFlash16, ReadFlash32, WriteFlash8, nullptr, nullptr, nullptr);
    // The sound registers at 0x700000 and the drive's page 0x5F0000 lie inside this hole; their
    // installers replace those entries later.
    Hole(0, 0x400000, 0x7FFFFF);
    Hole(0, 0x1000000, 0x1FFFFFF);
    Hole(0, 0x3000000, 0x3FFFFFF);
    FillPages(3, 0, 0x3FFFFFF, ReadRam8, ReadRam16, ReadRam32, WriteRam8, WriteRam16, WriteRam32, WriteRamBlock);
    Hole(5, 0, 0x3FFFFFF);
}

void InstallArea(int area, uint32_t offsetStart, uint32_t offsetEnd, Read r8, Read r16, Read r32, Write w8,
                 Write w16, Write w32, WriteBlock wb) {
    if (area < 0 || area > 7 || offsetStart > offsetEnd) return;
    FillPages(area, offsetStart, offsetEnd, r8, r16, r32, w8, w16, w32, wb);
}

// RAM: 16 MB repeated four times in area 3. Offsets are aligned to the
// access size so that no access reaches past the array.
uint32_t ReadRam8(uint32_t a) { return g_Ram[a & 0xFFFFFF]; }
uint32_t ReadRam16(uint32_t a) { return Load<uint16_t>(g_Ram + (a & 0xFFFFFE)); }
uint32_t ReadRam32(uint32_t a) { return Load<uint32_t>(g_Ram + (a & 0xFFFFFC)); }

void WriteRam8(uint32_t a, uint32_t v) {
    uint32_t o = a & 0xFFFFFF;
    // Storing a value that is already there cannot change translated code, so the invalidation is
    // skipped.
    if (g_Ram[o] == uint8_t(v)) return;
    g_Ram[o] = uint8_t(v);
    InvalidateCode(int32_t(o), 1);
}
void WriteRam16(uint32_t a, uint32_t v) {
    uint32_t o = a & 0xFFFFFE;
    if (Load<uint16_t>(g_Ram + o) == uint16_t(v)) return;
    Store<uint16_t>(g_Ram + o, uint16_t(v));
    InvalidateCode(int32_t(o), 2);
}
void WriteRam32(uint32_t a, uint32_t v) {
    uint32_t o = a & 0xFFFFFC;
    if (Load<uint32_t>(g_Ram + o) == v) return;
    Store<uint32_t>(g_Ram + o, v);
    InvalidateCode(int32_t(o), 4);
}
// A burst covers one aligned 32-byte line, so address bits 0-4 are dropped. Unlike the smaller
// writes, it invalidates even when the data is unchanged.
void WriteRamBlock(uint32_t a, const uint32_t* w) {
    uint32_t o = a & 0xFFFFE0;
    std::memcpy(g_Ram + o, w, 32);
    InvalidateCode(int32_t(o), 32);
}

uint32_t ReadBios8(uint32_t a) { return g_Bios[a & 0x1FFFFF]; }
uint32_t ReadBios16(uint32_t a) { return Load<uint16_t>(g_Bios + (a & 0x1FFFFE)); }
uint32_t ReadBios32(uint32_t a) { return Load<uint32_t>(g_Bios + (a & 0x1FFFFC)); }

uint32_t ReadFlash8(uint32_t a) { return flash[a & 0x1FFFF]; }
uint32_t ReadFlash16(uint32_t a) { return Load<uint16_t>(flash + (a & 0x1FFFE)); }
uint32_t ReadFlash32(uint32_t a) { return Load<uint32_t>(flash + (a & 0x1FFFC)); }

// Single-byte programming after the unlock sequence AA@5555, 55@2AAA,
// A0@5555; there is no erase command.
void WriteFlash8(uint32_t a, uint32_t v) {
    uint32_t o = a & 0x1FFFF;
    uint8_t b = uint8_t(v);
    // Programming one byte takes four writes: AA, 55 and A0 at their offsets, then the data byte
    // at its own. A mismatch in the first three steps returns to state 0, and the next byte needs
    // the whole sequence again.
    switch (flashState) {
    case 0: flashState = (o == 0x5555 && b == 0xAA) ? 1 : 0; break;
    case 1: flashState = (o == 0x2AAA && b == 0x55) ? 2 : 0; break;
    case 2: flashState = (o == 0x5555 && b == 0xA0) ? 3 : 0; break;
    default:
        flash[o] = b;
        flashState = 0;
        break;
    }
}

uint32_t ReadUnmapped8(uint32_t) { return 0; }
uint32_t ReadUnmapped16(uint32_t) { return 0; }
uint32_t ReadUnmapped32(uint32_t) { return 0; }
void WriteUnmapped8(uint32_t, uint32_t) {}
void WriteUnmapped16(uint32_t, uint32_t) {}
void WriteUnmapped32(uint32_t, uint32_t) {}
void WriteUnmappedBlock(uint32_t, const uint32_t*) {}
uint32_t ReadHole8(uint32_t) { return 0; }
uint32_t ReadHole16(uint32_t) { return 0; }
uint32_t ReadHole32(uint32_t) { return 0; }
void WriteHole8(uint32_t, uint32_t) {}
void WriteHole16(uint32_t, uint32_t) {}
void WriteHole32(uint32_t, uint32_t) {}
void WriteHoleBlock(uint32_t, const uint32_t*) {}

uint8_t* GetRomPointer(uint32_t a) {
    // The test uses 29 address bits and so ignores the region: 0xA0200010 becomes 0x200010, byte
    // 0x10 of flash. Below 0x220000 the narrower index mask gives the same offset.
    if ((a & 0x1FFFFFFF) < BIOS_SIZE + FLASH_SIZE) return g_Bios + (a & 0x3FFFFFF);
    return nullptr;
}

uint8_t* GetRamPointer(uint32_t a) {
    // Bits 26-28 hold the area number: 0x8C010000 gives area 3 and offset 0x10000. Writes through
    // the returned pointer bypass the RAM handlers, so they do not invalidate translated code.
    if (((a >> 26) & 7) == 3) return g_Ram + (a & 0xFFFFFF);
    return nullptr;
}

namespace {

// Copy into RAM with the offset wrapping at 16 MB, as the RAM handlers do.
void CopyToRam(uint32_t address, const uint8_t* src, uint32_t length) {
    if (length > RAM_SIZE) {
        // Only the last 16 MB of a longer copy survive the wrap.
        uint32_t skip = length - RAM_SIZE;
        src += skip;
        address += skip;
        length = RAM_SIZE;
    }
    uint32_t o = address & 0xFFFFFF;
    // Example: offset 0xFFFFF0 with length 0x20 gives first = 0x10; the other 0x10 bytes go to
    // offset 0.
    uint32_t first = length < RAM_SIZE - o ? length : RAM_SIZE - o;
    std::memcpy(g_Ram + o, src, first);
    if (first) InvalidateCode(int32_t(o), int32_t(first));
    if (length > first) {
        std::memcpy(g_Ram, src + first, length - first);
        InvalidateCode(0, int32_t(length - first));
    }
}

}  // namespace

void CopyToBus32(uint32_t address, const void* source, uint32_t length) {
    const uint8_t* src = static_cast<const uint8_t*>(source);
    if (((address >> 26) & 7) == 3) {
        CopyToRam(address, src, length);
        return;
    }
    // Outside RAM only whole 32-bit words are written: a length of 10 writes 8 bytes.
    for (uint32_t i = 0; i + 4 <= length; i += 4) Write32(address + i, Load<uint32_t>(src + i));
}

void CopyToBus(uint32_t address, const void* source, uint32_t length) {
    const uint8_t* src = static_cast<const uint8_t*>(source);
    if (((address >> 26) & 7) == 3) {
        CopyToRam(address, src, length);
        return;
    }
    // Outside RAM the copy is split into aligned accesses, because the page handlers are chosen by
    // access size. Eight bytes to an address ending in 1 become a byte at 1, a halfword at 2, a
    // word at 4 and a byte at 8.
    if ((address & 1) && length) {
        Write8(address, *src);
        ++address, ++src, --length;
    }
    if ((address & 2) && length >= 2) {
        Write16(address, Load<uint16_t>(src));
        address += 2, src += 2, length -= 2;
    }
    while (length >= 4) {
        Write32(address, Load<uint32_t>(src));
        address += 4, src += 4, length -= 4;
    }
    if (length >= 2) {
        Write16(address, Load<uint16_t>(src));
        address += 2, src += 2, length -= 2;
    }
    if (length) Write8(address, *src);
}

void RemapStoreQueuePages(uint32_t target, uint32_t source, uint32_t length) {
    // With t = 0 a zero length would wrap last to 0xFFFF and remap far more than nothing.
    if (length == 0) return;
    uint32_t t = target & 0x3FFFFE0;
    uint32_t first = t >> 16;
    uint32_t last = (t + length - 1) >> 16;
    uint32_t src = source >> 16;
    // Example: target 0xE0010000, source 0x0C000000 and length 0x20000 give first 1 and last 2,
    // which take the burst handlers of pages 0x0C00 and 0x0C01. Only 32-byte writes are
    // redirected.
    for (uint32_t p = first; p <= last && p < 65536 && src < 65536; ++p, ++src)
        g_PageTables.write32Bytes[p] = g_PageTables.write32Bytes[src];
}

}  // namespace MMAP
