// The controller mapping window, driven from a second thread as a user
// would: a click on an input's button, then the wanted control moved; OK
// writes ZelkoraPAD.ini, Cancel leaves it alone. The window is saved as an
// image when it closes.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "input_fixture.h"

namespace {

using namespace MaplePlugin;

class MappingTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_TRUE(api.Load("ZelkoraPAD.so"));
    // The window under test must be the process's first top-level window.
    DestroyWindow(window);
    window = nullptr;
  }
  void TearDown() override {
    if (api.module) {
      api.uwolnij();
      FreeLibrary(api.module);
    }
    unsetenv("ZELKORA_SNAPSHOT");
    InputTest::TearDown();
  }

  static std::string Text(HWND h) {
    char buffer[256] = {};
    GetWindowTextA(h, buffer, sizeof buffer);
    return buffer;
  }
  // Waits (at most 5 s) until ready() holds.
  template <typename F>
  static bool WaitFor(F ready) {
    for (int i = 0; i < 500; ++i) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  static HWND FindConfigWindow() {
    HWND h = nullptr;
    WaitFor([&] {
      h = GetForegroundWindow();
      return h && Text(h) == "Zelkora PAD";
    });
    return h;
  }
  static void Click(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
  }

  PluginApi api;
};

constexpr int kButtonA = 209, kButtonR = 201, kDigital = 301, kOk = 1, kCancel = 2, kCombo = 100;

