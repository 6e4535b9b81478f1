// YUV converter: a state machine over 64-byte blocks (U, V, two luma blocks
// per half macroblock) that writes each 16 x 8 half as UYVY texels into
// texture memory, linear or tiled, and raises the YUV-end interrupt.
#include "pvr/yuv.h"

#include <emmintrin.h>
#include <mmintrin.h>

#include <cstring>

#include "base/hostcpu.h"
#include "core/holly/holly.h"

namespace YUV {
namespace {

struct YuvState {
    int32_t blockState;  // 0-7: which block the next 64 bytes fill
    int32_t byteCount;   // bytes of that block received
    int32_t macroblocksAcross;
    int32_t macroblocksDown;
    // Chroma covers the full 16 x 16 macroblock: rows 0-3 serve the upper half and rows 4-7 the
    // lower.
    alignas(16) uint8_t u[64];
    alignas(16) uint8_t v[64];
    alignas(16) uint8_t yLeft[64];
    alignas(16) uint8_t yRight[64];
    // The 16-byte alignment is required by the aligned stores in BuildHalfSse2.
    alignas(16) uint8_t half[256];  // 8 rows of 16 texels
};
YuvState yuv;

constexpr uint32_t YUV_END = 0x40;
constexpr uint32_t CTRL_LINEAR = 0x10000, CTRL_YUV422 = 0x1000000;

// States 6 and 7 reuse the luma buffers of 2 and 3, so the upper half must be converted before
// more luma arrives.
uint8_t* BlockOf(int32_t state) {
    switch (state & 3) {
    case 0: return yuv.u;
    case 1: return yuv.v;
    case 2: return yuv.yLeft;
    default: return yuv.yRight;
    }
}

// Row y of the half: pixel pair (2k, 2k + 1) shares chroma k of row r.
void BuildHalfBytes(int32_t h) {
    for (int32_t y = 0; y < 8; ++y) {
        // Two luma rows share one chroma row: y = 5 in the lower half reads chroma row 2 + 4 = 6.
        const uint8_t* u = yuv.u + (y / 2 + 4 * h) * 8;
        const uint8_t* v = yuv.v + (y / 2 + 4 * h) * 8;
        uint8_t* out = yuv.half + y * 32;
        for (int32_t k = 0; k < 8; ++k) {
            // Pairs 4-7 come from the right block: k = 5 reads its bytes 2 and 3 of row y.
            const uint8_t* luma = k < 4 ? yuv.yLeft + y * 8 + 2 * k : yuv.yRight + y * 8 + 2 * k - 8;
            out[4 * k] = u[k];
            out[4 * k + 1] = luma[0];
            out[4 * k + 2] = v[k];
            out[4 * k + 3] = luma[1];
        }
    }
}

__attribute__((target("mmx"))) void BuildHalfMmx(int32_t h) {
    for (int32_t y = 0; y < 8; ++y) {
        __m64 u, v, yl, yr;
        std::memcpy(&u, yuv.u + (y / 2 + 4 * h) * 8, 8);
        std::memcpy(&v, yuv.v + (y / 2 + 4 * h) * 8, 8);
        std::memcpy(&yl, yuv.yLeft + y * 8, 8);
        std::memcpy(&yr, yuv.yRight + y * 8, 8);
        // Interleaving twice gives the byte order: first U0 V0 U1 V1, then with luma U0 Y0 V0 Y1.
        __m64 uvLow = _mm_unpacklo_pi8(u, v), uvHigh = _mm_unpackhi_pi8(u, v);
        __m64 out[4] = {_mm_unpacklo_pi8(uvLow, yl), _mm_unpackhi_pi8(uvLow, yl), _mm_unpacklo_pi8(uvHigh, yr),
                        _mm_unpackhi_pi8(uvHigh, yr)};
        std::memcpy(yuv.half + y * 32, out, 32);
    }
    // MMX shares its registers with the x87 unit; without this, later x87 floating-point code
    // would find its register stack full.
    _mm_empty();
}

void BuildHalfSse2(int32_t h) {
    for (int32_t y = 0; y < 8; ++y) {
        __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv.u + (y / 2 + 4 * h) * 8));
        __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv.v + (y / 2 + 4 * h) * 8));
        __m128i luma = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv.yLeft + y * 8)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yuv.yRight + y * 8)));
        __m128i uv = _mm_unpacklo_epi8(u, v);
        _mm_store_si128(reinterpret_cast<__m128i*>(yuv.half + y * 32), _mm_unpacklo_epi8(uv, luma));
        _mm_store_si128(reinterpret_cast<__m128i*>(yuv.half + y * 32 + 16), _mm_unpackhi_epi8(uv, luma));
    }
}

