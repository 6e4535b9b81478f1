// SH-4 MMU: the 64-entry UTLB and 4-entry ITLB, their lookup maps (one
// byte per 1 KB virtual page caching the entry last found there), the
// translate calls with their exceptions, LDTLB, the CCN registers, the
// memory-mapped TLB and cache arrays, the operand-cache RAM and the
// installation of the processor's own areas into the page tables.
#include "sh4/mmu.h"

#include <cstring>

#include "core/memory/mmap.h"
#include "sh4/onchip.h"
#include "sh4/sh4.h"

TlbEntry g_Tlb[TLB_ENTRIES];
uint8_t g_OcRam[8192];
uint32_t g_TlbGeneration;
TranslationCache g_TranslationCache;
FetchTranslation g_LastFetch = {1, 0, 0, 0};

namespace MMU {

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;
uint32_t* const ccn = g_Sh4OnChip.ccn;

constexpr uint32_t MAP_PAGES = 1u << 22;
constexpr int8_t NO_ENTRY = -1;
constexpr int32_t ITLB_FIRST = UTLB_ENTRIES;

int8_t utlbMap[MAP_PAGES];
int8_t itlbMap[MAP_PAGES];
uint32_t urc, urb;
uint32_t itlbReplacement;  // 64-67

inline bool IsStoreQueueArea(uint32_t a) { return (a & 0xFC000000u) == 0xE0000000u; }

constexpr uint32_t EMPTY_TAG = 1;

// A change that may alter data translations: the count and the cache.
inline void TlbChanged() {
    ++g_TlbGeneration;
    EmptyTranslationCache();
}

// Page size from SZ1:SZ0: 1 KB, 4 KB, 64 KB, 1 MB.
void ComputeRange(TlbEntry& e) {
    static constexpr uint32_t SIZES[4] = {0x400, 0x1000, 0x10000, 0x100000};
    uint32_t sz = ((e.ptel >> 6) & 2) | ((e.ptel >> 4) & 1);
    e.mask = SIZES[sz] - 1;
    e.vpnBase = e.pteh & ~e.mask;
    e.ppnBase = e.ptel & ~e.mask & 0x1FFFFC00u;
}

inline int8_t* MapOf(int32_t index) { return index < ITLB_FIRST ? utlbMap : itlbMap; }

// The pages of an entry's range: vpnBase + mask never passes 0xFFFFFFFF.
void FillMap(int32_t index) {
    const TlbEntry& e = g_Tlb[index];
    std::memset(MapOf(index) + (e.vpnBase >> 10), index, (e.mask >> 10) + 1);
}
void ClearMapBytes(int32_t index) {
    const TlbEntry& e = g_Tlb[index];
    int8_t* map = MapOf(index);
    for (uint32_t p = e.vpnBase >> 10, last = (e.vpnBase + e.mask) >> 10; p <= last; ++p)
        if (map[p] == index) map[p] = NO_ENTRY;
}

inline bool Matches(const TlbEntry& e, uint32_t a, uint32_t asid, bool anyAsid) {
    return (e.ptel & PTEL_V) && (a & ~e.mask) == e.vpnBase &&
           (anyAsid || (e.ptel & PTEL_SH) || (e.pteh & 0xFF) == asid);
}
inline bool AnyAsid() { return (r.SR & SR_MD) && (ccn[CCN_MMUCR] & MMUCR_SV); }

// Full search from the highest index down; its hit is written into the map.
__attribute__((noinline)) int32_t SearchUtlb(uint32_t a, uint32_t asid, bool any) {
    for (int32_t i = UTLB_ENTRIES - 1; i >= 0; --i) {
        if (Matches(g_Tlb[i], a, asid, any)) {
            // The map decides among entries that match one page alike.
            FillMap(i);
            EmptyTranslationCache();
            return i;
        }
    }
    return -1;
}
// The map first; a map miss or an ASID mismatch falls back to the search.
inline int32_t LookupUtlb(uint32_t a) {
    uint32_t asid = ccn[CCN_PTEH] & 0xFF;
    bool any = AnyAsid();
    int32_t i = utlbMap[a >> 10];
    if (i >= 0 && Matches(g_Tlb[i], a, asid, any)) return i;
    return SearchUtlb(a, asid, any);
}

// ITLB entries only (67 down to 64), filling the ITLB map.
int32_t LookupItlbOnly(uint32_t a) {
    uint32_t asid = ccn[CCN_PTEH] & 0xFF;
    bool any = AnyAsid();
    int32_t i = itlbMap[a >> 10];
    if (i >= 0 && Matches(g_Tlb[i], a, asid, any)) return i;
    for (i = TLB_ENTRIES - 1; i >= ITLB_FIRST; --i) {
        if (Matches(g_Tlb[i], a, asid, any)) {
            FillMap(i);
            return i;
        }
    }
    return -1;
}

// Re-installs an entry after its PTEH or PTEL changed.
void Remap(int32_t index) {
    TlbChanged();
    TlbEntry& e = g_Tlb[index];
    if (e.mask) ClearMapBytes(index);
    ComputeRange(e);
    if (!(e.ptel & PTEL_V)) return;
    // Without MMU emulation a store-queue page is served by redirecting the
    // flush handlers, not by translation.
    if (index < ITLB_FIRST && !(s.mmuMode & 1) && IsStoreQueueArea(e.vpnBase))
        MMAP::RemapStoreQueuePages(e.vpnBase, e.ppnBase, e.mask + 1);
    else
        FillMap(index);
}

// TEA and the faulting VPN in PTEH (ASID kept).
inline void RecordFault(uint32_t a) {
    ccn[CCN_TEA] = a;
    ccn[CCN_PTEH] = (a & 0xFFFFFC00u) | (ccn[CCN_PTEH] & 0xFF);
}
int32_t TlbFault(uint32_t a, uint32_t offset, uint32_t code) {
    RecordFault(a);
    urc = (urc + 1) & 63;
    if (urc == urb) urc = 0;
    return SH4::RaiseException(r.VBR + offset, code);
}
int32_t PlainFault(uint32_t a, uint32_t offset, uint32_t code) {
    RecordFault(a);
    return SH4::RaiseException(r.VBR + offset, code);
}

template <bool Write>
inline int32_t TranslateUtlb(uint32_t a) {
    int32_t i = LookupUtlb(a);
    if (i < 0) return TlbFault(a, 0x400, Write ? 0x060 : 0x040);
    const TlbEntry& e = g_Tlb[i];
    if (!(r.SR & SR_MD) && !(e.ptel & PTEL_PR_USER)) return TlbFault(a, 0x100, Write ? 0x0C0 : 0x0A0);
    if (Write) {
        if (!(e.ptel & PTEL_PR_WRITE)) return TlbFault(a, 0x100, 0x0C0);
        if (!(e.ptel & PTEL_D)) return TlbFault(a, 0x100, 0x080);
    }
    s.physicalAddress = (a & e.mask) | e.ppnBase;
    return 0;
}

template <bool Write>
inline int32_t TranslateData(uint32_t a) {
    uint32_t mmucr = ccn[CCN_MMUCR];
    if (a < 0x80000000u) {
        if (!(mmucr & MMUCR_AT)) {
            s.physicalAddress = a;
            return 0;
        }
    } else if (r.SR & SR_MD) {
        // Only P3 is translated in privileged mode.
        if (a >= 0xE0000000u || a < 0xC0000000u || !(mmucr & MMUCR_AT)) {
            s.physicalAddress = a;
            return 0;
        }
    } else {
        if (IsStoreQueueArea(a) && !(mmucr & MMUCR_SQMD)) {
            s.physicalAddress = a;
            return 0;
        }
        return PlainFault(a, 0x100, Write ? 0x100 : 0x0E0);
    }
    return TranslateUtlb<Write>(a);
}

// A UTLB hit copied into the next ITLB entry, round robin over 64-67 (data
// translations never read the ITLB: the cache stays).
int32_t RefillItlb(int32_t from) {
    ++g_TlbGeneration;
    int32_t v = ITLB_FIRST + int32_t((itlbReplacement + 1) & 3);
    itlbReplacement = uint32_t(v);
    TlbEntry& d = g_Tlb[v];
    if (d.mask) ClearMapBytes(v);
    const TlbEntry& src = g_Tlb[from];
    d.pteh = src.pteh;
    d.ptel = src.ptel & 0x1FFFFDDAu;
    d.ptea = src.ptea;
    d.mask = src.mask;
    d.vpnBase = src.vpnBase;
    d.ppnBase = src.ppnBase;
    std::memset(itlbMap + (d.vpnBase >> 10), NO_ENTRY, (d.mask >> 10) + 1);
    ComputeRange(d);
    FillMap(v);
    return v;
}

uint32_t AssociativeIndex(uint32_t a) { return (a >> 8) & 63; }
int32_t ItlbIndex(uint32_t a) { return ITLB_FIRST + int32_t((a >> 8) & 3); }

void AssociativeUtlbWrite(uint32_t value) {
    // D may change without a remap.
    EmptyTranslationCache();
    uint32_t v = value & PTEL_V;
    int32_t i = LookupUtlb(value);
    if (i >= 0) {
        TlbEntry& e = g_Tlb[i];
        e.ptel = (e.ptel & ~PTEL_D) | ((value >> 7) & PTEL_D);
        if ((e.ptel & PTEL_V) != v) {
            e.ptel = (e.ptel & ~PTEL_V) | v;
            Remap(i);
        }
    }
    int32_t j = LookupItlbOnly(value);
    if (j >= 0 && (g_Tlb[j].ptel & PTEL_V) != v) {
        g_Tlb[j].ptel = (g_Tlb[j].ptel & ~PTEL_V) | v;
        Remap(j);
    }
}

// Operand-cache RAM offset: with OIX, address bit 25 selects the 4 KB half.
// Offsets are aligned to the access, so no access leaves the 8 KB.
inline bool OcRamEnabled() { return (ccn[CCN_CCR] & (CCR_OCE | CCR_ORA)) != 0; }
inline uint32_t OcRamOffset(uint32_t a, uint32_t size) {
    uint32_t o = (ccn[CCN_CCR] & CCR_OIX) ? (a & 0xFFF) | ((a >> 13) & 0x1000) : a & 0x1FFF;
    return o & ~(size - 1);
}

}  // namespace

