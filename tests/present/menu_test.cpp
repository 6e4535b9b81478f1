// The settings menu: the keys of the output window change the renderer
// options and the overlay settings within their ranges, the panel opens and
// closes over a third of a second, and the drawn menu is saved for viewing.
#include <gtest/gtest.h>

#include "base/clock.h"
#include "core/shell/config.h"
#include "device_fixture.h"
#include "pvr/renderer.h"
#include "video/menu.h"

namespace {

using namespace presenttest;
using HOLLY::PVR::g_RendererOptions;

constexpr uint32_t UP = 0x1, DOWN = 0x2, RIGHT = 0x4, LEFT = 0x8, ENTER = 0x10, ESC = 0x20, F12 = 0x400;

class MenuTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        PerfClock::frequency = 3000000;  // 10,000 ticks an animation unit
        PerfClock::now = 1000000000;
        g_RendererOptions = {};
        g_MainConfig.lcd = 0;
        g_MainConfig.info1 = 0;
        MENU::Reset("Arial", 12, 2);
        ASSERT_EQ(MENU::Uruchom(), 0);
    }
    void TearDown() override {
        MENU::Release();
        DeviceTest::TearDown();
    }
    // Animation units of 1/300 s.
    void Advance(int units) { PerfClock::now += (int64_t)units * 10000; }
};

TEST_F(MenuTest, KeysWalkTheItemsAndKeepValuesInTheirRanges) {
    // Closed: only F12 counts.
    MENU::HandleKeys(RIGHT);
    MENU::HandleKeys(DOWN);
    EXPECT_EQ(g_RendererOptions.sorting, 0);
    EXPECT_EQ(MENU::GetSelected(), 0);
    MENU::HandleKeys(F12);
    EXPECT_EQ(MENU::GetState(), MENU::OPENING);

    struct Step {
        uint32_t key;
        int32_t selected;
        int32_t sorting, alphaTests, zWrites, shadows, lcd, wireframe, info1;
    };
    const Step steps[] = {
        {UP, 0, 0, 0, 0, 0, 0, 0, 0},     // nothing above slot 0
        {LEFT, 0, 0, 0, 0, 0, 0, 0, 0},   // sorting at its minimum
        {RIGHT, 0, 1, 0, 0, 0, 0, 0, 0},
        {RIGHT, 0, 2, 0, 0, 0, 0, 0, 0},
        {RIGHT, 0, 2, 0, 0, 0, 0, 0, 0},  // and at its maximum
        {DOWN, 1, 2, 0, 0, 0, 0, 0, 0},
        {RIGHT, 1, 2, 1, 0, 0, 0, 0, 0},  // a toggle flips either way
        {RIGHT, 1, 2, 0, 0, 0, 0, 0, 0},
        {LEFT, 1, 2, 1, 0, 0, 0, 0, 0},
        {DOWN, 2, 2, 1, 0, 0, 0, 0, 0},
        {LEFT, 2, 2, 1, 1, 0, 0, 0, 0},
        {DOWN, 3, 2, 1, 1, 0, 0, 0, 0},
        {RIGHT, 3, 2, 1, 1, 1, 0, 0, 0},
        {RIGHT, 3, 2, 1, 1, 2, 0, 0, 0},
        {RIGHT, 3, 2, 1, 1, 3, 0, 0, 0},
        {RIGHT, 3, 2, 1, 1, 3, 0, 0, 0},  // shadows stay at 3
        {DOWN, 4, 2, 1, 1, 3, 0, 0, 0},
        {LEFT, 4, 2, 1, 1, 3, 0, 0, 0},   // LCD stays at 0
        {RIGHT, 4, 2, 1, 1, 3, 1, 0, 0},
        {DOWN, 5, 2, 1, 1, 3, 1, 0, 0},
        {RIGHT, 5, 2, 1, 1, 3, 1, 1, 0},
        {DOWN, 6, 2, 1, 1, 3, 1, 1, 0},
        {RIGHT, 6, 2, 1, 1, 3, 1, 1, 1},
        {DOWN, 6, 2, 1, 1, 3, 1, 1, 1},   // slots 7-14 are empty
        {UP, 5, 2, 1, 1, 3, 1, 1, 1},
    };
    for (const Step& s : steps) {
        MENU::HandleKeys(s.key);
        SCOPED_TRACE(testing::Message() << "key " << s.key << " at slot " << s.selected);
        EXPECT_EQ(MENU::GetSelected(), s.selected);
        EXPECT_EQ(g_RendererOptions.sorting, s.sorting);
        EXPECT_EQ(g_RendererOptions.alphaTests, s.alphaTests);
        EXPECT_EQ(g_RendererOptions.zWrites, s.zWrites);
        EXPECT_EQ(g_RendererOptions.shadows, s.shadows);
        EXPECT_EQ(g_MainConfig.lcd, s.lcd);
        EXPECT_EQ(g_RendererOptions.wireframe, s.wireframe);
        EXPECT_EQ(g_MainConfig.info1, s.info1);
    }
    EXPECT_EQ(MENU::GetState(), MENU::OPENING);
    MENU::HandleKeys(ENTER);
    EXPECT_EQ(MENU::GetState(), MENU::CLOSING);
}

