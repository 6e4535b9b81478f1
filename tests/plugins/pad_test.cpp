// The controller plug-in driven by SDL virtual joysticks: the condition of
// buttons, POV hats, triggers and sticks, the vibration pack, a controller
// unplugged mid-game, and the settings that choose the device.
#include <SDL.h>

#include "input_fixture.h"

namespace {

using namespace MaplePlugin;

constexpr uint32_t kPadA = 0x20;

// A test attaches the virtual pad, writes the settings and then calls Start(), because the
// settings name the pad by its GUID and przygotuj has to find them in place. Set() then moves the
// pad's controls and Condition() reads back what the plug-in makes of them.
class PadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_TRUE(api.Load("ZelkoraPAD.so"));
  }
  // The malformed GUID test has already stopped the port and released the library when this runs,
  // so both calls must tolerate being repeated.
  void TearDown() override {
    if (api.module) {
      api.zatrzymaj(kPadA);
      api.uwolnij();
      FreeLibrary(api.module);
    }
    InputTest::TearDown();
  }
  // Settings for port A with the virtual pad and these extra lines in its section.
  void Settings(const std::string& lines, const std::string& guid = std::string()) {
    std::string g = guid.empty() ? PadGuid() : guid;
    WriteFile("ZelkoraPAD.ini", "[Urzadzenia]\nPortA = " + g + "\n[" + g + "]\n" + lines);
  }
  // A failed ASSERT in here leaves only this helper; the calling test carries on and fails at its
  // own checks.
  void Start() {
    ASSERT_EQ(api.przygotuj("."), 0);
    ASSERT_EQ(api.uruchom(kPadA, window), 0);
  }
  // GETCOND of port A's main unit: the 8 condition bytes.
  std::vector<uint8_t> Condition() {
    uint32_t data = FunctionWord(FN_CONTROLLER);
    uint32_t reply[8] = {};
    EXPECT_EQ(api.transfer(Header(CMD_GETCOND, kPadA, 0, 1), &data, reply), 3);
    // Header of the reply: 3 data words, from 0x20, to 0x00, code 8.
    EXPECT_EQ(reply[0], 0x03200008u);
    EXPECT_EQ(reply[1], data);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(reply + 2);
    return std::vector<uint8_t>(c, c + 8);
  }
  // What a port without a device answers. Its fifth byte is 0x81, while a mapped pad at rest gives
  // 0x80 there, so a test can tell the two apart.
  static std::vector<uint8_t> Idle() { return {0xFF, 0xFF, 0x00, 0x00, 0x81, 0x80, 0x80, 0x80}; }

  PluginApi api;
};

// Entries 1 to 7 match the bit numbers in the first condition byte, where a pressed button clears
// its bit: entry 2 (A) clears 0x04. Entries 16 and 17 feed the trigger bytes 2 and 3, entries 18
// and 19 the stick bytes 4 and 5. The lower-case pshbutton_1 must work too. Entries 20 and 8 leave
// their controls at rest in every case below.
const char* kMappings =
    "Przypis_2 = PSHBUTTON_0\nPrzypis_1 = pshbutton_1\nPrzypis_3 = PSHBUTTON_12\n"
    "Przypis_4 = POV_0_000\nPrzypis_5 = POV_0_180\nPrzypis_6 = POV_0_270\nPrzypis_7 = POV_0_090\n"
    "Przypis_16 = ABSAXIS_5\nPrzypis_17 = PSHBUTTON_2\nPrzypis_18 = ABSAXIS_0\nPrzypis_19 = ABSAXIS_1\n"
    "Przypis_20 = ABSAXIS_10\nPrzypis_8 = RELAXIS_0\n";

struct Input {
  const char* what;
  int axis0, axis1, axis5;   // SDL axis values
  uint8_t hat;
  std::vector<int> buttons;  // held
  std::vector<uint8_t> expected;
};

