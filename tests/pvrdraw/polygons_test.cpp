// Frames of the polygon kinds and lists, each compared with a baseline under
// tests/pvrdraw/baselines/ and checked at pixels worked out from the
// hardware's rules: flat and Gouraud shading and depth compares in the
// opaque list, alpha-tested punch-through texels, translucent blend factors,
// sprites untextured and textured, and modifier-volume shadows.
#include "draw_fixture.h"

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

constexpr uint32_t TSP_PLAIN = (2u << 22) | (1u << 29);  // no fog, ONE/ZERO
constexpr uint32_t ISP_GEQUAL = 6u << 29;                 // nearer or as near passes
constexpr uint32_t TSP_USE_ALPHA = 1u << 20;
constexpr uint32_t Blend(uint32_t src, uint32_t dst) { return src << 29 | dst << 26; }
// Blend factors: 0 zero, 1 one, 2 the other colour, 4 source alpha, 5 inverse source alpha.

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }
void ExpectColour(uint32_t got, uint32_t r, uint32_t g, uint32_t b, double tolerance) {
    EXPECT_NEAR(double(Channel(got, 16)), double(r), tolerance) << std::hex << got;
    EXPECT_NEAR(double(Channel(got, 8)), double(g), tolerance) << std::hex << got;
    EXPECT_NEAR(double(Channel(got, 0)), double(b), tolerance) << std::hex << got;
}

uint32_t E4(uint32_t v) { return v * 17; }
uint32_t E5(uint32_t v) { return v << 3 | v >> 2; }
uint32_t E6(uint32_t v) { return v << 2 | v >> 4; }

