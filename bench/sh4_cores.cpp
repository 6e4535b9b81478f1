// Emulated MIPS of the three SH-4 cores on an integer loop and a memory
// loop, each through its run loop with main-loop-sized grants.
#include <cstdio>

#include "bench/sh4_guest.h"
#include "sh4/blocks.h"
#include "x86/emitter.h"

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
        std::printf("%s: integer loop %.1f MIPS\n", c.name,
                    bench::MeasureMips("bench_int", bench::DefaultOptions(), c.run));
        std::printf("%s: memory loop %.1f MIPS\n", c.name,
                    bench::MeasureMips("bench_mem", bench::DefaultOptions(), c.run));
    }
    return 0;
}
