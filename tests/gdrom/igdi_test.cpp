// Game identification: the MD5 of the boot sector's first 768 bytes, which
// discs are identified, and the errors of an unreadable boot sector.
#include <atomic>
#include <cstdio>
#include <thread>

#include "base/errors.h"
#include "drive_fixture.h"
#include "gdrom/igdi.h"

using namespace DiscPattern;

namespace {

// Checks the MD5 code against known digests, then identification on images built for each case,
// and finally the table of known games. The image tests insert a disc through the drive fixture,
// call Zidentyfikuj and compare its return value, flags and log lines with a digest computed here
// from the same sector pattern. That makes the digest tests the base for the others: a fault in
// Md5Digest would show on both sides of the image comparisons and cancel out.
std::string Hex(const uint8_t* d) {
    char t[33];
    // Size 3 leaves room for two digits and a terminator, which the next pair overwrites; the last
    // one lands in t[32].
    for (int i = 0; i < 16; ++i) std::snprintf(t + 2 * i, 3, "%02x", d[i]);
    return t;
}

std::string Md5(const void* data, uint32_t size) {
    IGDI::Md5Digest m;
    m.Init();
    m.Update(data, size);
    uint8_t d[16];
    m.Final(d);
    return Hex(d);
}

TEST(Md5, KnownDigests) {
    struct Case {
        std::string text, digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Md5(c.text.data(), uint32_t(c.text.size())), c.digest) << c.text;
    }
    // Fed in uneven pieces across block boundaries: the same digest.
    std::string text;
    // Gives "1234567890" eight times, 80 characters.
    for (int i = 0; i < 80; ++i) text += char('0' + (i + 1) % 10);
    EXPECT_EQ(Md5(text.data(), 80), "57edf4a22be3c955ac49da2e2107b67a");
    IGDI::Md5Digest m;
    m.Init();
    m.Update(text.data(), 7);
    // The 7 bytes already held plus these 60 make 67, so one 64-byte block is completed and 3
    // bytes carry over to the last piece.
    m.Update(text.data() + 7, 60);
    m.Update(text.data() + 67, 13);
    uint8_t d[16];
    m.Final(d);
    EXPECT_EQ(Hex(d), "57edf4a22be3c955ac49da2e2107b67a");
}

class Identify : public DriveTest {
 protected:
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (int i = 0; i < Zelkora::MainLogBox.lines.count; ++i) out.push_back(Zelkora::MainLogBox.lines.At(i).CStr());
        return out;
    }
    void Open(const std::string& image) {
        Start(Ini(-1, image).c_str());
        // Drops what the drive logged while starting, so that Lines() returns only the lines of
        // identification.
        Zelkora::MainLogBox.lines.Clear();
    }
};

TEST_F(Identify, GdiBootSectorDigest) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "g.gdi") + " mode1:2352:0:10 audio:2352:300:10 mode1:2352:45000:20"));
    Open(dir / "g.gdi");
    // A nonzero start value proves that flags is written even when no game matches.
    uint32_t flags = 0xFF;
    EXPECT_EQ(IGDI::Zidentyfikuj(&flags), 0);
    EXPECT_EQ(flags, 0u);
    std::vector<uint8_t> boot = RawSector(MODE1, 45150);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"IGDI: MD5: " + Md5(boot.data() + 16, 768), "IGDI: Unidentified image."}));
}

TEST_F(Identify, CdRomsWithoutASecondSessionAreNotIdentified) {
    ASSERT_TRUE(WriteBytes(dir / "d.iso", std::vector<uint8_t>(40 * 2048, 1)));
    ASSERT_TRUE(Mkdisc("cdi 2 " + (dir / "s.cdi") + " mode1:2048:150:20"));
    for (const char* image : {"d.iso", "s.cdi"}) {
        SCOPED_TRACE(image);
        Open(dir / image);
        uint32_t flags = 0xFF;
        EXPECT_EQ(IGDI::Zidentyfikuj(&flags), 0);
        EXPECT_EQ(flags, 0u);
        EXPECT_TRUE(Lines().empty());
        // The next image needs a freshly prepared drive. Clearing started keeps TearDown from
        // releasing a second time if the next Start fails early.
        GDROM::Release();
        started = false;
    }
}