// Four 320 x 240 quarters:
//   top left, opaque: a flat strip that takes its third vertex's colour, a
//     Gouraud triangle, a near yellow quad drawn before a far cyan
//     one (greater-or-equal compare on 1/w);
//   top right, punch-through over a green opaque floor: ARGB 4444 texels
//     whose alpha is 15 or 0, then 8 or 7 against PT_ALPHA_REF 0x80;
//   bottom left, translucent over a grey floor: source alpha, additive, and
//     other-colour (modulating) blends;
//   bottom right, sprites: an untextured yellow one and an RGB 565 textured
//     one modulated by its base colour.
TEST_F(PvrDrawTest, PolygonKindsMatchTheirBaseline) {
    W32(HOLLY::VO_BORDER_COL, 0x00404040);
    Stream s;
    // Opaque list.
    const uint32_t flat = POLYGON | ListType(0);
    s.Add8({flat, ISP_GEQUAL, TSP_PLAIN, 0});
    s.Add8({VERTEX, F(20), F(20), F(1), 0, 0, 0xFFFFFFFF});
    s.Add8({VERTEX, F(140), F(20), F(1), 0, 0, 0xFF0000FF});
    s.Add8({VERTEX, F(20), F(140), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX_EOS, F(140), F(140), F(1), 0, 0, 0xFFFF0000});
    s.Add8({flat | 0x02, ISP_GEQUAL, TSP_PLAIN, 0});  // Gouraud
    s.Add8({VERTEX, F(160), F(20), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX, F(310), F(20), F(1), 0, 0, 0xFF00FF00});
    s.Add8({VERTEX_EOS, F(160), F(170), F(1), 0, 0, 0xFF0000FF});
    AddQuad(s, {.isp = ISP_GEQUAL, .x0 = 20, .y0 = 180, .x1 = 200, .y1 = 230, .z = 2, .argb = 0xFFFFFF00});
    AddQuad(s, {.isp = ISP_GEQUAL, .x0 = 100, .y0 = 190, .x1 = 300, .y1 = 235, .z = 1, .argb = 0xFF00FFFF});
    // Floors for the punch-through and translucent quarters.
    AddQuad(s, {.isp = ISP_GEQUAL, .x0 = 330, .y0 = 10, .x1 = 630, .y1 = 230, .argb = 0xFF00FF00});
    AddQuad(s, {.isp = ISP_GEQUAL, .x0 = 0, .y0 = 240, .x1 = 320, .y1 = 480, .argb = 0xFF808080});
    // Sprites: corners A, B, C and D's x, y; textured ones carry 16-bit u/v
    // of A, B and C.
    s.Add8({SPRITE | ListType(0), ISP_GEQUAL, TSP_PLAIN, 0, 0xFFFFFF00, 0});
    s.Add16({VERTEX_EOS, F(340), F(260), F(1), F(460), F(260), F(1), F(460), F(380), F(1), F(340), F(380)});
    const uint32_t spriteTexture = 0x60000;
    {
        uint16_t t[64];
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                t[MT::TwiddledElement(x, y, 8, 8)] = uint16_t(31u << 11 | (8 * x + 7) << 5 | (4 * y + 3));
        HOLLY::MMAP::CopyToVram64Path(spriteTexture, t, sizeof t);
    }
    const uint32_t modulate = 1u << 6;
    s.Add8({SPRITE | ListType(0) | 0x08, ISP_GEQUAL, TSP_PLAIN | modulate, (1u << 27) | (spriteTexture >> 3),
            0xFF80FF40, 0});
    s.Add16({VERTEX_EOS, F(480), F(260), F(1), F(608), F(260), F(1), F(608), F(388), F(1), F(480), F(388), 0, 0,
             0x3F800000, 0x3F803F80});
    s.EndOfList();
    // Punch-through list: ARGB 4444 8 x 8 textures, decal.
    W32(HOLLY::PT_ALPHA_REF, 0x80);
    const uint32_t checker = 0x61000, columns = 0x62000;
    {
        uint16_t a[64], b[64];
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                uint32_t e = MT::TwiddledElement(x, y, 8, 8);
                a[e] = uint16_t(((x + y) & 1 ? 0u : 15u) << 12 | 15u << 8 | (2 * x) << 4);
                b[e] = uint16_t((x & 1 ? 8u : 7u) << 12 | 0xFFF);
            }
        HOLLY::MMAP::CopyToVram64Path(checker, a, sizeof a);
        HOLLY::MMAP::CopyToVram64Path(columns, b, sizeof b);
    }
    const uint32_t pt = POLYGON | ListType(4) | 0x08;
    AddQuad(s, {.pcw = pt, .tsp = TSP_PLAIN, .tcw = (2u << 27) | (checker >> 3), .x0 = 340, .y0 = 20, .x1 = 468,
                .y1 = 148, .z = 2});
    AddQuad(s, {.pcw = pt, .tsp = TSP_PLAIN, .tcw = (2u << 27) | (columns >> 3), .x0 = 480, .y0 = 20, .x1 = 608,
                .y1 = 148, .z = 2});
    s.EndOfList();
    // Translucent list over the grey floor.
    const uint32_t tr = POLYGON | ListType(2);
    AddQuad(s, {.pcw = tr, .tsp = (2u << 22) | TSP_USE_ALPHA | Blend(4, 5), .x0 = 20, .y0 = 260, .x1 = 100,
                .y1 = 460, .z = 2, .argb = 0x40FF0000});
    AddQuad(s, {.pcw = tr, .tsp = (2u << 22) | TSP_USE_ALPHA | Blend(1, 1), .x0 = 120, .y0 = 260, .x1 = 200,
                .y1 = 460, .z = 2, .argb = 0xFF000040});
    AddQuad(s, {.pcw = tr, .tsp = (2u << 22) | TSP_USE_ALPHA | Blend(2, 0), .x0 = 220, .y0 = 260, .x1 = 300,
                .y1 = 460, .z = 2, .argb = 0xFF80FF40});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());

    // Flat strip: the first triangle is the red of its third vertex, not
    // the white or blue of the first two; so is the second.
    EXPECT_EQ(At(p, 22, 22), 0xFF0000u);
    EXPECT_EQ(At(p, 135, 22), 0xFF0000u);
    EXPECT_EQ(At(p, 120, 120), 0xFF0000u);
    // Gouraud: each corner's colour near it, a third of each at the centroid.
    ExpectColour(At(p, 163, 23), 255, 0, 0, 16);
    ExpectColour(At(p, 305, 22), 0, 255, 0, 16);
    ExpectColour(At(p, 162, 165), 0, 0, 255, 16);
    ExpectColour(At(p, 210, 70), 85, 85, 85, 4);
    // The near quad stays in front of the far one drawn after it.
    EXPECT_EQ(At(p, 50, 200), 0xFFFF00u);
    EXPECT_EQ(At(p, 150, 210), 0xFFFF00u);
    EXPECT_EQ(At(p, 250, 210), 0x00FFFFu);
    // Punch-through: alpha 15 texels drawn, alpha 0 ones leave the floor.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            uint32_t c = At(p, 340 + 16 * int(x) + 8, 20 + 16 * int(y) + 8);
            EXPECT_EQ(c, (x + y) & 1 ? 0x00FF00u : (0xFF0000u | E4(2 * x) << 8));
            // Alpha 8 (136) passes the reference 128, alpha 7 (119) does not.
            EXPECT_EQ(At(p, 480 + 16 * int(x) + 8, 20 + 16 * int(y) + 8), x & 1 ? 0xFFFFFFu : 0x00FF00u);
        }
    EXPECT_EQ(At(p, 335, 200), 0x00FF00u);
    // Translucent over grey 0x80: source alpha 0x40 of red; grey plus
    // 0x40 blue; grey times (0x80, 0xFF, 0x40) / 255.
    const double a = 0x40 / 255.0;
    ExpectColour(At(p, 60, 360), uint32_t(255 * a + 128 * (1 - a) + 0.5), uint32_t(128 * (1 - a) + 0.5),
                 uint32_t(128 * (1 - a) + 0.5), 1);
    EXPECT_EQ(At(p, 160, 360), 0x8080C0u);
    ExpectColour(At(p, 260, 360), 64, 128, 32, 1);
    EXPECT_EQ(At(p, 310, 360), 0x808080u);
    // Sprites: the untextured one in its base colour; the textured one is
    // each texel times (0x80, 0xFF, 0x40) / 255.
    EXPECT_EQ(At(p, 400, 320), 0xFFFF00u);
    EXPECT_EQ(At(p, 339, 320), 0x404040u);  // the border
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << "sprite texel " << x << "," << y);
            ExpectColour(At(p, 480 + 16 * int(x) + 8, 260 + 16 * int(y) + 8), 128, E6(8 * x + 7),
                         uint32_t(E5(4 * y + 3) * 0x40 / 255.0 + 0.5), 1);
        }
    baseline::Check("polygon_kinds", p, 640, 480, width);
}

