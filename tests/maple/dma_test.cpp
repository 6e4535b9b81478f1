// Maple DMA: the descriptor walk, unit choice, the reply's sender bits, the
// bounce buffers at the end of RAM, code invalidation under a reply and the
// fatal paths.
#include "maple_fixture.h"

using namespace HOLLY::Maple;

namespace {

constexpr uint32_t kList = 0x0C100000;   // descriptor list (area 3)
constexpr uint32_t kReply = 0x0C200000;  // receive buffer

class MapleDmaTest : public MapleTest {
 protected:
  // Writes a descriptor at `at`; returns the address after it.
  static uint32_t Descriptor(uint32_t at, bool last, uint32_t port, uint32_t receive, uint32_t header,
                             const std::vector<uint32_t>& send = {}) {
    uint32_t length = uint32_t(send.size());
    Ram32(at) = (last ? 0x80000000u : 0) | (port << 16) | length;
    Ram32(at + 4) = receive;
    Ram32(at + 8) = header | (length << 24);
    for (uint32_t i = 0; i < length; ++i) Ram32(at + 12 + 4 * i) = send[i];
    return at + 12 + 4 * length;
  }
  void Run(uint32_t list = kList) {
    W32(HOLLY::SB_MDSTAR, list);
    W32(HOLLY::SB_MDEN, 1);
    W32(HOLLY::SB_MDST, 1);
  }
  static bool Ended() { return Reg(HOLLY::SB_MDST) == 0 && (Reg(HOLLY::SB_ISTNRM) & 0x1000); }
};

TEST_F(MapleDmaTest, EmptyPortGetsTheNoDeviceReply) {
  ASSERT_EQ(Przygotuj("."), 0);
  Ram32(kReply) = 0x12345678;
  Descriptor(kList, true, 2, kReply, 0x00002001);
  Run();
  EXPECT_EQ(Ram32(kReply), 0x000000FFu);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Zelkora::MainLogBox.lines.Count(), 0);
}

TEST_F(MapleDmaTest, UnitChoiceRecipientRewriteAndSenderBits) {
  FakeCalls* pad = Hold("fake_ok.so");
  FakeCalls* card = Hold("fake_vmu.so");
  ASSERT_TRUE(pad && card);
  WriteMapleIni("[PortB]\nAdres0x20 = fake_ok.so\nAdres0x01 = fake_vmu.so\nAdres0x02 = fake_vmu.so\n");
  ASSERT_EQ(Przygotuj("."), 0);

  // Recipient 0x21 on port B: the main unit wins. Its recipient byte names
  // port B whatever the frame said, and the reply lists the sub-units.
  uint32_t next = Descriptor(kList, false, 1, kReply, 0x00002101, {0xCAFEF00D});
  Descriptor(next, true, 1, kReply + 0x100, 0x00000109, {0x01000000});
  Run();
  EXPECT_TRUE(Ended());
  EXPECT_EQ(pad->transfers, 1);
  EXPECT_EQ((pad->lastHeader >> 8) & 0xFF, 0x60u);
  EXPECT_EQ(pad->received[0], 0xCAFEF00Du);
  // Reply: code 8, request sender 0, recipient 0x60 | 0x01 | 0x02, length 1.
  EXPECT_EQ(Ram32(kReply), 0x01630008u);
  EXPECT_EQ(Ram32(kReply + 4), 0xCAFEF00Du);
  // Recipient 0x01: the memory card answers, no sub-unit bits are added.
  EXPECT_EQ(card->transfers, 1);
  EXPECT_EQ((card->lastHeader >> 8) & 0xFF, 0x41u);
  EXPECT_EQ(Ram32(kReply + 0x100), 0x01410008u);
}

TEST_F(MapleDmaTest, PatternDescriptorIsOneWord) {
  FakeCalls* pad = Hold("fake_ok.so");
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  Ram32(kList) = 0x00000700;  // pattern 7, not last
  Descriptor(kList + 4, true, 0, kReply, 0x00002001);
  Run();
  EXPECT_EQ(pad->transfers, 1);
  EXPECT_TRUE(Ended());

  HOLLY::ClearInterrupt(0x1000);
  Ram32(kList) = 0x80000700;  // pattern 7 and last: the run ends after one word
  Run();
  EXPECT_EQ(pad->transfers, 1);
  EXPECT_TRUE(Ended());
}