int32_t TranslateRead(uint32_t a) { return TranslateData<false>(a); }
int32_t TranslateWrite(uint32_t a) { return TranslateData<true>(a); }
int32_t TranslateUtlbWrite(uint32_t a) { return TranslateUtlb<true>(a); }

namespace {

// Only RAM is entered, through its P0-P3 mirrors of area 3.
template <bool Write>
int32_t TranslateCaching(uint32_t a) {
    int32_t result = TranslateData<Write>(a);
    uint32_t p = s.physicalAddress;
    if (result != 0 || (p & 0x1C000000u) != 0x0C000000u || p >= 0xE0000000u) return result;
    if ((r.SR & SR_MD) != g_TranslationCache.mode) EmptyTranslationCache();
    DataTranslation& e = (Write ? g_TranslationCache.write : g_TranslationCache.read)[(a >> 10) % TRANSLATION_CACHE_ENTRIES];
    e.tag = a & 0xFFFFFC00u;
    e.delta = (p & 0xFFFFFC00u) - e.tag;
    return 0;
}

}  // namespace

int32_t TranslateReadCaching(uint32_t a) { return TranslateCaching<false>(a); }
int32_t TranslateWriteCaching(uint32_t a) { return TranslateCaching<true>(a); }

void EmptyTranslationCache() {
    TranslationCache& c = g_TranslationCache;
    for (int32_t i = 0; i < TRANSLATION_CACHE_ENTRIES; ++i) {
        c.read[i].tag = EMPTY_TAG;
        c.write[i].tag = EMPTY_TAG;
    }
    c.mode = r.SR & SR_MD;
}

