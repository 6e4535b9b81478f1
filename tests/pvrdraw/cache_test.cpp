// The texture cache under load: every way a write reaches texture memory
// marks the cached copy stale (CPU stores, DMA, store queues, the Tile
// Accelerator's direct texture path), also where a texture crosses a watch
// bucket or the end of video memory; entries go by count, by byte budget and
// by age once stale.
#include "draw_fixture.h"

#include <set>

#include "core/holly/dma.h"
#include "core/shell/shell.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

constexpr uint32_t TSP_8X8 = (2u << 22) | (1u << 29);  // no fog, one/zero, decal, 8 x 8

// A full-screen quad textured with the RGB 565 twiddled texture at `address`.
void TexturedQuad(Stream& s, uint32_t tsp, uint32_t address, float x0 = 0, float y0 = 0, float x1 = 640,
                  float y1 = 480) {
    AddQuad(s, {.pcw = POLYGON | ListType(0) | 0x08, .tsp = tsp, .tcw = (1u << 27) | (address >> 3), .x0 = x0,
                .y0 = y0, .x1 = x1, .y1 = y1});
}

uint32_t Tcw(uint32_t address) { return (1u << 27) | (address >> 3); }

class TextureCacheTest : public PvrDrawTest {
protected:
    // Draws a frame of the given textures (8 x 8 each, side by side when
    // more than one) and returns its pixels.
    std::vector<uint32_t> Draw(const std::vector<uint32_t>& addresses, uint32_t tsp = TSP_8X8) {
        Stream s;
        if (addresses.size() == 1) {
            TexturedQuad(s, tsp, addresses[0]);
        } else {
            for (size_t i = 0; i < addresses.size(); ++i) {
                float x = float(i % 64) * 10, y = float(i / 64 % 48) * 10;
                TexturedQuad(s, tsp, addresses[i], x, y, x + 10, y + 10);
            }
        }
        s.EndOfList();
        return RenderStream(s);
    }
    static void Fill(uint32_t address, uint32_t bytes, uint16_t texel) {
        std::vector<uint16_t> t(bytes / 2, texel);
        HOLLY::MMAP::CopyToVram64Path(address, t.data(), bytes);
    }
};

TEST_F(TextureCacheTest, EveryWriteIntoTextureMemoryRebuildsTheTexture) {
    const uint16_t kBlue = 0x001F;
    uint32_t words[8];
    for (uint32_t& w : words) w = uint32_t(kBlue) << 16 | kBlue;
    // Each writer stores 32 bytes of blue texels at an offset of video memory.
    struct Writer {
        const char* name;
        void (*write)(uint32_t offset, const uint32_t* words);
    };
    const Writer writers[] = {
        {"CPU stores", [](uint32_t o, const uint32_t* w) {
             for (int i = 0; i < 8; ++i) ::MMAP::Write32(0xA4000000u | (o + 4 * i), w[i]);
         }},
        {"DMA copy", [](uint32_t o, const uint32_t* w) { HOLLY::MMAP::CopyToVram64Path(o, w, 32); }},
        {"store queue", [](uint32_t o, const uint32_t* w) {
             g_Sh4OnChip.ccn[CCN_MMUCR] = 0;
             MMU::WriteCCN(0xFF000038, 0x10);  // QACR0 and QACR1: area 4
             MMU::WriteCCN(0xFF00003C, 0x10);
             // Address bit 5 picks the queue the prefetch sends.
             for (int i = 0; i < 8; ++i) MMU::WriteStoreQueue(0xE0000000u | (o & 0x20) | (4 * i), w[i]);
             EXPECT_EQ(MMU::Prefetch(0xE1000000u | o), 0);
         }},
        {"direct texture path", [](uint32_t o, const uint32_t* w) { ::MMAP::WriteBlock32(0x11000000u | o, w); }},
    };
    // A texture across a 1 KB watch bucket and one across the end of video
    // memory; the write lands in the texture's second part, elements 48-63.
    struct Place {
        uint32_t address;
        uint32_t written;
    };
    const Place places[] = {{0x13C0, 0x1420}, {0x7FFFC0, 0x000020}};
    uint32_t x48 = 0, y48 = 0;
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            if (MT::TwiddledElement(x, y, 8, 8) == 50) x48 = x, y48 = y;
    const int px = int(x48) * 80 + 40, py = int(y48) * 60 + 30;
    for (const Place& place : places)
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(w.name) + " at " + std::to_string(place.address));
            Fill(place.address, 128, 0xFFFF);  // wraps at the end of video memory
            std::vector<uint32_t> p = Draw({place.address});
            ASSERT_FALSE(p.empty());
            ASSERT_EQ(At(p, px, py), 0xFFFFFFu);
            int32_t builds = MT::BuildCount();
            // A write beside the texture leaves it alone.
            HOLLY::MMAP::CopyToVram64Path((place.address + 0x200) & 0x7FFFFF, words, 32);
            Draw({place.address});
            EXPECT_EQ(MT::BuildCount(), builds);
            w.write(place.written, words);
            p = Draw({place.address});
            EXPECT_EQ(MT::BuildCount(), builds + 1);
            EXPECT_EQ(At(p, px, py), 0x0000FFu);
            EXPECT_EQ(At(p, 0, 0), 0xFFFFFFu);
        }
}

