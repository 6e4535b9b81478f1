// SH-4 timer unit. Each channel counts the 50 MHz peripheral clock divided
// by 4, 16, 64, 256 or 1024, measured on the host performance counter so
// that the timers keep real time whatever the emulation speed.
#include "sh4/tmu.h"

#include "base/clock.h"
#include "sh4/intc.h"
#include "sh4/sh4.h"

namespace TMU {

namespace {

constexpr int64_t PERIPHERAL_CLOCK = 50000000;
constexpr int64_t NO_TICK = -1;
constexpr uint32_t TCR_UNF = 0x100;
constexpr uint32_t TCR_UNIE = 0x20;
constexpr uint32_t TCR2_ICPF = 0x200;
constexpr uint32_t SOURCE_TUNI0 = 7;

constexpr uint32_t TCOR[3] = {TMU_TCOR0, TMU_TCOR1, TMU_TCOR2};
constexpr uint32_t TCNT[3] = {TMU_TCNT0, TMU_TCNT1, TMU_TCNT2};
constexpr uint32_t TCR[3] = {TMU_TCR0, TMU_TCR1, TMU_TCR2};

uint32_t regs[TMU_COUNT];
// Per channel, in host ticks x 50,000,000: the moment up to which counting
// has been accounted, and the length of one count (NO_TICK: not counting).
int64_t baseTime[3];
int64_t tickLength[3];

inline int64_t Now() { return int64_t(uint64_t(PerfClock::now) * uint64_t(PERIPHERAL_CLOCK)); }

void SetPrescaler(int c) {
    uint32_t tpsc = regs[TCR[c]] & 7;
    tickLength[c] = tpsc <= 4 ? int64_t(4 << (2 * tpsc)) * PerfClock::frequency : NO_TICK;
}

}  // namespace

void Reset(int32_t) {
    regs[TMU_TOCR] = 0;
    regs[TMU_TSTR] = 0;
    regs[TMU_TCPR2] = 0;
    for (int c = 0; c < 3; ++c) {
        regs[TCOR[c]] = 0xFFFFFFFFu;
        regs[TCNT[c]] = 0xFFFFFFFFu;
        regs[TCR[c]] = 0;
        baseTime[c] = 0;
        tickLength[c] = NO_TICK;
    }
}

uint32_t ReadRegister(uint32_t address) {
    uint32_t i = (address >> 2) & 63;
    return i < TMU_COUNT ? regs[i] : 0;
}

void WriteRegister(uint32_t address, uint32_t value) {
    uint32_t i = (address >> 2) & 63;
    switch (i) {
    case TMU_TOCR: regs[i] = value & 1; break;
    case TMU_TSTR: {
        uint32_t v = value & 7;
        uint32_t started = v & ~regs[TMU_TSTR];
        for (int c = 0; c < 3; ++c)
            if (started & (1u << c)) baseTime[c] = Now();
        regs[i] = v;
        break;
    }
    case TMU_TCR0: regs[i] = value & 0x13F; SetPrescaler(0); break;
    case TMU_TCR1: regs[i] = value & 0x13F; SetPrescaler(1); break;
    case TMU_TCR2:
        // ICPF can only be cleared.
        regs[i] = (value & regs[i] & TCR2_ICPF) | (value & 0x1FF);
        SetPrescaler(2);
        break;
    case TMU_TCOR0: case TMU_TCNT0: case TMU_TCOR1: case TMU_TCNT1:
    case TMU_TCOR2: case TMU_TCNT2: case TMU_TCPR2:
        regs[i] = value;
        break;
    default: break;
    }
}

void Update() {
    uint32_t running = regs[TMU_TSTR];
    if (!running) return;
    int64_t t = Now();
    for (int c = 0; c < 3; ++c) {
        if (!(running & (1u << c)) || tickLength[c] == NO_TICK) continue;
        int64_t elapsed = int64_t(uint64_t(t) - uint64_t(baseTime[c]));
        if (elapsed < tickLength[c]) continue;
        int64_t counts = elapsed / tickLength[c];
        // The time base wraps modulo 2^64 with the host counter.
        baseTime[c] = int64_t(uint64_t(baseTime[c]) + uint64_t(counts * tickLength[c]));
        uint32_t n = uint32_t(counts);
        uint32_t& tcnt = regs[TCNT[c]];
        if (tcnt >= n) {
            tcnt -= n;
            continue;
        }
        // Underflow: reload from TCOR, however many times it passed zero.
        // A TCOR of 0 reloads 0 (and underflows again on every update).
        uint32_t tcor = regs[TCOR[c]];
        tcnt = tcor ? tcnt + (((n - tcnt) / tcor) + 1) * tcor - n : 0;
        regs[TCR[c]] |= TCR_UNF;
        if (regs[TCR[c]] & TCR_UNIE) INTC::RaiseInterrupt(SOURCE_TUNI0 + uint32_t(c));
    }
}

}  // namespace TMU
