// Speed of the floating-point handlers and of the MMU translate path:
// emulated MIPS of core 0 on an FPU loop and on a memory loop through a
// TLB-mapped page, and raw translate calls per second on a map hit.
#include <chrono>
#include <cstdio>

#include "bench/sh4_guest.h"
#include "sh4/mmu.h"

namespace {

using Clock = std::chrono::steady_clock;

void X87Mode() {
    uint16_t cw = 0x027F;  // the program's x87 mode
    asm volatile("fldcw %0" : : "m"(cw));
}

// The x87 mode, and UTLB entry 0: U0 page 0x00100000 (4 KB) on RAM
// 0x0C200000; AT on.
void MapPage() {
    X87Mode();
    MMAP::Write32(0xFF000000, 0x00100000);
    MMAP::Write32(0xFF000004, 0x0C200000 | 0x174);
    MMAP::Write32(0xFF000010, 0);
    MMU::LoadTlbEntry();
    MMAP::Write32(0xFF000010, 1);
}

}  // namespace

int main() {
    std::printf("SH-4 core 0, FPU loop: %.1f MIPS\n", bench::MeasureMips("bench_fpu", 0, SH4::RunInterpreter, X87Mode));
    std::printf("SH-4 core 0, memory loop with translation on: %.1f MIPS\n",
                bench::MeasureMips("bench_mmu", 0, SH4::RunInterpreter, MapPage));
    g_Sh4Registers.SR = SR_MD;
    auto t0 = Clock::now();
    uint32_t sum = 0;
    int64_t calls = 0;
    double seconds = 0;
    do {
        for (uint32_t i = 0; i < 1000000; ++i) {
            sum += uint32_t(MMU::TranslateRead(0x00100000 + (i & 0xFFC)));
            sum += g_Sh4RunState.physicalAddress;
        }
        calls += 1000000;
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (seconds < 1.0);
    std::printf("MMU.TranslateRead on a map hit: %.1f million calls/s (%u)\n", double(calls) / seconds / 1e6, sum & 1);
    return 0;
}
