// Speed of the Tile Accelerator's parser: host vertices per second for a
// frame of textured, Gouraud-shaded strips sent as 32-byte bursts (store
// queues) and as one channel-2 DMA block.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "pvr/displaylist.h"
#include "pvr/ta.h"

namespace {

using Clock = std::chrono::steady_clock;

// Copies the bits instead of converting the value, since vertex parameters carry floats as raw
// IEEE words: 0.5f becomes 0x3F000000.
uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// 4000 strips of 6 vertices in the opaque list, then End of List.
std::vector<uint32_t> Frame() {
    std::vector<uint32_t> w;
    for (int s = 0; s < 4000; ++s) {
        // The top three bits of the first word give the parameter type, here 4 for a polygon
        // header; bits 3 and 1 select texture and Gouraud shading.
        uint32_t global[8] = {0x8000000A, 0x11, 0x22, 0x33, 0, 0, 0, 0};
        w.insert(w.end(), global, global + 8);
        for (int k = 0; k < 6; ++k) {
            // The sixth vertex also has bit 28 set, which ends the strip.
            uint32_t v[8] = {k == 5 ? 0xF0000000u : 0xE0000000u, F(float(k)), F(float(s & 255)), F(0.5f),
                             F(0.25f), F(0.75f), 0xFF808080u, 0};
            w.insert(w.end(), v, v + 8);
        }
    }
    // An all-zero burst has type 0, End of List, and brings the frame to 4000 * 7 + 1 = 28001
    // bursts, or 896032 bytes.
    w.insert(w.end(), 8, 0u);
    return w;
}

void ListInit() {
    HOLLY::Reg(HOLLY::TA_ISP_BASE) = 0x100000;
    HOLLY::TA::ListInit();
}

}  // namespace

int main() {
    MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    HOLLY::Reset();
    HOLLY::Przygotuj();
    HOLLY::PVR::ResetDisplayLists();
    std::vector<uint32_t> frame = Frame();
    const int kFrames = 200;
    const double vertices = double(kFrames) * 4000 * 6;

    auto t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        ListInit();
        // Frame appends only whole groups of eight words, so the last 32-byte read stays inside
        // the vector.
        for (size_t i = 0; i < frame.size(); i += 8) HOLLY::TA::FifoWrite32Bytes(0x10000000, &frame[i]);
    }
    double bursts = std::chrono::duration<double>(Clock::now() - t0).count();

    t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
        ListInit();
        HOLLY::TA::FeedBlock(frame.data(), int32_t(frame.size() * 4), 0);
    }
    double block = std::chrono::duration<double>(Clock::now() - t0).count();

    std::printf("TA bursts: %.1f M vertices/s (%.1f MB/s)\n", vertices / bursts / 1e6,
                double(frame.size()) * 4 * kFrames / bursts / 1e6);
    // The byte rate includes the strip headers and End of List, which the vertex rate leaves out.
    std::printf("TA block:  %.1f M vertices/s (%.1f MB/s)\n", vertices / block / 1e6,
                double(frame.size()) * 4 * kFrames / block / 1e6);
    HOLLY::Release();
    return 0;
}
