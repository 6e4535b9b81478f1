// Frames of the renderer's less common paths, each compared with a baseline
// under tests/pvrdraw/baselines/: the three fog modes, a YUV 4:2:2 texture,
// a 4-bit palette texture with and without bilinear filtering, and a frame
// written into video memory and drawn again as a scan-order texture.
#include "draw_fixture.h"

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

constexpr uint32_t TSP_TABLE_FOG = 0u << 22;
constexpr uint32_t TSP_VERTEX_FOG = 1u << 22;
constexpr uint32_t TSP_TABLE_FOG2 = 3u << 22;
constexpr uint32_t TSP_SRC_ALPHA = (4u << 29) | (5u << 26) | 0x100000;  // src alpha, inverse src alpha, use alpha

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// The fog table maps density x w (w = 1 / z) through a pseudo-logarithm, 16
// entries an octave; entry i holds 2i here, so a strip at z = 2^-k gets fog
// 32k / 255. Top band: table fog over white; middle: vertex fog by the
// offset colour's alpha; bottom: the second table mode, where the polygon's
// colour gives way to the fog colour and the table value is its alpha.
TEST_F(PvrDrawTest, FogModesMatchTheirBaseline) {
    for (uint32_t i = 0; i < 128; ++i) W32(HOLLY::FOG_TABLE + 4 * i, (2 * i) << 8 | (2 * i + 1));
    W32(HOLLY::FOG_DENSITY, 0x8000);  // 1.0: mantissa 0x80, exponent 0
    W32(HOLLY::FOG_COL_RAM, 0x002040C0);
    W32(HOLLY::FOG_COL_VERT, 0x00C08000);
    Stream s;
    const uint32_t op = POLYGON | ListType(0);
    for (int k = 0; k < 8; ++k)
        AddQuad(s, {.pcw = op, .tsp = TSP_TABLE_FOG | TSP_ONE_ZERO, .x0 = 80.0f * k, .x1 = 80.0f * k + 80,
                    .y1 = 160, .z = 1.0f / float(1 << k)});
    // Vertex fog: a white texture, offset alpha 0 at the left, 255 at the right.
    const uint32_t address = 0x8000;
    std::vector<uint16_t> white(64, 0xFFFF);
    HOLLY::MMAP::CopyToVram64Path(address, white.data(), 128);
    // Textured, offset colour, Gouraud.
    AddQuad(s, {.pcw = op | 0x0E, .tsp = TSP_VERTEX_FOG | TSP_ONE_ZERO | (1u << 6), .tcw = (1u << 27) | (address >> 3),
                .y0 = 160, .y1 = 320, .offsetLeft = 0x00000000, .offsetRight = 0xFF000000});
    // A white floor behind the bottom band: sorted translucent polygons pass
    // in front of what is drawn (or at its depth).
    AddQuad(s, {.pcw = op, .y0 = 320, .z = 1.0f / 256});
    s.EndOfList();
    for (int k = 0; k < 8; ++k)
        AddQuad(s, {.pcw = POLYGON | ListType(2), .tsp = TSP_TABLE_FOG2 | TSP_SRC_ALPHA, .x0 = 80.0f * k, .y0 = 320,
                    .x1 = 80.0f * k + 80, .z = 1.0f / float(1 << k), .argb = 0xFFFF0000});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        double f = 32.0 * k / 255.0;
        uint32_t top = At(p, 80 * k + 40, 80), bottom = At(p, 80 * k + 40, 400);
        // White towards 0x2040C0 by f, in both table modes; the bottom band's
        // red is gone.
        for (uint32_t c : {top, bottom}) {
            EXPECT_NEAR(Channel(c, 16), 255.0 + (0x20 - 255.0) * f, 4.0) << std::hex << c;
            EXPECT_NEAR(Channel(c, 8), 255.0 + (0x40 - 255.0) * f, 4.0) << std::hex << c;
            EXPECT_NEAR(Channel(c, 0), 255.0 + (0xC0 - 255.0) * f, 4.0) << std::hex << c;
        }
    }
    // Vertex fog: none at the left edge, all of it at the right.
    uint32_t left = At(p, 1, 240);
    for (int c : {16, 8, 0}) EXPECT_GE(Channel(left, c), 252u) << std::hex << left;
    uint32_t right = At(p, 638, 240), mid = At(p, 320, 240);
    EXPECT_NEAR(Channel(right, 16), 0xC0, 3.0);
    EXPECT_NEAR(Channel(right, 8), 0x80, 3.0);
    EXPECT_NEAR(Channel(right, 0), 0x00, 3.0);
    EXPECT_NEAR(Channel(mid, 0), 128.0, 4.0) << std::hex << mid;
    baseline::Check("fog", p, 640, 480, width);
}

