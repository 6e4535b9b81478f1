// Core-0 interpreter speed in emulated MIPS on an integer loop and on a
// memory-heavy loop.
#include <cstdio>

#include "bench/sh4_guest.h"

int main() {
    std::printf("SH-4 interpreter (core 0): integer loop %.1f MIPS\n",
                bench::MeasureMips("bench_int", 0, SH4::RunInterpreter));
    std::printf("SH-4 interpreter (core 0): memory loop %.1f MIPS\n",
                bench::MeasureMips("bench_mem", 0, SH4::RunInterpreter));
    return 0;
}
