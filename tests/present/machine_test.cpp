// The whole machine in this process, headless: a guest boot program draws a
// frame buffer, writes the memory card's LCD and sets its beeper; the main
// loop presents its frames with the status line and the LCD; F11, F12 and the
// arrow keys reach the output window as they would from the keyboard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aica/aica.h"
#include "base/errors.h"
#include "base/text.h"
#include "core/holly/holly.h"
#include "core/shell/config.h"
#include "core/shell/mainloop.h"
#include "core/shell/shell.h"
#include "device_fixture.h"
#include "pvr/renderer.h"
#include "sh4/scif.h"
#include "video/menu.h"
#include "video/output.h"
#include "video/vmu.h"

namespace {

namespace fs = std::filesystem;
using namespace presenttest;

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteFile(const fs::path& p, const std::string& data) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
}

// One process per test (ctest runs them apart): the machine is started once.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("zk_machine_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string bios = ReadFile(std::string(ZK_GUEST_DIR) + "/present_boot.bin");
        ASSERT_FALSE(bios.empty());
        bios.resize(0x200000, '\0');
        WriteFile(dir / "ROM" / "BIOS_EU.bin", bios);
        WriteFile(dir / "ROM" / "FLASH_EU.bin", std::string(0x20000, '\xFF'));
        WriteFile(dir / "Zelkora.ini", "[Settings]\r\nregion=2\r\nSH4core=0\r\ninfo1=1\r\nLCD=3\r\n");
        WriteFile(dir / "Maple.ini", "[PortA]\nAdres0x01 = ZelkoraVMU.dll\n");
        WriteFile(dir / "ZelkoraVMU.ini", "[PortA]\nSlot1 = card1.bin\nSlot2 = card2.bin\n");
        WriteFile(dir / "Wtyczki" / "ZelkoraVMU.so", ReadFile(std::string(ZK_BINARY_DIR) + "/run/Wtyczki/ZelkoraVMU.so"));
        for (const char* n : {"VS.hlsl", "PS.hlsl"})
            WriteFile(dir / n, ReadFile(fs::path(ZK_SOURCE_DIR) / "tools" / "rundir" / n));
        capture = (dir / "sound.raw").string();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        fs::current_path(dir);
        Start();
    }
    void TearDown() override {
        if (started) {
            VMU::Release();
            Zelkora::Zamknij();
        }
        fs::current_path(old);
        fs::remove_all(dir);
    }
    // The start-up order of the program.
    void Start() {
        using namespace Zelkora;
        SCIF::ResetLogFile();
        HOLLY::Reset();
        AICA::Reset();
        VMU::Reset();
        MainLog.SetFileName("Dziennik.txt");
        MainLog.SetLevel(5);
        ASSERT_EQ(MainLog.Open(), 0);
        UtworzOkno(nullptr);
        ASSERT_EQ(Przygotuj(), 0) << ErrorChain::Get().CStr();
        UiPacer.SetRate(100, 1, 100);
        ASSERT_EQ(HOLLY::Uruchom(nullptr), 0) << ErrorChain::Get().CStr();
        ASSERT_EQ(AICA::Uruchom(HOLLY::GetWindow()), 0) << ErrorChain::Get().CStr();
        ASSERT_EQ(VMU::Uruchom(), 0) << ErrorChain::Get().CStr();
        ASSERT_EQ(VMU::UstawPozycje(576, 12), 0);
        started = true;
        g_LoopSteps.sampleClock();
        Sh4Pacer.Restart();
    }
    // Main-loop passes for `seconds` of host time.
    void Run(double seconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int32_t quit = 0;
        WPARAM code = 0;
        while (std::chrono::steady_clock::now() < end && !quit) ASSERT_EQ(Zelkora::RunPass(&quit, &code), 0);
    }
    // Passes until `done` holds, for at most `seconds` (a loaded host presents few frames).
    template <class F>
    void RunUntil(F done, double seconds) {
        for (int i = 0; i < (int)(seconds * 20) && !done(); ++i) Run(0.05);
    }
    void Key(WPARAM vk) { PostMessageA(HOLLY::GetWindow(), WM_KEYDOWN, vk, 0); }
    Image Shown() {
        EXPECT_EQ(D3D9::OtworzScene(INFINITE), 1);
        Image img = ReadBackBuffer(D3D9::GetDevice());
        D3D9::ZamknijScene();
        return img;
    }

    fs::path old, dir;
    std::string capture;
    bool started = false;
};

