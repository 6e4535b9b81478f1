// HOLLY video memory: the 64-bit path (texture memory, watched for the
// texture cache) and the 32-bit path (frame buffers as the CPU sees them),
// two separate 8 MB arrays, and the write watch over the 64-bit path.
#include <cstring>
#include <mutex>

#include "core/holly/holly.h"
#include "pvr/texcache.h"

alignas(32) uint8_t g_Vram64[VRAM_SIZE];
alignas(32) uint8_t g_Vram32[VRAM_SIZE];

namespace HOLLY::MMAP {
namespace {

constexpr uint32_t kOffsetMask = VRAM_SIZE - 1;
constexpr int32_t kBucketCount = VRAM_SIZE >> 10;

struct WatchNode {
    uint32_t start;
    uint32_t length;
    uint32_t tag;
    WatchNode* next;
};

// One list per 1 KB of the 64-bit path, newest first. Heads are changed under
// the watch lock; the write paths peek at them without it.
WatchNode* watchHeads[kBucketCount];
std::mutex watchLock;

inline WatchNode* Head(uint32_t bucket) { return __atomic_load_n(&watchHeads[bucket], __ATOMIC_ACQUIRE); }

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

// Calls f for every bucket that [start, start + length) touches, wrapping at
// 8 MB; an empty range touches the bucket of its start.
template <typename F>
void ForEachBucket(uint32_t start, uint32_t length, F f) {
    uint32_t first = (start & kOffsetMask) >> 10;
    uint64_t end = uint64_t(start & kOffsetMask) + (length ? length : 1) - 1;
    uint64_t count = (end >> 10) - first + 1;
    if (count > uint64_t(kBucketCount)) count = kBucketCount;
    for (uint32_t k = 0; k < uint32_t(count); ++k) f((first + k) & (kBucketCount - 1));
}

// With the watch lock held.
void RemoveEqual(uint32_t start, uint32_t length, uint32_t tag) {
    ForEachBucket(start, length, [&](uint32_t b) {
        WatchNode** link = &watchHeads[b];
        while (WatchNode* n = *link) {
            if (n->start == start && n->length == length && n->tag == tag) {
                __atomic_store_n(link, n->next, __ATOMIC_RELEASE);
                delete n;
            } else {
                link = &n->next;
            }
        }
    });
}

// Aligned accesses of up to 32 bytes stay inside one bucket.
inline void Invalidate(uint32_t offset, uint32_t length) {
    if (Head(offset >> 10)) InvalidateVram(offset, length);
}

// Copies through an 8 MB array, wrapping at its end.
void CopyIn(uint8_t* vram, uint32_t offset, const uint8_t* src, uint32_t length) {
    while (length) {
        uint32_t n = VRAM_SIZE - offset;
        if (n > length) n = length;
        std::memcpy(vram + offset, src, n);
        src += n;
        length -= n;
        offset = (offset + n) & kOffsetMask;
    }
}
void CopyOut(uint8_t* dst, const uint8_t* vram, uint32_t offset, uint32_t length) {
    while (length) {
        uint32_t n = VRAM_SIZE - offset;
        if (n > length) n = length;
        std::memcpy(dst, vram + offset, n);
        dst += n;
        length -= n;
        offset = (offset + n) & kOffsetMask;
    }
}

}  // namespace

// Offsets are aligned to the access size, so no access leaves the array.
uint32_t ReadVram64Path8(uint32_t a) { return g_Vram64[a & kOffsetMask]; }
uint32_t ReadVram64Path16(uint32_t a) { return Load<uint16_t>(g_Vram64 + (a & 0x7FFFFE)); }
uint32_t ReadVram64Path32(uint32_t a) { return Load<uint32_t>(g_Vram64 + (a & 0x7FFFFC)); }

void WriteVram64Path8(uint32_t a, uint32_t v) {
    uint32_t o = a & kOffsetMask;
    Invalidate(o, 1);
    g_Vram64[o] = uint8_t(v);
}
void WriteVram64Path16(uint32_t a, uint32_t v) {
    uint32_t o = a & 0x7FFFFE;
    Invalidate(o, 2);
    Store<uint16_t>(g_Vram64 + o, uint16_t(v));
}
void WriteVram64Path32(uint32_t a, uint32_t v) {
    uint32_t o = a & 0x7FFFFC;
    Invalidate(o, 4);
    Store<uint32_t>(g_Vram64 + o, v);
}
void WriteVram64PathBlock(uint32_t a, const uint32_t* words) {
    uint32_t o = a & 0x7FFFE0;
    Invalidate(o, 32);
    std::memcpy(g_Vram64 + o, words, 32);
}

uint32_t ReadVram32Path8(uint32_t a) { return g_Vram32[a & kOffsetMask]; }
uint32_t ReadVram32Path16(uint32_t a) { return Load<uint16_t>(g_Vram32 + (a & 0x7FFFFE)); }
uint32_t ReadVram32Path32(uint32_t a) { return Load<uint32_t>(g_Vram32 + (a & 0x7FFFFC)); }
void WriteVram32Path8(uint32_t a, uint32_t v) { g_Vram32[a & kOffsetMask] = uint8_t(v); }
void WriteVram32Path16(uint32_t a, uint32_t v) { Store<uint16_t>(g_Vram32 + (a & 0x7FFFFE), uint16_t(v)); }
void WriteVram32Path32(uint32_t a, uint32_t v) { Store<uint32_t>(g_Vram32 + (a & 0x7FFFFC), v); }
void WriteVram32PathBlock(uint32_t a, const uint32_t* words) { std::memcpy(g_Vram32 + (a & 0x7FFFE0), words, 32); }

void CopyToVram64Path(uint32_t address, const void* source, uint32_t length) {
    uint32_t o = address & kOffsetMask;
    InvalidateVram(o, length);
    CopyIn(g_Vram64, o, static_cast<const uint8_t*>(source), length);
}
void CopyToVram32Path(uint32_t address, const void* source, uint32_t length) {
    CopyIn(g_Vram32, address & kOffsetMask, static_cast<const uint8_t*>(source), length);
}
void CopyFromVram64Path(void* destination, uint32_t address, uint32_t length) {
    CopyOut(static_cast<uint8_t*>(destination), g_Vram64, address & kOffsetMask, length);
}
void CopyFromVram32Path(void* destination, uint32_t address, uint32_t length) {
    CopyOut(static_cast<uint8_t*>(destination), g_Vram32, address & kOffsetMask, length);
}

uint8_t* GetVramPointer(uint32_t address) {
    return ((address & 0x1000000) ? g_Vram32 : g_Vram64) + (address & kOffsetMask);
}

void WatchVram(uint32_t start, uint32_t length, uint32_t tag) {
    std::lock_guard<std::mutex> hold(watchLock);
    ForEachBucket(start, length, [&](uint32_t b) {
        WatchNode* n = new WatchNode{start, length, tag, watchHeads[b]};
        __atomic_store_n(&watchHeads[b], n, __ATOMIC_RELEASE);
    });
}

void UnwatchVram(uint32_t start, uint32_t length, uint32_t tag) {
    std::lock_guard<std::mutex> hold(watchLock);
    RemoveEqual(start, length, tag);
}

void InvalidateVram(uint32_t offset, uint32_t length) {
    std::lock_guard<std::mutex> hold(watchLock);
    offset &= kOffsetMask;
    // More than 8 MB only covers the same buckets again.
    uint32_t remaining = length < VRAM_SIZE ? length : VRAM_SIZE;
    while (remaining) {
        uint32_t piece = 1024 - (offset & 1023);
        if (piece > remaining) piece = remaining;
        uint32_t b = offset >> 10;
        for (WatchNode* n = watchHeads[b]; n;) {
            // Both ends inclusive; distances are taken modulo 8 MB so that a
            // watch across the end of the array is met in its first bucket too.
            uint32_t start = n->start & kOffsetMask;
            if (((offset - start) & kOffsetMask) <= n->length || ((start - offset) & kOffsetMask) <= piece) {
                MT::InvalidateRange(n->start, n->length, n->tag);
                RemoveEqual(n->start, n->length, n->tag);
                n = watchHeads[b];
            } else {
                n = n->next;
            }
        }
        remaining -= piece;
        offset = (offset + piece) & kOffsetMask;
    }
}

void UnwatchAll() {
    std::lock_guard<std::mutex> hold(watchLock);
    for (WatchNode*& head : watchHeads) {
        while (WatchNode* n = head) {
            __atomic_store_n(&head, n->next, __ATOMIC_RELEASE);
            delete n;
        }
    }
}

int32_t CountWatches(uint32_t bucket) {
    std::lock_guard<std::mutex> hold(watchLock);
    int32_t count = 0;
    for (WatchNode* n = watchHeads[bucket & (kBucketCount - 1)]; n; n = n->next) ++count;
    return count;
}

}  // namespace HOLLY::MMAP
