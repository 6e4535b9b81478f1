// SH-4 exception entry, the IRL input and the on-chip interrupt controller.
#include "sh4/intc.h"
#include "sh4/sh4.h"

namespace INTC {

namespace {

constexpr int SOURCE_COUNT = 25;

// INTEVT code and priority field (register 1 IPRA, 2 IPRB, 3 IPRC; shift)
// of each on-chip source, in acceptance order.
struct Source {
    uint16_t intevt;
    uint8_t reg;
    uint8_t shift;
};
constexpr Source SOURCES[SOURCE_COUNT] = {
    {0x600, 3, 0},  {0x620, 3, 12}, {0x640, 3, 8},  {0x660, 3, 8},  {0x680, 3, 8},
    {0x6A0, 3, 8},  {0x6C0, 3, 8},  {0x400, 1, 12}, {0x420, 1, 8},  {0x440, 1, 4},
    {0x460, 1, 4},  {0x480, 1, 0},  {0x4A0, 1, 0},  {0x4C0, 1, 0},  {0x4E0, 2, 4},
    {0x500, 2, 4},  {0x520, 2, 4},  {0x540, 2, 4},  {0x700, 3, 4},  {0x720, 3, 4},
    {0x740, 3, 4},  {0x760, 3, 4},  {0x560, 2, 12}, {0x580, 2, 8},  {0x5A0, 2, 8},
};

// ICR, IPRA, IPRB, IPRC (16-bit values).
uint32_t regs[4];
uint32_t priority[SOURCE_COUNT];
uint32_t pending;

void Enter(uint32_t intevt) {
    Sh4Registers& r = g_Sh4Registers;
    r.SSR = r.SR;
    r.SGR = r.R[15];
    g_Sh4OnChip.ccn[CCN_INTEVT] = intevt;
    r.SPC = r.PC;
    SH4::WriteSR(r.SR | 0x70000000u);
    r.PC = r.VBR + 0x600;
}

}  // namespace

uint32_t PendingMask() { return pending; }

uint32_t RaiseInterrupt(uint32_t source) {
    uint32_t bit = 1u << (source % SOURCE_COUNT);
    pending |= bit;
    if (!(g_Sh4Registers.SR & SR_BL)) SetRunFlags(RUN_CHECK_INTERRUPTS);
    return bit;
}

void AcceptInterrupt() {
    Sh4Registers& r = g_Sh4Registers;
    uint32_t flags = GetRunFlags();
    // A sleeping or standing-by CPU takes interrupts even with BL set.
    if ((r.SR & SR_BL) && !(flags & (RUN_SLEEP | RUN_STANDBY))) {
        ClearRunFlags(RUN_NMI_CHANGED | RUN_CHECK_INTERRUPTS);
        return;
    }
    uint32_t irl = g_Sh4RunState.irlLevel;
    if (irl < 15 && 15 - irl > ((r.SR & SR_IMASK) >> 4)) {
        ClearRunFlags(RUN_SLEEP | RUN_STANDBY | RUN_NMI_CHANGED | RUN_CHECK_INTERRUPTS);
        Enter(0x200 + 0x20 * irl);
        return;
    }
    ClearRunFlags(RUN_NMI_CHANGED | RUN_CHECK_INTERRUPTS);
    if (!pending) return;
    for (int i = 0; i < SOURCE_COUNT; ++i) {
        if ((pending & (1u << i)) && priority[i] > ((r.SR & SR_IMASK) >> 4)) {
            ClearRunFlags(RUN_SLEEP | RUN_STANDBY);
            Enter(SOURCES[i].intevt);
            pending &= ~(1u << i);
            return;
        }
    }
}

void Reset(int32_t) {
    regs[0] = g_Sh4RunState.nmiLevel << 15;
    regs[1] = regs[2] = regs[3] = 0;
    pending = 0;
    for (uint32_t& p : priority) p = 0;
}

uint32_t ReadRegister(uint32_t address) {
    uint32_t i = (address >> 2) & 63;
    return i < 4 ? regs[i] : 0;
}

void WriteRegister(uint32_t address, uint32_t value) {
    uint32_t i = (address >> 2) & 63;
    if (i == 0) {
        // NMIL (bit 15) is read-only: it shows the NMI pin.
        regs[0] = ((value & 0x4380) | (regs[0] & 0x8000)) & 0xFFFF;
    } else if (i < 4) {
        regs[i] = value & 0xFFFF;
        for (int s = 0; s < SOURCE_COUNT; ++s)
            if (SOURCES[s].reg == i) priority[s] = (regs[i] >> SOURCES[s].shift) & 15;
    }
}

}  // namespace INTC

namespace SH4 {

int32_t RaiseException(uint32_t vector, uint32_t code) {
    Sh4Registers& r = g_Sh4Registers;
    Sh4RunState& s = g_Sh4RunState;
    r.SGR = r.R[15];
    ClearRunFlags(RUN_SLEEP | RUN_STANDBY);
    r.SSR = r.SR;
    // The faulting instruction, or the delayed branch when raised in its slot.
    r.SPC = r.PC - 2 - 2 * s.delayCountdown;
    s.delayCountdown = 0;
    g_Sh4OnChip.ccn[CCN_EXPEVT] = code;
    WriteSR(r.SR | 0x70000000u);
    r.PC = vector;
    return 1;
}

void SetIrl(uint32_t level) {
    uint32_t l = level & 0xF;
    __atomic_store_n(&g_Sh4RunState.irlLevel, l, __ATOMIC_SEQ_CST);
    if (!(g_Sh4Registers.SR & SR_BL) && l != 15) SetRunFlags(RUN_CHECK_INTERRUPTS);
}

}  // namespace SH4