bool Near(uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
        if (std::abs((int)((a >> s) & 0xFF) - (int)((b >> s) & 0xFF)) > 8) return false;
    return true;
}

TEST_F(MachineTest, GuestFramesArePresentedWithTheStatusLineAndTheCardsLcd) {
    RunUntil([] { return VMU::IsBlank() == 0; }, 10);
    Run(1.5);
    const HOLLY::OutputState& o = HOLLY::g_Output;
    // Frames are presented, at most one per emulated frame (NTSC timing:
    // about 60 a second; a short period after a stall may count a few more).
    // How many a host presents depends on its load, so no lower rate is
    // asked for here.
    RunUntil([&] { return o.framesPerSecond > 0.0; }, 10);
    EXPECT_GT(o.framesPerSecond, 0.0);
    EXPECT_LT(o.framesPerSecond, 75.0);
    Image img = Shown();
    ASSERT_EQ(img.width, 640);
    SaveForViewing(img, (old / "frame_with_status_line_and_lcd").string());
    // The four quarters of the guest's 565 frame buffer.
    EXPECT_TRUE(Near(img.At(100, 200), 0xFF0000)) << std::hex << img.At(100, 200);
    EXPECT_TRUE(Near(img.At(500, 200), 0x00FF00)) << std::hex << img.At(500, 200);
    EXPECT_TRUE(Near(img.At(100, 400), 0x0000FF)) << std::hex << img.At(100, 400);
    EXPECT_TRUE(Near(img.At(500, 400), 0xFFFFFF)) << std::hex << img.At(500, 400);
    // The status line: white and black text over the red quarter's top rows.
    int white = 0, black = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 320; ++x) {
            uint32_t p = img.At(x, y);
            white += p == 0xFFFFFF;
            black += p == 0x000000;
        }
    EXPECT_GT(white, 60);
    EXPECT_GT(black, 30);
    // The LCD at (576, 12), level 3: the guest darkened the left half of its
    // top 16 rows; the rest is opaque white.
    EXPECT_EQ(img.At(576 + 2, 12 + 2), 0x000000u);
    EXPECT_EQ(img.At(576 + 23, 12 + 15), 0x000000u);
    EXPECT_EQ(img.At(576 + 24, 12 + 2), 0xFFFFFFu);
    EXPECT_EQ(img.At(576 + 2, 12 + 16), 0xFFFFFFu);
    EXPECT_EQ(img.At(576 + 47, 12 + 31), 0xFFFFFFu);

    // Once a render has been started the picture comes from the render
    // target of FB_R_SOF1; there is none for this address, so only the
    // clear colour shows under the status line and the LCD.
    HOLLY::Reg(HOLLY::STARTRENDER) = 1;
    RunUntil([] { return HOLLY::Reg(HOLLY::STARTRENDER) == 0; }, 10);
    img = Shown();
    EXPECT_EQ(img.At(100, 200), 0x000000u);
    EXPECT_EQ(img.At(500, 400), 0x000000u);
    EXPECT_EQ(img.At(576 + 2, 12 + 20), 0xFFFFFFu);
    EXPECT_EQ(HOLLY::Reg(HOLLY::STARTRENDER), 0u);
}

