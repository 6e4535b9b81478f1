// The renderer end to end on the device: parameters sent to the Tile
// Accelerator are drawn by the render thread into the render target keyed by
// FB_W_SOF1, which the test reads back. Every shader variant is compiled from
// the texts the program ships.
#include "draw_fixture.h"

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

TEST_F(PvrDrawTest, OpaqueTriangleLandsOnItsPixelsOverTheBorderColour) {
    Stream s;
    s.Add8({POLYGON | ListType(0), ISP_ALWAYS, TSP_NO_FOG | TSP_ONE_ZERO, 0});
    s.Add8({VERTEX, F(100), F(100), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX, F(300), F(100), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX_EOS, F(100), F(300), F(1), 0, 0, 0xFFFF0000});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 150, 150), 0xFF0000u);
    EXPECT_EQ(At(p, 101, 101), 0xFF0000u);
    EXPECT_EQ(At(p, 250, 250), 0x0000FFu);  // beyond the hypotenuse
    EXPECT_EQ(At(p, 50, 50), 0x0000FFu);
    EXPECT_EQ(At(p, 600, 400), 0x0000FFu);
    // The edges follow the console's pixel centres: x = 100 is the first
    // covered column, x = 99 is not.
    EXPECT_EQ(At(p, 99, 150), 0x0000FFu);
    EXPECT_EQ(At(p, 100, 150), 0xFF0000u);
}

TEST_F(PvrDrawTest, TwiddledTextureIsSampledAtItsTexels) {
    // An 8 x 8 RGB 565 texture at texture address 0x1000: left half white,
    // right half green, untwiddled by the cache.
    const uint32_t address = 0x1000;
    uint16_t texels[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) texels[MT::TwiddledElement(uint32_t(x), uint32_t(y), 8, 8)] = x < 4 ? 0xFFFF : 0x07E0;
    HOLLY::MMAP::CopyToVram64Path(address, texels, sizeof texels);
    const uint32_t tcw = (1u << 27) | (address >> 3);           // RGB 565, twiddled
    const uint32_t tsp = TSP_NO_FOG | TSP_ONE_ZERO | (0u << 6);  // decal, point sampling, 8 x 8
    Stream s;
    AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x08, .tsp = tsp, .tcw = tcw});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 100, 240), 0xFFFFFFu);
    EXPECT_EQ(At(p, 500, 240), 0x00FF00u);
    // One texture was built; a second frame of the same list reuses it.
    ASSERT_NE(MT::Find(tsp, tcw), nullptr);
    int32_t builds = MT::BuildCount();
    Render();
    EXPECT_EQ(MT::BuildCount(), builds);
    // A write into the texture marks it stale: the next frame rebuilds it.
    ::MMAP::Write16(0xA4000000 | address, 0x001F);
    Render();
    EXPECT_EQ(MT::BuildCount(), builds + 1);
}

TEST_F(PvrDrawTest, TranslucentQuadsBlendFarthestFirstWhenSorted) {
    // Source alpha / inverse source alpha, no fog.
    const uint32_t tsp = TSP_NO_FOG | (4u << 29) | (5u << 26) | 0x100000;  // use alpha
    Stream s;
    AddQuad(s, {.pcw = POLYGON | ListType(2), .tsp = tsp, .z = 2.0f, .argb = 0x80FF0000});  // near, red, sent first
    AddQuad(s, {.pcw = POLYGON | ListType(2), .tsp = tsp, .z = 1.0f, .argb = 0x8000FF00});  // far, green
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    uint32_t c = At(p, 320, 240);
    // Sorted: blue border, then green, then red on top: red dominates.
    EXPECT_GT((c >> 16) & 0xFF, (c >> 8) & 0xFF) << std::hex << c;
    EXPECT_NEAR(double((c >> 16) & 0xFF), 128.0, 3.0);
    // In parameter order (sorting off) green lands last.
    HOLLY::PVR::g_RendererOptions.sorting = 0;
    p = Render(0x00300000);
    c = At(p, 320, 240);
    EXPECT_GT((c >> 8) & 0xFF, (c >> 16) & 0xFF) << std::hex << c;
}

