// Frames that hold the texture formats side by side, each compared with a
// baseline under tests/pvrdraw/baselines/ and checked texel by texel against
// what the texture words in video memory say: the three 16-bit formats
// twiddled, in rectangles and in scan order, twiddled YUV, 8-bit palettes
// point-sampled and filtered, VQ, and mip-mapped textures of every kind
// drawn at several sizes.
#include "draw_fixture.h"

#include <cmath>
#include <functional>

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

const uint32_t TEXTURED = POLYGON | ListType(0) | 0x08;
constexpr uint32_t TSP_DECAL = (2u << 22) | (1u << 29);  // no fog, ONE/ZERO, decal, point sampling
constexpr uint32_t TSP_BILINEAR = 1u << 13;

// TSP size bits of a U x V texture.
uint32_t Size(uint32_t u, uint32_t v) {
    uint32_t su = 0, sv = 0;
    while ((8u << su) < u) ++su;
    while ((8u << sv) < v) ++sv;
    return su << 3 | sv;
}

// 5-, 6- and 4-bit channels widened to 8 bits by repeating their top bits.
uint32_t E5(uint32_t v) { return v << 3 | v >> 2; }
uint32_t E6(uint32_t v) { return v << 2 | v >> 4; }
uint32_t E4(uint32_t v) { return v * 17; }
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// Texels of a twiddled u x v texture into video memory at `address`.
template <typename T>
void PutTwiddled(uint32_t address, uint32_t u, uint32_t v, const std::function<T(uint32_t, uint32_t)>& texel) {
    std::vector<T> t(size_t(u) * v);
    for (uint32_t y = 0; y < v; ++y)
        for (uint32_t x = 0; x < u; ++x) t[MT::TwiddledElement(x, y, u, v)] = texel(x, y);
    HOLLY::MMAP::CopyToVram64Path(address, t.data(), uint32_t(t.size() * sizeof(T)));
}

// 4-bit indices of a twiddled side x side square: the low nibble is the even element.
void PutTwiddled4(uint32_t address, uint32_t side, const std::function<uint8_t(uint32_t, uint32_t)>& index) {
    std::vector<uint8_t> t((size_t(side) * side + 1) / 2, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x) {
            uint32_t e = MT::TwiddledElement(x, y, side, side);
            t[e >> 1] |= uint8_t((index(x, y) & 15) << ((e & 1) * 4));
        }
    HOLLY::MMAP::CopyToVram64Path(address, t.data(), uint32_t(t.size()));
}

class TextureFrameTest : public PvrDrawTest {
protected:
    // Bilinear filtering of a u x v texture drawn on the square at (x0, y0)
    // of side `side`, at pixel (px, py): the pixel's centre lies half a pixel
    // right of and below its integer position, texel centres half a texel
    // into the texel, and coordinates wrap (repeat addressing).
    static uint32_t Bilinear(int x0, int y0, int side, uint32_t u, uint32_t v, int px, int py,
                             const std::function<uint32_t(uint32_t, uint32_t)>& texel) {
        double tx = (px + 0.5 - x0) * u / side - 0.5, ty = (py + 0.5 - y0) * v / side - 0.5;
        double fx = tx - std::floor(tx), fy = ty - std::floor(ty);
        uint32_t ix = uint32_t(int(std::floor(tx)) + int(u)) % u, iy = uint32_t(int(std::floor(ty)) + int(v)) % v;
        uint32_t jx = (ix + 1) % u, jy = (iy + 1) % v;
        uint32_t out = 0;
        for (int c = 0; c < 24; c += 8) {
            auto ch = [&](uint32_t x, uint32_t y) { return double((texel(x, y) >> c) & 0xFF); };
            double top = ch(ix, iy) * (1 - fx) + ch(jx, iy) * fx, bottom = ch(ix, jy) * (1 - fx) + ch(jx, jy) * fx;
            out |= uint32_t(top * (1 - fy) + bottom * fy + 0.5) << c;
        }
        return out;
    }
    static void ExpectNear(uint32_t got, uint32_t want, int tolerance) {
        for (int c = 0; c < 24; c += 8) {
            int d = int((got >> c) & 0xFF) - int((want >> c) & 0xFF);
            EXPECT_LE(d < 0 ? -d : d, tolerance) << std::hex << got << " for " << want;
        }
    }
    // Each texel of a point-sampled u x v texture drawn on the square at
    // (x0, y0) of side `side` matches expect(x, y); the pixel checked is the
    // middle of the texel's footprint.
    void ExpectTexels(const std::vector<uint32_t>& p, int x0, int y0, int side, uint32_t u, uint32_t v,
                      const std::function<uint32_t(uint32_t, uint32_t)>& expect) {
        for (uint32_t y = 0; y < v; ++y)
            for (uint32_t x = 0; x < u; ++x) {
                int px = x0 + int((2 * x + 1) * uint32_t(side) / (2 * u));
                int py = y0 + int((2 * y + 1) * uint32_t(side) / (2 * v));
                ASSERT_EQ(At(p, px, py), expect(x, y)) << "texel " << x << "," << y << std::hex << " got " << At(p, px, py);
            }
    }
};