TEST_F(TextureCacheTest, CountLimitKeepsTheNewest3000) {
    Zelkora::MainLogBox.lines.Clear();
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < 4100; ++i) addresses.push_back(0x100000 + 128 * i);
    ASSERT_FALSE(Draw(addresses).empty());
    // The frame built 4,100 textures, said so past 4,000, and its trim kept
    // the 3,000 used last.
    EXPECT_EQ(MT::EntryCount(), 3000);
    EXPECT_EQ(MT::Find(TSP_8X8, Tcw(addresses[0])), nullptr);
    EXPECT_EQ(MT::Find(TSP_8X8, Tcw(addresses[1099])), nullptr);
    EXPECT_NE(MT::Find(TSP_8X8, Tcw(addresses[1100])), nullptr);
    EXPECT_NE(MT::Find(TSP_8X8, Tcw(addresses[4099])), nullptr);
    bool said = false;
    for (int32_t i = 0; i < Zelkora::MainLogBox.lines.count; ++i)
        said |= std::string(Zelkora::MainLogBox.lines.At(i).CStr()) == "MT: +Magazyn > 4000";
    EXPECT_TRUE(said);
    Zelkora::MainLogBox.lines.Clear();
    // Drawing the kept ones again builds nothing.
    int32_t builds = MT::BuildCount();
    ASSERT_FALSE(Draw(std::vector<uint32_t>(addresses.begin() + 1100, addresses.end())).empty());
    EXPECT_EQ(MT::BuildCount(), builds);
    EXPECT_EQ(MT::EntryCount(), 3000);
}

TEST_F(TextureCacheTest, BudgetLimitEvictsTheLeastRecentlyUsed) {
    // 1024 x 1024 RGB 565: 2 MB each against a budget of 48 MB; the trim
    // keeps at least 2 MB free.
    const uint32_t tsp = TSP_8X8 | (7u << 3) | 7u;
    const int32_t before = MT::Budget();
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < 24; ++i) addresses.push_back(0x8000 * i);
    ASSERT_FALSE(Draw(addresses, tsp).empty());
    EXPECT_EQ(MT::EntryCount(), 23);
    EXPECT_EQ(MT::Budget(), 0x200000);
    EXPECT_EQ(before - MT::Budget(), 23 * 0x200000);
    EXPECT_EQ(MT::Find(tsp, Tcw(addresses[0])), nullptr);
    EXPECT_NE(MT::Find(tsp, Tcw(addresses[1])), nullptr);
    EXPECT_NE(MT::Find(tsp, Tcw(addresses[23])), nullptr);
}

TEST_F(TextureCacheTest, StaleEntriesGoAfter100FramesUnused) {
    const uint32_t a = 0x20000, b = 0x30000;
    Fill(a, 128, 0xFFFF);
    Fill(b, 128, 0xFFFF);
    ASSERT_FALSE(Draw({a, b}).empty());
    // A goes stale and unused; B stays fresh but unused.
    Fill(a, 128, 0x001F);
    const uint32_t drawn = MT::FrameCounter();
    auto frameWithout = [&] {
        Stream s;
        s.Add8({POLYGON | ListType(0), 7u << 29, TSP_8X8, 0});
        s.Add8({VERTEX, F(0), F(0), F(1), 0, 0, 0xFFFF0000});
        s.Add8({VERTEX, F(10), F(0), F(1), 0, 0, 0xFFFF0000});
        s.Add8({VERTEX_EOS, F(0), F(10), F(1), 0, 0, 0xFFFF0000});
        s.EndOfList();
        ASSERT_FALSE(RenderStream(s).empty());
    };
    // The frame counter moves once a frame; frames in between are skipped.
    while (MT::FrameCounter() < drawn + 98) MT::Rozpocznij(0);
    frameWithout();  // 99 frames after
    ASSERT_EQ(MT::FrameCounter(), drawn + 99);
    EXPECT_NE(MT::Find(TSP_8X8, Tcw(a)), nullptr);
    frameWithout();  // 100 frames after
    EXPECT_EQ(MT::Find(TSP_8X8, Tcw(a)), nullptr);
    EXPECT_NE(MT::Find(TSP_8X8, Tcw(b)), nullptr);
    EXPECT_EQ(MT::EntryCount(), 1);
}

