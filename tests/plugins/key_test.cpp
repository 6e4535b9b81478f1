// The keyboard plug-in on the platform's keyboard state: modifiers, the six
// held keys in pressing order, roll-over, and a window in the background.
#include <SDL.h>

#include "input_fixture.h"

namespace {

using namespace MaplePlugin;

// Every test runs against a keyboard already started on port A's main unit, 0x20. Key() sends a
// press or release through SDL's event queue, and Condition() polls the plug-in with GETCOND. A
// key takes its place in the list at the poll that first sees it, so tests that check the order
// poll after each press.
class KeyTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_TRUE(api.Load("ZelkoraKEY.so"));
    ASSERT_EQ(api.przygotuj("."), 0);
    ASSERT_EQ(api.uruchom(0x20, window), 0);
  }
  // The function pointers are null if the library did not load, hence the check. Keys are released
  // while the plug-in still runs, so none stays held for the next test in this process.
  void TearDown() override {
    if (api.module) {
      for (int s : {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_F,
                    SDL_SCANCODE_G, SDL_SCANCODE_F11, SDL_SCANCODE_F14, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI,
                    SDL_SCANCODE_LSHIFT})
        Key(s, false);
      api.zatrzymaj(0x20);
      api.uwolnij();
      FreeLibrary(api.module);
    }
    InputTest::TearDown();
  }
  static void Key(int scancode, bool down) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_Scancode(scancode);
    SDL_PushEvent(&e);
    MSG m;
    // SDL_PushEvent only queues the event; emptying the message queue lets the platform layer take
    // it in before the next poll.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  std::vector<uint8_t> Condition() {
    uint32_t data = FunctionWord(FN_KEYBOARD);
    uint32_t reply[8] = {};
    // Three data words come back: the function word in reply[1], then eight condition bytes from
    // reply[2]. EXPECT is used because ASSERT cannot leave a function that returns a value.
    EXPECT_EQ(api.transfer(Header(CMD_GETCOND, 0x20, 0, 1), &data, reply), 3);
    const uint8_t* c = reinterpret_cast<const uint8_t*>(reply + 2);
    return std::vector<uint8_t>(c, c + 8);
  }
  PluginApi api;
};

// Builds the eight condition bytes: Keys({0x05}) gives 00 00 05 00 00 00 00 00, with the modifiers
// in byte 0.
std::vector<uint8_t> Keys(std::vector<uint8_t> codes, uint8_t modifiers = 0) {
  codes.resize(6, 0);
  codes.insert(codes.begin(), {modifiers, 0});
  return codes;
}

TEST_F(KeyTest, HeldKeysKeepTheirPressingOrder) {
  Key(SDL_SCANCODE_B, true);
  EXPECT_EQ(Condition(), Keys({0x05}));
  Key(SDL_SCANCODE_A, true);  // A has the lower key code but was pressed later
  EXPECT_EQ(Condition(), Keys({0x05, 0x04}));
  Key(SDL_SCANCODE_B, false);
  EXPECT_EQ(Condition(), Keys({0x04}));
  // Two neighbours released in one poll both leave.
  Key(SDL_SCANCODE_C, true);
  EXPECT_EQ(Condition(), Keys({0x04, 0x06}));
  Key(SDL_SCANCODE_D, true);
  EXPECT_EQ(Condition(), Keys({0x04, 0x06, 0x07}));
  // A and C are neighbours in 04 06 07 and no poll separates the releases, so a removal loop that
  // skipped the entry moving into the freed place would leave 06 behind.
  Key(SDL_SCANCODE_A, false);
  Key(SDL_SCANCODE_C, false);
  EXPECT_EQ(Condition(), Keys({0x07}));
}