// Eight 128 x 128 quads in a 4 x 2 grid of 160 x 240 cells:
//   ARGB 1555 8 x 8 | RGB 565 16 x 8 (two squares side by side) |
//   ARGB 4444 8 x 16 (two squares stacked) | YUV 4:2:2 8 x 8 twiddled
//   8-bit palette point | 8-bit palette bilinear | VQ 8 x 8 | RGB 565 8 x 16 scan order
TEST_F(TextureFrameTest, TextureFormatsMatchTheirBaseline) {
    W32(HOLLY::VO_BORDER_COL, 0x00404040);
    auto cellX = [](int c) { return 160 * c + 16; };
    auto cellY = [](int r) { return 240 * r + 56; };
    Stream s;
    auto quad = [&](int c, int r, uint32_t tsp, uint32_t tcw) {
        AddQuad(s, {.pcw = TEXTURED, .tsp = tsp, .tcw = tcw, .x0 = float(cellX(c)), .y0 = float(cellY(r)),
                    .x1 = float(cellX(c) + 128), .y1 = float(cellY(r) + 128)});
    };
    // ARGB 1555: red 4x + 3, green 4y + 3, blue on odd x + y; alpha set.
    const uint32_t a1555 = 0x10000;
    PutTwiddled<uint16_t>(a1555, 8, 8, [](uint32_t x, uint32_t y) {
        return uint16_t(0x8000 | (4 * x + 3) << 10 | (4 * y + 3) << 5 | ((x + y) & 1 ? 31 : 0));
    });
    quad(0, 0, TSP_DECAL | Size(8, 8), (0u << 27) | (a1555 >> 3));
    // RGB 565, 16 x 8: red 2x, green 8y + 7, blue in the right square.
    const uint32_t r565 = 0x11000;
    PutTwiddled<uint16_t>(r565, 16, 8, [](uint32_t x, uint32_t y) {
        return uint16_t((2 * x) << 11 | (8 * y + 7) << 5 | (x >= 8 ? 31 : 0));
    });
    quad(1, 0, TSP_DECAL | Size(16, 8), (1u << 27) | (r565 >> 3));
    // ARGB 4444, 8 x 16: red 2x + 1, green y, blue 15 - y.
    const uint32_t a4444 = 0x12000;
    PutTwiddled<uint16_t>(a4444, 8, 16, [](uint32_t x, uint32_t y) {
        return uint16_t(0xF000 | (2 * x + 1) << 8 | y << 4 | (15 - y));
    });
    quad(2, 0, TSP_DECAL | Size(8, 16), (2u << 27) | (a4444 >> 3));
    // YUV 4:2:2 twiddled in 16-bit units: texel pairs U Y0, V Y1 of the rows
    // in scan order. Rows 0-3 grey (U = V = 128) with Y 16 + 30x, rows 4-7
    // one colour for each pair of columns.
    struct Yuv {
        uint8_t y, u, v;
    };
    static const Yuv kColours[4] = {{82, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};
    auto yuvOf = [](uint32_t x, uint32_t y) {
        return y < 4 ? Yuv{uint8_t(16 + 30 * x), 128, 128} : kColours[x / 2];
    };
    const uint32_t yuv = 0x13000;
    PutTwiddled<uint16_t>(yuv, 8, 8, [&](uint32_t x, uint32_t y) {
        Yuv c = yuvOf(x, y);
        Yuv pair = yuvOf(x & ~1u, y);  // U and V of the pair's first texel
        return uint16_t(c.y << 8 | ((x & 1) ? pair.v : pair.u));
    });
    quad(3, 0, TSP_DECAL | Size(8, 8), (3u << 27) | (yuv >> 3));
    // 8-bit palette, bank 1 of ARGB 8888 entries: index 1 + x / 2 + 4 (y / 4).
    W32(HOLLY::PAL_RAM_CTRL, 3);
    static const uint32_t kEntries[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                         0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF};
    for (uint32_t i = 0; i < 8; ++i) W32(HOLLY::PALETTE_RAM + 4 * (256 + 1 + i), kEntries[i]);
    auto indexOf = [](uint32_t x, uint32_t y) { return uint8_t(1 + x / 2 + 4 * (y / 4)); };
    const uint32_t pal8 = 0x14000;
    PutTwiddled<uint8_t>(pal8, 8, 8, indexOf);
    const uint32_t pal8Tcw = (6u << 27) | (1u << 25) | (pal8 >> 3);
    quad(0, 1, TSP_DECAL | Size(8, 8), pal8Tcw);
    quad(1, 1, TSP_DECAL | TSP_BILINEAR | Size(8, 8), pal8Tcw);
    // VQ 8 x 8: code n = 4 (block row) + block column; its four texels
    // (top-left, bottom-left, top-right, bottom-right) have green 0, 21, 42,
    // 63, red 2n and blue 31 - 2n.
    const uint32_t vq = 0x15000;
    std::vector<uint16_t> book(1024, 0);
    for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t k = 0; k < 4; ++k) book[4 * n + k] = uint16_t((2 * n) << 11 | (21 * k) << 5 | (31 - 2 * n));
    uint8_t indices[16];
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 4; ++c) indices[MT::TwiddleTable[r] | 2 * MT::TwiddleTable[c]] = uint8_t(4 * r + c);
    HOLLY::MMAP::CopyToVram64Path(vq, book.data(), 2048);
    HOLLY::MMAP::CopyToVram64Path(vq + 2048, indices, sizeof indices);
    quad(2, 1, TSP_DECAL | Size(8, 8), (1u << 27) | (1u << 30) | (vq >> 3));
    // RGB 565 8 x 16 in scan order: red 4x + 3, green 4y + 3, blue 31.
    const uint32_t scan = 0x16000;
    std::vector<uint16_t> rows(8 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 8; ++x) rows[y * 8 + x] = uint16_t((4 * x + 3) << 11 | (4 * y + 3) << 5 | 31);
    HOLLY::MMAP::CopyToVram64Path(scan, rows.data(), uint32_t(rows.size() * 2));
    quad(3, 1, TSP_DECAL | Size(8, 16), (1u << 27) | (1u << 26) | (scan >> 3));
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());

    {
        SCOPED_TRACE("ARGB 1555");
        ExpectTexels(p, cellX(0), cellY(0), 128, 8, 8, [](uint32_t x, uint32_t y) {
            return Rgb(E5(4 * x + 3), E5(4 * y + 3), (x + y) & 1 ? 255 : 0);
        });
    }
    {
        SCOPED_TRACE("RGB 565 16 x 8");
        ExpectTexels(p, cellX(1), cellY(0), 128, 16, 8, [](uint32_t x, uint32_t y) {
            return Rgb(E5(2 * x), E6(8 * y + 7), x >= 8 ? 255 : 0);
        });
    }
    {
        SCOPED_TRACE("ARGB 4444 8 x 16");
        ExpectTexels(p, cellX(2), cellY(0), 128, 8, 16, [](uint32_t x, uint32_t y) {
            return Rgb(E4(2 * x + 1), E4(y), E4(15 - y));
        });
    }
    {
        // BT.601 studio range, as the display hardware turns UYVY into RGB.
        SCOPED_TRACE("YUV 4:2:2 twiddled");
        ExpectTexels(p, cellX(3), cellY(0), 128, 8, 8, [&](uint32_t x, uint32_t y) {
            Yuv c = yuvOf(x, y);
            int l = 298 * (c.y - 16), u = c.u - 128, v = c.v - 128;
            auto clamp = [](int q) { return uint32_t(q < 0 ? 0 : q > 255 ? 255 : q); };
            return Rgb(clamp((l + 409 * v + 128) >> 8), clamp((l - 100 * u - 208 * v + 128) >> 8),
                       clamp((l + 516 * u + 128) >> 8));
        });
    }
    {
        SCOPED_TRACE("8-bit palette");
        ExpectTexels(p, cellX(0), cellY(1), 128, 8, 8,
                     [&](uint32_t x, uint32_t y) { return kEntries[indexOf(x, y) - 1] & 0xFFFFFF; });
    }
    {
        // Bilinear: neighbouring palette colours blend by the distance to
        // their texel centres, checked at every fourth pixel of the quad.
        SCOPED_TRACE("8-bit palette bilinear");
        auto texel = [&](uint32_t x, uint32_t y) { return kEntries[indexOf(x, y) - 1] & 0xFFFFFF; };
        for (int y = 0; y < 128; y += 4)
            for (int x = 0; x < 128; x += 4) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                ExpectNear(At(p, cellX(1) + x, cellY(1) + y),
                           Bilinear(cellX(1), cellY(1), 128, 8, 8, cellX(1) + x, cellY(1) + y, texel), 2);
            }
    }
    {
        SCOPED_TRACE("VQ");
        ExpectTexels(p, cellX(2), cellY(1), 128, 8, 8, [](uint32_t x, uint32_t y) {
            uint32_t n = 4 * (y / 2) + x / 2, k = (y & 1) | (x & 1) << 1;
            return Rgb(E5(2 * n), E6(21 * k), E5(31 - 2 * n));
        });
    }
    {
        SCOPED_TRACE("RGB 565 scan order 8 x 16");
        ExpectTexels(p, cellX(3), cellY(1), 128, 8, 16, [](uint32_t x, uint32_t y) {
            return Rgb(E5(4 * x + 3), E6(4 * y + 3), 255);
        });
    }
    baseline::Check("texture_formats", p, 640, 480, width);
}