// Channel-2 DMA driven the way a game drives it: the SH-4 DMAC's channel 2
// armed for HOLLY, then SB_C2DST started towards the texture path. Between
// frames of 512 cached textures (128 bytes each, 128 bytes apart), runs of
// one to three textures are overwritten: the next frame shows their new
// texels and rebuilds exactly the textures a transfer covered; a transfer
// away from them builds nothing.
TEST_F(TextureCacheTest, ChannelTwoDmaBetweenFramesRebuildsTheTexturesItCovers) {
    ASSERT_EQ(SH4::Przygotuj(0), 0);
    constexpr uint32_t kBase = 0x200000, kCount = 512;
    std::vector<uint32_t> addresses;
    for (uint32_t i = 0; i < kCount; ++i) addresses.push_back(kBase + 256 * i);
    Fill(kBase, 256 * kCount, 0xFFFF);
    std::vector<uint32_t> expected(kCount, 0xFFFFFF);
    auto pixel = [&](const std::vector<uint32_t>& p, uint32_t i) {
        return At(p, int(i % 64) * 10 + 5, int(i / 64) * 10 + 5);
    };
    std::vector<uint32_t> p = Draw(addresses);
    ASSERT_FALSE(p.empty());
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(pixel(p, i), 0xFFFFFFu) << i;
    // Channel 2 of the DMAC: 32-byte units from system RAM, external request.
    auto transfer = [&](uint32_t vramOffset, uint32_t bytes, uint16_t texel) {
        std::vector<uint16_t> source(bytes / 2, texel);
        std::memcpy(::MMAP::g_Ram + 0x100000, source.data(), bytes);
        ::MMAP::Write32(0xFFA00040, 1);            // DMAOR: DMA on
        ::MMAP::Write32(0xFFA00020, 0x8C100000);   // SAR2
        ::MMAP::Write32(0xFFA00028, bytes / 32);   // DMATCR2
        ::MMAP::Write32(0xFFA0002C, 0x12C1);       // CHCR2
        W32(HOLLY::SB_C2DSTAT, 0x11000000 | vramOffset);
        W32(HOLLY::SB_C2DLEN, bytes);
        W32(HOLLY::SB_C2DST, 1);
        for (int i = 0; i < 100 && Reg(HOLLY::SB_C2DST); ++i) HOLLY::DMA::Step(1);
        EXPECT_EQ(Reg(HOLLY::SB_C2DST), 0u);
    };
    const uint16_t kTexels[4] = {0x001F, 0xF800, 0x07E0, 0xFFE0};
    const uint32_t kRgb[4] = {0x0000FF, 0xFF0000, 0x00FF00, 0xFFFF00};
    uint32_t seed = 77;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        std::set<uint32_t> rebuilt;
        for (int t = 0; t < 4; ++t) {
            uint32_t first = next() % (kCount - 3), count = 1 + next() % 3, colour = uint32_t(frame + t) % 4;
            transfer(kBase + 256 * first, 256 * (count - 1) + 128, kTexels[colour]);
            for (uint32_t i = first; i < first + count; ++i) {
                expected[i] = kRgb[colour];
                rebuilt.insert(i);
            }
        }
        // Away from every texture: nothing to rebuild.
        transfer(kBase + 256 * kCount + 0x1000, 256, 0x0000);
        int32_t builds = MT::BuildCount();
        p = Draw(addresses);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(MT::BuildCount() - builds, int32_t(rebuilt.size()));
        for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(pixel(p, i), expected[i]) << i;
    }
    EXPECT_EQ(MT::EntryCount(), int32_t(kCount));
}

}  // namespace
