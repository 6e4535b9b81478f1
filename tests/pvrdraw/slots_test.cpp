// A display-list slot is not rebuilt under the frame that draws it: a
// TA_LIST_INIT of that slot waits until the frame has ended, so the frame
// shows the list it was started with, whole.
#include "draw_fixture.h"

#include <atomic>

namespace {

using namespace tatest;
using pvrdraw::AddQuad;
using pvrdraw::PvrDrawTest;

class SlotTest : public PvrDrawTest {
protected:
    // A full-screen opaque list of one colour, built into the slot keyed by
    // ispBase & 0xF00000.
    static void BuildList(uint32_t ispBase, uint32_t argb);
};

void SlotTest::BuildList(uint32_t ispBase, uint32_t argb) {
    Stream s;
    for (int band = 0; band < 8; ++band) {
        float y0 = 60.0f * band, y1 = y0 + 60;
        AddQuad(s, {.y0 = y0, .y1 = y1, .argb = argb});
    }
    s.EndOfList();
    ASSERT_NE(StartList(ispBase), nullptr);
    SendBursts(s.w);
}

TEST_F(SlotTest, ListInitOfTheSlotBeingDrawnWaitsForTheFrame) {
    BuildList(0x00100000, 0xFFFF0000);
    // The test holds the scene, so the frame stops inside its set-up with
    // the red list taken; meanwhile another thread refills the slot green.
    ASSERT_EQ(D3D9::OtworzScene(INFINITE), 1);
    StartFrame(0x00200000);
    std::atomic<int> refilled{0};
    std::thread parser([&] {
        BuildList(0x00100000, 0xFF00FF00);
        refilled = 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(refilled.load(), 0) << "the slot was rebuilt while its frame was being drawn";
    ASSERT_EQ(D3D9::ZamknijScene(), 0);
    parser.join();
    WaitForFrame();
    EXPECT_EQ(refilled.load(), 1);
    std::vector<uint32_t> p = ReadBack(0x00200000);
    ASSERT_FALSE(p.empty());
    // Every band is the red of the list the frame started with.
    for (int band = 0; band < 8; ++band) EXPECT_EQ(At(p, 320, 60 * band + 30), 0xFF0000u) << band;
    // The next frame draws the refilled list.
    p = Render(0x00300000);
    ASSERT_FALSE(p.empty());
    for (int band = 0; band < 8; ++band) EXPECT_EQ(At(p, 320, 60 * band + 30), 0x00FF00u) << band;
}

TEST_F(SlotTest, ListInitOfAnotherKeyDoesNotWaitForTheFrame) {
    // Three keys fill the three slots; the frame draws the least recently
    // built one, and a fourth key takes the next free slot without waiting.
    BuildList(0x00100000, 0xFFFF0000);
    BuildList(0x00200000, 0xFF00FF00);
    BuildList(0x00300000, 0xFF0000FF);
    ASSERT_EQ(D3D9::OtworzScene(INFINITE), 1);
    StartFrame(0x00400000, 0x00100000);
    std::atomic<int> built{0};
    std::thread parser([&] {
        BuildList(0x00500000, 0xFFFFFFFF);
        built = 1;
    });
    for (int i = 0; i < 2000 && !built.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(built.load(), 1);
    ASSERT_EQ(D3D9::ZamknijScene(), 0);
    parser.join();
    WaitForFrame();
    std::vector<uint32_t> p = ReadBack(0x00400000);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 320, 240), 0xFF0000u);
    // The slot of 0x200000 made way: it was the least recently used free one.
    EXPECT_EQ(HOLLY::PVR::FindDisplayList(0x200000, 0), nullptr);
    EXPECT_NE(HOLLY::PVR::FindDisplayList(0x300000, 0), nullptr);
}

// Vertices the parser adds after a frame has sized its vertex buffers are
// not drawn by that frame, and the frame leaves the parser's headers as they
// are: here the slot's count says one quad while two have arrived.
TEST_F(SlotTest, VerticesBeyondTheFramesCountsAreNotDrawnAndTheHeadersStay) {
    Stream s;
    AddQuad(s, {.y1 = 240, .argb = 0xFFFF0000});
    AddQuad(s, {.y0 = 240, .argb = 0xFF00FF00});
    s.EndOfList();
    DisplayList* d = StartList(0x00100000);
    ASSERT_NE(d, nullptr);
    SendBursts(s.w);
    ASSERT_EQ(d->headerCount, 2);
    ASSERT_EQ(d->vertexCount[0], 8);
    d->vertexCount[0] = 4;
    std::vector<uint32_t> p = Render();
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 320, 120), 0xFF0000u);
    EXPECT_EQ(At(p, 320, 360), 0x0000FFu);  // the border
    EXPECT_EQ(d->headers[1].stripLength, 4);
    EXPECT_EQ(d->headers[1].stripCount, 1);
    // Counted in full, the next frame draws both.
    d->vertexCount[0] = 8;
    p = Render(0x00300000);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(At(p, 320, 360), 0x00FF00u);
}

}  // namespace