namespace {

// Empty from the start: a zero tag would name page 0.
[[maybe_unused]] const bool cacheEmptied = (EmptyTranslationCache(), true);

}  // namespace

namespace {

// A fetch translated without a change of the TLBs or their maps: the next
// fetch from its page gives the same.
int32_t Fetched(uint32_t a, uint32_t physical) {
    s.physicalAddress = physical;
    g_LastFetch = {a & 0xFFFFFC00u, physical - a, g_TlbGeneration, FetchMode()};
    return 0;
}

}  // namespace

int32_t TranslateFetch(uint32_t a) {
    if (a > 0xDFFFFFFFu || (a & 1)) return PlainFault(a, 0x100, 0x0E0);
    // The slot of an RTE still fetches with the privilege it returns from.
    bool privileged = ((r.SR | s.rteSlotSr) & SR_MD) != 0;
    if (a >= 0x80000000u) {
        if (!privileged) return PlainFault(a, 0x100, 0x0E0);
        if (a < 0xC0000000u) return Fetched(a, a);
    }
    if (!(ccn[CCN_MMUCR] & MMUCR_AT)) return Fetched(a, a);
    uint32_t asid = ccn[CCN_PTEH] & 0xFF;
    bool any = AnyAsid();
    int32_t i = itlbMap[a >> 10];
    bool mapHit = i >= 0 && Matches(g_Tlb[i], a, asid, any);
    if (!mapHit) {
        for (i = TLB_ENTRIES - 1; i >= 0; --i)
            if (Matches(g_Tlb[i], a, asid, any)) break;
        if (i < 0) return PlainFault(a, 0x400, 0x040);
        if (i >= ITLB_FIRST) FillMap(i);
        else i = RefillItlb(i);
    }
    const TlbEntry& e = g_Tlb[i];
    if (!privileged && !(e.ptel & PTEL_PR_USER)) return PlainFault(a, 0x100, 0x0A0);
    uint32_t physical = (a & e.mask) | e.ppnBase;
    if (mapHit) return Fetched(a, physical);
    s.physicalAddress = physical;
    return 0;
}