// The three builders give identical bytes, so a change to the layout has to be made in each.
void BuildHalf(int32_t h) {
    if (HostCpu::sseLevel >= 2) BuildHalfSse2(h);
    else if (HostCpu::mmx) BuildHalfMmx(h);
    else BuildHalfBytes(h);
}

// Runs after the half is written, since the count it advances also places the next half.
void HalfDone() {
    uint32_t& count = HOLLY::Reg(HOLLY::TA_YUV_TEX_CNT);
    ++count;
    // The register counts halves, two per macroblock: 20 x 15 macroblocks finish at 600.
    if (uint64_t(count) >= 2ull * uint32_t(yuv.macroblocksAcross) * uint32_t(yuv.macroblocksDown))
        HOLLY::RaiseInterrupt(YUV_END);
}

}  // namespace

// Drops a partly received block and latches the picture size. It must run before data is fed,
// because ConvertTiled divides by macroblocksAcross.
void Reset() {
    uint32_t ctrl = HOLLY::Reg(HOLLY::TA_YUV_TEX_CTRL);
    yuv.blockState = 0;
    yuv.byteCount = 0;
    // The fields hold the size less one, so each dimension is 1 to 64 and never zero.
    yuv.macroblocksAcross = int32_t(ctrl & 0x3F) + 1;
    yuv.macroblocksDown = int32_t((ctrl >> 8) & 0x3F) + 1;
    HOLLY::Reg(HOLLY::TA_YUV_TEX_CNT) = 0;
}

// Addresses are taken modulo the 8 MB of texture memory, however far the
// texture count has run.
void ConvertLinear() {
    uint32_t count = HOLLY::Reg(HOLLY::TA_YUV_TEX_CNT);
    BuildHalf(yuv.blockState == 7 ? 1 : 0);
    // Halves lie one after another, 256 bytes each. The 32-bit product may wrap harmlessly, as the
    // mask keeps only the low address bits.
    uint32_t address = (HOLLY::Reg(HOLLY::TA_YUV_TEX_BASE) + count * 256u) & (VRAM_SIZE - 1);
    HOLLY::MMAP::CopyToVram64Path(address, yuv.half, 256);
    HalfDone();
}

void ConvertTiled() {
    uint32_t count = HOLLY::Reg(HOLLY::TA_YUV_TEX_CNT);
    int32_t h = yuv.blockState == 7 ? 1 : 0;
    BuildHalf(h);
    uint64_t across = uint32_t(yuv.macroblocksAcross);
    uint64_t m = count >> 1;
    uint64_t offset = (m / across) * across * 512 + (m % across) * 32 + uint64_t(h) * 8 * across * 32;
    uint32_t pitch = uint32_t(across * 32);
    uint32_t address = uint32_t((HOLLY::Reg(HOLLY::TA_YUV_TEX_BASE) + offset) & (VRAM_SIZE - 1));
    // Each 32-byte row is wrapped on its own, since the rows lie a full picture line apart and may
    // cross the end of memory separately.
    for (int32_t y = 0; y < 8; ++y)
        HOLLY::MMAP::CopyToVram64Path((address + uint32_t(y) * pitch) & (VRAM_SIZE - 1), yuv.half + y * 32, 32);
    HalfDone();
}

// Accepts pieces of any size and keeps an unfinished block for the next call: 100 bytes from a
// fresh start fill U and leave 36 bytes in V.
void Feed(const void* data, int32_t byteCount) {
    if (!data) return;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    while (byteCount > 0) {
        int32_t n = 64 - yuv.byteCount;
        if (n > byteCount) n = byteCount;
        std::memcpy(BlockOf(yuv.blockState) + yuv.byteCount, b, size_t(n));
        b += n;
        byteCount -= n;
        yuv.byteCount += n;
        if (yuv.byteCount < 64) break;
        yuv.byteCount = 0;
        int32_t state = yuv.blockState;
        // Read again for each finished block, so a changed mode bit acts at once, while the
        // picture size waits for Reset.
        uint32_t ctrl = HOLLY::Reg(HOLLY::TA_YUV_TEX_CTRL);
        if (state == 3 || state == 7) {
            if (ctrl & CTRL_LINEAR) ConvertLinear();
            else ConvertTiled();
        }
        // Advanced only after conversion, which reads the state to tell the halves apart. Without
        // the 4:2:2 bit, state 3 jumps to 6 and the lower half reuses the U and V already held.
        yuv.blockState = state == 3 ? ((ctrl & CTRL_YUV422) ? 4 : 6) : (state + 1) & 7;
    }
}

// Ignores the address; each write brings 32 bytes, so two of them complete a block.
void FifoWrite(uint32_t, const uint32_t* words) { Feed(words, 32); }

}  // namespace YUV