TEST_F(MappingTest, CapturedMappingsAreSavedOnOk) {
  AttachPad();
  std::string guid = PadGuid();
  WriteFile("ZelkoraPAD.ini", "[Urzadzenia]\nPortA = " + guid + "\n[" + guid + "]\nFlagi = 0\nPrzypis_2 = PSHBUTTON_0\n");
  ASSERT_EQ(api.przygotuj("."), 0);
  std::string image = workDir + "/mapping.bmp";
  setenv("ZELKORA_SNAPSHOT", image.c_str(), 1);

  std::string failure;
  std::thread user([&] {
    HWND dialog = FindConfigWindow();
    if (!dialog) {
      failure = "no mapping window";
      return;
    }
    HWND a = GetDlgItem(dialog, kButtonA);
    // The buttons show the settings' mappings once the device is opened.
    if (!WaitFor([&] { return Text(a) == "PSHBUTTON_0"; })) failure += "loaded mapping shows " + Text(a) + "; ";
    Click(dialog, kButtonA);
    if (!WaitFor([&] { return Text(a) == "<?>"; })) failure += "no capture; ";
    SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
    if (!WaitFor([&] { return Text(a) == "PSHBUTTON_3"; })) failure += "A shows " + Text(a) + "; ";
    SDL_JoystickSetVirtualButton(pad, 3, SDL_RELEASED);
    // An axis resting at its maximum is not taken; one moved off it is.
    HWND r = GetDlgItem(dialog, kButtonR);
    SDL_JoystickSetVirtualAxis(pad, 5, 32767);
    Click(dialog, kButtonR);
    if (!WaitFor([&] { return Text(r) == "<?>"; })) failure += "no capture for R; ";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (Text(r) != "<?>") failure += "R took an axis at its maximum: " + Text(r) + "; ";
    SDL_JoystickSetVirtualAxis(pad, 5, 30000);
    if (!WaitFor([&] { return Text(r) == "ABSAXIS_5"; })) failure += "R shows " + Text(r) + "; ";
    SDL_JoystickSetVirtualAxis(pad, 5, 0);
    Click(dialog, kDigital);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Click(dialog, kOk);
  });
  int32_t result = api.konfiguruj(0x20, nullptr);
  user.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(failure, "");
  std::string ini = ReadFile("ZelkoraPAD.ini");
  EXPECT_NE(ini.find("PortA = " + guid), std::string::npos) << ini;
  EXPECT_NE(ini.find("Przypis_2 = PSHBUTTON_3"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Przypis_16 = ABSAXIS_5"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Flagi = 2"), std::string::npos) << ini;
  std::string bmp = ReadFile(image);
  ASSERT_GT(bmp.size(), 54u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");

  // The saved GUID reads back as the same device: the port starts with it.
  api.uwolnij();
  ASSERT_EQ(api.przygotuj("."), 0);
  HWND output = CreateWindowExA(0, "ZelkoraInputTest", "Output", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_EQ(api.uruchom(0x20, output), 0);
  SDL_JoystickSetVirtualButton(pad, 3, SDL_PRESSED);
  uint32_t data = FunctionWord(FN_CONTROLLER), reply[8];
  ASSERT_EQ(api.transfer(Header(CMD_GETCOND, 0x20, 0, 1), &data, reply), 3);
  EXPECT_EQ(reply[2] & 0xFF, 0xFBu);
  api.zatrzymaj(0x20);
  DestroyWindow(output);
}

// A controller plugged in after start-up is listed (and, being the only
// one, chosen); Cancel then writes nothing.
TEST_F(MappingTest, HotPluggedControllerIsListedAndCancelWritesNothing) {
  ASSERT_EQ(api.przygotuj("."), 0);
  AttachPad();
  std::string failure;
  std::thread user([&] {
    HWND dialog = FindConfigWindow();
    if (!dialog) return;
    HWND a = GetDlgItem(dialog, kButtonA);
    Click(dialog, kButtonA);
    if (!WaitFor([&] { return Text(a) == "<?>"; })) failure += "no capture; ";
    // A second click on the same button ends the capture unchanged.
    Click(dialog, kButtonA);
    if (!WaitFor([&] { return Text(a) == "<undefined>"; })) failure += "A shows " + Text(a) + "; ";
    // A click on another button moves the capture there.
    HWND b = GetDlgItem(dialog, kButtonA - 1);
    Click(dialog, kButtonA);
    Click(dialog, kButtonA - 1);
    if (!WaitFor([&] { return Text(b) == "<?>" && Text(a) == "<undefined>"; }))
      failure += "capture did not move: " + Text(a) + " / " + Text(b) + "; ";
    SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED);
    if (!WaitFor([&] { return Text(b) == "PSHBUTTON_1"; })) failure += "B shows " + Text(b) + "; ";
    Click(dialog, kCancel);
  });
  EXPECT_EQ(api.konfiguruj(0x20, nullptr), 0);
  user.join();
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(Exists("ZelkoraPAD.ini"));
  EXPECT_EQ(api.konfiguruj(0x01, nullptr), 0);
  EXPECT_EQ(api.konfiguruj(0x08, nullptr), ERR_INTERNAL);
}

TEST_F(MappingTest, VirtualControllerRemovesThePortsDevice) {
  AttachPad();
  std::string guid = PadGuid();
  WriteFile("ZelkoraPAD.ini", "[Urzadzenia]\nPortA = " + guid + "\n[" + guid + "]\nPrzypis_2 = PSHBUTTON_0\n");
  ASSERT_EQ(api.przygotuj("."), 0);
  std::string failure;
  std::thread user([&] {
    HWND dialog = FindConfigWindow();
    if (!dialog) return;
    HWND combo = GetDlgItem(dialog, kCombo);
    PostMessageA(combo, CB_SETCURSEL, 0, 0);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kCombo, CBN_SELENDOK), (LPARAM)combo);
    HWND a = GetDlgItem(dialog, kButtonA);
    if (!WaitFor([&] { return Text(a) == "<undefined>"; })) failure += "A shows " + Text(a) + "; ";
    // Without a device a click starts no capture.
    Click(dialog, kButtonA);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Text(a) != "<undefined>") failure += "capture without a device; ";
    Click(dialog, kOk);
  });
  EXPECT_EQ(api.konfiguruj(0x20, nullptr), 0);
  user.join();
  EXPECT_EQ(failure, "");
  std::string ini = ReadFile("ZelkoraPAD.ini");
  EXPECT_EQ(ini.find("PortA"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[" + guid + "]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Przypis_2 = PSHBUTTON_0"), std::string::npos) << ini;
}

}  // namespace
