// The drive as the SH-4 sees it: page tables with the HOLLY and GD-ROM
// handlers, a prepared HOLLY block, "GDROM.ini" in a temporary folder, a
// controllable host clock, and register and packet helpers at P2 addresses.
#pragma once
#include <windows.h>

#include <chrono>
#include <thread>

#include "base/clock.h"
#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "core/shell/shell.h"
#include "disc_fixture.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"
#include "sh4/sh4.h"

// Register offsets in the window 0x005F7000.
enum : uint32_t {
    ALTSTAT = 0x18, DEVCTRL = 0x18, DATA = 0x80, ERROR_ = 0x84, FEATURES = 0x84, IREASON = 0x88, SECTNUM = 0x8C,
    BYCTLLO = 0x90, BYCTLHI = 0x94, DRVSEL = 0x98, STATUS = 0x9C, COMMAND = 0x9C
};

class DriveTest : public ::testing::Test {
 protected:
    void SetUp() override {
        g_MainConfig.region = 0;
        g_MainConfig.cable = 3;
        PerfClock::frequency = 10000000;
        PerfClock::now = 1000000;
        PerfClock::nowMs = 1000;
        ::MMAP::ResetPageHandlers();
        HOLLY::MMAP::InstallHandlers();
        ::MMAP::InstallGdRomPages();
        HOLLY::Reset();
        ASSERT_EQ(HOLLY::Przygotuj(), 0);
        g_Sh4Registers.SR = 0x700000F0;
        HOLLY::ResetInterrupts();
        Zelkora::MainLogBox.lines.Clear();
    }
    void TearDown() override {
        if (started) GDROM::Release();
        HOLLY::Release();
        Zelkora::MainLogBox.lines.Clear();
    }

    // Prepares the drive with "GDROM.ini" holding these lines (no file when
    // ini is null), inserts the disc and, when settle is set, lets the tray
    // close and the disc spin up.
    void Start(const char* ini, bool settle = true) {
        if (ini) ASSERT_TRUE(WriteText(dir / "GDROM.ini", ini));
        GDROM::Initialize();
        ASSERT_EQ(GDROM::Przygotuj(dir.path.c_str()), 0);
        started = true;
        ASSERT_EQ(GDROM::InsertDisc(), 0);
        if (settle) {
            // The worker notes the time of each state change itself: the
            // clock moves on only after it has seen the last step.
            auto settled = [&] { return (R8(SECTNUM) & 0xF0) != 0 || R8(SECTNUM) == 7; };
            for (int i = 0; i < 20 && !settled(); ++i) {
                Advance(500);
                WaitFor(settled, 300);
            }
            EXPECT_TRUE(settled());
            R8(STATUS);
        }
    }
    // "[Settings]" with GDMT and the image path.
    std::string Ini(int gdmt, const std::string& image) {
        return "[Settings]\r\nGDMT=" + std::to_string(gdmt) + "\r\nimage=" + image + "\r\n";
    }

    void Advance(int32_t ms) {
        PerfClock::nowMs += ms;
        Poll();
    }
    void Poll() {
        GDROM::Poll(1);
        if (GDROM::GetThreadingMode() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Polls (mode 1) or waits for the worker (mode 2) until cond holds.
    template <typename F>
    bool WaitFor(F cond, int ms = 5000) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > until) return false;
            GDROM::Poll(1);
            if (GDROM::GetThreadingMode() == 2) std::this_thread::yield();
        }
        return true;
    }

    static uint32_t R8(uint32_t r) { return ::MMAP::Read8(0xA05F7000 | r); }
    static void W8(uint32_t r, uint32_t v) { ::MMAP::Write8(0xA05F7000 | r, v); }
    static uint32_t R16(uint32_t r) { return ::MMAP::Read16(0xA05F7000 | r); }
    static void W16(uint32_t r, uint32_t v) { ::MMAP::Write16(0xA05F7000 | r, v); }
    static uint32_t Line() { return HOLLY::Reg(HOLLY::SB_ISTEXT) & 1; }

    // PACKET with features and byte-count limit, then the six words; waits
    // until the command has left BSY (or opened a DMA phase).
    void Packet(std::initializer_list<uint8_t> bytes, uint32_t features = 0, uint32_t limit = 0x8000,
                bool wait = true) {
        uint8_t p[12] = {};
        int i = 0;
        for (uint8_t b : bytes) p[i++] = b;
        W8(FEATURES, features);
        W8(BYCTLLO, limit & 0xFF);
        W8(BYCTLHI, limit >> 8);
        W8(COMMAND, 0xA0);
        for (int k = 0; k < 6; ++k) W16(DATA, uint32_t(p[2 * k]) | uint32_t(p[2 * k + 1]) << 8);
        if (wait) EXPECT_TRUE(WaitFor([&] { return (R8(ALTSTAT) & 0x80) == 0 || GDROM::IsDmaDataReady(); }));
    }
    // Reads data phases by PIO until the command completes; the phase sizes
    // go to *phases.
    std::vector<uint8_t> ReadPio(std::vector<uint32_t>* phases = nullptr, size_t limit = 64u << 20) {
        std::vector<uint8_t> out;
        for (;;) {
            if (!WaitFor([&] { return (R8(ALTSTAT) & 0x80) == 0; })) break;
            uint32_t s = R8(STATUS);
            if (!(s & 0x08)) break;  // no DRQ: complete or failed
            uint32_t n = R8(BYCTLLO) | R8(BYCTLHI) << 8;
            if (phases) phases->push_back(n);
            for (uint32_t k = 0; k < n; k += 2) {
                uint32_t w = R16(DATA);
                out.push_back(uint8_t(w));
                if (k + 1 < n) out.push_back(uint8_t(w >> 8));
            }
            if (out.size() > limit) break;
        }
        return out;
    }
    // The reply of an immediate command.
    std::vector<uint8_t> Reply(std::initializer_list<uint8_t> bytes) {
        Packet(bytes);
        return ReadPio();
    }
    // Sense key, ASC and ASCQ by REQ_ERROR.
    std::vector<uint8_t> Sense() {
        std::vector<uint8_t> s = Reply({0x13, 0, 0, 0, 10});
        if (s.size() != 10) return {};
        return {s[2], s[8], s[9]};
    }

    TempDir dir;
    bool started = false;
};
