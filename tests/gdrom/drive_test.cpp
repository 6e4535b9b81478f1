// The drive's registers, ATA commands, interrupt line, tray and spin-up, and
// the packet commands answered at once (status, mode, sense, table of
// contents, sessions, subcode), in the synchronous mode unless a test says.
#include "drive_fixture.h"

namespace {

std::vector<uint8_t> Be32(uint8_t a, int32_t v) {
    return {a, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

class Registers : public DriveTest {
 protected:
    void SetUp() override {
        DriveTest::SetUp();
        ASSERT_TRUE(WriteBytes(dir / "d.iso", std::vector<uint8_t>(40 * 2048, 0x11)));
        Start(Ini(-1, dir / "d.iso").c_str());
    }
};

TEST_F(Registers, SoftResetAndTheStatusMask) {
    W8(COMMAND, 0x08);
    EXPECT_EQ(R8(STATUS), 0x00u);
    EXPECT_EQ(R8(BYCTLLO), 0x14u);
    EXPECT_EQ(R8(BYCTLHI), 0xEBu);
    EXPECT_EQ(R8(ERROR_), 0x01u);
    EXPECT_EQ(R8(IREASON), 0x01u);
    // Set features leaves DRDY, which the mask hides until a PACKET command.
    W8(COMMAND, 0xEF);
    EXPECT_EQ(R8(ALTSTAT), 0x00u);
    Packet({0x00});  // TEST_UNIT
    EXPECT_EQ(R8(STATUS), 0x40u);
    EXPECT_EQ(R8(IREASON), 0x03u);
    // Each register answers at four addresses; outside the window nothing.
    EXPECT_EQ(R8(0x9F), 0x40u);
    EXPECT_EQ(::MMAP::Read8(0xA05F7100 | STATUS), 0u);
    EXPECT_EQ(R8(0x00), 0u);
}

TEST_F(Registers, AtaCommands) {
    Packet({0x00});
    R8(STATUS);
    struct Case {
        uint8_t command;
        uint32_t error, status;
    } cases[] = {
        {0xA1, 0x04, 0x41},  // identify: ABRT
        {0x00, 0x04, 0x41},  // NOP: ABRT
        {0x90, 0x01, 0x00},  // diagnostic
        {0xEF, 0x00, 0x40},  // set features
        {0x20, 0x04, 0x01},  // anything else: ABRT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        W8(COMMAND, c.command);
        EXPECT_EQ(Line(), 1u);
        EXPECT_EQ(R8(ERROR_), c.error);
        EXPECT_EQ(R8(ALTSTAT), c.status);
        EXPECT_EQ(Line(), 1u);  // the alternate status keeps the interrupt
        EXPECT_EQ(R8(STATUS), c.status);
        EXPECT_EQ(Line(), 0u);
    }
}

TEST_F(Registers, NienHoldsTheLineLow) {
    W8(DEVCTRL, 0x02);
    W8(COMMAND, 0xEF);
    EXPECT_EQ(Line(), 0u);
    // The interrupt is still pending: clearing nIEN raises the line.
    W8(DEVCTRL, 0x00);
    EXPECT_EQ(Line(), 1u);
    W8(DEVCTRL, 0x02);
    EXPECT_EQ(Line(), 0u);
    W8(DEVCTRL, 0x00);
    EXPECT_EQ(Line(), 1u);
    R8(STATUS);
    W8(DEVCTRL, 0x02);
    W8(DEVCTRL, 0x00);
    EXPECT_EQ(Line(), 0u);
}

TEST_F(Registers, PacketWordsWithoutPacketCommandAreIgnored) {
    W8(COMMAND, 0xEF);
    R8(STATUS);
    for (int k = 0; k < 6; ++k) W16(DATA, 0x0011);  // a REQ_MODE, if it counted
    EXPECT_EQ(Line(), 0u);
    EXPECT_EQ(R8(ALTSTAT) & 0x88u, 0u);
    std::vector<uint8_t> mode = Reply({0x11, 0, 0, 0, 32});
    ASSERT_EQ(mode.size(), 32u);
    const uint8_t head[10] = {0, 0, 0, 0, 0, 0xB4, 0x19, 0, 0, 0x08};
    EXPECT_EQ(std::memcmp(mode.data(), head, 10), 0);
    EXPECT_EQ(std::string(mode.begin() + 10, mode.end()), "SE      Rev 6.42990316");
}

TEST_F(DriveTest, CommandsWhileBusy) {
    ASSERT_TRUE(WriteBytes(dir / "d.iso", std::vector<uint8_t>(40 * 2048)));
    Start(Ini(0, dir / "d.iso").c_str());  // polled: deferred commands wait for the poll
    Packet({0x21, 1, 0, 0, 0xA0}, 0, 0x8000, false);  // CD_SEEK stays busy
    EXPECT_EQ(R8(ALTSTAT), 0x80u);
    W8(BYCTLLO, 0x55);
    W8(COMMAND, 0xEF);
    EXPECT_EQ(R8(ALTSTAT), 0x80u);
    EXPECT_EQ(R8(BYCTLLO), 0x00u);
    // A soft reset is taken even now, and replaces the seek.
    W8(COMMAND, 0x08);
    GDROM::Poll(1);
    EXPECT_EQ(R8(STATUS), 0x00u);
    EXPECT_EQ(R8(BYCTLLO), 0x14u);
    EXPECT_EQ(Line(), 0u);
}

TEST_F(DriveTest, TrayClosesAndTheDiscSpinsUp) {
    ASSERT_TRUE(WriteBytes(dir / "d.iso", std::vector<uint8_t>(40 * 2048)));
    Start(Ini(-1, dir / "d.iso").c_str(), false);
    EXPECT_EQ(R8(ALTSTAT), 0x80u);
    EXPECT_EQ(R8(SECTNUM), 6u);  // open
    Advance(499);
    EXPECT_EQ(R8(ALTSTAT), 0x80u);
    Advance(1);
    EXPECT_EQ(Line(), 1u);
    EXPECT_EQ(R8(ERROR_), 0x60u);
    EXPECT_EQ(R8(STATUS), 0x01u);
    EXPECT_EQ(R8(SECTNUM), 0x01u);  // spinning up, disc type not yet known
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{6, 0x28, 0}));
    Packet({0x00});
    EXPECT_EQ(R8(STATUS) & 0x01u, 0x01u);
    EXPECT_EQ(R8(ERROR_), 0x20u);
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{2, 0x04, 0x01}));
    Advance(500);
    EXPECT_EQ(R8(SECTNUM), 0x11u);  // paused, CD-ROM
    Packet({0x00});
    EXPECT_EQ(R8(STATUS), 0x40u);
    Advance(90000);
    EXPECT_EQ(R8(SECTNUM), 0x12u);  // standby
}

