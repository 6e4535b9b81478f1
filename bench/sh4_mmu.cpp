// Emulated MIPS of core 2 with address translation on (MMUCR.AT, MMU
// emulation on) beside translation off, on the integer and memory loops:
// with translation on every block is compiled by the MMU translator set.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/hostcpu.h"
#include "core/memory/mmap.h"
#include "sh4/blocks.h"
#include "sh4/sh4.h"
#include "x86/emitter.h"

namespace {

bool Load(const char* name) {
    std::string path = std::string(ZK_GUEST_DIR) + "/" + name + ".bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> image(1 << 16);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    MMAP::CopyToBus(0x8C010000, image.data(), uint32_t(n));
    return n > 0;
}

uint32_t DefaultOptions() {
    uint32_t w = 0x15C00;
    if (HostCpu::sseLevel >= 1) w |= 0x4;
    if (HostCpu::sseLevel >= 2) w |= 0x8;
    if (HostCpu::sseLevel >= 3) w |= 0x10;
    return w;
}

double Measure(const char* name, bool translation) {
    MMAP::ResetPageHandlers();
    std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    SH4::Przygotuj(DefaultOptions());
    if (!Load(name)) {
        std::printf("%s: guest image missing\n", name);
        return 0;
    }
    SH4::SetMmuEmulation(1);
    MMAP::Write32(0xFF000010, translation ? 0x5 : 0x4);
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    SH4::RunRecompiler(1000000);  // warm-up: every block compiled
    auto t0 = std::chrono::steady_clock::now();
    int64_t done = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) done += SH4::RunRecompiler(20000);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (seconds < 1.5);
    return double(done) / seconds / 1e6;
}

}  // namespace

int main() {
    HostCpu::Detect();
    X86::Init();
    for (const char* loop : {"bench_int", "bench_mem"}) {
        double off = Measure(loop, false);
        double on = Measure(loop, true);
        std::printf("core 2, %s: translation off %.1f MIPS, on %.1f MIPS (%.0f%%)\n", loop, off, on,
                    off > 0 ? 100.0 * on / off : 0.0);
    }
    return 0;
}
