// SH-4 address space: page-handler tables, system RAM, BIOS and flash, and
// the write watch over RAM that holds translated code.
#pragma once
#include <cstdint>

class RefString;

// Declares the page handlers of the memory `name`: Read<name>8, Read<name>16,
// Read<name>32, Write<name>8, Write<name>16, Write<name>32 and
// Write<name>Block (a 32-byte burst from the store queues).
#define MMAP_PAGE_HANDLERS(name)                                \
    uint32_t Read##name##8(uint32_t address);                   \
    uint32_t Read##name##16(uint32_t address);                  \
    uint32_t Read##name##32(uint32_t address);                  \
    void Write##name##8(uint32_t address, uint32_t value);      \
    void Write##name##16(uint32_t address, uint32_t value);     \
    void Write##name##32(uint32_t address, uint32_t value);     \
    void Write##name##Block(uint32_t address, const uint32_t* words);

namespace MMAP {

using Read = uint32_t (*)(uint32_t address);
using Write = void (*)(uint32_t address, uint32_t value);
using WriteBlock = void (*)(uint32_t address, const uint32_t* words);

// One handler per 64 KB page (index = address >> 16) and access kind.
// Generated code calls these directly (cdecl, arguments pushed right to left).
struct PageTables {
    Read read8[65536];
    Read read16[65536];
    Read read32[65536];
    Write write8[65536];
    Write write16[65536];
    Write write32[65536];
    WriteBlock write32Bytes[65536];
};
extern PageTables g_PageTables;

constexpr uint32_t RAM_SIZE = 0x1000000;
constexpr uint32_t BIOS_SIZE = 0x200000;
constexpr uint32_t FLASH_SIZE = 0x20000;

extern uint8_t g_Ram[RAM_SIZE];
// BIOS and flash lie back to back, so one host pointer reaches both.
extern uint8_t g_Bios[BIOS_SIZE + FLASH_SIZE];

// Write watch over translated code: one record per 1 KB of RAM.
struct CodeBlockNode {
    int32_t start;
    int32_t length;
    CodeBlockNode* next;
};
// The page records are kept small and the byte marks apart, in one array
// beside RAM: the marks of RAM offset o are g_CodeMarks[o].
struct CodePage {
    uint32_t flags;  // bit 0: the block list is not empty
    CodeBlockNode* head;
};
constexpr int32_t CODE_PAGE_COUNT = 16384;
extern CodePage g_CodePageMap[CODE_PAGE_COUNT];
// One mark per byte of RAM that a registered block covers.
extern uint8_t g_CodeMarks[RAM_SIZE];

void ResetPageHandlers();
// Installs handlers for area offsets [offsetStart, offsetEnd] in every
// region P0-P3; a null handler leaves that table's entries unchanged.
void InstallArea(int area, uint32_t offsetStart, uint32_t offsetEnd, Read r8, Read r16, Read r32,
                 Write w8, Write w16, Write w32, WriteBlock wb);
// The sound block's register window, clock and wave RAM in area 0.
void InstallSoundPages();
// The GD-ROM drive's 8- and 16-bit registers in page 0x005F.
void InstallGdRomPages();

int32_t WczytajROM(const RefString& biosPath, const RefString& flashPath);
int32_t ZapiszFLASH(const RefString& path);
int32_t WczytajBIN(const RefString& path, uint32_t address);
uint8_t* GetRomPointer(uint32_t address);
uint8_t* GetRamPointer(uint32_t address);
void CopyToBus32(uint32_t address, const void* source, uint32_t length);
void CopyToBus(uint32_t address, const void* source, uint32_t length);
void RemapStoreQueuePages(uint32_t target, uint32_t source, uint32_t length);

void MarkCode(int32_t start, int32_t length);
void UnmarkCode(int32_t start, int32_t length);
void InvalidateCode(int32_t start, int32_t length);
// Drops every registered block and clears every mark (a flush of all code).
void ClearCodeWatch();

MMAP_PAGE_HANDLERS(Ram)
uint32_t ReadBios8(uint32_t address);
uint32_t ReadBios16(uint32_t address);
uint32_t ReadBios32(uint32_t address);
uint32_t ReadFlash8(uint32_t address);
uint32_t ReadFlash16(uint32_t address);
uint32_t ReadFlash32(uint32_t address);
void WriteFlash8(uint32_t address, uint32_t value);
MMAP_PAGE_HANDLERS(Unmapped)
MMAP_PAGE_HANDLERS(Hole)

inline uint32_t Read8(uint32_t a) { return g_PageTables.read8[a >> 16](a); }
inline uint32_t Read16(uint32_t a) { return g_PageTables.read16[a >> 16](a); }
inline uint32_t Read32(uint32_t a) { return g_PageTables.read32[a >> 16](a); }
inline void Write8(uint32_t a, uint32_t v) { g_PageTables.write8[a >> 16](a, v); }
inline void Write16(uint32_t a, uint32_t v) { g_PageTables.write16[a >> 16](a, v); }
inline void Write32(uint32_t a, uint32_t v) { g_PageTables.write32[a >> 16](a, v); }
inline void WriteBlock32(uint32_t a, const uint32_t* w) { g_PageTables.write32Bytes[a >> 16](a, w); }

}  // namespace MMAP
