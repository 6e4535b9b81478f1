// Sector reads through the FIFO by PIO and GD-DMA in each threading mode:
// data phases, the byte-count limit, reads larger than the FIFO, read
// failures and the release of a drive whose worker is busy.
#include <atomic>
#include <thread>

#include "base/workerthread.h"
#include "drive_fixture.h"

using namespace DiscPattern;

namespace {

// A GDI image whose high-density track holds `sectors` raw Mode 1 sectors.
class Transfer : public DriveTest, public ::testing::WithParamInterface<int> {
 protected:
    void Open(int32_t sectors) {
        ASSERT_TRUE(Mkdisc("gdi " + (dir / "t.gdi") + " mode1:2352:0:10 audio:2352:300:10 mode1:2352:45000:" +
                           std::to_string(sectors)));
        Start(Ini(GetParam(), dir / "t.gdi").c_str());
    }
    // CD_READ of `count` sectors from fad with the data selection.
    void Read(uint8_t select, int32_t fad, int32_t count, uint32_t features, uint32_t limit) {
        Packet({0x30, select, uint8_t(fad >> 16), uint8_t(fad >> 8), uint8_t(fad), 0, 0, 0, uint8_t(count >> 16),
                uint8_t(count >> 8), uint8_t(count)},
               features, limit);
    }
    static std::vector<uint8_t> UserData(int32_t fad, int32_t count) {
        std::vector<uint8_t> out;
        for (int32_t k = 0; k < count; ++k) {
            std::vector<uint8_t> s = RawSector(MODE1, fad + k);
            out.insert(out.end(), s.begin() + 16, s.begin() + 16 + 2048);
        }
        return out;
    }
    // Pulls everything by GD-DMA into RAM at 0x0C100000, as the DMA channel
    // does: only while the drive reports data ready.
    std::vector<uint8_t> PullDma(size_t total, int32_t chunk) {
        size_t done = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done < total && std::chrono::steady_clock::now() < until) {
            if (!GDROM::IsDmaDataReady()) {
                GDROM::Poll(1);
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(Line(), 0u);  // data phases of GD-DMA raise no interrupt
            done += size_t(GDROM::DmaTransfer(0x0C100000u + uint32_t(done), chunk));
        }
        return std::vector<uint8_t>(::MMAP::g_Ram + 0x100000, ::MMAP::g_Ram + 0x100000 + done);
    }
};

TEST_P(Transfer, OneSectorOnePhase) {
    Open(100);
    Read(0x20, 45150, 1, 0, 0x8000);
    std::vector<uint32_t> phases;
    std::vector<uint8_t> data = ReadPio(&phases);
    EXPECT_EQ(phases, (std::vector<uint32_t>{2048}));
    EXPECT_EQ(data, UserData(45150, 1));
    EXPECT_EQ(R8(IREASON), 3u);
    EXPECT_EQ(R8(ALTSTAT), 0x40u);
}

TEST_P(Transfer, PhasesFollowTheByteCountLimit) {
    Open(100);
    struct Case {
        uint32_t limit;
        std::vector<uint32_t> phases;
    } cases[] = {
        {0xFFFF, {0xFFFE, 2}},
        // A limit of 0 would open a phase that never completes.
        {0x0000, {0xFFFE, 2}},
        {0x4000, {0x4000, 0x4000, 0x4000, 0x4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        Read(0x20, 45160, 32, 0, c.limit);
        std::vector<uint32_t> phases;
        std::vector<uint8_t> data = ReadPio(&phases);
        EXPECT_EQ(phases, c.phases);
        EXPECT_EQ(data, UserData(45160, 32));
        EXPECT_EQ(R8(IREASON), 3u);
    }
}

TEST_P(Transfer, RawSectorsAndHeaders) {
    Open(100);
    Read(0x10, 45170, 3, 0, 0xFFFF);
    std::vector<uint8_t> expect;
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> s = RawSector(MODE1, 45170 + k);
        expect.insert(expect.end(), s.begin(), s.end());
    }
    EXPECT_EQ(ReadPio(), expect);
    // MSF address 10:02:00 = FAD 45150; header and data.
    Read(0xA1, (10 << 16) | (2 << 8), 2, 0, 0xFFFF);
    std::vector<uint8_t> hd = ReadPio();
    ASSERT_EQ(hd.size(), 2u * 2064);
    EXPECT_EQ(Slice(hd, 2064, 2064), Slice(RawSector(MODE1, 45151), 0, 2064));
}

// Phases shorter than a sector while the FIFO is nearly full end with their
// last word: every byte of a read larger than the FIFO arrives.
TEST_P(Transfer, ShortPhasesWithAFullFifo) {
    Open(2100);
    Read(0x20, 45150, 2100, 0, 0x0800);
    std::vector<uint32_t> phases;
    std::vector<uint8_t> data = ReadPio(&phases);
    ASSERT_EQ(data.size(), 2100u * 2048);
    EXPECT_EQ(phases.size(), 2100u);
    EXPECT_TRUE(data == UserData(45150, 2100));
    EXPECT_EQ(R8(IREASON), 3u);
}

TEST_P(Transfer, PioReadLargerThanTheFifo) {
    Open(2000);
    Read(0x10, 45150, 2000, 0, 0xFFFE);
    std::vector<uint8_t> data = ReadPio();
    ASSERT_EQ(data.size(), 2000u * 2352);
    for (int k = 0; k < 2000; k += 199) EXPECT_EQ(Slice(data, size_t(k) * 2352, 2352), RawSector(MODE1, 45150 + k)) << k;
    EXPECT_EQ(Slice(data, 1999u * 2352, 2352), RawSector(MODE1, 45150 + 1999));
}

TEST_P(Transfer, GdDma) {
    Open(2000);
    Read(0x20, 45150, 8, 1, 0);
    EXPECT_EQ(Line(), 0u);
    ASSERT_TRUE(GDROM::IsDmaDataReady());
    EXPECT_EQ(R8(IREASON), 2u);
    std::vector<uint8_t> got = PullDma(8 * 2048, 3000);
    EXPECT_EQ(got, UserData(45150, 8));
    // The completion interrupt comes once the FIFO is empty and no sectors remain.
    EXPECT_TRUE(WaitFor([&] { return Line() == 1; }));
    EXPECT_EQ(R8(IREASON), 3u);
    EXPECT_FALSE(GDROM::IsDmaDataReady());
    EXPECT_EQ(R8(STATUS), 0x40u);
    // Larger than the FIFO, in whole FIFO regions.
    Read(0x20, 45150, 2000, 1, 0);
    got = PullDma(2000u * 2048, 0x10000);
    ASSERT_EQ(got.size(), 2000u * 2048);
    EXPECT_TRUE(got == UserData(45150, 2000));
    EXPECT_TRUE(WaitFor([&] { return Line() == 1; }));
    EXPECT_EQ(GDROM::DmaTransfer(0x0C000000, 0x1000), 0);
}

TEST_P(Transfer, ReadFailures) {
    Open(100);
    struct Case {
        const char* what;
        uint8_t select;
        int32_t fad;
        std::vector<uint8_t> sense;
    } cases[] = {
        {"past the disc", 0x20, 300000, {5, 0x21, 0}},
        {"in a pregap", 0x20, 45100, {5, 0x21, 0}},
        {"audio expected", 0x22, 45150, {5, 0x64, 0}},
        {"subheader of Mode 1", 0x40, 45150, {5, 0x64, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Read(c.select, c.fad, 4, 0, 0x8000);
        EXPECT_EQ(R8(STATUS), 0x01u);
        EXPECT_EQ(R8(ERROR_), 0x50u);
        EXPECT_EQ(Sense(), c.sense);
        EXPECT_EQ(R8(SECTNUM) & 0x0Fu, 1u);  // paused
    }
    // A new command ends a read that is still running.
    Read(0x20, 45150, 60, 0, 0x800);
    ASSERT_TRUE(R8(STATUS) & 0x08);
    Packet({0x00});
    EXPECT_EQ(R8(STATUS), 0x40u);
    EXPECT_EQ(R16(DATA), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, Transfer, ::testing::Values(-1, 0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return i.param < 0 ? std::string("Synchronous") : i.param == 0 ? "Polled" : "Worker";
                         });

// Release waits for a worker that is still inside its pass before it frees
// the FIFO, the buffers and the lock.
TEST_F(DriveTest, ReleaseWaitsForABusyWorker) {
    ASSERT_TRUE(WriteBytes(dir / "d.iso", std::vector<uint8_t>(40 * 2048)));
    Start(Ini(1, dir / "d.iso").c_str());
    WorkerThreadLog::hook = [](const char* text) { Zelkora::MainLogBox.lines.Push(text); };
    std::atomic<bool> held{false};
    std::thread blocker([&] {
        GDROM::Lock();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(3600));
        GDROM::Unlock();
    });
    while (!held) std::this_thread::yield();
    // Within its 200 ms wait the worker starts a pass and blocks on the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto began = std::chrono::steady_clock::now();
    GDROM::Release();
    started = false;
    auto spent = std::chrono::steady_clock::now() - began;
    blocker.join();
    WorkerThreadLog::hook = nullptr;
    EXPECT_GE(spent, std::chrono::milliseconds(3000));
    bool reported = false;
    for (int i = 0; i < Zelkora::MainLogBox.lines.count; ++i)
        if (std::string(Zelkora::MainLogBox.lines.At(i).CStr()).find("did not end") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
}

}  // namespace