TEST_F(PvrDrawTest, TranslucentQuadOnAnOpaqueOneAtTheSameDepthIsBlended) {
    // White opaque quad and a half-transparent red one over it, both at z = 1;
    // sorted and in list order the red blends in half-way.
    const uint32_t tsp = TSP_NO_FOG | (4u << 29) | (5u << 26) | 0x100000;
    for (int sorting : {1, 0}) {
        SCOPED_TRACE(sorting);
        HOLLY::PVR::g_RendererOptions.sorting = sorting;
        Stream s;
        AddQuad(s, {.isp = 6u << 29});  // greater or equal
        s.EndOfList();
        AddQuad(s, {.pcw = POLYGON | ListType(2), .isp = 6u << 29, .tsp = tsp, .x0 = 160, .y0 = 120, .x1 = 480,
                    .y1 = 360, .argb = 0x80FF0000});
        s.EndOfList();
        std::vector<uint32_t> p = RenderStream(s);
        ASSERT_FALSE(p.empty());
        // 0x80 / 255 of red over white: red stays 255, green and blue 127.
        uint32_t c = At(p, 320, 240);
        EXPECT_EQ((c >> 16) & 0xFF, 0xFFu) << std::hex << c;
        EXPECT_NEAR(double((c >> 8) & 0xFF), 127.0, 1.0) << std::hex << c;
        EXPECT_NEAR(double(c & 0xFF), 127.0, 1.0) << std::hex << c;
        EXPECT_EQ(At(p, 100, 100), 0xFFFFFFu);
    }
}

TEST_F(PvrDrawTest, EightBitPaletteTextureLooksUpItsBank) {
    // PAL_RAM_CTRL 1: RGB 565 entries; bank 2 of the 8-bit palette holds
    // entries 512-767.
    W32(HOLLY::PAL_RAM_CTRL, 1);
    W32(HOLLY::PALETTE_RAM + 4 * (512 + 7), 0xF800);  // index 7: red
    W32(HOLLY::PALETTE_RAM + 4 * (512 + 9), 0x001F);  // index 9: blue
    const uint32_t address = 0x2000;
    uint8_t idx[64];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) idx[MT::TwiddledElement(uint32_t(x), uint32_t(y), 8, 8)] = x < 4 ? 7 : 9;
    HOLLY::MMAP::CopyToVram64Path(address, idx, sizeof idx);
    const uint32_t tcw = (6u << 27) | (2u << 25) | (address >> 3);
    const uint32_t tsp = TSP_NO_FOG | TSP_ONE_ZERO;
    Stream s;
    AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x08, .tsp = tsp, .tcw = tcw});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 100, 240), 0xFF0000u);
    EXPECT_EQ(At(p, 500, 240), 0x0000FFu);
}

TEST_F(PvrDrawTest, FrameWithBit24IsWrittenBackIntoVideoMemory) {
    Stream s;
    s.Add8({POLYGON | ListType(0), ISP_ALWAYS, TSP_NO_FOG | TSP_ONE_ZERO, 0});
    s.Add8({VERTEX, F(0), F(0), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX, F(640), F(0), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX_EOS, F(0), F(480), F(1), 0, 0, 0xFFFF0000});
    s.EndOfList();
    ASSERT_NE(StartList(), nullptr);
    SendBursts(s.w);
    W32(HOLLY::FB_W_CTRL, 1);          // RGB 565
    W32(HOLLY::FB_W_LINESTRIDE, 160);  // 640 pixels x 2 bytes / 8
    std::memset(g_Vram64 + 0x400000, 0, 640 * 2 * 480);
    Render(0x01400000);
    auto px = [](int x, int y) {
        uint16_t v;
        std::memcpy(&v, g_Vram64 + 0x400000 + y * 1280 + x * 2, 2);
        return v;
    };
    EXPECT_EQ(px(10, 10), 0xF800);   // red inside the triangle
    EXPECT_EQ(px(630, 470), 0x001F); // the blue border outside it
    // The target keeps bit 24 in its key: a lookup without it finds none.
    EXPECT_EQ(HOLLY::PVR::FindRenderTarget(0x00400000), nullptr);
}

class PvrSceneTest : public PvrDrawTest {
protected:
    // A Gouraud triangle, a textured quad with a VQ texture (put into video
    // memory here), a sprite and a translucent quad over them.
    static Stream SceneStream();
};