TEST_F(DriveTest, NoIniMeansWorkerThreadAndNoDisc) {
    Start(nullptr);
    EXPECT_EQ(GDROM::GetThreadingMode(), 2);
    ASSERT_GE(Zelkora::MainLogBox.lines.count, 1);
    EXPECT_STREQ(Zelkora::MainLogBox.lines.At(0).CStr(), "GD-ROM: MT mode");
    EXPECT_EQ(R8(SECTNUM), 7u);
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{6, 0x28, 0}));
    Packet({0x00});
    EXPECT_EQ(R8(STATUS), 0x40u);
    Packet({0x10, 0, 0, 0, 10});
    EXPECT_EQ(R8(STATUS), 0x01u);
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{2, 0x3A, 0}));
    Packet({0x14, 0, 0, 0x01, 0x98});
    EXPECT_EQ(R8(STATUS), 0x01u);
}

TEST_F(DriveTest, ThreadingModeFromIni) {
    struct Case {
        const char* ini;
        int32_t mode;
    } cases[] = {
        {"[Settings]\nGDMT=-1\n", 0}, {"[Settings]\nGDMT=0\n", 1},   {"[Settings]\nGDMT=7\n", 2},
        {"[Settings]\nGDMT=0x0\n", 1}, {"[Settings]\nGDMT=abc\n", 2}, {"[Settings]\n", 2},
        {"[Other]\nGDMT=0\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        ASSERT_TRUE(WriteText(dir / "GDROM.ini", c.ini));
        GDROM::Initialize();
        ASSERT_EQ(GDROM::Przygotuj(dir.path.c_str()), 0);
        EXPECT_EQ(GDROM::GetThreadingMode(), c.mode);
        GDROM::Release();
    }
    // A malformed file ends preparation.
    ASSERT_TRUE(WriteText(dir / "GDROM.ini", "[Settings\n"));
    GDROM::Initialize();
    EXPECT_EQ(GDROM::Przygotuj(dir.path.c_str()), ERR_DATA);
    GDROM::Release();
}

TEST_F(Registers, StatusReplies) {
    std::vector<uint8_t> s = Reply({0x10, 0, 0, 0, 10});
    EXPECT_EQ(s, (std::vector<uint8_t>{0x01, 0x1F, 0x41, 1, 1, 0, 0, 0x96, 0, 0}));
    EXPECT_EQ(Reply({0x10, 0, 8, 0, 2}), (std::vector<uint8_t>{0, 0}));
    Packet({0x10, 0, 8, 0, 3});
    EXPECT_EQ(R8(STATUS), 0x01u);
    EXPECT_EQ(R8(ERROR_), 0x50u);
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{5, 0x24, 0}));
    Packet({0x11, 0, 30, 0, 3});
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{5, 0x24, 0}));
    EXPECT_EQ(Reply({0x11, 0, 18, 0, 8}), std::vector<uint8_t>({'R', 'e', 'v', ' ', '6', '.', '4', '2'}));
    // REQ_ERROR hands out the sense data once.
    Packet({0x99});
    ASSERT_GE(Zelkora::MainLogBox.lines.count, 1);
    EXPECT_STREQ(Zelkora::MainLogBox.lines.At(Zelkora::MainLogBox.lines.count - 1).CStr(),
                 "GD-ROM: Nieznana komenda 0x99");
    std::vector<uint8_t> sense = Reply({0x13, 0, 0, 0, 2});
    EXPECT_EQ(sense, (std::vector<uint8_t>{0xF0, 0, 5, 0, 0, 0, 0, 0, 0x20, 0}));
    EXPECT_EQ(Reply({0x13}), (std::vector<uint8_t>{0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // SET_MODE opens no data phase.
    Packet({0x12, 0, 0, 0, 8});
    EXPECT_EQ(R8(STATUS), 0x40u);
    EXPECT_EQ(R8(IREASON), 3u);
}

TEST_F(Registers, IsoTableOfContents) {
    std::vector<uint8_t> toc = Reply({0x14, 0, 0, 0x01, 0x98});
    ASSERT_EQ(toc.size(), 408u);
    EXPECT_EQ(Slice(toc, 0, 4), Be32(0x41, 150));
    for (int k = 1; k < 99; ++k) EXPECT_EQ(Slice(toc, 4 * k, 4), Be32(0xFF, 0xFFFFFF)) << k;
    EXPECT_EQ(Slice(toc, 396, 4), (std::vector<uint8_t>{0x41, 1, 0, 0}));
    EXPECT_EQ(Slice(toc, 400, 4), (std::vector<uint8_t>{0x41, 1, 0, 0}));
    EXPECT_EQ(Slice(toc, 404, 4), Be32(0x41, 150 + 40));
    EXPECT_EQ(Reply({0x14, 0, 0, 0, 6}), Slice(toc, 0, 6));
    EXPECT_EQ(Reply({0x15, 0, 0, 0, 6}), (std::vector<uint8_t>{0x01, 0, 1, 0, 0, 190}));
    EXPECT_EQ(Reply({0x15, 0, 1, 0, 6}), (std::vector<uint8_t>{0x01, 0, 1, 0, 0, 150}));
    EXPECT_EQ(Reply({0x15, 0, 1, 0, 3}), (std::vector<uint8_t>{0x01, 0, 1}));
    Packet({0x15, 0, 2, 0, 6});
    EXPECT_EQ(Sense(), (std::vector<uint8_t>{5, 0x21, 0}));
}

TEST_F(DriveTest, GdiTableOfContentsByArea) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "g.gdi") + " mode1:2352:0:300 audio:2352:450:100 mode1:2352:45000:1000"));
    Start(Ini(-1, dir / "g.gdi").c_str());
    EXPECT_EQ(R8(SECTNUM), 0x81u);  // paused, GD-ROM
    std::vector<uint8_t> low = Reply({0x14, 0, 0, 0x01, 0x98});
    ASSERT_EQ(low.size(), 408u);
    EXPECT_EQ(Slice(low, 0, 4), Be32(0x41, 150));
    EXPECT_EQ(Slice(low, 4, 4), Be32(0x01, 600));
    for (int k = 2; k < 99; ++k) EXPECT_EQ(Slice(low, 4 * k, 4), Be32(0xFF, 0xFFFFFF)) << k;
    EXPECT_EQ(Slice(low, 396, 4), (std::vector<uint8_t>{0x41, 1, 0, 0}));
    EXPECT_EQ(Slice(low, 400, 4), (std::vector<uint8_t>{0x01, 2, 0, 0}));
    EXPECT_EQ(Slice(low, 404, 4), Be32(0x01, 450 + 250));
    std::vector<uint8_t> high = Reply({0x14, 1, 0, 0x01, 0x98});
    ASSERT_EQ(high.size(), 408u);
    EXPECT_EQ(Slice(high, 0, 8), (std::vector<uint8_t>(8, 0xFF)));
    EXPECT_EQ(Slice(high, 8, 4), Be32(0x41, 45150));
    EXPECT_EQ(Slice(high, 396, 4), (std::vector<uint8_t>{0x41, 3, 0, 0}));
    EXPECT_EQ(Slice(high, 400, 4), (std::vector<uint8_t>{0x41, 3, 0, 0}));
    EXPECT_EQ(Slice(high, 404, 4), Be32(0x41, 45000 + 1150));
    // The drive starts a GD-ROM at the high-density area.
    std::vector<uint8_t> s = Reply({0x10, 0, 0, 0, 10});
    EXPECT_EQ(s, (std::vector<uint8_t>{0x01, 0x8F, 0x41, 3, 1, 0, 0xB0, 0x5E, 0, 0}));
}