TEST_F(MapleDmaTest, ListWithoutLastDescriptorIsBounded) {
  ASSERT_EQ(Przygotuj("."), 0);
  for (int32_t i = 0; i < kMaxDescriptors; ++i) Ram32(kList + 4 * i) = 0x00000700;
  Ram32(kReply) = 0x12345678;
  Descriptor(kList + 4 * kMaxDescriptors, true, 0, kReply, 0x00002001);
  Run();
  EXPECT_TRUE(Ended());
  EXPECT_EQ(Ram32(kReply), 0x12345678u);  // the descriptor past the bound is not run
  EXPECT_TRUE(LogHas("HOLLY/Maple: DMA: no last descriptor among 1024"));
}

TEST_F(MapleDmaTest, FramesAtTheEndOfRamWrapThroughBounceBuffers) {
  FakeCalls* pad = Hold("fake_ok.so");
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  // The send data run past the end of RAM and on at offset 0.
  uint32_t list = 0x0CFFFFE0;
  Ram32(list) = 0x80000007;
  Ram32(list + 4) = 0x0CFFFFF8;
  Ram32(list + 8) = 0x07002001;
  for (uint32_t i = 0; i < 7; ++i) Ram32(0xFFFFEC + 4 * i) = 0x11111111u * (i + 1);
  Run(list);
  ASSERT_EQ(pad->transfers, 1);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(pad->received[i], 0x11111111u * (i + 1)) << i;
  // The reply (8 words) wraps the same way.
  EXPECT_EQ(Ram32(0xFFFFF8), 0x07200008u);
  EXPECT_EQ(Ram32(0xFFFFFC), 0x11111111u);
  for (uint32_t i = 1; i < 7; ++i) EXPECT_EQ(Ram32(4 * (i - 1)), 0x11111111u * (i + 1)) << i;

  // The longest reply a plug-in can give, 255 words after the header,
  // written 8 bytes before the end of RAM.
  Ram32(0x100000) = 0x80000001;
  Ram32(0x100004) = 0x0CFFFFF8;
  Ram32(0x100008) = 0x01002030;
  Ram32(0x10000C) = 255;
  Run(0x0C100000);
  EXPECT_EQ(Ram32(0xFFFFF8), 0xFF200008u);
  EXPECT_EQ(Ram32(0xFFFFFC), 0xA5A5A5A5u);
  EXPECT_EQ(Ram32(4 * 253), 0xA5A5A5A5u);
  EXPECT_EQ(Ram32(4 * 254), 0u);
}

TEST_F(MapleDmaTest, ReplyInvalidatesTranslatedCodeUnderIt) {
  FakeCalls* pad = Hold("fake_ok.so");
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  uint32_t offset = kReply & 0xFFFFFF;
  ::MMAP::MarkCode(int32_t(offset + 4), 8);
  ASSERT_EQ(::MMAP::g_CodePageMap[offset >> 10].flags & 1, 1u);
  Descriptor(kList, true, 0, kReply, 0x00002001, {0x0000AAAA, 0x0000BBBB});
  Run();
  EXPECT_EQ(pad->transfers, 1);
  EXPECT_EQ(::MMAP::g_CodePageMap[offset >> 10].flags & 1, 0u);
  EXPECT_EQ(::MMAP::g_CodeMarks[offset + 4], 0);
}

TEST_F(MapleDmaTest, ErrorRepliesAreLogged) {
  Hold("fake_ok.so");
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  Descriptor(kList, true, 0, kReply, 0x00002032);
  Run();
  EXPECT_EQ(Ram32(kReply) & 0xFF, 0xFDu);
  EXPECT_TRUE(LogHas("HOLLY/Maple: ERR (Fake device): -3 / 50"));
}

using MapleDmaDeathTest = MapleDmaTest;

TEST_F(MapleDmaDeathTest, ReceiveBufferOutsideRamIsFatal) {
  ASSERT_EQ(Przygotuj("."), 0);
  Descriptor(kList, true, 0, 0x0A000000, 0x00002001);
  EXPECT_EXIT(Run(), ::testing::ExitedWithCode(ERR_INTERNAL & 0xFF), "DMA: Adres 0x0a000000 nie le");
}

TEST_F(MapleDmaDeathTest, PluginFailureIsFatal) {
  WriteMapleIni("[PortA]\nAdres0x20 = fake_ok.so\n");
  ASSERT_EQ(Przygotuj("."), 0);
  Descriptor(kList, true, 0, kReply, 0x00002031);
  EXPECT_EXIT(Run(), ::testing::ExitedWithCode(ERR_READ & 0xFF), "DMA -> \\(Fake device\\).Transfer");
}

}  // namespace
