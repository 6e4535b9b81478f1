// The memory-card plug-in on its image files: creation and repair of images,
// storage blocks, LCD, clock and beeper, and the replies to bad requests.
#include <sys/resource.h>

#include <csignal>

#include "plugin_fixture.h"

namespace {

using namespace MaplePlugin;

constexpr uint32_t kCard = 0x01;  // port A, sub-unit 1
// 256 blocks of 512 bytes.
constexpr int kImageSize = 131072;

// Runs the plug-in on image files in the scratch directory. Prepare() writes the settings and
// readies the library; Start() also starts slot 1, so a test that needs an image with known
// contents writes it before Start(). Send() leaves each answer in reply, which the next Send()
// overwrites.
class VmuTest : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    ASSERT_TRUE(api.Load("ZelkoraVMU.so"));
  }
  // Stops both slots whether or not the test started them, so zatrzymaj has to accept an idle
  // slot.
  void TearDown() override {
    if (api.module) {
      api.zatrzymaj(kCard);
      api.zatrzymaj(0x02);
      api.uwolnij();
      FreeLibrary(api.module);
    }
    ScratchDirTest::TearDown();
  }
  // Nothing creates the folder sub, so slot 2 has valid settings but an image that cannot be
  // created.
  void Prepare(const std::string& ini = "[PortA]\nSlot1 = card1.bin\nSlot2 = sub\\card2.bin\n") {
    WriteFile("ZelkoraVMU.ini", ini);
    ASSERT_EQ(api.przygotuj("."), 0);
  }
  void Start() {
    Prepare();
    ASSERT_EQ(api.uruchom(kCard, nullptr), 0);
  }
  int32_t Send(uint32_t command, std::vector<uint32_t> data, uint32_t recipient = kCard) {
    // The fill pattern keeps an earlier reply from passing as the answer to this request.
    std::fill(std::begin(reply), std::end(reply), 0xDEADBEEF);
    // data() of an empty vector may be null, so a request without data words passes sentinel
    // instead.
    return api.transfer(Header(command, recipient, 0x00, uint32_t(data.size())), data.empty() ? sentinel : data.data(),
                        reply);
  }
  uint32_t Code() const { return reply[0] & 0xFF; }
  uint32_t ReplyLength() const { return reply[0] >> 24; }

  PluginApi api;
  uint32_t reply[300];
  uint32_t sentinel[1] = {0};
};

TEST_F(VmuTest, IdentityAndPreparation) {
  EXPECT_EQ(api.typ(), 0x00030201u);
  EXPECT_EQ(api.wersja(), 0x00540A01u);
  EXPECT_STREQ(api.nazwa(), "Zelkora VMU");
  // No settings file: prepared, but no slot may start.
  EXPECT_EQ(api.przygotuj("."), 0);
  // 1 reports that the library was already prepared; uwolnij is needed below before new settings
  // can be read.
  EXPECT_EQ(api.przygotuj("."), 1);
  EXPECT_EQ(api.uruchom(kCard, nullptr), ERR_INTERNAL);
  EXPECT_EQ(api.uruchom(0x20, nullptr), ERR_INTERNAL);
  api.uwolnij();
  // One line without an equals sign is enough for the whole file to be refused.
  WriteFile("ZelkoraVMU.ini", "[PortA]\nSlot1 = a.bin\nbroken line\n");
  EXPECT_EQ(api.przygotuj("."), ERR_DATA);
}

