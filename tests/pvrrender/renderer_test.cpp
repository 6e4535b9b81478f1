// The renderer's handshake with the machine: STARTRENDER wakes the render
// thread, which arms the render-done countdown after its frame; the main
// thread counts it down and raises the render-done interrupt. Render targets
// are found by frame-buffer address, display lists by the masked PARAM_BASE.
#include <chrono>
#include <thread>

#include "../holly/holly_fixture.h"
#include "pvr/displaylist.h"
#include "pvr/renderer.h"

namespace {

using namespace HOLLY::PVR;

constexpr uint32_t SB_ISTNRM_ADDR = 0x005F6900;

class RendererTest : public HollyTest {
protected:
    void SetUp() override {
        HollyTest::SetUp();
        ASSERT_EQ(Uruchom(), 0);
    }
    void TearDown() override {
        Stop();
        HollyTest::TearDown();
    }
    // Waits for the render thread to finish its frame.
    static bool WaitArmed() {
        for (int i = 0; i < 2000; ++i) {
            if (__atomic_load_n(&RenderCountdown, __ATOMIC_SEQ_CST) == RENDER_DONE_DELAY) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(RendererTest, CountdownTable) {
    struct Case { int32_t start, count, after; bool raised; };
    const Case cases[] = {
        {-1, 100, -1, false},       // idle: nothing happens
        {-1, -1, -1, false},
        {1000, 400, 600, false},
        {1000, 1000, -1, true},     // reaching zero completes
        {1000, 5000, -1, true},
        {250000, -1, -1, true},     // a sleeping SH-4 completes at once
    };
    for (const Case& c : cases) {
        HOLLY::ResetInterrupts();
        RenderCountdown = c.start;
        RenderCount = 0;
        CountDownRender(c.count);
        EXPECT_EQ(RenderCountdown, c.after) << c.start << " " << c.count;
        EXPECT_EQ((R32(SB_ISTNRM_ADDR) & RENDER_DONE_BITS) == RENDER_DONE_BITS, c.raised) << c.start;
        EXPECT_EQ(RenderCount, c.raised ? 1 : 0);
    }
}

TEST_F(RendererTest, StartRenderWithoutAListStillEndsInTheRenderDoneInterrupt) {
    W32(HOLLY::PARAM_BASE, 0x00300000);  // no slot has this key
    W32(HOLLY::FB_W_SOF1, 0x00200000);
    W32(HOLLY::STARTRENDER, 1);
    ASSERT_TRUE(WaitArmed());
    EXPECT_EQ(R32(SB_ISTNRM_ADDR) & RENDER_DONE_BITS, 0u);
    HOLLY::StepTiming(1, RENDER_DONE_DELAY, RENDER_DONE_DELAY);
    EXPECT_EQ(R32(SB_ISTNRM_ADDR) & RENDER_DONE_BITS, RENDER_DONE_BITS);
    // The target is taken for the frame buffer, with no list drawn into it.
    RenderTarget* t = FindRenderTarget(0x00200000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->listKey, -1);
    EXPECT_EQ(FindRenderTarget(0x00400000), nullptr);
    // SOFTRESET bit 1 clears the render-done bits.
    W32(HOLLY::SOFTRESET, 2);
    EXPECT_EQ(R32(SB_ISTNRM_ADDR) & RENDER_DONE_BITS, 0u);
}

TEST_F(RendererTest, TheListIsFoundByTheMaskedParameterBase) {
    DisplayList* slot = FindDisplayList(0x00100000, 1);
    ASSERT_NE(slot, nullptr);
    slot->key = 0x00100000;
    // PARAM_BASE carries low bits that TA_ISP_BASE & 0xF00000 dropped.
    W32(HOLLY::PARAM_BASE, 0x00100400);
    W32(HOLLY::FB_W_SOF1, 0x01000000);
    W32(HOLLY::STARTRENDER, 1);
    ASSERT_TRUE(WaitArmed());
    RenderTarget* t = FindRenderTarget(0x01000000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->listKey, 0x00100400);
}

TEST_F(RendererTest, ThreeTargetsReusedLeastRecentlyUsedFirst) {
    const uint32_t addresses[] = {0x100000, 0x200000, 0x300000, 0x100000, 0x400000};
    for (uint32_t a : addresses) {
        RenderCountdown = -1;
        W32(HOLLY::PARAM_BASE, 0x00700000);
        W32(HOLLY::FB_W_SOF1, a);
        W32(HOLLY::STARTRENDER, 1);
        ASSERT_TRUE(WaitArmed());
    }
    // 0x100000 was used again, so 0x200000 made room for 0x400000.
    EXPECT_NE(FindRenderTarget(0x100000), nullptr);
    EXPECT_EQ(FindRenderTarget(0x200000), nullptr);
    EXPECT_NE(FindRenderTarget(0x300000), nullptr);
    EXPECT_NE(FindRenderTarget(0x400000), nullptr);
}

TEST_F(RendererTest, PaletteAndFogWritesMarkTheirReload) {
    // Both marks are set at start.
    EXPECT_EQ(TakeDirty(DIRTY_PALETTE), DIRTY_PALETTE);
    EXPECT_EQ(TakeDirty(DIRTY_FOG), DIRTY_FOG);
    EXPECT_EQ(TakeDirty(DIRTY_PALETTE | DIRTY_FOG), 0u);
    W32(HOLLY::PALETTE_RAM + 0x10, 0x1234);
    EXPECT_EQ(TakeDirty(DIRTY_FOG), 0u);
    EXPECT_EQ(TakeDirty(DIRTY_PALETTE), DIRTY_PALETTE);
    W32(HOLLY::FOG_TABLE + 4, 0x80);
    EXPECT_EQ(TakeDirty(DIRTY_FOG), DIRTY_FOG);
}

}  // namespace