int32_t TranslateDebug(uint32_t a, uint32_t* physical) {
    if (a >= 0x80000000u && (a < 0xC0000000u || a >= 0xE0000000u)) {
        *physical = a;
        return 0;
    }
    int32_t i = LookupUtlb(a);
    if (i < 0) i = LookupItlbOnly(a);
    if (i < 0) return 1;
    *physical = (a & g_Tlb[i].mask) | g_Tlb[i].ppnBase;
    return 0;
}

void LoadTlbEntry() {
    TlbChanged();
    int32_t index = int32_t(urc);
    TlbEntry& e = g_Tlb[index];
    e.pteh = ccn[CCN_PTEH];
    e.ptel = ccn[CCN_PTEL];
    e.ptea = ccn[CCN_PTEA];
    if (e.mask) ClearMapBytes(index);
    ComputeRange(e);
    if (!(e.ptel & PTEL_V)) return;
    if (!(s.mmuMode & 1) && IsStoreQueueArea(e.vpnBase))
        MMAP::RemapStoreQueuePages(e.vpnBase, e.ppnBase, e.mask + 1);
    else
        FillMap(index);
}

void InvalidateAll() {
    TlbChanged();
    for (int32_t i = 0; i < TLB_ENTRIES; ++i) {
        TlbEntry& e = g_Tlb[i];
        if (e.mask) {
            ClearMapBytes(i);
            e.mask = 0;
        }
        e.ptel &= ~PTEL_V;
    }
    itlbReplacement = ITLB_FIRST;
}

uint32_t ReadCCN(uint32_t a) {
    uint32_t i = (a >> 2) & 63;
    switch (i) {
    case CCN_PTEH: case CCN_PTEL: case CCN_TTB: case CCN_TEA: case CCN_BASRA: case CCN_BASRB:
    case CCN_TRA: case CCN_EXPEVT: case CCN_INTEVT: case CCN_PTEA:
        return ccn[i];
    case CCN_MMUCR: return ccn[i] | (urc << 10);
    case CCN_CCR: return ccn[i] & 0x81A7;
    case CCN_PVR: return 0x040205C1;
    case CCN_QACR0: case CCN_QACR1: return ccn[i] >> 24;
    default: return 0;
    }
}

