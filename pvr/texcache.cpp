/*
 * Turns textures in emulated video memory into Direct3D 9 textures and keeps them for reuse. A
 * draw's TSP and TCW words form a candidate entry, which is looked up in hash chains by address; a
 * missing or stale one is built through the shared staging buffer, then bound to stage 0. Each
 * build sets a watch on its source bytes, and an invalidation only marks entries stale, leaving
 * the rebuild to a later selection. A second list orders entries by use, and trimming removes from
 * its oldest end. Start must run before the first selection, since it supplies the device and the
 * staging buffer.
 */
#include "pvr/texcache.h"

#include <d3d9.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "base/text.h"
#include "core/holly/holly.h"
#include "core/shell/zelkora.h"
#include "pvr/palette.h"
#include "pvr/ps.h"
#include "pvr/texconv.h"
#include "video/d3d9.h"
#include "base/errors.h"

namespace MT {

namespace {

constexpr int32_t BUCKETS = 65536;
constexpr int32_t START_BUDGET = 0x3000000;  // 48 MB
// The largest single read is 1024 x 1024 texels of 16 bits, 2 MB, so one read always fits.
constexpr uint32_t STAGING_BYTES = 4 * 1024 * 1024;

// Pixel format by TCW bits 27-29; field 7 is read as ARGB 1555.
constexpr int32_t kFormatOfField[8] = {0, 1, 2, 3, 4, 5, 6, 0};
const D3DFORMAT kD3dFormat16[3] = {D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4};

struct Cache {
    TextureCacheEntry* buckets[BUCKETS];
    TextureCacheEntry* lruHead;  // least recently used
    TextureCacheEntry* lruTail;  // most recently used
    int32_t count;
    int32_t budget;
    uint32_t frame;
    int32_t builds;
    int32_t uyvy;
    IDirect3DDevice9* device;
    HRESULT result;
};
Cache c{};
// Held while Wybierz links an entry into a chain, while Remove takes one out and while
// InvalidateRange walks a chain, so that walk does not step onto an entry Remove is deleting. The
// use list, count and budget are not under it.
std::mutex cacheLock;
std::vector<uint8_t> staging;

inline uint32_t BucketOf(uint32_t address) {
    uint64_t p = uint64_t(address) * 0x965D25DBull;
    // Texture addresses are multiples of 8, so the low three bits of the product are zero. Folding
    // in the high half fills them; without it only 8192 of the 65536 buckets could be reached.
    return (uint32_t(p) ^ uint32_t(p >> 32)) & (BUCKETS - 1);
}

inline bool MipMapped(const TextureCacheEntry* e) { return (e->flags & 0x80000000u) != 0; }
inline bool Vq(const TextureCacheEntry* e) { return e->format != 5 && e->format != 6 && (e->flags & 0x40000000u); }
inline bool ScanOrder(const TextureCacheEntry* e) { return (e->flags & 0x04000000u) != 0; }
// V of a texture that is not mip-mapped; the side of a mip-mapped one.
inline int32_t Height(const TextureCacheEntry* e) { return MipMapped(e) ? e->width : e->heightOrLevels; }
inline int32_t Stride(const TextureCacheEntry* e) {
    if (!(e->flags & 0x02000000u)) return e->width;
    // The stride comes from the register in units of 32 texels, so a field of 20 gives 640, and it
    // may differ from the texture's width.
    return int32_t(HOLLY::Reg(HOLLY::TEXT_CONTROL) & 0x1F) * 32;
}
inline int32_t Charge(const TextureCacheEntry* e) {
    // Bytes counted against the budget, whatever the real format: 256 x 128 costs 65536, a
    // mip-mapped 256 costs 262144. UtworzTek subtracts this and Remove adds it back, so width,
    // height and flags must not change while the entry lives.
    return MipMapped(e) ? 4 * e->width * e->width : 2 * e->width * e->heightOrLevels;
}

int32_t Fail(const char* builder, const char* call, HRESULT hr) {
    return D3D9::Fail("MT", RefString(builder) + "/" + call, hr);
}

void Watch(TextureCacheEntry* e, int32_t length) {
    // The length is kept because the watch is later removed with the same address, length and key.
    // Builders call this before they read texels, so that a write during the copy can still be
    // noticed.
    e->watchedLength = length;
    HOLLY::MMAP::WatchVram(uint32_t(e->address), uint32_t(length), e->key);
}

// Creates the texture when the entry has none: levels 0 means a full chain.
int32_t Create(const char* builder, TextureCacheEntry* e, int32_t height, DWORD usage, D3DFORMAT format) {
    // A rebuild fills the existing texture again. That fits because size, format and flags are
    // what identify the entry, so they are the same as at the first build.
    if (e->texture) return 0;
    UINT levels = MipMapped(e) ? 0 : 1;
    c.result = c.device->CreateTexture(UINT(e->width), UINT(height), levels, usage, format, D3DPOOL_DEFAULT,
                                       &e->texture, nullptr);
    if (FAILED(c.result)) {
        e->texture = nullptr;
        return Fail(builder, "CreateTexture", c.result);
    }
    return 0;
}

int32_t Lock(const char* builder, TextureCacheEntry* e, D3DLOCKED_RECT* lr) {
    // A mip-mapped level is locked without touching the dirty region; Unlock then marks the whole
    // level dirty once the new texels are in place.
    DWORD flags = MipMapped(e) ? (D3DLOCK_DISCARD | D3DLOCK_NO_DIRTY_UPDATE) : D3DLOCK_DISCARD;
    c.result = e->texture->LockRect(0, lr, nullptr, flags);
    return FAILED(c.result) ? Fail(builder, "LockRect", c.result) : 0;
}

int32_t Unlock(const char* builder, TextureCacheEntry* e) {
    c.result = e->texture->UnlockRect(0);
    if (FAILED(c.result)) return Fail(builder, "UnlockRect", c.result);
    if (MipMapped(e)) {
        c.result = e->texture->AddDirtyRect(nullptr);
        if (FAILED(c.result)) return Fail(builder, "AddDirtyRect", c.result);
    }
    return 0;
}

// Each call overwrites the staging buffer from its start, so data from an earlier read must be
// copied out first.
void Read(uint32_t offset, uint32_t length) { HOLLY::MMAP::CopyFromVram64Path(staging.data(), offset, length); }

// Fills 16-bit texels (formats 0-3) into a locked level 0 of pitch `pitch`
// texels: VQ, scan order or twiddled, from the top level at `offset`.
void Fill16(const TextureCacheEntry* e, uint16_t* dst, uint32_t pitch, uint32_t top, uint32_t vqTop) {
    uint32_t u = uint32_t(e->width), v = uint32_t(Height(e));
    uint32_t a = uint32_t(e->address);
    if (Vq(e)) {
        Read(a, 2048);
        // The codebook is 256 entries of four 16-bit texels. It moves to its own buffer because
        // the next read reuses staging for the indices, one byte per 2 x 2 block: 16384 bytes for
        // a side of 256.
        std::vector<uint16_t> book(1024);
        std::memcpy(book.data(), staging.data(), 2048);
        Read(a + 2048 + vqTop, u * u / 4);
        MT::DecodeVq(u, book.data(), staging.data(), dst, u, v, pitch);
    } else if (ScanOrder(e)) {
        // Candidate drops the mip-map bit when the scan-order bit is set, so there is a single
        // level and it starts at the address itself.
        uint32_t s = uint32_t(Stride(e));
        Read(a, s * v * 2);
        MT::CopyScanOrder16(u, v, s, reinterpret_cast<const uint16_t*>(staging.data()), dst, pitch);
    } else {
        Read(a + top, u * v * 2);
        MT::Untwiddle16(u, v, reinterpret_cast<const uint16_t*>(staging.data()), dst, pitch);
    }
}

// Bytes from the entry's address to the end of its top level. The smaller levels of a mip-mapped
// texture lie before the top one, so they are covered too. A plain VQ texture of side 256 takes
// 16384 + 2048 = 18432 bytes.
int32_t Length16(const TextureCacheEntry* e, int32_t n) {
    int32_t u = e->width, v = Height(e);
    if (MipMapped(e)) return Vq(e) ? int32_t(MipOffsetVq[n]) + u * u / 4 + 2048 : int32_t(MipOffset16[n]) + u * u * 2;
    if (Vq(e)) return u * u / 4 + 2048;
    if (ScanOrder(e)) return Stride(e) * v * 2;
    return u * v * 2;
}

// Widths run from 8 to 1024, so the result runs from 3 to 10 and serves as index into the mip
// offset tables; 256 gives 8.
int32_t Log2(int32_t side) {
    int32_t n = 0;
    while ((1 << n) < side) ++n;
    return n;
}

int32_t Build16(const char* name, TextureCacheEntry* e) {
    int32_t n = Log2(e->width);
    Watch(e, Length16(e, n));
    // Only the top level is read from video memory; Direct3D generates the smaller ones from it.
    DWORD usage = D3DUSAGE_DYNAMIC | (MipMapped(e) ? D3DUSAGE_AUTOGENMIPMAP : 0);
    if (int32_t r = Create(name, e, Height(e), usage, kD3dFormat16[e->format])) return r;
    D3DLOCKED_RECT lr;
    if (int32_t r = Lock(name, e, &lr)) return r;
    uint32_t top = MipMapped(e) ? MipOffset16[n] : 0, vqTop = MipMapped(e) ? MipOffsetVq[n] : 0;
    Fill16(e, static_cast<uint16_t*>(lr.pBits), uint32_t(lr.Pitch) / 2, top, vqTop);
    return Unlock(name, e);
}

int32_t LengthYuv(const TextureCacheEntry* e, int32_t n) {
    if (MipMapped(e)) return int32_t(MipOffset16[n]) + e->width * e->width * 2;
    return (ScanOrder(e) ? Stride(e) : e->width) * Height(e) * 2;
}

int32_t BuildYuv(const char* name, TextureCacheEntry* e) {
    int32_t n = Log2(e->width);
    Watch(e, LengthYuv(e, n));
    DWORD usage = D3DUSAGE_DYNAMIC | (MipMapped(e) ? D3DUSAGE_AUTOGENMIPMAP : 0);
    // The 16-bit words are stored as UYVY without colour conversion, which is left to the device
    // when it samples the texture.
    if (int32_t r = Create(name, e, Height(e), usage, D3DFMT_UYVY)) return r;
    D3DLOCKED_RECT lr;
    if (int32_t r = Lock(name, e, &lr)) return r;
    Fill16(e, static_cast<uint16_t*>(lr.pBits), uint32_t(lr.Pitch) / 2, MipMapped(e) ? MipOffset16[n] : 0, 0);
    return Unlock(name, e);
}

// YUV through a UYVY surface and StretchRect into an RGB render target, for
// devices without UYVY textures.
int32_t BuildRgb(const char* name, TextureCacheEntry* e) {
    int32_t n = Log2(e->width);
    Watch(e, LengthYuv(e, n));
    int32_t h = Height(e);
    // StretchRect needs a render target as its destination, hence this usage instead of a dynamic
    // texture.
    if (int32_t r = Create(name, e, h, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8)) return r;
    IDirect3DSurface9* surface = nullptr;
    c.result = c.device->CreateOffscreenPlainSurface(UINT(e->width), UINT(h), D3DFMT_UYVY, D3DPOOL_DEFAULT, &surface,
                                                     nullptr);
    if (FAILED(c.result)) return Fail(name, "CreateOffscreenPlainSurface", c.result);
    D3DLOCKED_RECT lr;
    c.result = surface->LockRect(&lr, nullptr, D3DLOCK_DISCARD);
    if (FAILED(c.result)) {
        surface->Release();
        return Fail(name, "LockRect", c.result);
    }
    Fill16(e, static_cast<uint16_t*>(lr.pBits), uint32_t(lr.Pitch) / 2, MipMapped(e) ? MipOffset16[n] : 0, 0);
    surface->UnlockRect();
    IDirect3DSurface9* level = nullptr;
    c.result = e->texture->GetSurfaceLevel(0, &level);
    if (FAILED(c.result)) {
        surface->Release();
        return Fail(name, "GetSurfaceLevel", c.result);
    }
    // Both surfaces have the same size, so this converts YUV to RGB texel by texel without
    // scaling. The level surface and the temporary one are released whether it succeeds or not.
    c.result = c.device->StretchRect(surface, nullptr, level, nullptr, D3DTEXF_POINT);
    level->Release();
    surface->Release();
    return FAILED(c.result) ? Fail(name, "StretchRect", c.result) : 0;
}

// Palette indices cannot be averaged into smaller levels: a mip-mapped
// palette texture takes every level from video memory, where they lie
// smallest first, each at the offset of a texture of its side.
int32_t BuildPalette(const char* name, TextureCacheEntry* e, bool four) {
    int32_t n = Log2(e->width);
    uint32_t u = uint32_t(e->width), v = uint32_t(Height(e));
    const uint32_t* offsets = four ? MipOffsetPal4 : MipOffsetPal8;
    uint32_t bytes = four ? u * v / 2 : u * v;
    uint32_t top = MipMapped(e) ? offsets[n] : 0;
    Watch(e, int32_t(top + bytes));
    // The L8 texel holds the palette index, not a colour. Colours come from the palette that
    // Wybierz selects beside the texture, so a change of palette needs no rebuild here.
    if (int32_t r = Create(name, e, int32_t(v), D3DUSAGE_DYNAMIC, D3DFMT_L8)) return r;
    int32_t levels = MipMapped(e) ? n + 1 : 1;
    for (int32_t level = 0; level < levels; ++level) {
        uint32_t side = u >> level, rows = v >> level;
        // Level 0 is the largest and uses the last offset. With a side of 256, n is 8, so level 2
        // has side 64 and reads from offsets[6].
        uint32_t offset = MipMapped(e) ? offsets[n - level] : 0;
        D3DLOCKED_RECT lr;
        c.result = e->texture->LockRect(UINT(level), &lr, nullptr, D3DLOCK_DISCARD);
        if (FAILED(c.result)) return Fail(name, "LockRect", c.result);
        // At four bits a texel the length is rounded up, so the 1 x 1 level still reads one byte.
        Read(uint32_t(e->address) + offset, four ? (side * rows + 1) / 2 : side * rows);
        uint8_t* out = static_cast<uint8_t*>(lr.pBits);
        if (four) MT::ConvertPal4(side, rows, staging.data(), out, uint32_t(lr.Pitch));
        else MT::ConvertPal8(side, rows, staging.data(), out, uint32_t(lr.Pitch));
        c.result = e->texture->UnlockRect(UINT(level));
        if (FAILED(c.result)) return Fail(name, "UnlockRect", c.result);
    }
    return 0;
}

// The entry must be in the use list. One with both links null is taken for the sole member, and
// head and tail are both cleared.
void Unlink(TextureCacheEntry* e) {
    if (e->lruOlder) e->lruOlder->lruNewer = e->lruNewer;
    else c.lruHead = e->lruNewer;
    if (e->lruNewer) e->lruNewer->lruOlder = e->lruOlder;
    else c.lruTail = e->lruOlder;
    e->lruOlder = e->lruNewer = nullptr;
}

void Append(TextureCacheEntry* e) {
    e->lruOlder = c.lruTail;
    e->lruNewer = nullptr;
    if (c.lruTail) c.lruTail->lruNewer = e;
    else c.lruHead = e;
    c.lruTail = e;
}

void Remove(TextureCacheEntry* e) {
    Unlink(e);
    --c.count;
    {
        // The entry leaves its chain under the lock before it is deleted, so InvalidateRange can
        // no longer reach it.
        std::lock_guard<std::mutex> hold(cacheLock);
        TextureCacheEntry** link = &c.buckets[BucketOf(uint32_t(e->address))];
        while (*link && *link != e) link = &(*link)->next;
        if (*link) *link = e->next;
    }
    // The entry's watch goes with it, so that no dead watch piles up.
    if (e->watchedLength) HOLLY::MMAP::UnwatchVram(uint32_t(e->address), uint32_t(e->watchedLength), e->key);
    if (e->texture) {
        c.budget += Charge(e);
        e->texture->Release();
    }
    delete e;
}

void Candidate(uint32_t tsp, uint32_t tcw, TextureCacheEntry* e) {
    std::memset(e, 0, sizeof *e);
    e->format = kFormatOfField[(tcw >> 27) & 7];
    // In palette formats bits 25 and 26 belong to the palette selector, so only the mip-map bit is
    // kept. Otherwise scan order keeps bits 25 and 26 and drops mip-map and VQ, while twiddled
    // textures keep just those two.
    if (e->format == 5 || e->format == 6) e->flags = tcw & 0x80000000u;
    else e->flags = (tcw & 0x04000000u) ? (tcw & 0x06000000u) : (tcw & 0xC0000000u);
    e->width = 8 << ((tsp >> 3) & 7);
    // For a mip-mapped texture this holds the base-2 logarithm of the side: a size field of 5
    // gives width 256 and the value 8.
    e->heightOrLevels = (e->flags & 0x80000000u) ? int32_t((tsp >> 3) & 7) + 3 : (8 << (tsp & 7));
    e->paletteSelector = e->format == 5 ? int32_t((tcw >> 21) & 0x3F) : e->format == 6 ? int32_t((tcw >> 25) & 3) : -1;
    e->address = int32_t((tcw & 0x1FFFFF) << 3);
    // The selector bits are left out, so one texture serves all its palettes. As a sum, the key
    // can be equal for different textures; Lookup therefore compares the fields themselves, and a
    // clash in InvalidateRange costs only an extra rebuild.
    e->key = uint32_t(e->width) + (e->flags | (tcw & 0x381FFFFFu)) + uint32_t(e->heightOrLevels);
    e->lastFrame = c.frame;
}

TextureCacheEntry* Lookup(const TextureCacheEntry& k) {
    for (TextureCacheEntry* e = c.buckets[BucketOf(uint32_t(k.address))]; e; e = e->next)
        if (e->format == k.format && e->width == k.width && e->heightOrLevels == k.heightOrLevels &&
            e->flags == k.flags && e->address == k.address)
            return e;
    return nullptr;
}

}  // namespace

void Reset() {
    // Only the links are dropped here, with no texture released and no entry deleted, so Release
    // has to come first when the cache holds entries.
    for (auto& b : c.buckets) b = nullptr;
    c.lruHead = c.lruTail = nullptr;
    c.count = 0;
    PAL::ResetTextures();
}

void Start() {
    staging.assign(STAGING_BYTES, 0);
    c.device = D3D9::GetDevice();
    IDirect3DTexture9* probe = nullptr;
    // A small trial texture decides whether YUV textures are stored as UYVY or converted to RGB by
    // BuildRgb.
    c.uyvy = SUCCEEDED(c.device->CreateTexture(2, 2, 1, D3DUSAGE_DYNAMIC, D3DFMT_UYVY, D3DPOOL_DEFAULT, &probe, nullptr));
    if (probe) probe->Release();
    c.frame = 0;
    c.budget = START_BUDGET;
    c.builds = 0;
    PAL::Reset();
}

void Release() {
    PAL::Release();
    for (auto& b : c.buckets) {
        while (TextureCacheEntry* e = b) {
            b = e->next;
            if (e->watchedLength) HOLLY::MMAP::UnwatchVram(uint32_t(e->address), uint32_t(e->watchedLength), e->key);
            if (e->texture) e->texture->Release();
            delete e;
        }
    }
    c.lruHead = c.lruTail = nullptr;
    // The budget is not credited here; Start sets it anew.
    c.count = 0;
}

int32_t Rozpocznij(uint32_t reloadPalette) {
    // The new number makes every entry count as unused in this frame, which is what lets Wybierz
    // rebuild stale ones again. It advances even when the palette load below fails.
    ++c.frame;
    if (reloadPalette) {
        if (int32_t r = PAL::Zaladuj()) {
            ErrorChain::Add("MT", "Rozpocznij");
            return r;
        }
    }
    return 0;
}

int32_t UtworzTek(TextureCacheEntry* e) {
    // A rebuild keeps its texture, so it is charged only when there is none yet.
    if (!e->texture) c.budget -= Charge(e);
    ++c.builds;
    bool mip = MipMapped(e);
    int32_t r;
    switch (e->format) {
        case 0: case 1: case 2: r = Build16(mip ? "UtworzMIP16" : "Utworz16", e); break;
        case 3:
            r = c.uyvy ? BuildYuv(mip ? "UtworzMIPYUV" : "UtworzYUV", e) : BuildRgb(mip ? "UtworzMIPRGB" : "UtworzRGB", e);
            break;
        case 5: r = BuildPalette(mip ? "UtworzMIP4" : "Utworz4", e, true); break;
        case 6: r = BuildPalette(mip ? "UtworzMIP8" : "Utworz8", e, false); break;
        default: r = ERR_INTERNAL; break;
    }
    if (r) ErrorChain::Add("MT", RefString("UtworzTek (") + Text::FormatInt(e->format, 1, ' ') + ")");
    return r;
}

int32_t Wybierz(const uint32_t* params) {
    uint32_t tsp = params[2], tcw = params[3];
    int32_t r = 0;
    TextureCacheEntry k;
    Candidate(tsp, tcw, &k);
    // Format 4 gets no entry: stage 0 is unbound and the call succeeds. UtworzTek would answer it
    // with ERR_INTERNAL.
    if (k.format == 4) {
        c.device->SetTexture(0, nullptr);
        return 0;
    }
    TextureCacheEntry* e = Lookup(k);
    if (e) {
        // Lookup ignores the selector, so the entry found may still carry the one from an earlier
        // draw.
        if (e->format == 5 || e->format == 6) e->paletteSelector = k.paletteSelector;
        // Staleness is checked only at the first use in a frame. A texture used in frame 10 and
        // overwritten later in that frame is rebuilt at its first use in frame 11 or after.
        if (e->lastFrame != c.frame) {
            if (e->stale) {
                // Cleared before the build, so that a write arriving during the build marks the
                // entry stale again.
                e->stale = 0;
                r = UtworzTek(e);
                if (r) ErrorChain::Add("MT", "Wygeneruj");
            }
            e->lastFrame = c.frame;
        }
        if (!r && e != c.lruTail) {
            Unlink(e);
            Append(e);
        }
    } else {
        e = new TextureCacheEntry(k);
        {
            // The entry joins its chain before it is built, so InvalidateRange can already find it
            // while its texels are being read.
            std::lock_guard<std::mutex> hold(cacheLock);
            uint32_t b = BucketOf(uint32_t(e->address));
            e->next = c.buckets[b];
            c.buckets[b] = e;
        }
        r = UtworzTek(e);
        if (r) ErrorChain::Add("MT", "Wygeneruj");
        // Done even after a failed build, since eviction finds entries only through the use list.
        Append(e);
        if (++c.count > 4000) Zelkora::LogMessage("MT", "+Magazyn > 4000", 0);
    }
    if (!r) {
        c.result = c.device->SetTexture(0, e->texture);
        if (FAILED(c.result)) r = D3D9::Fail("MT", "Wybierz/SetTexture", c.result);
    }
    if (!r && (e->format == 5 || e->format == 6)) {
        // Filtering would average indices: between 3 and 9 it would yield 6, an unrelated colour.
        c.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        c.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        c.device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        r = PAL::Wybierz(e->format == 5 ? 1 : 2, e->paletteSelector);
        if (!r) PS::SetTextureSize(e->width, Height(e));
    }
    if (r) ErrorChain::Add("MT", "Wybierz");
    return r;
}

void InvalidateRange(uint32_t address, uint32_t, uint32_t tag) {
    std::lock_guard<std::mutex> hold(cacheLock);
    // The address must be the texture's start, since it picks the bucket; an address further
    // inside would lead to another chain. Nothing is rebuilt or released here.
    for (TextureCacheEntry* e = c.buckets[BucketOf(address)]; e; e = e->next)
        if (e->key == tag) e->stale = 1;
}

void Evict(int32_t maxCount, int32_t minBudget, int32_t maxExtra) {
    while (c.lruHead && (c.count > maxCount || c.budget < minBudget)) Remove(c.lruHead);
    // Beyond the limits, up to maxExtra stale entries unused for 100 frames go as well, stopping
    // at the first that does not qualify. The unsigned difference survives a wrap of the counter:
    // frame 5 minus 0xFFFFFFA0 is 101.
    while (maxExtra > 0 && c.lruHead && c.lruHead->stale && c.frame - c.lruHead->lastFrame >= 100) {
        Remove(c.lruHead);
        --maxExtra;
    }
}

// With 48 MB at the start, keeping 2 MB free lets textures take up to 46 MB.
void Trim() { Evict(3000, 0x200000, 32); }

int32_t EntryCount() { return c.count; }
int32_t Budget() { return c.budget; }
uint32_t FrameCounter() { return c.frame; }
int32_t BuildCount() { return c.builds; }

TextureCacheEntry* Find(uint32_t tsp, uint32_t tcw) {
    // A pure query: it builds and binds nothing, leaves the order of use alone and returns null
    // when there is no entry.
    TextureCacheEntry k;
    Candidate(tsp, tcw, &k);
    return Lookup(k);
}

}  // namespace MT
