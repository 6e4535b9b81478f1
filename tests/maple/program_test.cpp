// The real program with the real plug-ins: a guest program's Maple frames
// (device information, condition, memory-card blocks, LCD, clock) answered
// as the console's devices answer, and the memory card kept across a restart
// that ended with SIGTERM.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/run_program.h"

namespace {

std::string ReadBinary(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MapleProgram, GuestFramesReachThePluginsAndTheCardSurvivesARestart) {
  char dir[] = "/tmp/zelkora-maple-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string card = std::string(dir) + "/card1.bin";
  RunProgramOptions options;
  options.files = {
      {"Maple.ini", "[PortA]\nAdres0x20 = ZelkoraPAD.dll\nAdres0x01 = ZelkoraVMU.dll\nAdres0x02 = ZelkoraVMU.dll\n"},
      {"ZelkoraVMU.ini", "[PortA]\nSlot1 = " + card + "\nSlot2 = " + std::string(dir) + "/card2.bin\n"},
  };
  for (const char* p : {"ZelkoraPAD.so", "ZelkoraVMU.so"}) {
    std::string image = ReadBinary(std::string(ZK_BINARY_DIR) + "/run/Wtyczki/" + p);
    ASSERT_FALSE(image.empty()) << p;
    options.files.emplace_back(std::string("Wtyczki/") + p, image);
  }
  const std::string boot = std::string(ZK_GUEST_DIR) + "/maple_boot.bin";
  auto expected = [](const char* first, const char* last) {
    return std::string("1c230005\n01000000\n"          // device information, sender 0x20 | both cards
                       "03230008\n01000000\n0000ffff\n80808081\n"  // condition: no host device, idle
                       "82010008\n") +
           first + "\n" + last + "\n" +
           "00010007\n"                               // block written
           "82010008\nc0de0000\nc0de001f\n"           // and read back
           "00010007\n00010007\n"                     // LCD and clock written
           "03010008\n0c0307d0\n02391e11\n"           // clock read back
           "000000ff\n"                               // port B has no device
           "00001000\nEND\n";                         // Maple-end interrupt
  };

  RunProgramResult result;
  std::string out = RunProgramGetScif(boot, 30000, "END\n", &result, options);
  EXPECT_EQ(out, expected("00000000", "00000000")) << result.log;
  EXPECT_NE(result.log.find("HOLLY/Maple: 0x20: Zelkora controller (0x00270101 / 0x00540906)"), std::string::npos)
      << result.log;
  EXPECT_NE(result.log.find("HOLLY/Maple: 0x01: Zelkora VMU (0x00030201 / 0x00540a01)"), std::string::npos);
  std::string image = ReadBinary(card);
  ASSERT_EQ(image.size(), 131072u);
  EXPECT_EQ(image.substr(5 * 512, 4), std::string("\x00\x00\xDE\xC0", 4));

  // The second run reads what the first wrote.
  out = RunProgramGetScif(boot, 30000, "END\n", &result, options);
  EXPECT_EQ(out, expected("c0de0000", "c0de001f")) << result.log;

  std::string cmd = std::string("rm -rf '") + dir + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