TEST_F(VmuTest, MissingImageIsCreatedEmptyAndAShortOneIsExtended) {
  Start();
  std::string image = ReadFile("card1.bin");
  EXPECT_EQ(image, std::string(kImageSize, '\0'));
  api.zatrzymaj(kCard);

  // An image cut short (by an earlier failed write) is made whole again and
  // keeps what it held.
  WriteFile("card1.bin", std::string(1000, 'x'));
  ASSERT_EQ(api.uruchom(kCard, nullptr), 0);
  // Block 255 is the last one and lies far beyond the 1000 bytes in the file, so it can only be
  // read if the image was extended. The 130 words are the function word, the location and 128
  // words of data.
  ASSERT_EQ(Send(CMD_BREAD, {FunctionWord(FN_STORAGE), LocationWord(0, 0, 255)}), 130);
  EXPECT_EQ(reply[3], 0u);
  api.zatrzymaj(kCard);
  image = ReadFile("card1.bin");
  ASSERT_EQ(image.size(), size_t(kImageSize));
  EXPECT_EQ(image.substr(0, 1000), std::string(1000, 'x'));
  EXPECT_EQ(image.substr(1000), std::string(kImageSize - 1000, '\0'));

  // An image that cannot be created: the folder of slot 2 does not exist.
  EXPECT_EQ(api.uruchom(0x02, nullptr), ERR_FILE_OPEN);
}

TEST_F(VmuTest, ImageCutShortByAFailedWriteIsRemoved) {
  Prepare();
  // Files may not grow past 4 KB: creation comes up short.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  // Writing past the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
  // the write fails with an error that the plug-in can handle. Only the soft limit is lowered, so
  // it can be raised again.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  int32_t r = api.uruchom(kCard, nullptr);
  // Restored before the first check, so that neither test output nor later files are subject to
  // the limit.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(r, ERR_WRITE);
  // A leftover partial file would look like a card; removing it lets the next start create a full
  // image.
  EXPECT_FALSE(Exists("card1.bin"));
  EXPECT_EQ(api.uruchom(kCard, nullptr), 0);
  EXPECT_EQ(ReadFile("card1.bin").size(), size_t(kImageSize));
}

TEST_F(VmuTest, BlocksAreReadAndWrittenThroughTheImage) {
  std::string image(kImageSize, '\0');
  // i * 7 repeats every 256 bytes and would make all blocks alike; adding the block number i / 512
  // makes each differ, so reading the wrong block is noticed.
  for (int i = 0; i < kImageSize; ++i) image[i] = char(i * 7 + i / 512);
  WriteFile("card1.bin", image);
  Start();

  ASSERT_EQ(Send(CMD_BREAD, {FunctionWord(FN_STORAGE), LocationWord(0, 0, 255)}), 130);
  EXPECT_EQ(reply[0], 0x82010008u);  // code 8, to sender 0x00 from 0x01, 130 words
  EXPECT_EQ(reply[1], FunctionWord(FN_STORAGE));
  EXPECT_EQ(reply[2], LocationWord(0, 0, 255));
  EXPECT_EQ(std::memcmp(reply + 3, image.data() + 255 * 512, 512), 0);

  // Phase 3 writes bytes 384-511 of its block at once.
  std::vector<uint32_t> write = {FunctionWord(FN_STORAGE), LocationWord(0, 3, 2)};
  for (uint32_t i = 0; i < 32; ++i) write.push_back(0x01010101u * i);
  ASSERT_EQ(Send(CMD_BWRITE, write), 0);
  EXPECT_EQ(Code(), REPLY_ACK);
  // The card is still running, so the write must have reached the file without waiting for
  // zatrzymaj.
  std::string now = ReadFile("card1.bin");
  EXPECT_EQ(now.substr(0, 2 * 512 + 384), image.substr(0, 2 * 512 + 384));
  EXPECT_EQ(std::memcmp(now.data() + 2 * 512 + 384, write.data() + 2, 128), 0);
  EXPECT_EQ(now.substr(3 * 512), image.substr(3 * 512));

  ASSERT_EQ(Send(CMD_GETLASTERR, {FunctionWord(FN_STORAGE), LocationWord(0, 4, 2)}), 0);
  EXPECT_EQ(Code(), REPLY_ACK);
}