Stream PvrSceneTest::SceneStream() {
    const uint32_t vq = 0x4000;
    uint16_t book[1024];
    for (int c = 0; c < 256; ++c)
        for (int k = 0; k < 4; ++k) book[c * 4 + k] = uint16_t(((c * 37 + k * 11) & 31) << 11 | ((c * 13 + k) & 63) << 5 | (c & 31));
    uint8_t idx[16 * 16 / 4];
    for (int i = 0; i < 64; ++i) idx[i] = uint8_t(i * 5);
    HOLLY::MMAP::CopyToVram64Path(vq, book, sizeof book);
    HOLLY::MMAP::CopyToVram64Path(vq + 2048, idx, sizeof idx);
    Stream s;
    s.Add8({POLYGON | ListType(0) | 0x02, ISP_ALWAYS, TSP_NO_FOG | TSP_ONE_ZERO, 0});
    s.Add8({VERTEX, F(20), F(20), F(1), 0, 0, 0xFFFF0000});
    s.Add8({VERTEX, F(300), F(40), F(1), 0, 0, 0xFF00FF00});
    s.Add8({VERTEX_EOS, F(60), F(300), F(1), 0, 0, 0xFF0000FF});
    const uint32_t tcw = (1u << 27) | (1u << 30) | (vq >> 3);            // 565, VQ
    const uint32_t tsp = TSP_NO_FOG | TSP_ONE_ZERO | (1u << 3) | 1u | (1u << 6);  // 16 x 16, modulate
    s.Add8({POLYGON | ListType(0) | 0x0A, ISP_ALWAYS, tsp, tcw});
    s.Add8({VERTEX, F(340), F(40), F(1), F(0), F(0), 0xFFFFFFFF, 0});
    s.Add8({VERTEX, F(620), F(40), F(1), F(1), F(0), 0xFFFFFF80, 0});
    s.Add8({VERTEX, F(340), F(300), F(1), F(0), F(1), 0xFF80FFFF, 0});
    s.Add8({VERTEX_EOS, F(620), F(300), F(1), F(1), F(1), 0xFFFFFFFF, 0});
    // Sprite: untextured, base colour in word 4.
    s.Add8({SPRITE | ListType(0), ISP_ALWAYS, TSP_NO_FOG | TSP_ONE_ZERO, 0, 0xFFFFFF00, 0});
    s.Add16({VERTEX_EOS, F(100), F(340), F(1), F(260), F(340), F(1), F(260), F(460), F(1), F(100), F(460), 0, 0, 0, 0});
    s.EndOfList();
    const uint32_t tspT = TSP_NO_FOG | (4u << 29) | (5u << 26) | 0x100000;
    s.Add8({POLYGON | ListType(2), ISP_ALWAYS, tspT, 0});
    s.Add8({VERTEX, F(200), F(200), F(2), 0, 0, 0x6000FFFF});
    s.Add8({VERTEX, F(500), F(200), F(2), 0, 0, 0x6000FFFF});
    s.Add8({VERTEX, F(200), F(420), F(2), 0, 0, 0xC0FF00FF});
    s.Add8({VERTEX_EOS, F(500), F(420), F(2), 0, 0, 0xC0FF00FF});
    s.EndOfList();
    return s;
}

TEST_F(PvrSceneTest, SceneMatchesItsBaseline) {
    Stream s = SceneStream();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    baseline::Check("scene", p, 640, 480, width);
}

// The scene sent by an SH-4 program: 32-bit stores to the FIFO, store-queue
// bursts, and the DMAC's channel 2 through HOLLY's channel-2 DMA each give
// the frame of the scene's baseline.
TEST_F(PvrSceneTest, SceneSentByAGuestProgramMatchesItsBaseline) {
    std::memset(::MMAP::g_Ram, 0, ::MMAP::RAM_SIZE);
    ASSERT_EQ(SH4::Przygotuj(0), 0);
    std::FILE* file = std::fopen(ZK_GUEST_DIR "/ta_send.bin", "rb");
    ASSERT_NE(file, nullptr);
    size_t n = std::fread(::MMAP::g_Ram + 0x10000, 1, 0x10000, file);
    std::fclose(file);
    ASSERT_GT(n, 0x600u);
    const Stream s = SceneStream();
    auto poke = [](uint32_t a, uint32_t v) { std::memcpy(::MMAP::g_Ram + (a & 0xFFFFFF), &v, 4); };
    auto peek = [](uint32_t a) {
        uint32_t v;
        std::memcpy(&v, ::MMAP::g_Ram + (a & 0xFFFFFF), 4);
        return v;
    };
    // The program's input: mode, length in words, the list-end bits to wait
    // for and the stream's address; its output ends with a done flag.
    const uint32_t input = 0x8C080000, output = 0x8C100000, stream = 0x8C200000;
    for (size_t i = 0; i < s.w.size(); ++i) poke(stream + uint32_t(4 * i), s.w[i]);
    for (uint32_t mode : {0u, 1u, 2u}) {
        SCOPED_TRACE(mode);
        for (uint32_t k = 0; k < 3; ++k) poke(output + 4 * k, 0);
        poke(input, mode);
        poke(input + 4, uint32_t(s.w.size()));
        poke(input + 8, 0x80 | 0x200 | (mode == 2 ? 0x80000 : 0));  // opaque, translucent, channel 2
        poke(input + 12, stream);
        g_Sh4Registers.PC = 0x8C010000;
        g_Sh4RunState.delayCountdown = 0;
        ClearRunFlags(0xFFFFFFFF);
        for (int pass = 0; pass < 2000 && peek(output + 8) == 0; ++pass) {
            int32_t executed = SH4::RunInterpreter(10000);
            HOLLY::StepTiming(1, executed, 10000);
        }
        ASSERT_EQ(peek(output + 8), 1u) << "the program did not finish";
        std::vector<uint32_t> p = Render();
        ASSERT_FALSE(p.empty());
        baseline::Check("scene", p, 640, 480, width);
    }
}