// A 16 x 16 YUV 4:2:2 texture in scan order: each pair of texels is U Y0
// V Y1. The top half is a grey ramp (U = V = 128), the bottom half four
// colours in columns.
TEST_F(PvrDrawTest, Yuv422TextureMatchesItsBaseline) {
    const uint32_t address = 0x10000;
    uint16_t words[16 * 16];
    struct Yuv { uint8_t y, u, v; };
    const Yuv colours[4] = {{82, 90, 240}, {145, 54, 34}, {41, 240, 110}, {210, 16, 146}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; x += 2) {
            Yuv a = y < 8 ? Yuv{uint8_t(16 + 14 * x), 128, 128} : colours[x / 4];
            uint8_t y1 = y < 8 ? uint8_t(16 + 14 * (x + 1)) : a.y;
            words[y * 16 + x] = uint16_t(a.y << 8 | a.u);
            words[y * 16 + x + 1] = uint16_t(y1 << 8 | a.v);
        }
    HOLLY::MMAP::CopyToVram64Path(address, words, sizeof words);
    const uint32_t tcw = (3u << 27) | (1u << 26) | (address >> 3);  // YUV 4:2:2, scan order
    const uint32_t tsp = TSP_NO_FOG | TSP_ONE_ZERO | (1u << 3) | 1u;  // 16 x 16, decal
    Stream s;
    AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x08, .tsp = tsp, .tcw = tcw, .x0 = 64, .x1 = 576});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    // Greys stay grey and grow left to right.
    uint32_t last = 0;
    for (int x = 0; x < 16; ++x) {
        uint32_t c = At(p, 64 + 32 * x + 16, 100);
        EXPECT_EQ(Channel(c, 16), Channel(c, 8)) << x;
        EXPECT_EQ(Channel(c, 8), Channel(c, 0)) << x;
        EXPECT_GE(Channel(c, 0), last) << x;
        last = Channel(c, 0);
    }
    EXPECT_LE(Channel(At(p, 80, 100), 0), 20u);   // Y 16: black
    EXPECT_GE(Channel(At(p, 560, 100), 0), 220u); // Y 226: near white
    // The colours: red, green, blue, yellow.
    uint32_t red = At(p, 128, 400), green = At(p, 256, 400), blue = At(p, 384, 400), yellow = At(p, 512, 400);
    EXPECT_GT(Channel(red, 16), 200u) << std::hex << red;
    EXPECT_LT(Channel(red, 8), 40u) << std::hex << red;
    EXPECT_GT(Channel(green, 8), 200u) << std::hex << green;
    EXPECT_LT(Channel(green, 16), 40u) << std::hex << green;
    EXPECT_GT(Channel(blue, 0), 200u) << std::hex << blue;
    EXPECT_LT(Channel(blue, 8), 40u) << std::hex << blue;
    EXPECT_GT(Channel(yellow, 16), 200u) << std::hex << yellow;
    EXPECT_GT(Channel(yellow, 8), 200u) << std::hex << yellow;
    EXPECT_LT(Channel(yellow, 0), 40u) << std::hex << yellow;
    baseline::Check("yuv422", p, 640, 480, width);
}

// An 8 x 8 twiddled 4-bit palette texture with four quadrants (indices 1-4
// of bank 5), drawn point-sampled on the left and bilinear on the right:
// filtering blends neighbouring palette colours, wrapping at the edges.
TEST_F(PvrDrawTest, FourBitPaletteFilteredMatchesItsBaseline) {
    W32(HOLLY::PAL_RAM_CTRL, 1);  // RGB 565
    const uint32_t bank = 5 * 16;
    const uint32_t entries[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (uint32_t i = 0; i < 4; ++i) W32(HOLLY::PALETTE_RAM + 4 * (bank + 1 + i), entries[i]);
    const uint32_t address = 0x18000;
    uint8_t nibbles[32] = {};
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            uint32_t e = MT::TwiddledElement(x, y, 8, 8);
            uint32_t index = 1 + (x >= 4 ? 1 : 0) + (y >= 4 ? 2 : 0);
            nibbles[e >> 1] |= uint8_t(index << ((e & 1) * 4));
        }
    HOLLY::MMAP::CopyToVram64Path(address, nibbles, sizeof nibbles);
    const uint32_t tcw = (5u << 27) | (5u << 21) | (address >> 3);
    const uint32_t point = TSP_NO_FOG | TSP_ONE_ZERO;
    const uint32_t bilinear = point | (1u << 13);
    Stream s;
    for (int side = 0; side < 2; ++side) {
        float x0 = side ? 336.0f : 16.0f;
        AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x08, .tsp = side ? bilinear : point, .tcw = tcw, .x0 = x0,
                    .y0 = 96, .x1 = x0 + 288, .y1 = 384});
    }
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    // Point sampling: each quadrant exactly its entry, sharp at the middle.
    EXPECT_EQ(At(p, 16 + 72, 96 + 72), 0xFF0000u);
    EXPECT_EQ(At(p, 16 + 216, 96 + 72), 0x00FF00u);
    EXPECT_EQ(At(p, 16 + 72, 96 + 216), 0x0000FFu);
    EXPECT_EQ(At(p, 16 + 216, 96 + 216), 0xFFFFFFu);
    EXPECT_EQ(At(p, 16 + 143, 96 + 72), 0xFF0000u);
    EXPECT_EQ(At(p, 16 + 144, 96 + 72), 0x00FF00u);
    // Bilinear: texel centres keep their colour; halfway between the red and
    // green quadrants both are half; at the left edge red meets the green of
    // the wrapped right edge.
    EXPECT_EQ(At(p, 336 + 54, 96 + 90), 0xFF0000u);
    uint32_t middle = At(p, 336 + 144, 96 + 54);
    EXPECT_NEAR(Channel(middle, 16), 128.0, 10.0) << std::hex << middle;
    EXPECT_NEAR(Channel(middle, 8), 128.0, 10.0) << std::hex << middle;
    EXPECT_LE(Channel(middle, 0), 4u) << std::hex << middle;
    uint32_t edge = At(p, 336, 96 + 54);
    EXPECT_NEAR(Channel(edge, 16), 128.0, 12.0) << std::hex << edge;
    EXPECT_NEAR(Channel(edge, 8), 128.0, 12.0) << std::hex << edge;
    baseline::Check("pal4_filtered", p, 640, 480, width);
}

