// Timer unit: underflow rates on a host clock the test drives, reload,
// interrupts through the INTC, start/stop and the register rules.
#include <cstdint>

#include "periph_fixture.h"
#include "sh4/intc.h"
#include "sh4/tmu.h"

using namespace periph;

namespace {

constexpr uint32_t TSTR = 0xFFD80004;
constexpr uint32_t TCOR0 = 0xFFD80008, TCNT0 = 0xFFD8000C, TCR0 = 0xFFD80010;
constexpr uint32_t TCOR1 = 0xFFD80014, TCNT1 = 0xFFD80018, TCR1 = 0xFFD8001C;
constexpr uint32_t TCR2 = 0xFFD80028;
constexpr uint32_t UNF = 0x100, UNIE = 0x20;

class TmuTest : public PeriphFixture {
protected:
    // Host counter at 10 MHz: one tick is 100 ns.
    void Advance(int64_t ticks) {
        PerfClock::now += ticks;
        TMU::Update();
    }
    uint32_t R(uint32_t a) { return MMAP::Read32(a); }
    void W(uint32_t a, uint32_t v) { MMAP::Write32(a, v); }
};

TEST_F(TmuTest, OneMillisecondAtTheFastestPrescalerUnderflowsOnce) {
    W(TCR0, UNIE);
    W(TCOR0, 12499);
    W(TCNT0, 12499);
    W(TSTR, 1);
    Advance(9999);
    EXPECT_EQ(R(TCR0) & UNF, 0u);
    EXPECT_EQ(INTC::PendingMask() & (1u << 7), 0u);
    Advance(1);  // 1 ms: 12,500 counts at 12.5 MHz
    EXPECT_NE(R(TCR0) & UNF, 0u);
    EXPECT_NE(INTC::PendingMask() & (1u << 7), 0u) << "TUNI0 pending";
    EXPECT_LT(R(TCNT0), 12500u);
}

// Underflows per second for every prescaler: 50 MHz / (4 << 2 TPSC) counts
// a second, one underflow every TCOR counts.
TEST_F(TmuTest, UnderflowRatesFollowThePrescaler) {
    for (uint32_t tpsc = 0; tpsc <= 4; ++tpsc) {
        SCOPED_TRACE("TPSC " + std::to_string(tpsc));
        SH4::PowerOnReset();
        double countsPerSecond = 50e6 / double(4 << (2 * tpsc));
        uint32_t tcor = uint32_t(countsPerSecond / 500);  // about 500 underflows a second
        W(TCR1, tpsc);
        W(TCOR1, tcor);
        W(TCNT1, tcor);
        W(TSTR, 2);
        int underflows = 0;
        for (int step = 0; step < 20000; ++step) {  // 2 s in steps of 100 us
            Advance(1000);
            if (R(TCR1) & UNF) {
                ++underflows;
                W(TCR1, tpsc);  // clear UNF
            }
        }
        double expected = countsPerSecond * 2.0 / tcor;
        EXPECT_NEAR(underflows, expected, 1.5);
        EXPECT_EQ(INTC::PendingMask() & (1u << 8), 0u) << "UNIE clear: no interrupt";
    }
}

TEST_F(TmuTest, UnderflowInterruptIsTakenWithPriority) {
    LoadCode({0x0009, 0x0009});  // NOPs, then SLEEP
    g_Sh4Registers.VBR = 0x8C000000;
    Poke16(0x8C000600, 0x001B);  // the handler sleeps
    MMAP::Write16(0xFFD00004, 0x1000);  // IPRA: TMU0 priority 1
    g_Sh4Registers.SR &= ~(SR_BL | SR_IMASK);
    W(TCR0, UNIE | 2);  // TPSC 2: 781,250 counts a second
    W(TCOR0, 100);
    W(TCNT0, 100);
    W(TSTR, 1);
    PerfClock::now += 10000;  // 1 ms: 781 counts, several underflows
    SH4::RunInterpreter(100);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_INTEVT], 0x400u);
    EXPECT_EQ(g_Sh4Registers.PC, 0x8C000602u) << "handler reached";
    EXPECT_EQ(INTC::PendingMask() & (1u << 7), 0u) << "one interrupt for the whole update";
}

// A reload value of 0 reloads 0: UNF and one interrupt per update, no fault.
TEST_F(TmuTest, ZeroReloadValueDoesNotDivideByZero) {
    W(TCR0, UNIE);
    W(TCOR0, 0);
    W(TCNT0, 5);
    W(TSTR, 1);
    Advance(1000);
    EXPECT_EQ(R(TCNT0), 0u);
    EXPECT_NE(R(TCR0) & UNF, 0u);
    EXPECT_NE(INTC::PendingMask() & (1u << 7), 0u);
    W(TCR0, UNIE);
    Advance(1000);
    EXPECT_EQ(R(TCNT0), 0u);
    EXPECT_NE(R(TCR0) & UNF, 0u);
}

// The 50 MHz time base is the host counter times 50,000,000 modulo 2^64:
// counting goes on at the same rate across its wrap and its sign change.
TEST_F(TmuTest, CountingContinuesAcrossTheTimeBaseWrap) {
    const int64_t starts[] = {
        int64_t(((uint64_t(1) << 63) - 1) / 50000000),  // just below the sign change
        int64_t(~uint64_t(0) / 50000000),               // just below the wrap
    };
    for (int64_t start : starts) {
        SCOPED_TRACE("host counter " + std::to_string(start));
        SH4::PowerOnReset();
        PerfClock::now = start - 400;
        W(TCR0, 0);  // TPSC 0: 1.25 counts per host tick
        W(TSTR, 1);
        for (int step = 0; step < 4; ++step) Advance(400);  // crosses the boundary
        EXPECT_EQ(R(TCNT0), 0xFFFFFFFFu - 2000);
    }
}

TEST_F(TmuTest, StartStopPrescalerAndRegisterRules) {
    // Started without a TCR write: no prescaler, TCNT stays.
    W(TSTR, 1);
    Advance(100000);
    EXPECT_EQ(R(TCNT0), 0xFFFFFFFFu);
    // TPSC 0: 1.25 counts per host tick.
    W(TCR0, 0);
    W(TSTR, 0);
    W(TSTR, 1);  // restart: base time now
    Advance(800);
    EXPECT_EQ(R(TCNT0), 0xFFFFFFFFu - 1000);
    // Writing TSTR = 1 again keeps the base time.
    Advance(400);
    W(TSTR, 1);
    Advance(400);
    EXPECT_EQ(R(TCNT0), 0xFFFFFFFFu - 2000);
    // TPSC 5 stops counting while the channel stays started.
    W(TCR0, 5);
    Advance(8000);
    EXPECT_EQ(R(TCNT0), 0xFFFFFFFFu - 2000);
    EXPECT_EQ(R(TSTR), 1u);
    // ICPF (TCR2 bit 9) can only be cleared; TCR0 keeps 0x13F.
    W(TCR2, 0x200);
    EXPECT_EQ(R(TCR2), 0u);
    W(TCR0, 0xFFFF);
    EXPECT_EQ(R(TCR0), 0x13Fu);
    EXPECT_EQ(R(0xFFD80030), 0u) << "beyond TCPR2";
}

}  // namespace
