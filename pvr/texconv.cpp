/*
 * Fills linear texel rows from PowerVR source data by walking the destination in row order and
 * working out where each texel sits in the source. The bit-spread table gives that position: row
 * bits go to the even places and column bits to the odd ones. 16-bit texels use column parts
 * computed once per call, palette indices go through TwiddledElement texel by texel, and VQ looks
 * up one index per block. No converter keeps state between calls, so they can run in any order.
 */
#include "pvr/texconv.h"

#include <cstring>

namespace MT {

namespace {

const auto& kTwiddle = TwiddleTable;

// Per-row source element of the x part, shared by every row of one square
// width: the untwiddle loops add the row's part to it.
inline void ColumnParts(uint32_t width, uint32_t m, uint32_t* parts) {
    // The factor 2 moves the column bits to the odd positions, so a row part can be joined by OR
    // without a carry. The mask restarts the pattern at each square.
    for (uint32_t x = 0; x < width; ++x) parts[x] = 2 * kTwiddle[x & (m - 1)];
}

}  // namespace

// Levels are stored smallest first, so each entry is the previous one plus the size of that
// smaller level: 16 + 4 * 4 * 2 bytes = 48 for the 8 x 8 level.
const uint32_t MipOffset16[11] = {6, 8, 16, 48, 176, 688, 2736, 10928, 43696, 174768, 699056};
const uint32_t MipOffsetVq[11] = {0, 1, 2, 6, 22, 86, 342, 1366, 5462, 21846, 87382};
const uint32_t MipOffsetPal8[11] = {3, 4, 8, 24, 88, 344, 1368, 5464, 21848, 87384, 349528};
const uint32_t MipOffsetPal4[11] = {1, 2, 4, 12, 44, 172, 684, 2732, 10924, 43692, 174764};

void Untwiddle16(uint32_t width, uint32_t height, const uint16_t* source, uint16_t* destination,
                 uint32_t pitch) {
    // Texture sides are 8 to 1024 texels.
    if (!width || !height || width > 1024) return;
    // The mask m - 1 works only while the shorter side is a power of two.
    uint32_t m = width < height ? width : height;
    uint32_t parts[1024];
    ColumnParts(width, m, parts);
    uint32_t mm = m * m;
    for (uint32_t y = 0; y < height; ++y) {
        uint16_t* row = destination + static_cast<size_t>(y) * pitch;
        if (height > width) {
            const uint16_t* square = source + (y / m) * mm;
            uint32_t ypart = kTwiddle[y & (m - 1)];
            for (uint32_t x = 0; x < width; ++x) row[x] = square[ypart | parts[x]];
        } else {
            // With 16 x 8 texels, x = 9 and y = 3: square 1 starts at 64, the row part is 5 and
            // the column part 2, so the source element is 71.
            uint32_t ypart = kTwiddle[y & (m - 1)];
            // Squares side by side: column x lies in square x / m.
            for (uint32_t x = 0; x < width; ++x) row[x] = source[(x / m) * mm + (ypart | parts[x])];
        }
    }
}

void ConvertPal4(uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination,
                 uint32_t pitch) {
    if (!width || !height) return;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = destination + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t e = TwiddledElement(x, y, width, height);
            uint8_t b = source[e >> 1];
            // Index 3 becomes 56 and index 15 becomes 248, so the result still fits a byte.
            row[x] = static_cast<uint8_t>((((e & 1) ? (b >> 4) : (b & 15)) << 4) + 8);
        }
    }
}

void ConvertPal8(uint32_t width, uint32_t height, const uint8_t* source, uint8_t* destination,
                 uint32_t pitch) {
    if (!width || !height) return;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = destination + static_cast<size_t>(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) row[x] = source[TwiddledElement(x, y, width, height)];
    }
}

void DecodeVq(uint32_t side, const uint16_t* codebook, const uint8_t* indices, uint16_t* destination,
              uint32_t width, uint32_t height, uint32_t pitch) {
    // A side below 2 has no whole block and writes nothing.
    uint32_t blocks = side / 2;
    if (!blocks) return;
    for (uint32_t r = 0; r < blocks; ++r) {
        uint32_t y = 2 * r;
        if (y >= height) break;
        uint16_t* row0 = destination + static_cast<size_t>(y) * pitch;
        uint16_t* row1 = row0 + pitch;
        // With an odd height the last block row has only its upper texel row inside the
        // destination.
        bool second = y + 1 < height;
        uint32_t rpart = kTwiddle[r & (blocks - 1)];
        for (uint32_t c = 0; c < blocks; ++c) {
            uint32_t x = 2 * c;
            if (x >= width) break;
            // Block row 1, column 2 reads index 1 | 8 = 9; each code takes four texels, hence the
            // factor 4.
            const uint16_t* code = codebook + 4 * indices[rpart | 2 * kTwiddle[c & (blocks - 1)]];
            // The code's texels in order: top-left, bottom-left, top-right,
            // bottom-right, as twiddling orders a 2 x 2 block.
            row0[x] = code[0];
            if (second) row1[x] = code[1];
            if (x + 1 < width) {
                row0[x + 1] = code[2];
                if (second) row1[x + 1] = code[3];
            }
        }
    }
}

void CopyScanOrder16(uint32_t width, uint32_t height, uint32_t stride, const uint16_t* source,
                     uint16_t* destination, uint32_t pitch) {
    // When the stride is shorter than the width, the columns to its right keep their old content.
    uint32_t n = stride < width ? stride : width;
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(destination + static_cast<size_t>(y) * pitch, source + static_cast<size_t>(y) * stride,
                    n * sizeof(uint16_t));
}

}  // namespace MT