TEST_F(KeyTest, SevenKeysRollOver) {
  const int kKeys[7] = {SDL_SCANCODE_G, SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C,
                        SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_F};
  for (int i = 0; i < 6; ++i) {
    Key(kKeys[i], true);
    Condition();  // each poll takes the newly pressed key at the end
  }
  EXPECT_EQ(Condition(), Keys({0x0A, 0x04, 0x05, 0x06, 0x07, 0x08}));
  Key(kKeys[6], true);
  EXPECT_EQ(Condition(), Keys({1, 1, 1, 1, 1, 1}));
  Key(SDL_SCANCODE_A, false);
  // The order outlives the roll-over: G (0x0A) is still first, and F (0x09), pressed seventh, now
  // follows at the end.
  EXPECT_EQ(Condition(), Keys({0x0A, 0x05, 0x06, 0x07, 0x08, 0x09}));
}

TEST_F(KeyTest, FunctionKeysAndModifiers) {
  Key(SDL_SCANCODE_F11, true);
  Key(SDL_SCANCODE_F14, true);
  Key(SDL_SCANCODE_LGUI, true);
  Key(SDL_SCANCODE_RGUI, true);
  Key(SDL_SCANCODE_LSHIFT, true);
  // Modifiers take up no key slot: left GUI 0x08, right GUI 0x80 and left shift 0x02 combine to
  // 0x8A in byte 0.
  EXPECT_EQ(Condition(), Keys({0x44, 0x69}, 0x08 | 0x80 | 0x02));
}

TEST_F(KeyTest, BackgroundWindowFreezesTheCondition) {
  Key(SDL_SCANCODE_A, true);
  EXPECT_EQ(Condition(), Keys({0x04}));
  HWND other = CreateWindowExA(0, "ZelkoraInputTest", "Other", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
  ShowWindow(other, SW_SHOW);
  SetForegroundWindow(other);
  Key(SDL_SCANCODE_A, false);
  Key(SDL_SCANCODE_B, true);
  EXPECT_EQ(Condition(), Keys({0x04}));
  SetForegroundWindow(window);
  // Back in front, the first poll already reflects both changes made in the background.
  EXPECT_EQ(Condition(), Keys({0x05}));
  DestroyWindow(other);
}

TEST_F(KeyTest, SetCondAndOtherCommands) {
  uint32_t reply[60];
  uint32_t data[3] = {FunctionWord(FN_KEYBOARD), 0x12345678, 0};
  ASSERT_EQ(api.transfer(Header(CMD_SETCOND, 0x20, 0, 2), data, reply), 2);
  EXPECT_EQ(reply[2], 0x12345678u);
  EXPECT_EQ(api.transfer(Header(CMD_SETCOND, 0x20, 0, 3), data, reply), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_BAD_FUNCTION);
  EXPECT_EQ(api.transfer(Header(CMD_BREAD, 0x20, 0, 2), data, reply), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_BAD_COMMAND);
  // A wrong length for GETCOND fails the call itself with ERR_DATA, whereas the refusals above
  // return 0 and put their code in the reply.
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, 0x20, 0, 2), data, reply), ERR_DATA);
  data[0] = FunctionWord(FN_CONTROLLER);
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, 0x20, 0, 1), data, reply), 0);
  EXPECT_EQ(reply[0] & 0xFF, REPLY_BAD_FUNCTION);
  EXPECT_EQ(api.transfer(Header(CMD_GETCOND, 0x60, 0, 1), data, reply), ERR_INTERNAL);  // port B never started
  ASSERT_EQ(api.transfer(Header(CMD_ALL_STATUS, 0x20, 0, 0), nullptr, reply), 48);
  EXPECT_EQ(reply[1], 0x40000000u);
  // The version text starts at word 29, after the header and the 28 words of device information.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply + 29), 36), "Version 1.010,1999/04/27,315-6211-AM");
  EXPECT_EQ(api.uruchom(0x01, window), ERR_DATA);
  EXPECT_EQ(api.konfiguruj(0x20, nullptr), 0);
  EXPECT_EQ(api.konfiguruj(0x01, nullptr), ERR_DATA);
}

}  // namespace