void WriteCCN(uint32_t a, uint32_t v) {
    uint32_t i = (a >> 2) & 63;
    // The ASID in PTEH and MMUCR take part in every translation.
    if (i == CCN_PTEH || i == CCN_MMUCR) TlbChanged();
    switch (i) {
    case CCN_PTEH: ccn[i] = v & 0xFFFFFCFFu; break;
    case CCN_PTEL: ccn[i] = v & 0x1FFFFDFFu; break;
    case CCN_TTB: case CCN_TEA: case CCN_BASRA: case CCN_BASRB: case CCN_TRA: case CCN_EXPEVT:
    case CCN_INTEVT:
        ccn[i] = v;
        break;
    case CCN_MMUCR:
        SH4::WriteMMUCR(v);
        // TI is an action, URC lives apart from the stored word.
        ccn[i] = v & 0xFFFF03FBu;
        urc = (v >> 10) & 63;
        urb = (v >> 18) & 63;
        break;
    case CCN_CCR: ccn[i] = v & 0x89AF; break;
    case CCN_PTEA: ccn[i] = v & 0xF; break;
    // Store-queue target: address bits 26-28.
    case CCN_QACR0: case CCN_QACR1: ccn[i] = (v & 0x1C) << 24; break;
    default: break;
    }
}

uint32_t ReadOcRam8(uint32_t a) {
    if (!OcRamEnabled()) return P4::Read8(a);
    return g_OcRam[OcRamOffset(a, 1)];
}
uint32_t ReadOcRam16(uint32_t a) {
    if (!OcRamEnabled()) return P4::Read16(a);
    uint16_t v;
    std::memcpy(&v, g_OcRam + OcRamOffset(a, 2), 2);
    return v;
}
uint32_t ReadOcRam32(uint32_t a) {
    if (!OcRamEnabled()) return P4::Read32(a);
    uint32_t v;
    std::memcpy(&v, g_OcRam + OcRamOffset(a, 4), 4);
    return v;
}
void WriteOcRam8(uint32_t a, uint32_t v) {
    if (!OcRamEnabled()) return P4::Write8(a, v);
    g_OcRam[OcRamOffset(a, 1)] = uint8_t(v);
}
void WriteOcRam16(uint32_t a, uint32_t v) {
    if (!OcRamEnabled()) return P4::Write16(a, v);
    uint16_t w = uint16_t(v);
    std::memcpy(g_OcRam + OcRamOffset(a, 2), &w, 2);
}
void WriteOcRam32(uint32_t a, uint32_t v) {
    if (!OcRamEnabled()) return P4::Write32(a, v);
    std::memcpy(g_OcRam + OcRamOffset(a, 4), &v, 4);
}

// No cache is modelled: its address and data arrays read 0.
uint32_t ReadCacheArray(uint32_t) { return 0; }
void WriteCacheArray(uint32_t, uint32_t) {}

uint32_t ReadItlbAddress(uint32_t a) {
    const TlbEntry& e = g_Tlb[ItlbIndex(a)];
    return e.pteh | (e.ptel & PTEL_V);
}
void WriteItlbAddress(uint32_t a, uint32_t v) {
    int32_t i = ItlbIndex(a);
    TlbEntry& e = g_Tlb[i];
    e.pteh = v & ~PTEL_V;
    e.ptel = (e.ptel & ~PTEL_V) | (v & PTEL_V);
    Remap(i);
}
uint32_t ReadItlbData1(uint32_t a) { return g_Tlb[ItlbIndex(a)].ptel; }
void WriteItlbData1(uint32_t a, uint32_t v) {
    int32_t i = ItlbIndex(a);
    g_Tlb[i].ptel = v;
    Remap(i);
}
uint32_t ReadItlbData2(uint32_t a) { return g_Tlb[ItlbIndex(a)].ptea; }
void WriteItlbData2(uint32_t a, uint32_t v) { g_Tlb[ItlbIndex(a)].ptea = v; }

