// The renderer's device-free arithmetic: screen mapping, depth scale, fog
// registers, frame-buffer packing, the pixel-shader keys and slots, and the
// translucent sort.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "pvr/displaylist.h"
#include "pvr/framemath.h"

namespace {

using namespace HOLLY::PVR;

TEST(FrameMath, ScreenMappingAndDepthScale) {
    float w[4];
    ScreenMapping(640, 480, 0, w);
    EXPECT_FLOAT_EQ(w[0], -320.5f);
    EXPECT_FLOAT_EQ(w[1], -240.5f);
    EXPECT_FLOAT_EQ(w[2], 1.0f / 320.0f);
    EXPECT_FLOAT_EQ(w[3], -1.0f / 240.0f);
    ScreenMapping(640, 480, 0x10000, w);  // horizontal scaler: x spans W
    EXPECT_FLOAT_EQ(w[0], -640.5f);
    EXPECT_FLOAT_EQ(w[2], 1.0f / 640.0f);
    // A vertex at the pixel centre x + 0.5 lands on Direct3D's centre x.
    ScreenMapping(640, 480, 0, w);
    float ndc = (100.5f + w[0]) * w[2];
    EXPECT_NEAR((ndc + 1.0f) * 320.0f - 0.5f, 99.5f, 1e-3);

    EXPECT_FLOAT_EQ(DepthScale(0.0f), 0.999999f);
    EXPECT_FLOAT_EQ(DepthScale(-2.0f), 0.999999f);
    EXPECT_FLOAT_EQ(DepthScale(0.5f), 1.999998f);
    EXPECT_FLOAT_EQ(DepthScale(1.0f), 0.999999f);
    EXPECT_FLOAT_EQ(DepthScale(3.0f), 0.999999f / (1.0f + std::log2(3.0f)));
}

TEST(FrameMath, FogRegisters) {
    EXPECT_FLOAT_EQ(FogDensity(0x8007), 128.0f);        // m 128, e 7: 128 x 2^0
    EXPECT_FLOAT_EQ(FogDensity(0xFF09), 255.0f * 4.0f);
    EXPECT_FLOAT_EQ(FogDensity(0x80FF), 128.0f / 256.0f);  // e -1: 2^-8
    EXPECT_FLOAT_EQ(FogDensity(0x0005), 0.0f);
    float c[4];
    ColourOf(0x80FF4000, c);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 64.0f / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 128.0f / 255.0f);
    ColourOf(0x00112233, c, true);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
}

TEST(FrameMath, FrameBufferPacking) {
    struct Case { uint32_t argb, ctrl; bool writes; uint16_t value; };
    const Case cases[] = {
        {0xFFFF0000, 1, true, 0xF800},               // 565 pure red
        {0xFF00FF00, 1, true, 0x07E0},
        {0xFFFFFFFF, 0, true, 0x7FFF},               // 0555 without the forced bit
        {0x00FFFFFF, 0x8000, true, 0xFFFF},          // 0555 with FB_W_CTRL bit 15
        {0x8F123456, 2, true, 0x8135},               // 4444
        {0x7FFF0000, 0x00800003, true, 0x7C00},      // 1555: alpha below the threshold
        {0x80FF0000, 0x00800003, true, 0xFC00},      // alpha at the threshold sets bit 15
        {0xFFFFFFFF, 4, false, 0}, {0xFFFFFFFF, 7, false, 0},
    };
    for (const Case& c : cases) {
        uint16_t v = 0;
        EXPECT_EQ(PackPixel(c.argb, c.ctrl, &v), c.writes) << std::hex << c.argb << " " << c.ctrl;
        if (c.writes) EXPECT_EQ(v, c.value) << std::hex << c.argb << " " << c.ctrl;
    }
}

TEST(FrameMath, PixelShaderKeysFromHeaders) {
    auto key = [](uint32_t pcw, uint32_t tsp, uint32_t tcw) {
        uint32_t p[4] = {pcw, 0, tsp, tcw};
        return PixelShaderKey(p);
    };
    EXPECT_EQ(key(0, 0, 0), 0x80);                  // untextured, table fog (fog control 0)
    EXPECT_EQ(key(0, 2u << 22, 0), 0);              // fog control 2: no fog
    EXPECT_EQ(key(0, (2u << 22) | 0x200000, 0), 0x200);
    // Textured modulate-alpha with offset colour, ignore texture alpha,
    // vertex fog: 4 | 3 | 0x10 | 8 | 0x100.
    EXPECT_EQ(key(0x0C, (1u << 22) | (3u << 6) | 0x80000, 0), 0x11F);
    // An 8-bit palette texture, filtered: PALETA and FILTR.
    EXPECT_EQ(key(0x08, (2u << 22) | (1u << 13), 6u << 27), 0x64);
    // A 16-bit texture with filtering gets no FILTR; bits 19/21 only count
    // where they belong.
    EXPECT_EQ(key(0x08, (2u << 22) | (1u << 13), 1u << 27), 0x04);
}

