// Display-list slots and the fixed tables of the host vertex formats.
#include "pvr/displaylist.h"

#include <condition_variable>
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
// A STARTRENDER write claims the slot it names (pending); the frame that
// wakes for it holds the pending slots and the one it draws (held) until it
// ends. A new list is never built into a claimed or held slot: TA_LIST_INIT
// takes a free one, or waits for the frame.
struct SlotOrder {
    LruList lru;
    std::mutex lock;
    std::condition_variable frameEnded;
    uint32_t pending = 0;  // slot bits
    uint32_t held = 0;
    SlotOrder() {
        lru.Init(DISPLAY_LIST_SLOTS);
        ResetDisplayLists();
    }
};
SlotOrder slotOrder;

}  // namespace

void ResetDisplayLists() {
    {
        std::lock_guard<std::mutex> hold(slotOrder.lock);
        slotOrder.pending = slotOrder.held = 0;
    }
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

namespace {

int32_t SlotOf(int32_t key) {
    for (int32_t i = 0; i < DISPLAY_LIST_SLOTS; ++i)
        if (g_DisplayLists[i].key == key) return i;
    return -1;
}

}  // namespace

DisplayList* FindDisplayList(int32_t key, int32_t create) {
    std::unique_lock<std::mutex> hold(slotOrder.lock);
    int32_t i = SlotOf(key);
    if (i < 0 && !create) return nullptr;
    if (create) {
        // The slot of the key, else the least recently used one that no
        // frame needs; with every candidate busy, wait for the frame.
        for (;;) {
            uint32_t busy = slotOrder.pending | slotOrder.held;
            i = SlotOf(key);
            if (i < 0) {
                bool ordered = slotOrder.lru.count == DISPLAY_LIST_SLOTS;
                for (int32_t k = 0; k < DISPLAY_LIST_SLOTS && i < 0; ++k) {
                    int32_t s = ordered ? slotOrder.lru.order[k] : k;
                    if (s >= 0 && s < DISPLAY_LIST_SLOTS && !(busy & (1u << s))) i = s;
                }
            } else if (busy & (1u << i)) {
                i = -1;
            }
            if (i >= 0) break;
            slotOrder.frameEnded.wait(hold);
        }
    }
    slotOrder.lru.Touch(i);
    return &g_DisplayLists[i];
}

void ClaimDisplayList(int32_t key) {
    std::lock_guard<std::mutex> hold(slotOrder.lock);
    int32_t i = SlotOf(key);
    if (i >= 0) slotOrder.pending |= 1u << i;
}

DisplayList* HoldDisplayList(int32_t key) {
    std::lock_guard<std::mutex> hold(slotOrder.lock);
    int32_t i = SlotOf(key);
    slotOrder.held = slotOrder.pending;
    slotOrder.pending = 0;
    if (i < 0) return nullptr;
    slotOrder.held |= 1u << i;
    slotOrder.lru.Touch(i);
    return &g_DisplayLists[i];
}

void ReleaseDisplayLists(int32_t withPending) {
    {
        std::lock_guard<std::mutex> hold(slotOrder.lock);
        slotOrder.held = 0;
        if (withPending) slotOrder.pending = 0;
    }
    slotOrder.frameEnded.notify_all();
}

}  // namespace HOLLY::PVR
