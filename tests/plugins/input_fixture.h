// Input plug-in tests: a window to cooperate with, an SDL virtual joystick
// standing in for a host controller (its rumble calls recorded), and the
// lines the plug-ins report through OutputDebugString.
#pragma once
#include <SDL.h>
#include <dinput.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "plugin_fixture.h"

class InputTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    current = this;
    zp::g_DebugOutput = [](const char* text) { current->debugLines.push_back(text); };
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // The first look at the screen makes this thread the one whose pump
    // turns SDL events into messages, as the program's main thread is.
    GetSystemMetrics(SM_CXSCREEN);
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc = {};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = "ZelkoraInputTest";
      ASSERT_NE(RegisterClassExA(&wc), 0);
      registered = true;
    }
    window = CreateWindowExA(0, "ZelkoraInputTest", "Output", WS_CAPTION, 0, 0, 320, 240, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
  }
  void TearDown() override {
    DetachPad();
    if (window) DestroyWindow(window);
    zp::g_DebugOutput = nullptr;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    ScratchDirTest::TearDown();
  }

  // A game controller with 6 axes, 13 buttons and one hat, with rumble.
  void AttachPad(bool rumble = true) {
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 6;
    d.nbuttons = 13;
    d.nhats = 1;
    d.name = "Zelkora Test Pad";
    d.userdata = this;
    if (rumble)
      d.Rumble = [](void* self, Uint16 low, Uint16 high) {
        static_cast<InputTest*>(self)->rumbles.emplace_back(low, high);
        return 0;
      };
    padIndex = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(padIndex, 0) << SDL_GetError();
    pad = SDL_JoystickOpen(padIndex);
    ASSERT_NE(pad, nullptr);
  }
  void DetachPad() {
    if (!pad) return;
    SDL_JoystickClose(pad);
    pad = nullptr;
    // The device index may have moved: find the virtual joystick again.
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickIsVirtual(i)) SDL_JoystickDetachVirtual(i);
    SDL_JoystickUpdate();
  }
  void Set(int a, int av, int b, int bv, int c, int cv, uint8_t hat, const std::vector<int>& held) {
    SDL_JoystickSetVirtualAxis(pad, a, Sint16(av));
    SDL_JoystickSetVirtualAxis(pad, b, Sint16(bv));
    SDL_JoystickSetVirtualAxis(pad, c, Sint16(cv));
    SDL_JoystickSetVirtualHat(pad, 0, hat);
    for (int i = 0; i < 13; ++i) {
      bool down = false;
      for (int h : held) down |= h == i;
      SDL_JoystickSetVirtualButton(pad, i, down ? SDL_PRESSED : SDL_RELEASED);
    }
  }
  // The instance GUID the platform gives the virtual pad, as settings text.
  static std::string PadGuid() {
    void* di = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &di, nullptr), DI_OK);
    IDirectInput8A* input = static_cast<IDirectInput8A*>(di);
    std::string text;
    input->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](LPCDIDEVICEINSTANCEA d, LPVOID out) -> BOOL {
          const GUID& g = d->guidInstance;
          char t[40];
          std::snprintf(t, sizeof t, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", (unsigned long)g.Data1,
                        unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                        g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
          *static_cast<std::string*>(out) = t;
          return DIENUM_STOP;
        },
        &text, DIEDFL_ATTACHEDONLY);
    input->Release();
    return text;
  }

  static inline InputTest* current = nullptr;
  HWND window = nullptr;
  SDL_Joystick* pad = nullptr;
  int padIndex = -1;
  std::vector<std::pair<int, int>> rumbles;
  std::vector<std::string> debugLines;
};
