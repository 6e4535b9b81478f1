// The texture cache: Direct3D textures made from texture memory, found by
// address and layout, marked stale by video-memory writes, rebuilt at most
// once a frame, and evicted by age, count and a byte budget.
#pragma once
#include <cstdint>

struct IDirect3DTexture9;

struct TextureCacheEntry {
    int32_t width;
    int32_t heightOrLevels;  // V size, or log2 U when mip-mapped
    int32_t format;          // pixel format 0-6
    uint32_t flags;          // TCW bits that shape the layout
    int32_t paletteSelector; // -1 without a palette
    int32_t address;         // byte offset in texture memory
    int32_t watchedLength;
    IDirect3DTexture9* texture;
    uint32_t stale;
    uint32_t key;            // the tag of the entry's video-memory watch
    uint32_t lastFrame;
    TextureCacheEntry* lruNewer;  // towards the most recently used
    TextureCacheEntry* lruOlder;  // towards the least recently used
    TextureCacheEntry* next;      // next in the hash bucket
};

namespace MT {

void Reset();
void Start();
void Release();
int32_t Rozpocznij(uint32_t reloadPalette);
// Binds the texture of a header from its parameter words (PCW, ISP/TSP, TSP, TCW).
int32_t Wybierz(const uint32_t* params);
void InvalidateRange(uint32_t address, uint32_t length, uint32_t tag);
void Evict(int32_t maxCount, int32_t minBudget, int32_t maxExtra);
void Trim();
int32_t UtworzTek(TextureCacheEntry* entry);

// Cache figures for tests and the status line.
int32_t EntryCount();
int32_t Budget();
uint32_t FrameCounter();
// The entry of a TSP/TCW pair, null when not cached (no side effects).
TextureCacheEntry* Find(uint32_t tsp, uint32_t tcw);
// Number of builds since start (each conversion from video memory).
int32_t BuildCount();

}  // namespace MT
