// Shared by the SH-4 benchmarks: a guest loop loaded at 0x8C010000 and run
// through a core's run loop in main-loop-sized grants, measured in emulated
// MIPS.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/hostcpu.h"
#include "core/shell/config.h"
#include "core/memory/mmap.h"
#include "sh4/sh4.h"
#include "sh4rec/sh4rec.h"

namespace bench {

inline bool LoadGuest(const char* name) {
    std::string path = std::string(ZK_GUEST_DIR) + "/" + name + ".bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> image(1 << 16);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    MMAP::CopyToBus(0x8C010000, image.data(), uint32_t(n));
    return n > 0;
}

// The recompiler's default option word: the program's built-in one (the
// host's SSE bits and the optimisations on). HostCpu::Detect runs first.
inline uint32_t DefaultOptions() {
    MainConfig c;
    Zelkora::SetDefaultConfig(&c);
    return uint32_t(c.sh4rOptions);
}

// Emulated MIPS of `run` on the guest loop `name`, in grants of 20,000
// instructions for at least 1.5 s after a warm-up that compiles every block
// (or, with `instructions` > 0, for that many instructions: a fixed amount of
// work, for timing the whole process from outside).
// `setup` runs after the reset and the load, before PC is set.
inline double MeasureMips(const char* name, uint32_t options, int32_t (*run)(int32_t),
                          void (*setup)() = nullptr, int64_t instructions = 0) {
    MMAP::ResetPageHandlers();
    std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    SH4::Przygotuj(options);
    if (!LoadGuest(name)) {
        std::printf("%s: guest image missing\n", name);
        return 0;
    }
    if (setup) setup();
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    run(1000000);
    auto t0 = std::chrono::steady_clock::now();
    int64_t done = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) done += run(20000);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (instructions > 0 ? done < instructions : seconds < 1.5);
    return double(done) / seconds / 1e6;
}

// Two cores on one guest loop taking turns grant by grant (20,000
// instructions each) for at least `seconds` after each has run once: each
// core's emulated MIPS over its own grants. Both see the same machine
// state and the same swings of the host's speed, so their ratio holds
// where two measures taken one after the other do not.
inline void MeasureInterleaved(const char* name, uint32_t options, int32_t (*runA)(int32_t),
                               int32_t (*runB)(int32_t), double seconds, double* mipsA, double* mipsB) {
    *mipsA = *mipsB = 0;
    MMAP::ResetPageHandlers();
    std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    SH4::Przygotuj(options);
    if (!LoadGuest(name)) {
        std::printf("%s: guest image missing\n", name);
        return;
    }
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    runA(1000000);
    runB(1000000);
    int64_t done[2] = {0, 0};
    double spent[2] = {0, 0};
    int32_t (*run[2])(int32_t) = {runA, runB};
    while (spent[0] + spent[1] < seconds) {
        for (int k = 0; k < 2; ++k) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 5; ++i) done[k] += run[k](20000);
            spent[k] += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    *mipsA = double(done[0]) / spent[0] / 1e6;
    *mipsB = double(done[1]) / spent[1] / 1e6;
}

}  // namespace bench