TEST_F(Registers, SubcodeAndSeek) {
    std::vector<uint8_t> q = Reply({0x40, 0, 0, 0, 100});
    ASSERT_EQ(q.size(), 100u);
    EXPECT_EQ(q[1], 0x15);
    EXPECT_EQ(q[3], 0x64);
    EXPECT_EQ(Reply({0x40, 1, 0, 0, 14}), (std::vector<uint8_t>{0, 0x15, 0, 14, 0x40, 1, 1, 0, 0, 0, 0, 0, 0, 0x96}));
    // Seeking into the pregap: index 0, a negative relative position.
    Packet({0x21, 1, 0, 0, 149});
    EXPECT_EQ(R8(STATUS), 0x40u);
    EXPECT_EQ(Reply({0x40, 1, 0, 0, 14}),
              (std::vector<uint8_t>{0, 0x15, 0, 14, 0x40, 1, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 149}));
    EXPECT_EQ(Reply({0x40, 1, 0, 0, 6}), (std::vector<uint8_t>{0, 0x15, 0, 14, 0x40, 1}));
    // MSF 00:02:10 = FAD 160.
    Packet({0x21, 2, 0, 2, 10});
    EXPECT_EQ(Slice(Reply({0x10, 0, 0, 0, 10}), 5, 3), (std::vector<uint8_t>{0, 0, 160}));
    // Stop: the completed status is reported once.
    Packet({0x21, 3});
    EXPECT_EQ(R8(SECTNUM), 0x12u);
    EXPECT_EQ(Reply({0x40, 0, 0, 0, 2}), (std::vector<uint8_t>{0, 0x13}));
    EXPECT_EQ(Reply({0x40, 0, 0, 0, 2}), (std::vector<uint8_t>{0, 0x15}));
}

// The worker raises its interrupts under the drive lock and the status read
// clears under it too: a read that still saw BSY never swallows the
// completion interrupt that follows it.
TEST_F(DriveTest, StatusReadsNeverSwallowTheWorkersInterrupt) {
    ASSERT_TRUE(WriteBytes(dir / "d.iso", std::vector<uint8_t>(40 * 2048)));
    Start(Ini(1, dir / "d.iso").c_str());
    // How often the read comes while the worker is busy depends on the
    // host's scheduling: go on until it has happened often enough.
    int sawBusy = 0;
    for (int i = 0; i < 5000 && sawBusy < 100; ++i) {
        Packet({0x21, 1, 0, 0, uint8_t(150 + i % 40)}, 0, 0x8000, false);
        uint32_t s = R8(STATUS);
        if (s & 0x80) {
            ++sawBusy;
            ASSERT_TRUE(WaitFor([&] { return (R8(ALTSTAT) & 0x80) == 0; }));
            // The worker clears BSY and raises the line in one locked step.
            GDROM::Lock();
            GDROM::Unlock();
            EXPECT_EQ(Line(), 1u) << i;
        }
        R8(STATUS);
    }
    EXPECT_GT(sawBusy, 0);
}

}  // namespace
