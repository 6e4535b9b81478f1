// Disc reads through the drive: megabytes per second of user data from a
// 2000-sector CD_READ by PIO (16-bit data-register reads through the page
// tables) and by GD-DMA (64 KB pulls into RAM), in each threading mode.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/refstring.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "gdrom/gdrom.h"

namespace {

// The offset is ORed into the base, which works as long as it stays below 0x1000. Accesses go
// through the memory map, so its handlers must be installed first.
uint32_t R8(uint32_t r) { return MMAP::Read8(0xA05F7000 | r); }
void W8(uint32_t r, uint32_t v) { MMAP::Write8(0xA05F7000 | r, v); }

template <typename F>
bool WaitFor(F cond) {
    // The limit is 10 s of host time. Each turn polls the drive, which lets the modes without a
    // worker advance, and yields so that a worker can run. On a timeout the transfer loops stop
    // and report the bytes they have.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        GDROM::Poll(1);
        std::this_thread::yield();
    }
    return true;
}

void Read(int32_t sectors, uint32_t features) {
    // Numbers in the packet are big-endian: 2000 sectors are 00 07 D0. The start 00 B0 5E is
    // 45150, which is 150 above the 45000 given for the last track.
    const uint8_t p[12] = {0x30, 0x20, 0x00, 0xB0, 0x5E, 0, 0, 0, uint8_t(sectors >> 16), uint8_t(sectors >> 8),
                           uint8_t(sectors)};
    // Features and the byte-count limit, 0xFFFE, must be set before 0xA0, the ATA packet command,
    // is written. The 12 packet bytes follow as six little-endian words, the first being 0x2030.
    W8(0x84, features);
    W8(0x90, 0xFE);
    W8(0x94, 0xFF);
    W8(0x9C, 0xA0);
    for (int k = 0; k < 6; ++k) MMAP::Write16(0xA05F7080, uint32_t(p[2 * k]) | uint32_t(p[2 * k + 1]) << 8);
}

double Pio(int32_t sectors) {
    auto t0 = std::chrono::steady_clock::now();
    Read(sectors, 0);
    uint64_t bytes = 0;
    for (;;) {
        // Busy is polled at 0x18, the alternate status, which acknowledges no interrupt; the read
        // of 0x9C then does. A clear data-request bit ends the transfer, otherwise the count
        // registers tell how many bytes this block holds.
        if (!WaitFor([] { return (R8(0x18) & 0x80) == 0; })) break;
        if (!(R8(0x9C) & 0x08)) break;
        uint32_t n = R8(0x90) | R8(0x94) << 8;
        for (uint32_t k = 0; k < n; k += 2) MMAP::Read16(0xA05F7080);
        bytes += n;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return bytes / s / 1e6;
}

double Dma(int32_t sectors) {
    auto t0 = std::chrono::steady_clock::now();
    Read(sectors, 1);
    uint64_t bytes = 0, total = uint64_t(sectors) * 2048;
    while (bytes < total) {
        if (!WaitFor([] { return GDROM::IsDmaDataReady() != 0; })) break;
        // Progress follows the returned count, so a short pull is handled. 4,096,000 bytes take 63
        // pulls when each is full, the last being half a block. The modulus keeps the destination
        // within 8 MB.
        bytes += uint64_t(GDROM::DmaTransfer(0x0C100000u + uint32_t(bytes % 0x800000), 0x10000));
    }
    // The command has to finish and its status be read before the next one is issued.
    WaitFor([] { return (R8(0x18) & 0x80) == 0; });
    R8(0x9C);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return bytes / s / 1e6;
}

}  // namespace

int main() {
    // A writable array, because mkdtemp replaces the X characters in place and returns the same
    // pointer.
    char tmpl[] = "/tmp/zk-bench-gdrom-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return 1;
    std::string d = dir;
    std::string cmd = std::string(ZK_BINARY_DIR "/mkdisc gdi ") + d +
                      "/b.gdi mode1:2352:0:10 audio:2352:300:10 mode1:2352:45000:2000";
    if (std::system(cmd.c_str()) != 0) return 1;
    PerfClock::frequency = 10000000;
    PerfClock::nowMs = 1000;
    MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    MMAP::InstallGdRomPages();
    HOLLY::Reset();
    if (HOLLY::Przygotuj() != 0) return 1;
    for (int gdmt : {-1, 0, 1}) {
        // The settings file is rewritten for each mode before the drive is prepared from that
        // directory.
        std::FILE* f = std::fopen((d + "/GDROM.ini").c_str(), "wb");
        std::fprintf(f, "[Settings]\nGDMT=%d\nimage=%s/b.gdi\n", gdmt, d.c_str());
        std::fclose(f);
        GDROM::Initialize();
        if (GDROM::Przygotuj(d.c_str()) != 0 || GDROM::InsertDisc() != 0) return 1;
        // The clock is moved by hand, 500 ms a step and at most 10 s, until the upper four bits at
        // 0x8C are no longer zero. Worker mode also sleeps in host time, to give its thread a
        // chance to run.
        for (int i = 0; i < 20 && (R8(0x8C) & 0xF0) == 0; ++i) {
            PerfClock::nowMs += 500;
            GDROM::Poll(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(gdmt > 0 ? 250 : 0));
        }
        R8(0x9C);
        const char* name = gdmt < 0 ? "synchronous" : gdmt == 0 ? "polled" : "worker";
        for (int round = 0; round < 2; ++round)
            std::printf("%-11s PIO %7.1f MB/s   GD-DMA %7.1f MB/s\n", name, Pio(2000), Dma(2000));
        GDROM::Release();
    }
    HOLLY::Release();
    std::system((std::string("rm -rf ") + d).c_str());
    return 0;
}
