// Display-list slots and the fixed tables of the host vertex formats.
#include "pvr/displaylist.h"

#include <mutex>

#include "base/lrulist.h"

DisplayList g_DisplayLists[HOLLY::PVR::DISPLAY_LIST_SLOTS];

namespace HOLLY::PVR {

// Index = PCW & 0x7F. Bit 0 selects 16-bit u/v, bit 3 texture, bits 4-5 the
// colour type (packed, floating, intensity, intensity with the previous
// face colour), bit 6 two volumes; two volumes with floating colour has no
// format.
constexpr int8_t BuildFormat(int32_t i) {
    bool odd = i & 1;
    if (i < 8) return 0;
    if (i < 16) return odd ? 4 : 3;
    if (i < 24) return 1;
    if (i < 32) return odd ? 6 : 5;
    if (i < 64) return ((i >> 3) & 1) ? (odd ? 8 : 7) : 2;
    if (i < 72) return 9;
    if (i < 80) return odd ? 12 : 11;
    if (i < 96) return -1;
    return ((i >> 3) & 1) ? (odd ? 14 : 13) : 10;
}

struct FormatTable {
    int8_t f[128];
};
constexpr FormatTable BuildFormatTable() {
    FormatTable t{};
    for (int32_t i = 0; i < 128; ++i) t.f[i] = BuildFormat(i);
    return t;
}
constexpr FormatTable kFormats = BuildFormatTable();

const int8_t kVertexFormatByPcw[128] = {
#define F8(i) kFormats.f[i], kFormats.f[i + 1], kFormats.f[i + 2], kFormats.f[i + 3], \
              kFormats.f[i + 4], kFormats.f[i + 5], kFormats.f[i + 6], kFormats.f[i + 7]
    F8(0), F8(8), F8(16), F8(24), F8(32), F8(40), F8(48), F8(56),
    F8(64), F8(72), F8(80), F8(88), F8(96), F8(104), F8(112), F8(120),
#undef F8
};

const int8_t kTaWordsPerFormat[HOST_FORMAT_COUNT] = {8, 8, 8, 8, 8, 16, 16, 8, 8, 8, 8, 16, 16, 16, 16, 16, 16, 16};
const int8_t kHostWordsPerFormat[HOST_FORMAT_COUNT] = {4, 7, 4, 7, 7, 13, 13, 7, 7, 4, 4, 7, 7, 7, 7, 3, 5, 3};

namespace {

// Slot order, least recently used first. The parser (main thread) and the
// render thread both touch it, so its few words change under a lock; the
// slots themselves are handed over without one. The slots start free.
struct SlotOrder {
    LruList lru;
    std::mutex lock;
    SlotOrder() {
        lru.Init(DISPLAY_LIST_SLOTS);
        ResetDisplayLists();
    }
};
SlotOrder slotOrder;

}  // namespace

void ResetDisplayLists() {
    for (DisplayList& d : g_DisplayLists) {
        d.key = -1;
        d.objectListBase = 0;
        d.headerCount = 0;
        d.vertexStoreUsed = 0;
        d.maxZ = 0.0f;
        for (int32_t t = 0; t < LIST_TYPE_COUNT; ++t)
            for (int32_t s = 0; s < LIST_SET_COUNT; ++s) {
                d.setFirstHeader[t][s] = -1;
                d.setHeaderCount[t][s] = 0;
            }
        for (int32_t f = 0; f < HOST_FORMAT_COUNT; ++f) {
            d.vertexCount[f] = 0;
            d.bufferCapacity[f] = 0;
        }
    }
}

DisplayList* FindDisplayList(int32_t key, int32_t create) {
    std::lock_guard<std::mutex> hold(slotOrder.lock);
    for (int32_t i = 0; i < DISPLAY_LIST_SLOTS; ++i)
        if (g_DisplayLists[i].key == key) {
            slotOrder.lru.Touch(i);
            return &g_DisplayLists[i];
        }
    if (!create) return nullptr;
    int32_t i = slotOrder.lru.Front();
    if (i < 0 || i >= DISPLAY_LIST_SLOTS) i = 0;
    slotOrder.lru.Touch(i);
    return &g_DisplayLists[i];
}

}  // namespace HOLLY::PVR
