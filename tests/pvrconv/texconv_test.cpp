// Texture layouts: untwiddling of squares and rectangles, palette indices,
// VQ decoding and scan-order rows, checked against the bit-interleaving rule
// written out independently here, and never writing outside the texture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pvr/texconv.h"

namespace {

// Z-order of a square: bit j of y goes to bit 2j, bit j of x to bit 2j + 1.
uint32_t Interleave(uint32_t x, uint32_t y) {
    uint32_t e = 0;
    for (int j = 0; j < 10; ++j) e |= ((y >> j) & 1u) << (2 * j) | ((x >> j) & 1u) << (2 * j + 1);
    return e;
}

// Element of (y, x) in a w x h texture built of min(w, h) squares.
uint32_t Reference(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    uint32_t m = w < h ? w : h;
    uint32_t k = h < w ? x / m : y / m;
    return k * m * m + Interleave(x % m, y % m);
}

TEST(TexConv, UntwiddleFollowsTheInterleaveForSquaresAndRectangles) {
    struct Size { uint32_t w, h; };
    const Size sizes[] = {{8, 8}, {64, 16}, {16, 64}, {1024, 8}, {8, 1024}, {256, 256}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        std::vector<uint16_t> src(s.w * s.h);
        for (uint32_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i * 7 + 3);
        const uint32_t pitch = s.w + 5;
        std::vector<uint16_t> dst(pitch * s.h + 1, 0xDEAD);
        MT::Untwiddle16(s.w, s.h, src.data(), dst.data(), pitch);
        for (uint32_t y = 0; y < s.h; ++y) {
            for (uint32_t x = 0; x < s.w; ++x)
                ASSERT_EQ(dst[y * pitch + x], src[Reference(x, y, s.w, s.h)]) << "y=" << y << " x=" << x;
            for (uint32_t x = s.w; x < pitch; ++x) ASSERT_EQ(dst[y * pitch + x], 0xDEAD);
        }
        EXPECT_EQ(dst[pitch * s.h], 0xDEAD);
    }
    // The rule's own examples: in an 8 x 8 square texel (1, 0) is element 1
    // and texel (0, 1) element 2; a 64 x 16 texture's column 16 starts the
    // second square.
    EXPECT_EQ(MT::TwiddledElement(0, 1, 8, 8), 1u);
    EXPECT_EQ(MT::TwiddledElement(1, 0, 8, 8), 2u);
    EXPECT_EQ(MT::TwiddledElement(16, 0, 64, 16), 256u);
    EXPECT_EQ(MT::TwiddledElement(0, 16, 16, 64), 256u);
}

TEST(TexConv, PaletteIndicesBecomeL8Values) {
    const uint32_t w = 16, h = 8;
    // 4-bit: element e holds index e & 15, two to a byte, low nibble first.
    std::vector<uint8_t> src4(w * h / 2);
    for (uint32_t e = 0; e < w * h; e += 2)
        src4[e / 2] = static_cast<uint8_t>((e & 15) | (((e + 1) & 15) << 4));
    std::vector<uint8_t> dst(w * h, 0);
    MT::ConvertPal4(w, h, src4.data(), dst.data(), w);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(dst[y * w + x], (Reference(x, y, w, h) & 15) * 16 + 8) << y << "," << x;
    // Index 0 gives 8 and index 15 gives 248.
    uint8_t out[8 * 8] = {};
    std::vector<uint8_t> big(32, 0);
    big[0] = 0xF0;
    MT::ConvertPal4(8, 8, big.data(), out, 8);
    EXPECT_EQ(out[0], 8);     // element 0: low nibble 0
    EXPECT_EQ(out[8], 248);   // element 1 (row 1): high nibble 15

    std::vector<uint8_t> src8(w * h);
    for (uint32_t e = 0; e < w * h; ++e) src8[e] = static_cast<uint8_t>(e * 3);
    MT::ConvertPal8(w, h, src8.data(), dst.data(), w);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(dst[y * w + x], src8[Reference(x, y, w, h)]);
}

TEST(TexConv, VqDecodesTwoByTwoBlocksAndStaysInsideTheTexture) {
    uint16_t codebook[256 * 4];
    for (uint32_t i = 0; i < 256 * 4; ++i) codebook[i] = static_cast<uint16_t>(0x1000 + i);
    // An 8 x 8 texture: 16 index bytes for 16 blocks of four texels.
    uint8_t indices[16];
    for (uint32_t i = 0; i < 16; ++i) indices[i] = static_cast<uint8_t>(200 - i);
    uint16_t tex[8 * 8];
    MT::DecodeVq(8, codebook, indices, tex, 8, 8, 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t code = indices[Interleave(x / 2, y / 2)];
            uint32_t within = (y & 1) | ((x & 1) << 1);  // twiddled order in the block
            ASSERT_EQ(tex[y * 8 + x], codebook[code * 4 + within]) << y << "," << x;
        }
    // A 16 x 8 VQ texture decodes its 16 x 16 square into the 8 rows it has.
    std::vector<uint8_t> idx(64, 5);
    std::vector<uint16_t> small(16 * 8 + 16, 0xBEEF);
    MT::DecodeVq(16, codebook, idx.data(), small.data(), 16, 8, 16);
    for (uint32_t i = 0; i < 16 * 8; ++i) ASSERT_EQ(small[i], codebook[20 + ((i / 16) & 1) + ((i & 1) << 1)]);
    for (uint32_t i = 16 * 8; i < small.size(); ++i) ASSERT_EQ(small[i], 0xBEEF);
}

TEST(TexConv, ScanOrderRowsAdvanceByTheStrideAndKeepToTheWidth) {
    // Stride select with TEXT_CONTROL & 0x1F = 20: 640 texels a row, the next
    // row 1280 bytes on.
    const uint32_t stride = 20 * 32, h = 3;
    std::vector<uint16_t> src(stride * h);
    for (uint32_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint16_t>(i);
    std::vector<uint16_t> wide(1024 * h, 0);
    MT::CopyScanOrder16(1024, h, stride, src.data(), wide.data(), 1024);
    EXPECT_EQ(wide[1024], stride);  // row 1 starts 640 texels into the source
    EXPECT_EQ(wide[639], 639);
    EXPECT_EQ(wide[640], 0);        // nothing past the stride
    // A stride wider than the texture copies only the texture's width.
    std::vector<uint16_t> narrow(256 * h + 8, 0x7777);
    MT::CopyScanOrder16(256, h, stride, src.data(), narrow.data(), 256);
    EXPECT_EQ(narrow[256 * 2 + 255], 2 * stride + 255);
    for (uint32_t i = 256 * h; i < narrow.size(); ++i) ASSERT_EQ(narrow[i], 0x7777);
}

TEST(TexConv, MipOffsetsMatchTheLevelSizes) {
    // Each table grows by the size of the level below the top one.
    for (int n = 1; n <= 10; ++n) {
        uint32_t below = 1u << (2 * (n - 1));  // texels of level n - 1
        EXPECT_EQ(MT::MipOffset16[n] - MT::MipOffset16[n - 1], below * 2) << n;
        EXPECT_EQ(MT::MipOffsetPal8[n] - MT::MipOffsetPal8[n - 1], below) << n;
        if (n >= 2) {
            EXPECT_EQ(MT::MipOffsetPal4[n] - MT::MipOffsetPal4[n - 1], below / 2) << n;
            EXPECT_EQ(MT::MipOffsetVq[n] - MT::MipOffsetVq[n - 1], below / 4 ? below / 4 : 1) << n;
        }
    }
    // A mip-mapped 256 x 256 RGB 565 texture: the top level at +43696, the
    // whole texture 174,768 bytes.
    EXPECT_EQ(MT::MipOffset16[8], 43696u);
    EXPECT_EQ(MT::MipOffset16[8] + 256 * 256 * 2, 174768u);
}

}  // namespace