TEST_F(VmuTest, CardDataSurvivesARestartOfTheLibrary) {
  Start();
  std::vector<uint32_t> write = {FunctionWord(FN_STORAGE), LocationWord(0, 1, 17)};
  for (uint32_t i = 0; i < 32; ++i) write.push_back(0xC0DE0000u + i);
  ASSERT_EQ(Send(CMD_BWRITE, write), 0);
  api.zatrzymaj(kCard);
  api.uwolnij();
  ASSERT_EQ(api.przygotuj("."), 0);
  ASSERT_EQ(api.uruchom(kCard, nullptr), 0);
  ASSERT_EQ(Send(CMD_BREAD, {FunctionWord(FN_STORAGE), LocationWord(0, 0, 17)}), 130);
  // The data starts at reply + 3, and phase 1 lies 128 bytes, or 32 words, further on.
  EXPECT_EQ(std::memcmp(reply + 3 + 32, write.data() + 2, 128), 0);
}

// One request and its expected answer. A negative result is an error of the call, for which no
// reply is checked; otherwise result is the number of data words and code the reply's low byte.
struct Case {
  const char* what;
  uint32_t command;
  std::vector<uint32_t> data;
  int32_t result;
  uint32_t code;
  uint32_t errorBits;  // the error word's last byte for 0xFB / 0xFA
};

TEST_F(VmuTest, RepliesToEachCommand) {
  Start();
  const uint32_t S = FunctionWord(FN_STORAGE), L = FunctionWord(FN_LCD), C = FunctionWord(FN_CLOCK);
  // Correct writes are 34 words for a storage phase (2 + 32) and 50 for the LCD (2 + 48); lcdShort
  // is one word below that and blockLong one above.
  std::vector<uint32_t> block(34, 0), lcd(50, 0), lcdShort(49, 0);
  block[0] = S;
  lcd[0] = L;
  lcdShort[0] = L;
  std::vector<uint32_t> blockLong = block;
  blockLong.push_back(0);
  // For located requests the error bits are 0x01 for the partition, 0x02 for the phase, 0x04 for
  // the block and 0x10 for the length. BREAD accepts phase 0 only, BWRITE phases 0 to 3, and
  // GETLASTERR also phase 4. A function word naming two functions matches neither and gets
  // REPLY_BAD_COMMAND.
  const Case kCases[] = {
      {"BREAD partition", CMD_BREAD, {S, LocationWord(1, 0, 0)}, 1, REPLY_STORAGE_ERROR, 0x01},
      {"BREAD phase", CMD_BREAD, {S, LocationWord(0, 1, 0)}, 1, REPLY_STORAGE_ERROR, 0x02},
      {"BREAD block 256", CMD_BREAD, {S, LocationWord(0, 0, 256)}, 1, REPLY_STORAGE_ERROR, 0x04},
      {"BREAD length 3", CMD_BREAD, {S, 0, 0}, ERR_DATA, 0, 0},
      {"BWRITE phase 4", CMD_BWRITE, {S, LocationWord(0, 4, 0)}, 1, REPLY_STORAGE_ERROR, 0x02},
      {"BWRITE length 35", CMD_BWRITE, blockLong, 1, REPLY_STORAGE_ERROR, 0x10},
      {"BWRITE length 1", CMD_BWRITE, {S}, ERR_DATA, 0, 0},
      {"GETLASTERR phase 5", CMD_GETLASTERR, {S, LocationWord(0, 5, 0)}, 1, REPLY_STORAGE_ERROR, 0x02},
      {"GETMINFO partition", CMD_GETMINFO, {S, LocationWord(2, 0, 0)}, 1, REPLY_STORAGE_ERROR, 0x01},
      {"GETMINFO LCD partition", CMD_GETMINFO, {L, LocationWord(1, 0, 0)}, 1, REPLY_LCD_ERROR, 0x01},
      {"LCD BWRITE block 1", CMD_BWRITE, {L, LocationWord(0, 0, 1)}, 1, REPLY_LCD_ERROR, 0x04},
      {"LCD BWRITE length 49", CMD_BWRITE, lcdShort, 1, REPLY_LCD_ERROR, 0x10},
      {"LCD SETCOND length 3", CMD_SETCOND, {L, 0, 0}, 1, REPLY_LCD_ERROR, 0x10},
      {"LCD SETCOND not 0", CMD_SETCOND, {L, 1}, 1, REPLY_LCD_ERROR, 0x01},
      {"GETCOND storage", CMD_GETCOND, {S}, 0, REPLY_BAD_COMMAND, 0},
      {"GETCOND controller", CMD_GETCOND, {FunctionWord(FN_CONTROLLER)}, 0, REPLY_BAD_FUNCTION, 0},
      {"GETCOND clock length 2", CMD_GETCOND, {C, 0}, ERR_DATA, 0, 0},
      {"BREAD clock located", CMD_BREAD, {C, LocationWord(0, 0, 1)}, 0, REPLY_BAD_REQUEST, 0},
      {"BWRITE clock length 3", CMD_BWRITE, {C, 0, 0}, 0, REPLY_BAD_REQUEST, 0},
      {"SETCOND clock length 1", CMD_SETCOND, {C}, 0, REPLY_BAD_REQUEST, 0},
      {"BREAD keyboard", CMD_BREAD, {FunctionWord(FN_KEYBOARD), 0}, 0, REPLY_BAD_FUNCTION, 0},
      {"BREAD clock and storage", CMD_BREAD, {FunctionWord(FN_CLOCK | FN_STORAGE), 0}, 0, REPLY_BAD_COMMAND, 0},
      // Frames too short for the words a command reads.
      {"no function word", CMD_GETCOND, {}, 0, REPLY_BAD_REQUEST, 0},
      {"GETMINFO LCD without location", CMD_GETMINFO, {L}, 0, REPLY_BAD_REQUEST, 0},
      {"BREAD clock without location", CMD_BREAD, {C}, 0, REPLY_BAD_REQUEST, 0},
      {"LCD BWRITE without location", CMD_BWRITE, {L}, 0, REPLY_BAD_REQUEST, 0},
      {"unknown command", 0x20, {S}, 0, REPLY_BAD_COMMAND, 0},
      {"device info with data", CMD_DEVICE_INFO, {S}, ERR_DATA, 0, 0},
  };
  for (const Case& c : kCases) {
    int32_t r = Send(c.command, c.data);
    EXPECT_EQ(r, c.result) << c.what;
    if (r < 0) continue;
    EXPECT_EQ(Code(), c.code) << c.what;
    EXPECT_EQ((reply[0] >> 8) & 0xFFFF, 0x0100u) << c.what;  // addresses swapped
    if (c.errorBits) {
      // The last byte in memory is the top byte of the word, so 0x02 is expected as 0x02000000.
      EXPECT_EQ(reply[1], c.errorBits << 24) << c.what;
    }
  }
  // A recipient without a slot is no memory card.
  EXPECT_EQ(Send(CMD_GETCOND, {C}, 0x23), ERR_INTERNAL);
  EXPECT_EQ(Send(CMD_GETCOND, {C}, 0x20), ERR_INTERNAL);
}

