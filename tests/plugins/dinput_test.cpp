// The platform's DirectInput on SDL joysticks: instance GUIDs, the force-
// feedback filter, and the axis properties that shape the reported values.
#include <SDL.h>

#include "input_fixture.h"

namespace {

// Runs the platform's DirectInput against SDL virtual joysticks and checks enumeration and axis
// scaling. Each test attaches its pads through the base fixture, lists them with the helper here
// and works from the instance GUIDs it returns. Raw values set on the SDL side come back through
// Poll and then GetDeviceState, shaped by the range, dead zone and saturation set before Acquire.
class DirectInputTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    void* di = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &di, nullptr), DI_OK);
    input = static_cast<IDirectInput8A*>(di);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, so the pointer may be null. The interface is
    // released before the base class shuts down SDL's joystick subsystem.
    if (input) input->Release();
    InputTest::TearDown();
  }
  std::vector<DIDEVICEINSTANCEA> Devices(DWORD flags) {
    std::vector<DIDEVICEINSTANCEA> out;
    // A lambda without captures converts to the plain callback pointer, so the result vector
    // travels through the context argument.
    input->EnumDevices(
        DI8DEVCLASS_GAMECTRL,
        [](LPCDIDEVICEINSTANCEA d, LPVOID list) -> BOOL {
          static_cast<std::vector<DIDEVICEINSTANCEA>*>(list)->push_back(*d);
          return DIENUM_CONTINUE;
        },
        &out, flags);
    return out;
  }
  IDirectInput8A* input = nullptr;
};

TEST_F(DirectInputTest, IdenticalControllersGetDistinctStableGuids) {
  AttachPad(true);
  SDL_Joystick* first = pad;
  // AttachPad overwrites the fixture's pad, and DetachPad closes just that one, so this test keeps
  // the first handle and closes it itself.
  pad = nullptr;
  AttachPad(false);
  std::vector<DIDEVICEINSTANCEA> a = Devices(DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_TRUE(a[0].guidProduct == a[1].guidProduct);
  EXPECT_FALSE(a[0].guidInstance == a[1].guidInstance);
  EXPECT_STREQ(a[0].tszInstanceName, "Zelkora Test Pad");
  // Settings files name a pad by its instance GUID, so a second enumeration must give the same
  // values.
  std::vector<DIDEVICEINSTANCEA> again = Devices(DIEDFL_ATTACHEDONLY);
  EXPECT_TRUE(again[0].guidInstance == a[0].guidInstance);
  EXPECT_TRUE(again[1].guidInstance == a[1].guidInstance);
  // Only the first has rumble.
  std::vector<DIDEVICEINSTANCEA> ff = Devices(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK);
  ASSERT_EQ(ff.size(), 1u);
  EXPECT_TRUE(ff[0].guidInstance == a[0].guidInstance);
  SDL_JoystickClose(first);
}

TEST_F(DirectInputTest, AxisRangeDeadZoneAndSaturation) {
  AttachPad();
  std::vector<DIDEVICEINSTANCEA> list = Devices(DIEDFL_ATTACHEDONLY);
  ASSERT_EQ(list.size(), 1u);
  IDirectInputDevice8A* device = nullptr;
  ASSERT_EQ(input->CreateDevice(list[0].guidInstance, &device, nullptr), DI_OK);
  // The axis sits at byte 0 and the hat at byte 4 of an 8-byte packet, which makes them state[0]
  // and state[1] below.
  DIOBJECTDATAFORMAT objects[2] = {{&GUID_XAxis, 0, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0), 0},
                                   {&GUID_POV, 4, DIDFT_POV | DIDFT_MAKEINSTANCE(0), 0}};
  DIDATAFORMAT format = {sizeof format, sizeof(DIOBJECTDATAFORMAT), DIDF_ABSAXIS, 8, 2, objects};
  ASSERT_EQ(device->SetDataFormat(&format), DI_OK);
  DIPROPRANGE range{};
  range.diph = {sizeof range, sizeof range.diph, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0), DIPH_BYID};
  range.lMin = -100;
  range.lMax = 100;
  ASSERT_EQ(device->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
  DIPROPDWORD dword{};
  dword.diph = {sizeof dword, sizeof dword.diph, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(0), DIPH_BYID};
  dword.dwData = 2000;
  ASSERT_EQ(device->SetProperty(DIPROP_DEADZONE, &dword.diph), DI_OK);
  dword.dwData = 8000;
  ASSERT_EQ(device->SetProperty(DIPROP_SATURATION, &dword.diph), DI_OK);
  // One past the 10000 limit must be refused; the cases below still expect the saturation of 8000.
  dword.dwData = 10001;
  EXPECT_EQ(device->SetProperty(DIPROP_SATURATION, &dword.diph), DIERR_INVALIDPARAM);
  ASSERT_EQ(device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  uint32_t state[2];
  EXPECT_EQ(device->GetDeviceState(8, state), DIERR_NOTACQUIRED);
  ASSERT_EQ(device->Acquire(), DI_OK);

  struct Case {
    int sdl;
    int32_t expected;
  };
  // 20 % of the way out is inside the dead zone, 80 % and beyond saturate,
  // half way between them is half the range.
  const Case kCases[] = {{0, 0}, {6000, 0}, {-6000, 0}, {16384, 50}, {-16384, -50}, {27000, 100}, {32767, 100},
                         {-32768, -100}};
  // For 16384, half of full travel, (0.5 - 0.2) / (0.8 - 0.2) = 0.5, which gives 50 in the range
  // of 100. 6000 is about 18 % and gives 0; 27000 is about 82 % and gives 100.
  for (const Case& c : kCases) {
    SDL_JoystickSetVirtualAxis(pad, 0, Sint16(c.sdl));
    ASSERT_TRUE(SUCCEEDED(device->Poll()));
    ASSERT_EQ(device->GetDeviceState(8, state), DI_OK);
    // The cast restores the sign of negative positions, and the tolerance of 1 absorbs rounding.
    EXPECT_NEAR(int32_t(state[0]), c.expected, 1) << c.sdl;
  }
  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_RIGHTDOWN);
  device->Poll();
  device->GetDeviceState(8, state);
  // Hats report hundredths of a degree clockwise from up, so right-down is 135 degrees, or 13500.
  EXPECT_EQ(state[1], 13500u);
  SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_CENTERED);
  device->Poll();
  device->GetDeviceState(8, state);
  EXPECT_EQ(state[1] & 0xFFFF, 0xFFFFu);
  // A buffer size other than the format's 8 bytes is rejected.
  EXPECT_EQ(device->GetDeviceState(4, state), DIERR_INVALIDPARAM);
  device->Release();
}

}  // namespace
