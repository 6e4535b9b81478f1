// SH-4 MMU: UTLB and ITLB with their per-1 KB lookup maps, the translate
// calls, LDTLB, the store queues with PREF, the operand-cache RAM and the
// memory-mapped TLB and cache arrays.
#pragma once
#include <cstdint>

#include "sh4/sh4.h"

struct TlbEntry {
    uint32_t pteh;     // VPN (bits 10-31), ASID (bits 0-7)
    uint32_t ptel;     // PPN, V, SZ, PR, C, D, SH, WT
    uint32_t ptea;
    uint32_t mask;     // page size - 1, 0 while no mapping is recorded
    uint32_t vpnBase;  // pteh & ~mask
    uint32_t ppnBase;  // ptel & ~mask & 0x1FFFFC00
};

constexpr int32_t UTLB_ENTRIES = 64;
constexpr int32_t TLB_ENTRIES = 68;  // UTLB 0-63, ITLB 64-67

// PTEL bits.
constexpr uint32_t PTEL_WT = 0x1;
constexpr uint32_t PTEL_SH = 0x2;
constexpr uint32_t PTEL_D = 0x4;
constexpr uint32_t PTEL_C = 0x8;
constexpr uint32_t PTEL_SZ0 = 0x10;
constexpr uint32_t PTEL_PR_WRITE = 0x20;
constexpr uint32_t PTEL_PR_USER = 0x40;
constexpr uint32_t PTEL_SZ1 = 0x80;
constexpr uint32_t PTEL_V = 0x100;

constexpr uint32_t MMUCR_SV = 0x100;
constexpr uint32_t CCR_OCE = 0x1;
constexpr uint32_t CCR_ORA = 0x20;
constexpr uint32_t CCR_OIX = 0x80;

extern TlbEntry g_Tlb[TLB_ENTRIES];
// Counts every change of the TLBs, of the ASID and of MMUCR: a translation
// made at one count holds while the count stays.
extern uint32_t g_TlbGeneration;
// Data translations that ended in RAM, one entry per 1 KB virtual page
// (direct-mapped by page number), reads and writes apart: `tag` is the
// page's virtual address (odd while the entry is empty), `delta` the
// physical page less the virtual one. An entry is made only after the full
// translation of that kind of access succeeded, and every change that can
// alter a translation empties the cache: TLB and array writes, LDTLB, a new
// map entry, PTEH and MMUCR writes, and SR.MD (`mode`, compared by core 2's
// run loop before every block).
struct DataTranslation {
    uint32_t tag;
    uint32_t delta;
};
constexpr int32_t TRANSLATION_CACHE_ENTRIES = 256;
struct TranslationCache {
    DataTranslation read[TRANSLATION_CACHE_ENTRIES];
    DataTranslation write[TRANSLATION_CACHE_ENTRIES];
    uint32_t mode;  // SR.MD the entries were made under
};
extern TranslationCache g_TranslationCache;
// The last fetch translation that changed no TLB state (an ITLB hit, or an
// untranslated area): the 1 KB page of an even PC (`tag`), for one TLB
// count and one fetch mode.
struct FetchTranslation {
    uint32_t tag;
    uint32_t delta;  // physical less virtual
    uint32_t generation;
    uint32_t mode;
};
extern FetchTranslation g_LastFetch;
extern uint32_t g_StoreQueues[16];  // SQ0 then SQ1, 32 bytes each
extern uint8_t g_OcRam[8192];

namespace MMU {

// 0 with the physical address in Sh4RunState, else the exception raised.
int32_t TranslateRead(uint32_t address);
int32_t TranslateWrite(uint32_t address);
int32_t TranslateFetch(uint32_t address);
// What a fetch depends on besides the TLBs, ASID and MMUCR: SR.MD and the
// RTE slot SR's MD (one bit lower).
inline uint32_t FetchMode() {
    return (g_Sh4Registers.SR & SR_MD) | ((g_Sh4RunState.rteSlotSr & SR_MD) >> 1);
}
// TranslateFetch's physical address for `address` while the last fetch
// translation holds for it.
inline bool LastFetchHolds(uint32_t address, uint32_t* physical) {
    const FetchTranslation& f = g_LastFetch;
    if ((address & 0xFFFFFC01u) != f.tag || f.generation != g_TlbGeneration || f.mode != FetchMode()) return false;
    *physical = address + f.delta;
    return true;
}
// TranslateRead/TranslateWrite that also enter a RAM result in the
// translation cache.
int32_t TranslateReadCaching(uint32_t address);
int32_t TranslateWriteCaching(uint32_t address);
// Empties the translation cache for the current SR.MD.
void EmptyTranslationCache();
// LDTLB: PTEH, PTEL and PTEA into the UTLB entry that MMUCR.URC selects.
void LoadTlbEntry();
void InvalidateAll();
// The store-queue flush of PREF: 0, or non-zero after the exception it raised.
int32_t Prefetch(uint32_t address);
// P4, area 7, the operand-cache RAM, the store queues and the cache and TLB
// arrays into the page tables; empties the TLBs.
void InstallAreaHandlers();
int32_t TranslateDebug(uint32_t address, uint32_t* physical);
// UTLB lookup and write permission of a store-queue flush (PREF with AT
// set): 0 with the physical address in Sh4RunState, else the exception.
int32_t TranslateUtlbWrite(uint32_t address);

uint32_t ReadCCN(uint32_t address);
void WriteCCN(uint32_t address, uint32_t value);

uint32_t ReadOcRam8(uint32_t address);
uint32_t ReadOcRam16(uint32_t address);
uint32_t ReadOcRam32(uint32_t address);
void WriteOcRam8(uint32_t address, uint32_t value);
void WriteOcRam16(uint32_t address, uint32_t value);
void WriteOcRam32(uint32_t address, uint32_t value);
void WriteStoreQueue(uint32_t address, uint32_t value);
uint32_t ReadCacheArray(uint32_t address);
void WriteCacheArray(uint32_t address, uint32_t value);
uint32_t ReadItlbAddress(uint32_t address);
void WriteItlbAddress(uint32_t address, uint32_t value);
uint32_t ReadItlbData1(uint32_t address);
void WriteItlbData1(uint32_t address, uint32_t value);
uint32_t ReadItlbData2(uint32_t address);
void WriteItlbData2(uint32_t address, uint32_t value);
uint32_t ReadUtlbAddress(uint32_t address);
void WriteUtlbAddress(uint32_t address, uint32_t value);
uint32_t ReadUtlbData1(uint32_t address);
void WriteUtlbData1(uint32_t address, uint32_t value);
uint32_t ReadUtlbData2(uint32_t address);
void WriteUtlbData2(uint32_t address, uint32_t value);

}  // namespace MMU
