// PowerVR texture layouts turned into linear host texels: untwiddling,
// vector-quantised (VQ) decoding and palette indices into L8 values.
// Every converter writes only the width x height texels it is given, so a
// caller may hand it a locked texture of exactly that size.
#pragma once
#include <array>
#include <cstdint>

namespace MT {

constexpr std::array<uint32_t, 1024> BuildTwiddleTable() {
    std::array<uint32_t, 1024> t{};
    for (uint32_t i = 0; i < 1024; ++i) {
        uint32_t v = 0;
        for (uint32_t j = 0; j < 10; ++j) v |= ((i >> j) & 1) << (2 * j);
        t[i] = v;
    }
    return t;
}
// Entry i has bit j of i moved to bit 2j (j = 0..9): T[3] = 5, T[5] = 17.
inline constexpr std::array<uint32_t, 1024> TwiddleTable = BuildTwiddleTable();
static_assert(TwiddleTable[3] == 5 && TwiddleTable[5] == 17);

// Offset of the top (U x U) level of a mip-mapped texture, by n = log2 U, in
// bytes: 16-bit texels, VQ indices (after the 2048-byte codebook), 8-bit and
// 4-bit palette indices.
extern const uint32_t MipOffset16[11];
extern const uint32_t MipOffsetVq[11];
extern const uint32_t MipOffsetPal8[11];
extern const uint32_t MipOffsetPal4[11];

// Element index of texel (y, x) in a twiddled width x height texture: squares
// of side min(width, height) lie side by side when height < width and are
// stacked when height > width. Both sides are powers of two.
inline uint32_t TwiddledElement(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    uint32_t m = width < height ? width : height;
    uint32_t square = (height < width ? x : y) / m;
    return square * m * m + (TwiddleTable[y & (m - 1)] | 2 * TwiddleTable[x & (m - 1)]);
}

// Writes height rows of width 16-bit texels from a twiddled source;
// pitch in texels.
void Untwiddle16(uint32_t width, uint32_t height, const uint16_t* source, uint16_t* destination,
                 uint32_t pitch);

// Twiddled 4-bit indices (two texels a byte, the low nibble the even element)
// into L8 values 16i + 8; pitch in bytes.
void ConvertPal4(uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination,
                 uint32_t pitch);
// Twiddled 8-bit indices into L8 values unchanged; pitch in bytes.
void ConvertPal8(uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination,
                 uint32_t pitch);

// A VQ texture of side `side`: 256 codes of four 16-bit texels, and one
// twiddled index byte per 2 x 2 block. The square is decoded into a texture of
// width x height texels (pitch in texels); rows and columns outside it are
// not written, so a texture smaller than the square keeps its top-left part.
void DecodeVq(uint32_t side, const uint16_t* codebook, const uint8_t* indices, uint16_t* destination,
              uint32_t width, uint32_t height, uint32_t pitch);

// A scan-order texture: height rows of `stride` texels, of which the first
// min(stride, width) are copied into each destination row; pitch in texels.
void CopyScanOrder16(uint32_t width, uint32_t height, uint32_t stride, const uint16_t* source,
                     uint16_t* destination, uint32_t pitch);

}  // namespace MT