TEST_F(PvrDrawTest, ModifierVolumeShadowsTheShadowedPolygon) {
    W32(HOLLY::FPU_SHAD_SCALE, 0x100 | 0x80);  // shadows on, half intensity
    Stream s;
    // A white quad that takes shadows (PCW bit 7), at z = 1.
    AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x80});
    s.EndOfList();
    // One modifier-volume triangle in front of it over the top-left corner.
    s.Add8({POLYGON | ListType(1), 0});
    s.Add16({VERTEX_EOS, F(0), F(0), F(2), F(400), F(0), F(2), F(0), F(400), F(2)});
    s.EndOfList();
    std::vector<uint32_t> p = RenderStream(s);
    ASSERT_FALSE(p.empty());
    uint32_t in = At(p, 50, 50), out = At(p, 600, 400);
    EXPECT_EQ(out, 0xFFFFFFu);
    EXPECT_NEAR(double(in & 0xFF), 128.0, 3.0) << std::hex << in;
    // With shadows switched off the volume is ignored.
    HOLLY::PVR::g_RendererOptions.shadows = 0;
    p = Render(0x00300000);
    EXPECT_EQ(At(p, 50, 50), 0xFFFFFFu);
}

TEST_F(PvrDrawTest, RandomPolygonsAndTextureWordsDrawWithoutHarm) {
    // Random texture control and TSP words (every format, VQ, mip-mapped,
    // scan order, any address) and wild coordinates: the frames complete.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 1;
    };
    for (int frame = 0; frame < 2; ++frame) {
        Stream s;
        const int types[3] = {0, 2, 4};
        for (int t : types) {
            for (int q = 0; q < 40; ++q) {
                uint32_t pcw = POLYGON | ListType(t) | (next() & 0x8E);  // texture, offset, Gouraud, shadow
                uint32_t tcw = next();
                uint32_t tsp = (next() & ~(3u << 22)) | TSP_NO_FOG;
                s.Add8({pcw & ~0x70u, next(), tsp, tcw});
                for (int v = 0; v < 3; ++v) {
                    uint32_t x = next() % 8 == 0 ? 0x7F800000u : F(float(next() % 2000) - 500.0f);
                    uint32_t z = next() % 8 == 0 ? 0x7FC00000u : F(float(next() % 1000) / 100.0f);
                    s.Add8({v == 2 ? VERTEX_EOS : VERTEX, x, F(float(next() % 1000) - 200.0f), z, next(), next(),
                            next(), next()});
                }
            }
            s.EndOfList();
        }
        std::vector<uint32_t> p = RenderStream(s);
        ASSERT_FALSE(p.empty());
    }
}

}  // namespace

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

TEST_F(PvrDrawTest, FrameClipMaximaAreTheLastPixelsDrawn) {
    // FB_X_CLIP / FB_Y_CLIP hold the first and the last column and row drawn.
    struct Case {
        uint32_t xMax, yMax;
    };
    for (Case c : {Case{639, 479}, Case{319, 239}}) {
        SCOPED_TRACE(c.xMax);
        W32(HOLLY::FB_X_CLIP, c.xMax << 16);
        W32(HOLLY::FB_Y_CLIP, c.yMax << 16);
        Stream s;
        AddQuad(s, {.argb = 0xFFFF0000});
        s.EndOfList();
        std::vector<uint32_t> p = RenderStream(s);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(At(p, 0, 0), 0xFF0000u);
        EXPECT_EQ(At(p, int(c.xMax), int(c.yMax)), 0xFF0000u);
        if (c.xMax < 639) {
            EXPECT_EQ(At(p, int(c.xMax) + 1, 0), 0x0000FFu);
            EXPECT_EQ(At(p, 0, int(c.yMax) + 1), 0x0000FFu);
        }
    }
}

}  // namespace