// Mip-mapped textures, each drawn three times magnified, at its size, at
// half and at a quarter of it (point sampling, nearest level):
//   row 0: RGB 565 32 x 32 with one colour in each 16 x 16 quadrant
//   row 1: VQ 32 x 32 with one code in each quadrant
//   row 2: 8-bit palette 16 x 16, a checker of entries 0x10 and 0x30 in its
//          top level and entry 0x50 in every smaller level
//   row 3: 4-bit palette 16 x 16, a checker of entries 1 and 3, entry 5 below.
// The 16-bit and VQ levels in video memory hold the quadrants too, so the
// quadrant colours show at every size. A palette texture shows its stored
// levels: minified, the checker gives way to the entry of the level drawn.
TEST_F(TextureFrameTest, MipMappedTexturesMatchTheirBaseline) {
    W32(HOLLY::VO_BORDER_COL, 0x00404040);
    const uint32_t kQuadrant[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};  // red, green, blue, white
    const uint32_t kQuadrantRgb[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    auto quadrant = [](uint32_t x, uint32_t y, uint32_t side) { return (x >= side / 2 ? 1u : 0u) + (y >= side / 2 ? 2u : 0u); };
    // Every level of the 16-bit texture, smallest first (the 1 x 1 level at 6).
    const uint32_t mip16 = 0x20000;
    for (uint32_t n = 0; n <= 5; ++n) {
        uint32_t side = 1u << n;
        if (side == 1) {
            uint16_t one = 0x8410;  // the average of the four
            HOLLY::MMAP::CopyToVram64Path(mip16 + MT::MipOffset16[0], &one, 2);
            continue;
        }
        PutTwiddled<uint16_t>(mip16 + MT::MipOffset16[n], side, side,
                              [&](uint32_t x, uint32_t y) { return uint16_t(kQuadrant[quadrant(x, y, side)]); });
    }
    // VQ: codes 0-3 solid quadrant colours; the 16 x 16 blocks of the top
    // level after the smaller levels' indices.
    const uint32_t mipVq = 0x30000;
    std::vector<uint16_t> book(1024, 0);
    for (uint32_t n = 0; n < 4; ++n)
        for (uint32_t k = 0; k < 4; ++k) book[4 * n + k] = uint16_t(kQuadrant[n]);
    HOLLY::MMAP::CopyToVram64Path(mipVq, book.data(), 2048);
    for (uint32_t n = 1; n <= 5; ++n) {
        uint32_t blocks = (1u << n) / 2;
        std::vector<uint8_t> idx(size_t(blocks) * blocks);
        for (uint32_t r = 0; r < blocks; ++r)
            for (uint32_t c = 0; c < blocks; ++c)
                idx[MT::TwiddleTable[r] | 2 * MT::TwiddleTable[c]] = uint8_t(blocks == 1 ? 3 : quadrant(c, r, blocks));
        HOLLY::MMAP::CopyToVram64Path(mipVq + 2048 + MT::MipOffsetVq[n], idx.data(), uint32_t(idx.size()));
    }
    // Palettes of ARGB 8888 entries: 8-bit bank 2, 4-bit bank 5.
    W32(HOLLY::PAL_RAM_CTRL, 3);
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, purple = 0xFF800080;
    W32(HOLLY::PALETTE_RAM + 4 * (512 + 0x10), red);
    W32(HOLLY::PALETTE_RAM + 4 * (512 + 0x30), blue);
    W32(HOLLY::PALETTE_RAM + 4 * (512 + 0x50), purple);
    W32(HOLLY::PALETTE_RAM + 4 * (80 + 1), red);
    W32(HOLLY::PALETTE_RAM + 4 * (80 + 3), blue);
    W32(HOLLY::PALETTE_RAM + 4 * (80 + 5), purple);
    const uint32_t mip8 = 0x40000, mip4 = 0x50000;
    for (uint32_t n = 0; n <= 4; ++n) {
        uint32_t side = 1u << n;
        bool top = n == 4;
        PutTwiddled<uint8_t>(mip8 + MT::MipOffsetPal8[n], side, side, [&](uint32_t x, uint32_t y) {
            return uint8_t(top ? ((x + y) & 1 ? 0x30 : 0x10) : 0x50);
        });
        PutTwiddled4(mip4 + MT::MipOffsetPal4[n], side,
                     [&](uint32_t x, uint32_t y) { return uint8_t(top ? ((x + y) & 1 ? 3 : 1) : 5); });
    }
    const uint32_t mip = 1u << 31;
    struct Row {
        uint32_t side;  // texels of the top level
        uint32_t tcw;
    };
    const Row rowsOf[4] = {
        {32, mip | (1u << 27) | (mip16 >> 3)},
        {32, mip | (1u << 27) | (1u << 30) | (mipVq >> 3)},
        {16, mip | (6u << 27) | (2u << 25) | (mip8 >> 3)},
        {16, mip | (5u << 27) | (5u << 21) | (mip4 >> 3)},
    };
    // Drawn sizes by top-level texels: x 3, x 1, x 1/2, x 1/4.
    const int kScale[4] = {12, 4, 2, 1};  // quarters
    const int kX[4] = {8, 200, 300, 400};
    Stream s;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            float side = float(int(rowsOf[r].side) * kScale[k] / 4), y0 = float(120 * r + 4);
            AddQuad(s, {.pcw = TEXTURED, .tsp = TSP_DECAL | Size(rowsOf[r].side, rowsOf[r].side), .tcw = rowsOf[r].tcw,
                        .x0 = float(kX[k]), .y0 = y0, .x1 = float(kX[k]) + side, .y1 = y0 + side});
        }
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "row " << r << " size " << kScale[k] << "/4");
            int side = int(rowsOf[r].side) * kScale[k] / 4, y0 = 120 * r + 4;
            for (uint32_t q = 0; q < 4; ++q)
                EXPECT_EQ(At(p, kX[k] + side / 4 + int(q & 1) * side / 2, y0 + side / 4 + int(q >> 1) * side / 2),
                          kQuadrantRgb[q])
                    << q;
        }
    for (int r = 2; r < 4; ++r) {
        SCOPED_TRACE(testing::Message() << "palette row " << r);
        int y0 = 120 * r + 4;
        // Magnified: the top level's checker. At its size every pixel
        // still comes from the top level (pixel centres lie on texel edges
        // there, so either neighbour may be sampled).
        ExpectTexels(p, kX[0], y0, 48, 16, 16,
                     [&](uint32_t x, uint32_t y) { return ((x + y) & 1 ? blue : red) & 0xFFFFFF; });
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                uint32_t c = At(p, kX[1] + x, y0 + y);
                EXPECT_TRUE(c == (red & 0xFFFFFF) || c == (blue & 0xFFFFFF)) << x << "," << y << std::hex << " " << c;
            }
        // Minified: the smaller levels' entry, everywhere.
        ExpectTexels(p, kX[2], y0, 8, 8, 8, [&](uint32_t, uint32_t) { return purple & 0xFFFFFF; });
        ExpectTexels(p, kX[3], y0, 4, 4, 4, [&](uint32_t, uint32_t) { return purple & 0xFFFFFF; });
    }
    baseline::Check("mipmaps", p, 640, 480, width);
}

}  // namespace