TEST_F(PadTest, ConditionFollowsTheMappedObjects) {
  AttachPad();
  Settings(std::string("Flagi = 0\n") + kMappings);
  Start();
  // North-west clears bits 4 and 6, so 0xFF becomes 0xAF. The trigger axis runs from -32768 as 0
  // through 0 as 0x7F to 32767 as 0xFF, while a stick's lowest value is 0x01, not 0. A button
  // mapped to a trigger gives 0x80 when the digital flag is off.
  const Input kCases[] = {
      {"at rest", 0, 0, -32768, SDL_HAT_CENTERED, {}, {0xFF, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}},
      {"A and START", 0, 0, -32768, SDL_HAT_CENTERED, {0, 12}, {0xF3, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}},
      {"B", 0, 0, -32768, SDL_HAT_CENTERED, {1}, {0xFD, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}},
      // North-west presses up and left, not right.
      {"POV north-west", 0, 0, -32768, SDL_HAT_LEFTUP, {}, {0xAF, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}},
      {"POV south", 0, 0, -32768, SDL_HAT_DOWN, {}, {0xDF, 0xFF, 0, 0, 0x80, 0x80, 0x80, 0x80}},
      {"stick at its ends", 32767, -32768, -32768, SDL_HAT_CENTERED, {}, {0xFF, 0xFF, 0, 0, 0xFF, 0x01, 0x80, 0x80}},
      {"right trigger full, left as a button", 0, 0, 32767, SDL_HAT_CENTERED, {2},
       {0xFF, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80}},
      {"right trigger half", 0, 0, 0, SDL_HAT_CENTERED, {}, {0xFF, 0xFF, 0x7F, 0, 0x80, 0x80, 0x80, 0x80}},
  };
  for (const Input& c : kCases) {
    Set(0, c.axis0, 1, c.axis1, 5, c.axis5, c.hat, c.buttons);
    EXPECT_EQ(Condition(), c.expected) << c.what;
  }
}

TEST_F(PadTest, DigitalTriggers) {
  AttachPad();
  Settings(std::string("Flagi = 0x2\n") + kMappings);
  Start();
  Set(0, 0, 1, 0, 5, -32768, SDL_HAT_CENTERED, {});
  EXPECT_EQ(Condition()[2], 0);  // at its minimum even digital triggers are released
  // Only 768 steps above the minimum, which an analogue trigger would report as almost nothing,
  // already counts as fully pressed. The button on the other trigger now gives 0xFF instead of
  // 0x80.
  Set(0, 0, 1, 0, 5, -32000, SDL_HAT_CENTERED, {2});
  std::vector<uint8_t> c = Condition();
  EXPECT_EQ(c[2], 0xFF);
  EXPECT_EQ(c[3], 0xFF);
}

TEST_F(PadTest, WithoutSettingsEveryPortIsIdle) {
  AttachPad();
  Start();
  EXPECT_EQ(Condition(), Idle());
  EXPECT_EQ(api.uruchom(0x01, window), ERR_INTERNAL);  // no vibration pack without a device
  uint32_t reply[40];
  ASSERT_EQ(api.transfer(Header(CMD_DEVICE_INFO, kPadA, 0, 0), nullptr, reply), 28);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply + 1) + 18, 20), "Dreamcast Controller");
  EXPECT_EQ(reply[2], 0xFE060F00u);
}

TEST_F(PadTest, MalformedDeviceGuidLeavesThePortWithoutADevice) {
  AttachPad();
  std::string g = PadGuid();
  // In turn: cut to 37 characters, one character too many, the tenth character replaced by 0, and
  // two replaced by the non-hexadecimal xy. The mappings stay under the correct GUID, so only the
  // PortA value is wrong.
  const std::string kBad[] = {g.substr(0, 37), g + "0", g.substr(0, 9) + "0" + g.substr(10),
                              g.substr(0, 20) + "xy" + g.substr(22)};
  for (const std::string& bad : kBad) {
    WriteFile("ZelkoraPAD.ini", "[Urzadzenia]\nPortA = " + bad + "\n[" + g + "]\n" + kMappings);
    ASSERT_EQ(api.przygotuj("."), 0);
    EXPECT_EQ(api.uruchom(kPadA, window), 0) << bad;
    // Button 0 is held because it would clear 0x04 if the port had picked up the pad after all.
    Set(0, 0, 1, 0, 5, 0, SDL_HAT_CENTERED, {0});
    EXPECT_EQ(Condition(), Idle()) << bad;
    api.zatrzymaj(kPadA);
    api.uwolnij();
  }
}

TEST_F(PadTest, DeviceRecordWithoutSegaCompatibility) {
  AttachPad();
  Settings("Flagi = 4\n");
  Start();
  uint32_t reply[60];
  ASSERT_EQ(api.transfer(Header(CMD_ALL_STATUS, kPadA, 0, 0), nullptr, reply), 48);
  EXPECT_EQ(reply[2], 0xFF070F00u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply + 1) + 18, 30), "Zelkora Test Pad" + std::string(14, ' '));
  // The vibration pack's record in the sub-unit.
  ASSERT_EQ(api.transfer(Header(CMD_DEVICE_INFO, 0x01, 0, 0), nullptr, reply), 28);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply + 1) + 18, 14), "Puru Puru Pack");
}