TEST_F(VmuTest, DeviceInformationAndMediaInformation) {
  Start();
  ASSERT_EQ(Send(CMD_DEVICE_INFO, {}), 28);
  EXPECT_EQ(reply[0], 0x1C010005u);
  const uint8_t* info = reinterpret_cast<const uint8_t*>(reply + 1);
  const uint8_t kHead[18] = {0, 0, 0, 0x0E, 0x7E, 0x7E, 0x3F, 0x40, 0, 5, 0x10, 0, 0, 0x0F, 0x41, 0, 0xFF, 0};
  EXPECT_EQ(std::memcmp(info, kHead, 18), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info + 18), 30), "Visual Memory" + std::string(17, ' '));
  EXPECT_EQ(info[108] | info[109] << 8, 124);
  EXPECT_EQ(info[110] | info[111] << 8, 130);
  ASSERT_EQ(Send(CMD_ALL_STATUS, {}), 48);
  // These 80 characters fill the 20 words that follow the 28 words of device information.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply + 29), 80),
            "Version 1.005,1999/10/26,315-6208-05,SEGA Visual Memory System BIOS Produced by ");

  ASSERT_EQ(Send(CMD_GETMINFO, {FunctionWord(FN_STORAGE), 0}), 7);
  // Only 20 values are listed; the language sets the last four bytes to zero, and they are
  // compared as well.
  const uint8_t kStorage[24] = {0xFF, 0, 0, 0, 0xFF, 0, 0xFE, 0, 1, 0, 0xFD, 0, 0x0D, 0, 1, 0, 0xC8, 0, 0xC8, 0};
  EXPECT_EQ(std::memcmp(reply + 2, kStorage, 24), 0);
  ASSERT_EQ(Send(CMD_GETMINFO, {FunctionWord(FN_LCD), 0}), 2);
  EXPECT_EQ(reply[2], 0x02101F2Fu);
  ASSERT_EQ(Send(CMD_GETCOND, {FunctionWord(FN_CLOCK)}), 2);
  EXPECT_EQ(reply[2], 0x000000FFu);
}