TEST_F(MenuTest, ValueTextsOfSettingsOutsideTheirLabelsShowTheNearestLabel) {
    struct Case {
        int32_t slot;
        int32_t* setting;
        int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {3, &g_RendererOptions.shadows, 3, "Z-pass"},  {3, &g_RendererOptions.shadows, 7, "Z-pass"},
        {3, &g_RendererOptions.shadows, -2, "OFF"},    {0, &g_RendererOptions.sorting, 2, "Alternate"},
        {0, &g_RendererOptions.sorting, 1000, "Alternate"}, {4, &g_MainConfig.lcd, 2, "Normal"},
        {6, &g_MainConfig.info1, 5, "ON"},             {6, &g_MainConfig.info1, 1, "ON"},
    };
    for (const Case& c : cases) {
        *c.setting = c.value;
        EXPECT_STREQ(MENU::ValueText(MENU::g_Items[c.slot]).CStr(), c.text) << c.slot << " = " << c.value;
    }
    // A drawn menu with such values reads only its labels.
    g_RendererOptions.shadows = 99;
    g_MainConfig.info1 = -5;
    MENU::HandleKeys(F12);
    Advance(150);
    Frame(0xFF000000, [&] { EXPECT_EQ(MENU::Draw(&mode), 0); });
}

TEST_F(MenuTest, PanelOpensAndClosesOverAThirdOfASecond) {
    MENU::HandleKeys(F12);
    Advance(50);
    EXPECT_EQ(MENU::Draw(&mode), 0);
    EXPECT_EQ(MENU::GetState(), MENU::OPENING);
    EXPECT_EQ(MENU::GetProgress(), 50);
    MENU::HandleKeys(F12);  // opening -> closing
    EXPECT_EQ(MENU::GetState(), MENU::CLOSING);
    MENU::HandleKeys(F12);  // ignored while closing
    EXPECT_EQ(MENU::GetState(), MENU::CLOSING);
    Advance(30);
    MENU::Draw(&mode);
    EXPECT_EQ(MENU::GetProgress(), 20);
    Advance(15);
    MENU::HandleKeys(ESC);  // restarts the close from the current progress
    Advance(15);
    MENU::Draw(&mode);
    EXPECT_EQ(MENU::GetProgress(), 5);
    EXPECT_EQ(MENU::IsOpen(), 1);
    Advance(15);
    MENU::Draw(&mode);
    EXPECT_EQ(MENU::GetState(), MENU::CLOSED);
    EXPECT_EQ(MENU::IsOpen(), 0);

    // After a long pause a frame takes at most one second's worth.
    MENU::HandleKeys(F12);
    Advance(1500);  // five seconds
    MENU::Draw(&mode);
    EXPECT_EQ(MENU::GetState(), MENU::OPEN);
    EXPECT_EQ(MENU::GetProgress(), 100);
}

TEST_F(MenuTest, OpenMenuIsDrawnAsAGreyPanelWithItsCaptions) {
    g_RendererOptions.sorting = 1;
    MENU::HandleKeys(F12);
    Advance(150);
    // A blue picture under the menu.
    Frame(0xFF0000FF, [&] { EXPECT_EQ(MENU::Draw(&mode), 0); });
    ASSERT_EQ(MENU::GetState(), MENU::OPEN);
    Image img = ReadBackBuffer(dev);
    ASSERT_EQ(img.width, 640);
    SaveForViewing(img, "menu");
    // Outside the panel (80 % of the screen, centred) the picture stays.
    EXPECT_EQ(img.At(10, 10), 0x0000FFu);
    EXPECT_EQ(img.At(630, 470), 0x0000FFu);
    // Inside, grey 0x808080 at alpha 240/255 over the blue.
    uint32_t p = img.At(320, 420);
    EXPECT_NEAR((int)(p >> 16), 0x78, 3);
    EXPECT_NEAR((int)(p & 0xFF), 0x87, 3);
    // The captions' light text lies left of the centre on each line, the
    // values right of it.
    int light = 0, lightRight = 0;
    for (int y = 60; y < 240; ++y)
        for (int x = 64; x < 640 - 64; ++x) {
            uint32_t q = img.At(x, y);
            if ((q >> 16) > 0xC0 && ((q >> 8) & 0xFF) > 0xC0) (x < 320 ? light : lightRight) += 1;
        }
    EXPECT_GT(light, 200);
    EXPECT_GT(lightRight, 100);
}

}  // namespace
