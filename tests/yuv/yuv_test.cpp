// The YUV converter: YUV420 and YUV422 macroblocks to UYVY texels in the
// linear and tiled layouts, by FIFO bursts, pieces of any size and channel-2
// DMA, with every conversion path giving the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/clock.h"
#include "base/hostcpu.h"
#include "core/holly/dma.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "pvr/yuv.h"
#include "sh4/sh4.h"

using namespace HOLLY;

namespace {

// One macroblock as the console sends it: U, V, then luma blocks
// (8 x 8 bytes each), with the second U, V pair before Y2 in YUV422.
struct Macroblock {
    uint8_t u[2][64], v[2][64], y[4][64];

    explicit Macroblock(uint32_t seed) {
        std::mt19937 rng(seed);
        for (auto* block : {&u[0], &u[1], &v[0], &v[1], &y[0], &y[1], &y[2], &y[3]})
            for (uint8_t& b : *block) b = uint8_t(rng());
    }
    std::vector<uint8_t> Bytes(bool yuv422) const {
        std::vector<uint8_t> out;
        auto add = [&](const uint8_t* b) { out.insert(out.end(), b, b + 64); };
        add(u[0]), add(v[0]), add(y[0]), add(y[1]);
        if (yuv422) add(u[1]), add(v[1]);
        add(y[2]), add(y[3]);
        return out;
    }
    // Texel row 0-15 as UYVY bytes: rows 0-7 take luma Y0/Y1, rows 8-15
    // Y2/Y3; the chroma row is row / 2 of the first U, V blocks, except that
    // in YUV422 the lower half takes rows 4-7 of the second blocks.
    std::vector<uint8_t> Row(int row, bool yuv422) const {
        int h = row / 8, line = row % 8;
        const uint8_t* cu = yuv422 && h ? u[1] : u[0];
        const uint8_t* cv = yuv422 && h ? v[1] : v[0];
        int r = line / 2 + 4 * h;
        auto luma = [&](int x) { return x < 8 ? y[2 * h][line * 8 + x] : y[2 * h + 1][line * 8 + x - 8]; };
        std::vector<uint8_t> out;
        for (int k = 0; k < 8; ++k) {
            out.push_back(cu[r * 8 + k]);
            out.push_back(luma(2 * k));
            out.push_back(cv[r * 8 + k]);
            out.push_back(luma(2 * k + 1));
        }
        return out;
    }
};

class YuvTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_MainConfig.region = 0;
        g_MainConfig.cable = 3;
        PerfClock::frequency = 10000000;
        PerfClock::now = 1000000;
        savedSse = HostCpu::sseLevel;
        savedMmx = HostCpu::mmx;
        ::MMAP::ResetPageHandlers();
        HOLLY::MMAP::InstallHandlers();
        HOLLY::Reset();
        ASSERT_EQ(HOLLY::Przygotuj(), 0);
        ASSERT_EQ(SH4::Przygotuj(0), 0);
        HOLLY::ResetInterrupts();
        std::memset(g_Vram64, 0, VRAM_SIZE);
    }
    void TearDown() override {
        HostCpu::sseLevel = savedSse;
        HostCpu::mmx = savedMmx;
        HOLLY::Release();
    }
    static void W32(uint32_t address, uint32_t v) { ::MMAP::Write32(0xA0000000 | address, v); }
    static uint32_t Reg(uint32_t address) { return HOLLY::Reg(address); }
    static void Start(uint32_t base, uint32_t ctrl) {
        W32(TA_YUV_TEX_BASE, base);
        W32(TA_YUV_TEX_CTRL, ctrl);
    }
    // 32-byte bursts to the YUV FIFO through the page tables.
    static void Bursts(const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i + 32 <= bytes.size(); i += 32) {
            uint32_t w[8];
            std::memcpy(w, &bytes[i], 32);
            ::MMAP::WriteBlock32(0x10800000 + uint32_t(i), w);
        }
    }
    static std::vector<uint8_t> Vram(uint32_t offset, uint32_t length) {
        return std::vector<uint8_t>(g_Vram64 + offset, g_Vram64 + offset + length);
    }
    int32_t savedSse = 0, savedMmx = 0;
};

TEST_F(YuvTest, OneMacroblockInEachFormatBecomesUyvyTexels) {
    for (bool yuv422 : {false, true}) {
        SCOPED_TRACE(yuv422);
        HOLLY::ClearInterrupt(0xFFFFFFFF);
        Macroblock mb(7);
        std::vector<uint8_t> bytes = mb.Bytes(yuv422);
        EXPECT_EQ(bytes.size(), yuv422 ? 512u : 384u);
        // Linear layout: one 16 x 16 texture per macroblock.
        Start(0x200000, 0x10000 | (yuv422 ? 0x1000000 : 0));
        Bursts({bytes.begin(), bytes.begin() + 256});
        EXPECT_EQ(Reg(TA_YUV_TEX_CNT), 1u);
        EXPECT_EQ(Reg(SB_ISTNRM) & 0x40, 0u);
        Bursts({bytes.begin() + 256, bytes.end()});
        EXPECT_EQ(Reg(TA_YUV_TEX_CNT), 2u);
        EXPECT_EQ(Reg(SB_ISTNRM) & 0x40, 0x40u);
        for (int row = 0; row < 16; ++row) EXPECT_EQ(Vram(0x200000 + 32 * row, 32), mb.Row(row, yuv422)) << row;
    }
}