TEST_F(VmuTest, ClockLcdAndBeeper) {
  Start();
  ASSERT_EQ(Send(CMD_BREAD, {FunctionWord(FN_CLOCK), 0}), 3);
  // The year is in the low half: 0x07CE is 1998.
  EXPECT_EQ(reply[2], 0x010107CEu);  // 1998-01-01
  EXPECT_EQ(reply[3], 0x03000000u);
  ASSERT_EQ(Send(CMD_BWRITE, {FunctionWord(FN_CLOCK), 0, 0x0C0307D0, 0x02391E11}), 0);
  ASSERT_EQ(Send(CMD_BREAD, {FunctionWord(FN_CLOCK), 0}), 3);
  EXPECT_EQ(reply[2], 0x0C0307D0u);
  EXPECT_EQ(reply[3], 0x02391E11u);

  void* lcd = nullptr;
  void* beeper = nullptr;
  uint32_t address = kCard;
  // The address goes in by pointer, and function 1 returns the LCD memory, function 2 the beeper
  // word. Both are live views: fetched once here, they must show every later write and the reset.
  ASSERT_EQ(api.funkcje(1, &address, &lcd), 0);
  ASSERT_EQ(api.funkcje(2, &address, &beeper), 0);
  EXPECT_EQ(api.funkcje(3, &address, &lcd), ERR_DATA);
  uint32_t noSlot = 0x20;
  EXPECT_EQ(api.funkcje(1, &noSlot, &lcd), ERR_INTERNAL);

  std::vector<uint32_t> picture = {FunctionWord(FN_LCD), 0};
  for (uint32_t i = 0; i < 48; ++i) picture.push_back(0x11223344u + i);
  ASSERT_EQ(Send(CMD_BWRITE, picture), 0);
  EXPECT_EQ(std::memcmp(lcd, picture.data() + 2, 192), 0);
  ASSERT_EQ(Send(CMD_SETCOND, {FunctionWord(FN_CLOCK), 0x00C0FFEE}), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(beeper), 0x00C0FFEEu);
  // 0x100 is accepted because its lowest byte is 0, whereas the value 1 is refused in
  // RepliesToEachCommand.
  ASSERT_EQ(Send(CMD_SETCOND, {FunctionWord(FN_LCD), 0x00000100}), 2);
  EXPECT_EQ(reply[2], 0u);

  // Reset blanks the LCD and silences the beeper.
  ASSERT_EQ(Send(CMD_RESET, {}), 0);
  EXPECT_EQ(Code(), REPLY_ACK);
  EXPECT_EQ(std::memcmp(lcd, std::string(192, '\0').data(), 192), 0);
  EXPECT_EQ(*static_cast<uint32_t*>(beeper), 0u);
}

TEST_F(VmuTest, ConfigurationWindowOpensAndClosesAtOnce) {
  // No slot is started, because the window needs only the settings; it opens even for slot 2,
  // whose image cannot be created. The main unit's address is refused.
  Prepare();
  EXPECT_EQ(api.konfiguruj(0x20, nullptr), ERR_INTERNAL);
  EXPECT_EQ(api.konfiguruj(kCard, nullptr), 0);
  EXPECT_EQ(api.konfiguruj(0x02, nullptr), 0);
}

}  // namespace
