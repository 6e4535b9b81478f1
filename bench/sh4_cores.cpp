// Emulated MIPS of the three SH-4 cores on an integer loop and a memory
// loop, each through its run loop with main-loop-sized grants.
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

// The default option word: the host's SSE bits and the optimisations on.
uint32_t DefaultOptions() {
    uint32_t w = 0x15C00;
    if (HostCpu::sseLevel >= 1) w |= 0x4;
    if (HostCpu::sseLevel >= 2) w |= 0x8;
    if (HostCpu::sseLevel >= 3) w |= 0x10;
    return w;
}

double Measure(const char* name, int32_t (*run)(int32_t)) {
    MMAP::ResetPageHandlers();
    std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    SH4::Przygotuj(DefaultOptions());
    if (!Load(name)) {
        std::printf("%s: guest image missing\n", name);
        return 0;
    }
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    run(1000000);  // warm-up: every block compiled
    auto t0 = std::chrono::steady_clock::now();
    int64_t done = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) done += run(20000);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (seconds < 1.5);
    return double(done) / seconds / 1e6;
}

}  // namespace

int main() {
    HostCpu::Detect();
    X86::Init();
    struct {
        const char* name;
        int32_t (*run)(int32_t);
    } cores[] = {{"core 0 (interpreter)", SH4::RunInterpreter},
                 {"core 1 (call-threaded)", SH4::RunTranslator},
                 {"core 2 (recompiler)", SH4::RunRecompiler}};
    for (auto& c : cores) {
        std::printf("%s: integer loop %.1f MIPS\n", c.name, Measure("bench_int", c.run));
        std::printf("%s: memory loop %.1f MIPS\n", c.name, Measure("bench_mem", c.run));
    }
    return 0;
}
