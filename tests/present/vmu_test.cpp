// The memory card's LCD over the picture and its beeper: bitmaps from the
// card's memory drawn at the card's levels, square waves at 2,000,000 / period
// Hz through the sound device, silence for words the beeper does not play.
#include <gtest/gtest.h>

#include <dsound.h>

#include <cstring>
#include <vector>

#include "aica/ds8.h"
#include "core/shell/config.h"
#include "device_fixture.h"
#include "video/vmu.h"

namespace {

using namespace presenttest;

uint8_t g_Lcd[192];
uint8_t g_Beeper[4];
bool g_Card = true;

void* Query(int32_t code) {
    if (!g_Card) return nullptr;
    return code == 1 ? (void*)g_Lcd : code == 2 ? (void*)g_Beeper : nullptr;
}

void SetPixel(int x, int y) { g_Lcd[191 - (6 * y + x / 8)] |= (uint8_t)(1u << (x & 7)); }

class VmuTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        memset(g_Lcd, 0, sizeof g_Lcd);
        memset(g_Beeper, 0, sizeof g_Beeper);
        g_Card = true;
        g_MainConfig.lcd = 3;
        zp::sound::SetManualRender(true);
        DS8::Reset();
        ASSERT_EQ(DS8::Uruchom(window), 0);
        VMU::Reset();
        VMU::g_Query = Query;
        ASSERT_EQ(VMU::Uruchom(), 0);
        ASSERT_EQ(VMU::UstawPozycje(576, 12), 0);
    }
    void TearDown() override {
        VMU::Release();
        DS8::Release();
        DeviceTest::TearDown();
    }
    // The overlay over a mid-grey picture.
    Image Shown() {
        Frame(0xFF808080, [&] { EXPECT_EQ(VMU::Pokaz(), 0); });
        return ReadBackBuffer(dev);
    }
    // One second of the device's output, left channel.
    std::vector<int16_t> Sound() {
        std::vector<int16_t> out(2 * zp::sound::kRate);
        zp::sound::Render(out.data(), zp::sound::kRate);
        std::vector<int16_t> left(zp::sound::kRate);
        for (size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
        return left;
    }
    static int Rises(const std::vector<int16_t>& s) {
        int n = 0;
        for (size_t i = 1; i < s.size(); ++i) n += s[i - 1] < 0 && s[i] >= 0;
        return n;
    }
};

TEST_F(VmuTest, BitmapPixelsLandAtTheirPlacesAtTheLevelsAlphas) {
    SetPixel(0, 0);
    SetPixel(47, 0);
    SetPixel(0, 31);
    SetPixel(10, 20);
    struct Level {
        int32_t lcd;
        uint32_t dark, clear;  // expected grey levels over 0x80
    };
    // Over grey 0x80: black at the dark alpha, white at the clear alpha.
    const Level levels[] = {{3, 0x00, 0xFF}, {2, 0x20, 0xCF}, {1, 0x40, 0x9F}};
    for (const Level& l : levels) {
        g_MainConfig.lcd = l.lcd;
        // The level alone changed: the same bitmap is converted again.
        ASSERT_EQ(VMU::Obsluga(), 0);
        Image img = Shown();
        ASSERT_EQ(img.width, 640);
        if (l.lcd == 2) SaveForViewing(img, "vmu_overlay");
        SCOPED_TRACE(l.lcd);
        for (auto [x, y] : {std::pair{0, 0}, {47, 0}, {0, 31}, {10, 20}})
            EXPECT_NEAR((int)(img.At(576 + x, 12 + y) & 0xFF), (int)l.dark, 2) << x << "," << y;
        for (auto [x, y] : {std::pair{1, 0}, {46, 0}, {0, 30}, {11, 20}, {47, 31}})
            EXPECT_NEAR((int)(img.At(576 + x, 12 + y) & 0xFF), (int)l.clear, 2) << x << "," << y;
        // Outside the 48 x 32 pixels the picture is untouched.
        EXPECT_EQ(img.At(575, 12), 0x808080u);
        EXPECT_EQ(img.At(624, 12), 0x808080u);
        EXPECT_EQ(img.At(576, 44), 0x808080u);
    }
}

TEST_F(VmuTest, BlankBitmapAndMissingCardDrawNothing) {
    ASSERT_EQ(VMU::Obsluga(), 0);
    EXPECT_EQ(VMU::IsBlank(), 1);
    EXPECT_EQ(Shown().At(600, 20), 0x808080u);
    SetPixel(24, 8);
    ASSERT_EQ(VMU::Obsluga(), 0);
    EXPECT_EQ(VMU::IsBlank(), 0);
    Image img = Shown();
    EXPECT_EQ(img.At(600, 20), 0x000000u);
    EXPECT_EQ(img.At(601, 20), 0xFFFFFFu);
    g_Card = false;
    memset(g_Lcd, 0, sizeof g_Lcd);
    g_Beeper[0] = 200;
    g_Beeper[1] = 100;
    ASSERT_EQ(VMU::Obsluga(), 0);
    EXPECT_EQ(VMU::IsBlank(), 0);  // the last bitmap stays
    EXPECT_EQ(Rises(Sound()), 0);
}

TEST_F(VmuTest, BeeperPlaysTheSquareWaveOfItsWord) {
    struct Case {
        uint8_t period, onTime;
        int hz;  // 0: silence
    };
    const Case cases[] = {{200, 100, 10000}, {250, 125, 8000}, {99, 50, 0},
                          {200, 201, 0},     {0, 0, 0},        {200, 0, 0},      {200, 100, 10000}};
    for (const Case& c : cases) {
        // A changed word stops the sound first; even a word equal to an
        // earlier one refills it after another word came between.
        g_Beeper[0] = c.period;
        g_Beeper[1] = c.onTime;
        ASSERT_EQ(VMU::Obsluga(), 0);
        std::vector<int16_t> s = Sound();
        SCOPED_TRACE(testing::Message() << int(c.period) << "/" << int(c.onTime));
        if (c.hz == 0) {
            EXPECT_EQ(Rises(s), 0);
        } else {
            EXPECT_NEAR(Rises(s), c.hz, c.hz / 100);
        }
    }
    // The same word on later passes keeps the sound going.
    ASSERT_EQ(VMU::Obsluga(), 0);
    EXPECT_NEAR(Rises(Sound()), 10000, 100);
    // Bytes 2 and 3 take part in the change test only.
    g_Beeper[2] = 1;
    ASSERT_EQ(VMU::Obsluga(), 0);
    EXPECT_NEAR(Rises(Sound()), 10000, 100);
}

TEST(VmuWave, TenKilohertzIsHalfLowAndHalfHigh) {
    std::vector<uint8_t> s(1000);
    VMU::FillSquareWave(s.data(), (uint32_t)s.size(), 200, 100, 64);
    EXPECT_EQ(s[0], 192);
    for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i], i % 2 ? 192 : 64) << i;
    // 250/50: one period is 2.5 samples, low a fifth of the time.
    VMU::FillSquareWave(s.data(), (uint32_t)s.size(), 250, 50, 64);
    int low = 0;
    for (uint8_t v : s) low += v == 64;
    EXPECT_NEAR(low, 200, 2);
}

}  // namespace
