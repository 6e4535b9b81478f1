// ARM7 engines' speed in emulated cycles per second on a sound-driver-like
// loop, run in the 500-cycle grants the sound block's pacer gives, and as a
// multiple of what the default 2,822,400 Hz clock needs (two units a cycle).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aica/arm7.h"
#include "aica/mmap.h"
#include "x86/emitter.h"

namespace {

bool Load(const char* name) {
    std::string path = std::string(ZK_GUEST_DIR) + "/arm_" + name + ".bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t n = std::fread(g_WaveRam, 1, 1 << 16, f);
    std::fclose(f);
    return n > 0;
}

double Measure(int32_t (*run)(int32_t)) {
    std::memset(g_WaveRam, 0, WAVE_RAM_SIZE);
    std::memset(&g_Arm7State, 0, sizeof g_Arm7State);
    ARM7::PowerOnReset();
    ARM7::Reset();
    if (!Load("bench_loop")) {
        std::printf("bench_loop: guest image missing\n");
        return 0;
    }
    for (int i = 0; i < 1000; ++i) run(500);  // warm-up and translation
    auto t0 = std::chrono::steady_clock::now();
    int64_t done = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 2000; ++i) done += run(500);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (seconds < 1.0);
    return double(done) / seconds;
}

void Report(const char* engine, double unitsPerSecond) {
    std::printf("ARM7 %s: %.1f M units/s, %.1f x the default clock\n", engine, unitsPerSecond / 1e6,
                unitsPerSecond / (2.0 * 2822400.0));
}

}  // namespace

int main() {
    X86::Init();
    Report("block translator", Measure(ARM7::r::Run));
    Report("call-threaded engine", Measure(ARM7::r::RunCallThreaded));
    Report("interpreter", Measure(ARM7::i::Run));
    return 0;
}
