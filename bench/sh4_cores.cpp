// Emulated MIPS of the three SH-4 cores on an integer loop, a memory loop and
// a loop of calls over several blocks, each through its run loop with
// main-loop-sized grants.
//   bench_sh4_cores                   every core on every loop, 1.5 s each,
//                                     then cores 0 and 1 taking turns on
//                                     each loop (their ratio)
//   bench_sh4_cores CORE LOOP MILLION one core (0, 1, 2) on one loop ("int",
//                                     "mem", "calls") for a fixed number of
//                                     million instructions
//   bench_sh4_cores turns LOOP        cores 0 and 1 taking turns on one loop
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/sh4_guest.h"
#include "sh4/blocks.h"
#include "x86/emitter.h"

namespace {

struct Core {
    const char* name;
    int32_t (*run)(int32_t);
};
constexpr Core kCores[] = {{"core 0 (interpreter)", SH4::RunInterpreter},
                           {"core 1 (call-threaded)", SH4::RunTranslator},
                           {"core 2 (recompiler)", SH4::RunRecompiler}};

struct Loop {
    const char* key;
    const char* guest;
    const char* name;
};
constexpr Loop kLoops[] = {{"int", "bench_int", "integer loop"},
                           {"mem", "bench_mem", "memory loop"},
                           {"calls", "bench_calls", "call loop"}};

}  // namespace

int main(int argc, char** argv) {
    HostCpu::Detect();
    X86::Init();
    auto turns = [](const Loop& l) {
        double mips0, mips1;
        bench::MeasureInterleaved(l.guest, bench::DefaultOptions(), kCores[0].run, kCores[1].run, 3.0, &mips0,
                                  &mips1);
        std::printf("cores 0 and 1 taking turns: %s %.1f / %.1f MIPS, core 1 %.2fx core 0\n", l.name, mips0,
                    mips1, mips0 > 0 ? mips1 / mips0 : 0.0);
    };
    if (argc == 3 && std::strcmp(argv[1], "turns") == 0) {
        for (const Loop& l : kLoops) {
            if (std::strcmp(l.key, argv[2]) != 0) continue;
            turns(l);
            return 0;
        }
    }
    if (argc == 4) {
        int core = std::atoi(argv[1]);
        long long millions = std::atoll(argv[3]);
        for (const Loop& l : kLoops) {
            if (std::strcmp(l.key, argv[2]) != 0 || core < 0 || core > 2 || millions <= 0) continue;
            std::printf("%s: %s %.1f MIPS\n", kCores[core].name, l.name,
                        bench::MeasureMips(l.guest, bench::DefaultOptions(), kCores[core].run, nullptr,
                                           millions * 1000000));
            return 0;
        }
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [CORE(0-2) int|mem|calls MILLION-INSTRUCTIONS | turns int|mem|calls]\n",
                     argv[0]);
        return 2;
    }
    for (const Core& c : kCores)
        for (const Loop& l : kLoops)
            std::printf("%s: %s %.1f MIPS\n", c.name, l.name,
                        bench::MeasureMips(l.guest, bench::DefaultOptions(), c.run));
    for (const Loop& l : kLoops) turns(l);
    return 0;
}