TEST_F(MachineTest, F11SavesTheShownPictureAsABmpNamedByTheDate) {
    Run(1.0);
    std::string file = std::string("Zrzuty/") + Text::FormatDate(time(nullptr)).CStr() + ".bmp";
    ASSERT_FALSE(fs::exists("Zrzuty"));
    Key(VK_F11);
    RunUntil([&] { return fs::exists(file); }, 10);
    ASSERT_TRUE(fs::exists(file));
    std::string b = ReadFile(file);
    ASSERT_EQ(b.size(), 921654u);
    auto u32 = [&](size_t at) { return (uint32_t)(uint8_t)b[at] | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at + 2] << 16 |
                                       (uint32_t)(uint8_t)b[at + 3] << 24; };
    EXPECT_EQ(u32(18), 640u);
    EXPECT_EQ(u32(22), 480u);
    EXPECT_EQ(b[28], 24);
    // From video memory, widened from 565: the file's first row is the
    // picture's bottom row (blue, then white); its last row is the top (red, green).
    auto px = [&](int x, int fileRow) {
        size_t at = 54 + (size_t)fileRow * 1920 + (size_t)x * 3;
        return (uint32_t)(uint8_t)b[at + 2] << 16 | (uint8_t)b[at + 1] << 8 | (uint8_t)b[at];
    };
    EXPECT_EQ(px(10, 0), 0x0000FFu);
    EXPECT_EQ(px(630, 0), 0xFFFFFFu);
    EXPECT_EQ(px(10, 479 - 100), 0xFF0000u);
    EXPECT_EQ(px(630, 479 - 100), 0x00FF00u);
    // The request is taken once.
    EXPECT_EQ(HOLLY::g_Output.screenshotRequest, 0);
}

TEST_F(MachineTest, F12OpensTheMenuAndArrowKeysChangeRendererOptions) {
    Run(0.5);
    int32_t shadows = HOLLY::PVR::g_RendererOptions.shadows;
    int32_t sorting = HOLLY::PVR::g_RendererOptions.sorting;
    Key(VK_F12);
    RunUntil([] { return MENU::GetState() == MENU::OPEN; }, 10);
    ASSERT_EQ(MENU::GetState(), MENU::OPEN);
    Key(VK_RIGHT);  // sorting
    for (int i = 0; i < 3; ++i) Key(VK_DOWN);
    Key(VK_LEFT);  // shadows
    RunUntil([] { return MENU::GetSelected() == 3; }, 5);
    Run(0.2);
    EXPECT_EQ(HOLLY::PVR::g_RendererOptions.sorting, sorting < 2 ? sorting + 1 : 2);
    EXPECT_EQ(HOLLY::PVR::g_RendererOptions.shadows, shadows > 0 ? shadows - 1 : 0);
    EXPECT_EQ(MENU::GetSelected(), 3);
    Image img = Shown();
    ASSERT_EQ(img.width, 640);
    SaveForViewing(img, (old / "frame_with_menu").string());
    // The grey panel covers the middle of the picture.
    uint32_t p = img.At(320, 420);
    EXPECT_TRUE(Near(p, 0x858585) || Near(p, 0x878787) || Near(p, 0x7F7F7F)) << std::hex << p;
    Key(VK_ESCAPE);
    RunUntil([] { return !MENU::IsOpen(); }, 10);
    EXPECT_EQ(MENU::IsOpen(), 0);
}

TEST_F(MachineTest, BeeperToneOfTheGuestsWordReachesTheSoundDevice) {
    Run(2.5);
    VMU::Release();
    Zelkora::Zamknij();
    started = false;
    std::string bytes = ReadFile(capture);
    std::vector<int16_t> s(bytes.size() / 2);
    memcpy(s.data(), bytes.data(), s.size() * 2);
    size_t frames = s.size() / 2;
    ASSERT_GT(frames, 44100u / 2);
    // Rising edges of the left channel over the loudest half second: the
    // word 200/100 plays 2,000,000 / 200 = 10,000 Hz.
    size_t first = 0;
    while (first < frames && s[2 * first] == 0) ++first;
    first += 2048;
    const size_t span = 22050;
    ASSERT_LT(first + span, frames) << "no tone";
    int rises = 0;
    for (size_t i = first + 1; i < first + span; ++i) rises += s[2 * (i - 1)] < 0 && s[2 * i] >= 0;
    EXPECT_NEAR(rises, 5000, 50);
}

}  // namespace