uint32_t ReadUtlbAddress(uint32_t a) {
    const TlbEntry& e = g_Tlb[AssociativeIndex(a)];
    return e.pteh | (e.ptel & PTEL_V) | ((e.ptel & PTEL_D) << 7);
}
void WriteUtlbAddress(uint32_t a, uint32_t v) {
    if (a & 0x80) {
        AssociativeUtlbWrite(v);
        return;
    }
    int32_t i = int32_t(AssociativeIndex(a));
    TlbEntry& e = g_Tlb[i];
    e.pteh = v & ~0x300u;
    e.ptel = (e.ptel & ~(PTEL_V | PTEL_D)) | (v & PTEL_V) | ((v >> 7) & PTEL_D);
    Remap(i);
}
uint32_t ReadUtlbData1(uint32_t a) { return g_Tlb[AssociativeIndex(a)].ptel; }
void WriteUtlbData1(uint32_t a, uint32_t v) {
    int32_t i = int32_t(AssociativeIndex(a));
    g_Tlb[i].ptel = v;
    Remap(i);
}
uint32_t ReadUtlbData2(uint32_t a) { return g_Tlb[AssociativeIndex(a)].ptea; }
void WriteUtlbData2(uint32_t a, uint32_t v) { g_Tlb[AssociativeIndex(a)].ptea = v; }

namespace {

// Arrays by address bits 24-27 of P4 (0xF0-0xF7); bit 23 picks data array 2.
uint32_t ReadArray(uint32_t a) {
    switch ((a >> 24) & 0xF) {
    case 2: return ReadItlbAddress(a);
    case 3: return (a & 0x800000) ? ReadItlbData2(a) : ReadItlbData1(a);
    case 6: return ReadUtlbAddress(a);
    case 7: return (a & 0x800000) ? ReadUtlbData2(a) : ReadUtlbData1(a);
    default: return ReadCacheArray(a);
    }
}
void WriteArray(uint32_t a, uint32_t v) {
    switch ((a >> 24) & 0xF) {
    case 2: WriteItlbAddress(a, v); break;
    case 3: (a & 0x800000) ? WriteItlbData2(a, v) : WriteItlbData1(a, v); break;
    case 6: WriteUtlbAddress(a, v); break;
    case 7: (a & 0x800000) ? WriteUtlbData2(a, v) : WriteUtlbData1(a, v); break;
    default: WriteCacheArray(a, v); break;
    }
}

}  // namespace

void InstallAreaHandlers() {
    MMAP::PageTables& t = MMAP::g_PageTables;
    for (uint32_t p = 0; p < 65536; ++p) {
        uint32_t a = p << 16;
        if (a >= 0x7C000000u && a <= 0x7FFFFFFFu) {
            t.read8[p] = ReadOcRam8;
            t.read16[p] = ReadOcRam16;
            t.read32[p] = ReadOcRam32;
            t.write8[p] = WriteOcRam8;
            t.write16[p] = WriteOcRam16;
            t.write32[p] = WriteOcRam32;
        } else if (((a >> 24) & 0x1F) == 0x1F) {
            t.read8[p] = P4::Read8;
            t.read16[p] = P4::Read16;
            t.read32[p] = P4::Read32;
            t.write8[p] = P4::Write8;
            t.write16[p] = P4::Write16;
            t.write32[p] = P4::Write32;
        } else if (IsStoreQueueArea(a)) {
            t.write32[p] = WriteStoreQueue;
        } else if (a >= 0xF0000000u && a <= 0xF7FFFFFFu) {
            t.read32[p] = ReadArray;
            t.write32[p] = WriteArray;
        }
    }
    urb = 0;
    urc = 0;
    itlbReplacement = ITLB_FIRST;
    std::memset(g_Tlb, 0, sizeof(g_Tlb));
    std::memset(utlbMap, NO_ENTRY, sizeof(utlbMap));
    std::memset(itlbMap, NO_ENTRY, sizeof(itlbMap));
    TlbChanged();
    g_LastFetch.tag = 1;
}

}  // namespace MMU
