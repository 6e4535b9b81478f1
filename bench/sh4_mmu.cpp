// Emulated MIPS of core 2 with address translation on (MMUCR.AT, MMU
// emulation on) beside translation off, on the integer and memory loops:
// with translation on every block is compiled by the MMU translator set.
#include <cstdio>

#include "bench/sh4_guest.h"
#include "sh4/blocks.h"
#include "x86/emitter.h"

namespace {

void TranslationOff() {
    SH4::SetMmuEmulation(1);
    MMAP::Write32(0xFF000010, 0x4);
}

void TranslationOn() {
    SH4::SetMmuEmulation(1);
    MMAP::Write32(0xFF000010, 0x5);
}

}  // namespace

int main() {
    HostCpu::Detect();
    X86::Init();
    for (const char* loop : {"bench_int", "bench_mem"}) {
        double off = bench::MeasureMips(loop, bench::DefaultOptions(), SH4::RunRecompiler, TranslationOff);
        double on = bench::MeasureMips(loop, bench::DefaultOptions(), SH4::RunRecompiler, TranslationOn);
        std::printf("core 2, %s: translation off %.1f MIPS, on %.1f MIPS (%.0f%%)\n", loop, off, on,
                    off > 0 ? 100.0 * on / off : 0.0);
    }
    return 0;
}
