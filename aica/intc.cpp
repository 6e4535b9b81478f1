// AICA sample timers, the interrupt controller towards the ARM7 (prioritised
// FIQ) and the SH-4 (HOLLY external interrupt bit 1), and AICA DMA between
// wave RAM and the register window.
#include <algorithm>

#include "aica/intc.h"

#include "aica/aica.h"
#include "aica/arm7.h"
#include "aica/mmap.h"
#include "core/holly/holly.h"

namespace AICA {
Timer g_Timers[3];
}

namespace {

struct IntcState {
    int32_t level;      // level presented to the ARM7, -1 for none
    uint32_t deferred;  // sources raised while the ARM7 was in FIQ mode
    int32_t dmaRunning;
} intc;

// Bit 9 is pending from reset and no clear removes it.
constexpr uint32_t kAlwaysPending = 0x200;
constexpr uint32_t kSources = 0x7FF;
// HOLLY's external interrupt bit of the sound block.
constexpr uint32_t kHollySound = 2;

using AICA::Reg;

}  // namespace

namespace AICA {

void SetTimer(int32_t n, uint32_t value) {
    uint32_t prescale = (value >> 8) & 7;
    g_Timers[n].period = 256u << prescale;
    g_Timers[n].count = (value & 0xFF) << prescale;
}

uint32_t StepTimers(int32_t k) {
    uint32_t mask = 0;
    for (int32_t n = 0; n < 3; ++n) {
        Timer& t = g_Timers[n];
        t.count += uint32_t(k);
        if (t.count >= t.period) {
            t.count -= t.period;
            mask |= 0x40u << n;
        }
    }
    return mask;
}

void RunDma() {
    // A transfer into the register window may write DEXE again: transfers
    // do not nest, the one running completes first.
    if (intc.dmaRunning) return;
    intc.dmaRunning = 1;
    uint32_t length = Reg(DMA_CTRL) & 0x7FFC;
    uint32_t r = Reg(DMA_RADDR) & 0x7FFC;
    // Wave-RAM address bits 16-22 come from bits 9-15 of the upper register.
    uint32_t w = (((Reg(DMA_ADDRH) >> 9) & 0x7F) << 16 | (Reg(DMA_ADDRL) & 0xFFFC));
    bool toWave = (Reg(DMA_CTRL) & 0x8000) != 0;
    for (; length != 0; length -= 4, r = (r + 4) & 0x7FFC, w += 4) {
        bool gate = (Reg(DMA_RADDR) & 0x8000) != 0;
        if (toWave) {
            uint32_t v = gate ? 0 : MMAP::ReadRegisterLong(r);
            MMAP::WriteWaveLong(w, v);
        } else {
            uint32_t v = gate ? 0 : MMAP::ReadWaveLong(w);
            MMAP::WriteRegisterLong(r, v);
        }
    }
    Reg(DMA_CTRL) &= 0x8000;
    intc.dmaRunning = 0;
    AicaIntc::RaiseArm(0x10);
    AicaIntc::RaiseSh4(0x10);
}

}  // namespace AICA

namespace AicaIntc {

void Reset() {
    Reg(AICA::SCIEB) = 0;
    Reg(AICA::SCIPD) = kAlwaysPending;
    Reg(AICA::SCILV0) = 0x18;
    Reg(AICA::SCILV1) = 0x50;
    Reg(AICA::SCILV2) = 0x08;
    Reg(AICA::MCIEB) = 0;
    Reg(AICA::MCIPD) = kAlwaysPending;
    Reg(AICA::ARM_INTLEVEL) = 0;
    intc = {-1, 0, 0};
}

void RaiseArm(uint32_t bits) {
    uint32_t b = intc.deferred | (bits & kSources);
    // While the ARM7 serves a fast interrupt the sources wait for the next
    // raise outside FIQ mode.
    if ((ARM7::ReadCpsr() & 0x1F) == 0x11) {
        intc.deferred = b;
        return;
    }
    intc.deferred = 0;
    uint32_t& pending = Reg(AICA::SCIPD);
    pending |= b;
    uint32_t active = pending & Reg(AICA::SCIEB) & kSources;
    if (active == 0) return;
    uint32_t lv0 = Reg(AICA::SCILV0), lv1 = Reg(AICA::SCILV1), lv2 = Reg(AICA::SCILV2);
    for (int32_t i = 0; i <= 10; ++i) {
        if (!(active & (1u << i))) continue;
        // Sources 7 to 10 share bit 7 of the level registers.
        uint32_t m = 1u << std::min(i, 7);
        int32_t level = ((lv0 & m) ? 1 : 0) | ((lv1 & m) ? 2 : 0) | ((lv2 & m) ? 4 : 0);
        if (intc.level == -1 || intc.level < level) {
            Reg(AICA::ARM_INTLEVEL) = uint32_t(level);
            intc.level = level;
            ARM7::SetFiqLine(1);
        }
    }
}

void ClearArm(uint32_t bits) { Reg(AICA::SCIPD) &= ~(bits & kSources); }

void AcknowledgeArm() {
    ARM7::SetFiqLine(0);
    intc.level = -1;
}

void DeliverPending() { RaiseArm(0); }

void RaiseSh4(uint32_t bits) {
    uint32_t& pending = Reg(AICA::MCIPD);
    pending |= bits & kSources;
    if (pending & Reg(AICA::MCIEB)) HOLLY::RaiseExternalInterrupt(kHollySound);
}

void ClearSh4(uint32_t bits) {
    uint32_t& pending = Reg(AICA::MCIPD);
    pending &= ~(bits & kSources);
    if ((pending & Reg(AICA::MCIEB)) == 0) HOLLY::ClearExternalInterrupt(kHollySound);
}

int32_t CurrentLevel() { return intc.level; }
uint32_t Deferred() { return intc.deferred; }

}  // namespace AicaIntc