TEST(FrameMath, PixelShaderSlotsAndMacros) {
    EXPECT_EQ(PS::SlotOfKey(0x04), 1);
    EXPECT_EQ(PS::SlotOfKey(0x0C), 1);
    EXPECT_EQ(PS::SlotOfKey(0x2E4), 142);
    // Every key maps into the 200 slots, and the keys the renderer compiles
    // (BLOKADA clear) give each slot of their group once.
    std::set<int32_t> seen;
    for (int32_t k = 0; k < 1024; ++k) {
        int32_t s = PS::SlotOfKey(k);
        ASSERT_GE(s, 0);
        ASSERT_LT(s, PS::SLOT_COUNT);
        bool compiled = !(k & 8) && ((k & 4) || (k & 0x7F) == 0) && (!(k & 0x40) || (k & 0x20)) &&
                        ((k & 4) || (k & 3) == 0);
        if (compiled) EXPECT_TRUE(seen.insert(s).second) << k;
    }
    EXPECT_EQ(seen.size(), 200u);

    const char* names[8];
    EXPECT_EQ(PS::MacroNames(0, names), 0);
    ASSERT_EQ(PS::MacroNames(0x80, names), 2);
    EXPECT_STREQ(names[0], "PS_OPER0");
    EXPECT_STREQ(names[1], "PS_MGLA0");
    ASSERT_EQ(PS::MacroNames(0x3FF, names), 8);
    const char* order[8] = {"PS_TEKSTURA", "PS_POLYSK", "PS_BLOKADA", "PS_PALETA", "PS_FILTR", "PS_OPER3",
                            "PS_MGLA3", "PS_OGRANICZ"};
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(names[i], order[i]) << i;
}

}  // namespace

namespace {

// A display list is 8 MB and more: one static instance for the tests.
DisplayList g_list;

void ClearList() {
    g_list.headerCount = 0;
    for (auto& t : g_list.setFirstHeader)
        for (int32_t& v : t) v = -1;
    for (auto& t : g_list.setHeaderCount)
        for (int32_t& v : t) v = 0;
}

void AddHeader(int32_t set, float zSum, int32_t stripLength) {
    if (g_list.setFirstHeader[2][set] < 0) g_list.setFirstHeader[2][set] = g_list.headerCount;
    ++g_list.setHeaderCount[2][set];
    PolygonHeader& h = g_list.headers[g_list.headerCount++];
    h = PolygonHeader{};
    h.kind = 1;
    h.zSum = zSum;
    h.stripLength = stripLength;
    h.stripCount = 1;
}

TEST(TranslucentSort, AscendingStableByMeanDepthAndRepeatable) {
    ClearList();
    AddHeader(0, 3.0f, 3);   // 0: mean 1
    AddHeader(0, 0.5f, 1);   // 1: 0.5
    AddHeader(0, 9.0f, 0);   // 2: no strip yet: left out
    AddHeader(1, 4.0f, 4);   // 3: 1, after header 0 (stable)
    AddHeader(1, 0.6f, 3);   // 4: 0.2
    AddHeader(3, 0.0f, 3);   // set 3 after an empty set 2: never read
    std::vector<SortEntry> out(16);
    for (int pass = 0; pass < 2; ++pass) {  // the same list drawn twice sorts alike
        int32_t n = SortTranslucent(g_list, g_list.headerCount, out.data(), 16);
        ASSERT_EQ(n, 4);
        EXPECT_EQ(out[0].header, 4);
        EXPECT_EQ(out[1].header, 1);
        EXPECT_EQ(out[2].header, 0);
        EXPECT_EQ(out[3].header, 3);
        EXPECT_FLOAT_EQ(out[0].depth, 0.2f);
    }
    EXPECT_FLOAT_EQ(g_list.headers[0].zSum, 3.0f);
}

TEST(TranslucentSort, StaysInsideTheHeadersTheFrameSawAndTheArray) {
    ClearList();
    for (int i = 0; i < 10; ++i) AddHeader(0, float(10 - i), 1);
    std::vector<SortEntry> out(4);
    // The parser grew the set after the frame took its count of 6 headers.
    EXPECT_EQ(SortTranslucent(g_list, 6, out.data(), 4), 4);
    for (const SortEntry& e : out) EXPECT_LT(e.header, 6);
    // A NaN mean sorts last instead of breaking the order.
    ClearList();
    AddHeader(0, std::nanf(""), 1);
    AddHeader(0, 2.0f, 1);
    AddHeader(0, 1.0f, 1);
    ASSERT_EQ(SortTranslucent(g_list, 3, out.data(), 4), 3);
    EXPECT_EQ(out[0].header, 2);
    EXPECT_EQ(out[1].header, 1);
    EXPECT_EQ(out[2].header, 0);
}

}  // namespace