// Shadows: white and orange polygons that take shadows (PCW bit 7) and a
// green band that does not, under two modifier-volume triangles of one
// volume in front of them; FPU_SHAD_SCALE 0x80 halves what they cover.
TEST_F(PvrDrawTest, ModifierVolumeShadowsMatchTheirBaseline) {
    W32(HOLLY::FPU_SHAD_SCALE, 0x100 | 0x80);
    Stream s;
    const uint32_t shadowed = POLYGON | ListType(0) | 0x80;
    AddQuad(s, {.pcw = shadowed, .x1 = 320, .y1 = 200});
    AddQuad(s, {.pcw = shadowed, .x0 = 320, .y1 = 200, .argb = 0xFFFF8040});
    AddQuad(s, {.y0 = 200, .argb = 0xFF00FF00});
    s.EndOfList();
    // Both triangles under one global; only the second ends the strip.
    s.Add8({POLYGON | ListType(1), 0});
    s.Add16({VERTEX, F(0), F(0), F(2), F(400), F(0), F(2), F(0), F(400), F(2)});
    s.Add16({VERTEX_EOS, F(640), F(100), F(2), F(640), F(480), F(2), F(300), F(480), F(2)});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    const double k = 0x80 / 255.0;
    // The first triangle: the white polygon at half, the band unchanged.
    ExpectColour(At(p, 50, 50), uint32_t(255 * k + 0.5), uint32_t(255 * k + 0.5), uint32_t(255 * k + 0.5), 1);
    EXPECT_EQ(At(p, 150, 300), 0x00FF00u);
    EXPECT_EQ(At(p, 300, 150), 0xFFFFFFu);  // beyond its hypotenuse
    // The second triangle: orange at half, the band unchanged; outside it
    // the orange keeps its colour.
    ExpectColour(At(p, 620, 150), uint32_t(255 * k + 0.5), uint32_t(128 * k + 0.5), uint32_t(64 * k + 0.5), 1);
    EXPECT_EQ(At(p, 620, 400), 0x00FF00u);
    EXPECT_EQ(At(p, 400, 150), 0xFF8040u);
    baseline::Check("shadows", p, 640, 480, width);
}

}  // namespace
