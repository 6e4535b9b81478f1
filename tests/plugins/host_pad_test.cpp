// A virtual controller through the whole bus: the host loads the real
// controller plug-in from "Wtyczki", and Maple DMA frames in RAM read its
// condition and start its vibration.
#include <SDL.h>

#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "input_fixture.h"
#include "maple/maple.h"

namespace {

using namespace MaplePlugin;

class HostPadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    ASSERT_EQ(symlink((std::string(ZK_BINARY_DIR) + "/run/Wtyczki").c_str(), "Wtyczki"), 0);
    g_MainConfig.region = 0;
    g_MainConfig.cable = 3;
    ::MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    HOLLY::Reset();
    HOLLY::MMAP::Prepare();
    HOLLY::ResetInterrupts();
  }
  void TearDown() override {
    HOLLY::Maple::Stop();
    HOLLY::Maple::Release();
    InputTest::TearDown();
  }
  static uint32_t& Ram32(uint32_t offset) { return *reinterpret_cast<uint32_t*>(::MMAP::g_Ram + offset); }
  static void Run() {
    ::MMAP::Write32(0xA05F6C04, 0x0C100000);
    ::MMAP::Write32(0xA05F6C14, 1);
    ::MMAP::Write32(0xA05F6C18, 1);
  }
};

TEST_F(HostPadTest, VirtualControllerDrivesGetcondAndVibration) {
  AttachPad();
  std::string g = PadGuid();
  WriteFile("Maple.ini", "[PortA]\nAdres0x20 = ZelkoraPAD.dll\nAdres0x01 = ZelkoraPAD.dll\n");
  WriteFile("ZelkoraPAD.ini",
            "[Urzadzenia]\nPortA = " + g + "\n[" + g + "]\nFlagi = 4\nPrzypis_2 = PSHBUTTON_0\nPrzypis_18 = ABSAXIS_0\n");
  ASSERT_EQ(HOLLY::Maple::Przygotuj("."), 0) << ErrorChain::Get().CStr();
  ASSERT_EQ(HOLLY::Maple::Uruchom(window), 0) << ErrorChain::Get().CStr();

  // GETCOND of the controller, then SETCOND of its vibration pack.
  const uint32_t list[] = {0x00000001, 0x0C200000, 0x01002009, 0x01000000,
                           0x80000002, 0x0C200100, 0x0200010E, 0x00010000, 0x00287700};
  std::memcpy(::MMAP::g_Ram + 0x100000, list, sizeof list);
  Set(0, 32767, 1, 0, 5, 0, SDL_HAT_CENTERED, {0});
  Run();
  EXPECT_EQ(Ram32(0x200000), 0x03210008u);  // the vibration pack's bit in the sender address
  EXPECT_EQ(Ram32(0x200008), 0x0000FFFBu);  // A pressed
  EXPECT_EQ(Ram32(0x20000C) & 0xFF, 0xFFu);  // X at its end
  EXPECT_EQ(Ram32(0x200100), 0x00010007u);
  ASSERT_FALSE(rumbles.empty());
  EXPECT_GT(rumbles.back().first, 0);
}

}  // namespace