TEST_F(PadTest, VibrationPackPlaysRumble) {
  AttachPad();
  Settings(std::string("Flagi = 4\n") + kMappings);
  Start();
  ASSERT_EQ(api.uruchom(0x01, window), 0);
  uint32_t fn = FunctionWord(FN_VIBRATION);
  uint32_t reply[8];
  auto send = [&](uint32_t command, std::vector<uint32_t> data) {
    return api.transfer(Header(command, 0x01, 0, uint32_t(data.size())), data.data(), reply);
  };
  ASSERT_EQ(send(CMD_GETMINFO, {fn, 1}), 2);
  EXPECT_EQ(reply[2], 0x3B07E010u);
  ASSERT_EQ(send(CMD_BWRITE, {fn, 0, 0x00130000}), 0);
  ASSERT_EQ(send(CMD_BREAD, {fn, 0}), 2);
  // The upper half is what was written; the 2 in the low byte comes from the plug-in, since the
  // write had 0 there.
  EXPECT_EQ(reply[2], 0x00130002u);
  ASSERT_EQ(send(CMD_BWRITE, {fn, 0}), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_BAD_REQUEST);
  ASSERT_EQ(send(CMD_BREAD, {fn, 0}), 2);
  EXPECT_EQ(reply[2], 0x00130002u);  // the refused write left the auto-stop setting

  // Power 7 on both sides at 10 Hz (frequency byte 40), auto-stop on.
  rumbles.clear();
  uint32_t w = 0x00287701;
  ASSERT_EQ(send(CMD_SETCOND, {fn, w}), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_ACK);
  // Must be fatal, because back() on an empty vector is undefined.
  ASSERT_FALSE(rumbles.empty());
  EXPECT_EQ(rumbles.back().first, 0xFFFF);  // full strength on the low-frequency motor
  size_t count = rumbles.size();
  ASSERT_EQ(send(CMD_SETCOND, {fn, w}), 0);  // the same word again: no new effect
  EXPECT_EQ(rumbles.size(), count);
  ASSERT_EQ(send(CMD_GETCOND, {fn}), 2);
  EXPECT_EQ(reply[2], w);
  // Power 0 stops it.
  ASSERT_EQ(send(CMD_SETCOND, {fn, 0x00280001}), 0);
  EXPECT_EQ(rumbles.back(), std::make_pair(0, 0));
  // The main unit knows no vibration command.
  EXPECT_EQ(api.transfer(Header(CMD_SETCOND, kPadA, 0, 2), std::vector<uint32_t>{fn, w}.data(), reply), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_BAD_FUNCTION);
}

TEST_F(PadTest, UnpluggedControllerAnswersIdleAndComesBack) {
  AttachPad();
  Settings(std::string("Flagi = 0\n") + kMappings);
  Start();
  Set(0, 0, 1, 0, 5, -32768, SDL_HAT_CENTERED, {0});
  EXPECT_EQ(Condition()[0], 0xFB);
  DetachPad();
  EXPECT_EQ(Condition(), Idle());
  EXPECT_EQ(Condition(), Idle());
  // Two polls found the controller gone, but the loss is reported once.
  ASSERT_EQ(debugLines.size(), 1u);
  EXPECT_NE(debugLines[0].find("port A: controller lost"), std::string::npos) << debugLines[0];
  // The same model plugged in again has the same GUID and is taken up again.
  AttachPad();
  // The port is not restarted here; polling alone has to find the device again.
  Set(0, 0, 1, 0, 5, -32768, SDL_HAT_CENTERED, {1});
  EXPECT_EQ(Condition()[0], 0xFD);
}

TEST_F(PadTest, BadFramesAndAddresses) {
  AttachPad();
  Start();
  uint32_t data[2] = {FunctionWord(FN_CONTROLLER), 0};
  uint32_t reply[8];
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, kPadA, 0, 2), data, reply), ERR_DATA);
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, kPadA, 0, 1), nullptr, reply), ERR_DATA);
  EXPECT_EQ(api.transfer(Header(CMD_DEVICE_INFO, kPadA, 0, 1), data, reply), ERR_DATA);
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, 0x28, 0, 1), data, reply), ERR_INTERNAL);
  // An unknown command is answered before the address is checked: 0x28 made GETCOND fail just
  // above, yet here a reply with code 0xFD comes back in its name.
  EXPECT_EQ(api.transfer(Header(0x20, 0x28, 0, 0), data, reply), 0);
  EXPECT_EQ(reply[0], 0x002800FDu);
  data[0] = FunctionWord(FN_STORAGE);
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, kPadA, 0, 1), data, reply), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_BAD_FUNCTION);
}

}  // namespace
