// Speed of the floating-point handlers and of the MMU translate path:
// emulated MIPS of core 0 on an FPU loop and on a memory loop through a
// TLB-mapped page, and raw translate calls per second on a map hit.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/mmap.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Prepare(const char* name) {
    uint16_t cw = 0x027F;  // the program's x87 mode
    asm volatile("fldcw %0" : : "m"(cw));
    MMAP::ResetPageHandlers();
    std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
    SH4::Przygotuj(0);
    std::string path = std::string(ZK_GUEST_DIR) + "/" + name + ".bin";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> image(1 << 16);
    size_t n = std::fread(image.data(), 1, image.size(), f);
    std::fclose(f);
    MMAP::CopyToBus(0x8C010000, image.data(), uint32_t(n));
    g_Sh4Registers.PC = 0x8C010000;
    g_Sh4RunState.delayCountdown = 0;
    return n > 0;
}

// UTLB entry 0: U0 page 0x00100000 (4 KB) on RAM 0x0C200000; AT on.
void MapPage() {
    MMAP::Write32(0xFF000000, 0x00100000);
    MMAP::Write32(0xFF000004, 0x0C200000 | 0x174);
    MMAP::Write32(0xFF000010, 0);
    MMU::LoadTlbEntry();
    MMAP::Write32(0xFF000010, 1);
}

double Mips() {
    SH4::RunInterpreter(1000000);  // warm-up
    auto t0 = Clock::now();
    int64_t done = 0;
    double seconds = 0;
    do {
        for (int i = 0; i < 50; ++i) done += SH4::RunInterpreter(20000);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    } while (seconds < 1.5);
    return double(done) / seconds / 1e6;
}

}  // namespace

int main() {
    if (Prepare("bench_fpu")) std::printf("SH-4 core 0, FPU loop: %.1f MIPS\n", Mips());
    if (Prepare("bench_mmu")) {
        MapPage();
        std::printf("SH-4 core 0, memory loop with translation on: %.1f MIPS\n", Mips());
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
        std::printf("MMU.TranslateRead on a map hit: %.1f million calls/s (%u)\n", double(calls) / seconds / 1e6,
                    sum & 1);
    }
    return 0;
}
