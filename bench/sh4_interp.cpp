// Core-0 interpreter speed in emulated MIPS on an integer loop and on a
// memory-heavy loop.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/mmap.h"
#include "sh4/sh4.h"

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

double Measure(const char* name) {
    MMAP::ResetPageHandlers();
    std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    SH4::Przygotuj(0);
    if (!Load(name)) {
        std::printf("%s: guest image missing\n", name);
        return 0;
    }
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    SH4::RunInterpreter(1000000);  // warm-up
    auto t0 = std::chrono::steady_clock::now();
    int64_t done = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) done += SH4::RunInterpreter(20000);  // main-loop-sized grants
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (seconds < 1.5);
    return double(done) / seconds / 1e6;
}

}  // namespace

int main() {
    std::printf("SH-4 interpreter (core 0): integer loop %.1f MIPS\n", Measure("bench_int"));
    std::printf("SH-4 interpreter (core 0): memory loop %.1f MIPS\n", Measure("bench_mem"));
    return 0;
}