TEST_F(YuvTest, PiecesOfAnySizeAndEveryPathGiveTheSameBytes) {
    Macroblock a(1), b(2);
    std::vector<uint8_t> bytes = a.Bytes(false), second = b.Bytes(false);
    bytes.insert(bytes.end(), second.begin(), second.end());
    Start(0x100000, 0x10000 | 0x0001);  // two macroblocks across
    Bursts(bytes);
    std::vector<uint8_t> reference = Vram(0x100000, 1024);
    struct Path {
        int32_t sse, mmx, piece;
    } paths[] = {{2, 1, 4}, {1, 1, 32}, {0, 0, 7}, {4, 1, 1000}};
    for (const Path& p : paths) {
        SCOPED_TRACE(p.piece);
        HostCpu::sseLevel = p.sse;
        HostCpu::mmx = p.mmx;
        std::memset(g_Vram64 + 0x100000, 0, 1024);
        Start(0x100000, 0x10000 | 0x0001);
        for (size_t i = 0; i < bytes.size(); i += size_t(p.piece))
            YUV::Feed(&bytes[i], int32_t(bytes.size() - i < size_t(p.piece) ? bytes.size() - i : size_t(p.piece)));
        EXPECT_EQ(Reg(TA_YUV_TEX_CNT), 4u);
        EXPECT_EQ(Vram(0x100000, 1024), reference);
    }
}

// Tiled layout, two macroblocks across: one texture 32 texels wide.
TEST_F(YuvTest, TiledLayoutPlacesMacroblocksSideBySide) {
    Macroblock a(3), b(4), c(5);
    std::vector<uint8_t> bytes;
    for (const Macroblock* m : {&a, &b, &c}) {
        std::vector<uint8_t> one = m->Bytes(false);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    Start(0x300000, 0x0101);  // U = 2, V = 2
    Bursts(bytes);
    EXPECT_EQ(Reg(TA_YUV_TEX_CNT), 6u);
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x40, 0u);  // 8 halves make the texture
    const uint32_t pitch = 2 * 32;
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(Vram(0x300000 + pitch * row, 32), a.Row(row, false)) << row;
        EXPECT_EQ(Vram(0x300000 + pitch * row + 32, 32), b.Row(row, false)) << row;
        EXPECT_EQ(Vram(0x300000 + 16 * pitch + pitch * row, 32), c.Row(row, false)) << row;
    }
}

// The texture count runs on past the macroblocks asked for: every write
// stays inside video memory, wrapping at its end, and each later half
// raises the interrupt again.
TEST_F(YuvTest, LongTransferWrapsInsideVideoMemory) {
    Macroblock m(6);
    std::vector<uint8_t> bytes = m.Bytes(false);
    Start(0x7FFF00, 0x10000);
    Bursts(bytes);
    EXPECT_EQ(Vram(0x7FFF00, 32), m.Row(0, false));
    EXPECT_EQ(Vram(0, 32), m.Row(8, false));
    Start(0x7FFF00, 0x3F3F);
    for (int i = 0; i < 40000; ++i) YUV::Feed(bytes.data(), 384);
    EXPECT_EQ(Reg(TA_YUV_TEX_CNT), 80000u);
    HOLLY::ClearInterrupt(0x40);
    W32(TA_YUV_TEX_CTRL, 0);
    Bursts(bytes);
    Bursts(bytes);
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x40, 0x40u);
    HOLLY::ClearInterrupt(0x40);
    Bursts(bytes);
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x40, 0x40u);
}

TEST_F(YuvTest, ChannelTwoDmaFeedsTheConverter) {
    Macroblock m(8);
    std::vector<uint8_t> bytes = m.Bytes(true);
    std::memcpy(::MMAP::g_Ram + 0x400000, bytes.data(), bytes.size());
    Start(0x500000, 0x1010000);
    ::MMAP::Write32(0xFFA00040, 1);
    ::MMAP::Write32(0xFFA00020, 0x8C400000);
    ::MMAP::Write32(0xFFA00028, uint32_t(bytes.size() / 32));
    ::MMAP::Write32(0xFFA0002C, 0x12C1);
    W32(SB_C2DSTAT, 0x10800000);
    W32(SB_C2DLEN, uint32_t(bytes.size()));
    W32(SB_C2DST, 1);
    HOLLY::DMA::Step(10);
    EXPECT_EQ(Reg(SB_C2DST), 0u);
    EXPECT_EQ(Reg(SB_C2DSTAT), 0x10800000u);
    EXPECT_EQ(Reg(SB_ISTNRM) & 0x80040, 0x80040u);
    for (int row = 0; row < 16; ++row) EXPECT_EQ(Vram(0x500000 + 32 * row, 32), m.Row(row, true)) << row;
}

}  // namespace