// The last session holds only audio: the boot sector is the first data
// sector of the last data track before it.
TEST_F(Identify, MultiSessionCdiTakesTheLastDataTrack) {
    ASSERT_TRUE(Mkdisc("cdi 3.5 " + (dir / "m.cdi") + " audio:2352:150:20 mode2:2352:150:30,mode2:2352:0:5 audio:2352:150:10"));
    Open(dir / "m.cdi");
    uint32_t flags = 0;
    EXPECT_EQ(IGDI::Zidentyfikuj(&flags), 0);
    // Track 3 starts at 170 + 180 with no pregap.
    std::vector<uint8_t> boot = RawSector(MODE2, 350);
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    // A mode 2 sector has an 8-byte subheader after the 16 bytes of sync and header, so its user
    // data starts at 24.
    EXPECT_EQ(lines[0], "IGDI: MD5: " + Md5(boot.data() + 24, 768));
}

TEST_F(Identify, BootSectorThatIsNotData) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "g.gdi") + " mode1:2352:0:10 mode1:2352:160:10 audio:2352:45000:20"));
    Open(dir / "g.gdi");
    uint32_t flags = 0;
    // The high-density area holds only audio here. The data tracks of the low-density area do not
    // stand in for it, and the result is an error, not an unidentified image.
    EXPECT_EQ(IGDI::Zidentyfikuj(&flags), ERR_INTERNAL);
    EXPECT_NE(ErrorChain::Get().Find("IGDI.Zidentyfikuj: 1/2352"), -1);
}

// The worker may be reading the same image: identification waits for the
// drive lock.
TEST_F(Identify, WaitsForTheDriveLock) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "g.gdi") + " mode1:2352:0:10 audio:2352:300:10 mode1:2352:45000:20"));
    Open(dir / "g.gdi");
    // Set once the holder owns the lock; without it identification could get there first and never
    // have to wait.
    std::atomic<bool> held{false};
    std::thread holder([&] {
        GDROM::Lock();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        GDROM::Unlock();
    });
    while (!held) std::this_thread::yield();
    auto began = std::chrono::steady_clock::now();
    uint32_t flags = 0;
    EXPECT_EQ(IGDI::Zidentyfikuj(&flags), 0);
    // The holder sleeps 300 ms, but its sleep may begin shortly before the clock is read, hence
    // the 50 ms of slack.
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(250));
    holder.join();
}

TEST(GameTable, LookupIgnoresCaseAndTitleLinesNameTheRegions) {
    const IGDI::GameRow* row = IGDI::FindGame("DB04084A676E03F90EF833223B43883F");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->flags, uint32_t(IGDI::COMPAT_WINCE_MMU));
    EXPECT_STREQ(IGDI::TitleLine(*row).CStr(), "Title: \"Sega Rally 2\" / EU");
    // 31 characters here and 33 below: neither a prefix of a digest nor a digest with a tail may
    // match.
    EXPECT_EQ(IGDI::FindGame("db04084a676e03f90ef833223b43883"), nullptr);  // one character short
    EXPECT_EQ(IGDI::FindGame("db04084a676e03f90ef833223b43883f0"), nullptr);
    EXPECT_EQ(IGDI::FindGame(""), nullptr);
    // Regions are a bit mask: 0x1 prints JP alone, 0x7 prints all three names.
    const IGDI::GameRow everywhere{"00000000000000000000000000000000", 0x7, 0, "Any"};
    EXPECT_STREQ(IGDI::TitleLine(everywhere).CStr(), "Title: \"Any\" / JP USA EU");
    const IGDI::GameRow japan{"00000000000000000000000000000000", 0x1, 0, "Pop'n Music 2"};
    EXPECT_STREQ(IGDI::TitleLine(japan).CStr(), "Title: \"Pop'n Music 2\" / JP");
}

TEST(GameTable, RowsAreLowercaseDigestsWithKnownRegions) {
    int rows = 0;
    // The table has no stored length; a row with a null digest ends it.
    for (const IGDI::GameRow* r = IGDI::g_GameTable; r->digest; ++r, ++rows) {
        std::string d = r->digest;
        EXPECT_EQ(d.size(), 32u);
        EXPECT_EQ(d.find_first_not_of("0123456789abcdef"), std::string::npos) << d;
        // One region bit or all three: a pair such as 3 (1 | 2) fails.
        EXPECT_TRUE(r->regions == 1 || r->regions == 2 || r->regions == 4 || r->regions == 7) << r->title;
    }
    // An empty table would skip every check in the loop and pass.
    EXPECT_GT(rows, 0);
}

}  // namespace