// Render to texture: the first frame (a red triangle and a yellow bar over
// a blue border) is written as RGB 565 into video memory at 0x400000 with a
// line stride of 640 texels; the second frame draws it as a 1024 x 512
// scan-order texture with that stride on a quad in the middle of a green
// border. Redrawing the first frame with other colours changes the texture
// of the next second frame: the write-back marks the cached copy stale.
TEST_F(PvrDrawTest, RenderedTextureIsDrawnInTheNextFrame) {
    const uint32_t rtt = 0x400000;
    auto first = [&](uint32_t colour) {
        Stream s;
        s.Add8({POLYGON | ListType(0), ISP_ALWAYS, TSP_NO_FOG | TSP_ONE_ZERO, 0});
        s.Add8({VERTEX, F(40), F(40), F(1), 0, 0, colour});
        s.Add8({VERTEX, F(600), F(40), F(1), 0, 0, colour});
        s.Add8({VERTEX_EOS, F(40), F(440), F(1), 0, 0, colour});
        AddQuad(s, {.x0 = 320, .y0 = 360, .x1 = 620, .y1 = 460, .argb = 0xFFFFFF00});
        s.EndOfList();
        ASSERT_NE(StartList(), nullptr);
        SendBursts(s.w);
        W32(HOLLY::VO_BORDER_COL, 0x000000FF);
        W32(HOLLY::FB_W_CTRL, 1);          // RGB 565
        W32(HOLLY::FB_W_LINESTRIDE, 160);  // 640 x 2 bytes / 8
        Render(0x01000000 | rtt);
    };
    const uint32_t tcw = (1u << 27) | (1u << 26) | (1u << 25) | (rtt >> 3);  // 565, scan order, stride
    const uint32_t tsp = TSP_NO_FOG | TSP_ONE_ZERO | (7u << 3) | 6u;          // 1024 x 512, decal
    auto second = [&] {
        W32(HOLLY::TEXT_CONTROL, 640 / 32);
        W32(HOLLY::VO_BORDER_COL, 0x0000FF00);
        Stream s;
        AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x08, .tsp = tsp, .tcw = tcw, .x0 = 160, .y0 = 120, .x1 = 480,
                    .y1 = 360, .u1 = 0.625f, .v1 = 0.9375f});
        s.EndOfList();
        return RenderStream(s);
    };
    first(0xFFFF0000);
    std::vector<uint32_t> p = second();
    ASSERT_FALSE(p.empty());
    // The frame at half size: (x, y) of the first frame lands at
    // (160 + x / 2, 120 + y / 2).
    EXPECT_EQ(At(p, 100, 100), 0x00FF00u);             // the second frame's border
    EXPECT_EQ(At(p, 160 + 50, 120 + 50), 0xFF0000u);   // the triangle
    EXPECT_EQ(At(p, 160 + 10, 120 + 10), 0x0000FFu);   // the first frame's border
    EXPECT_EQ(At(p, 160 + 235, 120 + 205), 0xFFFF00u); // the bar
    EXPECT_EQ(At(p, 160 + 250, 120 + 150), 0x0000FFu); // beyond the hypotenuse
    baseline::Check("render_to_texture", p, 640, 480, width);
    first(0xFF00FFFF);
    p = second();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 160 + 50, 120 + 50), 0x00FFFFu);
}

}  // namespace
