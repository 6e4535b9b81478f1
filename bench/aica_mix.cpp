// Speed of the sound block's per-sample work: the mixer with all 64 channels
// playing (PCM16, PCM8 and ADPCM, looping, with LFOs), and the effect DSP on
// a full 128-step program by interpreter and by compiled code, in frames per
// second and as a multiple of real time (44,100 frames a second).
#include <chrono>
#include <cstdio>
#include <cstring>

#include "aica/aica.h"
#include "aica/channel.h"
#include "aica/dsp.h"
#include "aica/mmap.h"
#include "core/shell/config.h"
#include "x86/emitter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Goes through duration<double>, so the result keeps fractions of a second whatever tick the clock
// uses.
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Report(const char* what, int64_t frames, double s) {
    // The rate divided by 44100 gives the multiple of real time: 1,024,000 frames in 2 s are
    // 512,000 frames/s, or 11.6 x.
    std::printf("%-34s %12.0f frames/s  %8.1f x real time\n", what, double(frames) / s, double(frames) / s / 44100.0);
}

void W(uint32_t a, uint32_t v) { AICA::MMAP::WriteRegisterLong(a, v); }

void SetUpChannels() {
    // The product wraps at 32 bits and its top byte is kept, so neighbouring samples differ
    // widely: i = 1 gives 0x9E and i = 2 gives 0x3C.
    for (uint32_t i = 0; i < WAVE_RAM_SIZE; ++i) g_WaveRam[i] = uint8_t(i * 2654435761u >> 24);
    for (uint32_t c = 0; c < 64; ++c) {
        uint32_t base = c * 0x80, format = c % 3 == 0 ? 0 : c % 3 == 1 ? 1 : 2;
        // Each channel has its own 16 KB stretch of wave RAM. The address is split over two
        // registers: channel 5 starts at 0x24000, so 0x4000 goes to +0x04 and 2 into the low bits
        // of +0x00.
        uint32_t sa = 0x10000 + c * 0x4000;
        W(base + 0x04, sa & 0xFFFF);
        W(base + 0x08, 100);
        W(base + 0x0C, 4000);
        W(base + 0x10, 31);
        W(base + 0x14, (15 << 10) | 31);
        W(base + 0x18, ((c % 4) << 11) | (c * 13 & 0x3FF));
        W(base + 0x1C, (20 << 10) | (2 << 8) | (3 << 5) | (2 << 3) | 3);
        W(base + 0x20, (c & 15) | 0xC0);
        W(base + 0x24, 0x0C00 | (c & 31));
        // Written last, so that loop points, envelope, pitch and levels are in place when the
        // channel gets its 0x4000 bit.
        W(base + 0x00, (format << 7) | 0x200 | (sa >> 16) | 0x4000);
    }
    // Channel 0's word is read back and rewritten with 0x8000 added, which keeps the format, loop
    // and address bits set above.
    W(0x0000, AICA::Reg(0) | 0x8000);
    W(AICA::MVOL_REG, 0xF);
}

}  // namespace

int main() {
    X86::Init();
    g_MainConfig.cable = 3;
    AICA::Reset();
    if (AICA::Przygotuj() != 0) return 1;
    AICA::ResetChannels();
    SetUpChannels();

    // 512 x 2000 is 1,024,000 frames, about 23 s of sound.
    const int32_t kChunk = 512, kChunks = 2000;
    g_MainConfig.dsp = 0;
    auto t0 = Clock::now();
    for (int i = 0; i < kChunks; ++i) AICA::ObsluzKanaly(kChunk);
    auto t1 = Clock::now();
    Report("mixer, 64 channels", int64_t(kChunk) * kChunks, Seconds(t0, t1));

    // A step is four words, 16 bytes apart from the next step. The fields are built from s, so the
    // steps differ in their operands and both engines meet the same varied program.
    for (uint32_t s = 0; s < 128; ++s) {
        W(AICA::DSP_MPRO + s * 16 + 0, (s << 9) | 0x100 | (s << 1));
        W(AICA::DSP_MPRO + s * 16 + 4, 0x8000 | ((32 + (s & 15)) << 7) | 0x2000 | 0x40 | ((s & 31) << 1));
        W(AICA::DSP_MPRO + s * 16 + 8, (s & 1 ? 0x6000 : 0x1000) | ((s & 15) << 8) | 0x80 | 0x40 | ((s & 3) << 4));
        W(AICA::DSP_MPRO + s * 16 + 12, ((s & 31) << 9) | (s & 1 ? 0x8000 : 0) | 0x100);
    }
    for (int mode = 1; mode <= 2; ++mode) {
        const int32_t samples = 200000;
        auto a = Clock::now();
        for (int32_t i = 0; i < samples; ++i) {
            if (mode == 1) AicaDsp::Interpret();
            else AicaDsp::RunCompiled();
        }
        auto b = Clock::now();
        Report(mode == 1 ? "DSP, 128 steps, interpreter" : "DSP, 128 steps, compiled", samples, Seconds(a, b));
    }
    AICA::Release();
    return 0;
}
