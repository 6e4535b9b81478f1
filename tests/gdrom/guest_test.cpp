// A guest program on the SH-4 interpreter reads the same sectors by PIO and
// by GD-DMA through the HOLLY channel, in each threading mode.
#include <cstdio>

#include "drive_fixture.h"

using namespace DiscPattern;

namespace {

// Runs a small SH-4 program against the emulated drive, once for each threading mode. The program
// is loaded into guest RAM, and the interpreter and the drive's poll then take turns until the
// guest sets its done word at offset 0xF000. The two buffers it filled must both match the pattern
// mkdisc wrote to the disc.
class GuestRead : public DriveTest, public ::testing::WithParamInterface<int> {};

TEST_P(GuestRead, PioAndDmaGetTheSameBytes) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "g.gdi") + " mode1:2352:0:10 audio:2352:300:10 mode1:2352:45000:50"));
    Start(Ini(GetParam(), dir / "g.gdi").c_str());
    std::FILE* f = std::fopen(ZK_GUEST_DIR "/gd_read.bin", "rb");
    ASSERT_NE(f, nullptr);
    size_t n = std::fread(::MMAP::g_Ram + 0x10000, 1, 0x10000, f);
    std::fclose(f);
    ASSERT_GT(n, 0x80u);
    std::memset(::MMAP::g_Ram + 0x20000, 0, 0x20000);
    // Four result words from the guest. Word 0 has to start at zero, since the run loop ends as
    // soon as it is nonzero.
    std::memset(::MMAP::g_Ram + 0xF000, 0, 16);
    ASSERT_EQ(SH4::Przygotuj(0), 0);
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    g_Sh4RunState.irlLevel = 15;
    auto word = [](int i) {
        uint32_t v;
        std::memcpy(&v, ::MMAP::g_Ram + 0xF000 + 4 * i, 4);
        return v;
    };
    using namespace HOLLY;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!word(0) && std::chrono::steady_clock::now() < until) {
        SH4::RunInterpreter(2000);
        // In the polled mode deferred commands complete only here, so the guest must run in short
        // slices between polls.
        GDROM::Poll(1);
    }
    ASSERT_EQ(word(0), 1u) << "the guest did not finish";
    EXPECT_EQ(word(1), 8192u);
    EXPECT_EQ(word(2), 0x40u);
    EXPECT_EQ(word(3), 0x40u);
    // The channel's end: its registers and the GD-DMA end interrupt.
    EXPECT_EQ(Reg(SB_GDLEND), 8192u);
    // The address register has moved past the transfer: 0x0C030000 + 8192 = 0x0C032000.
    EXPECT_EQ(Reg(SB_GDSTARD), 0x0C032000u);
    EXPECT_NE(Reg(SB_ISTNRM) & 0x4000u, 0u);
    std::vector<uint8_t> expect;
    for (int k = 0; k < 4; ++k) {
        // User data follows the 16 bytes of sync and header; four sectors of 2048 make the 8192
        // bytes.
        std::vector<uint8_t> s = RawSector(MODE1, 45150 + k);
        expect.insert(expect.end(), s.begin() + 16, s.begin() + 16 + 2048);
    }
    EXPECT_EQ(std::vector<uint8_t>(::MMAP::g_Ram + 0x20000, ::MMAP::g_Ram + 0x22000), expect);
    EXPECT_EQ(std::vector<uint8_t>(::MMAP::g_Ram + 0x30000, ::MMAP::g_Ram + 0x32000), expect);
}

INSTANTIATE_TEST_SUITE_P(Modes, GuestRead, ::testing::Values(-1, 0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param < 0 ? std::string("Synchronous") : i.param == 0 ? "Polled" : "Worker";
                         });

}  // namespace
