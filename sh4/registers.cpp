// SH-4 register file and run state: SR/FPSCR/MMUCR writes, input pins,
// resets and preparation.
#include <immintrin.h>

#include "base/errors.h"
#include "base/hostcpu.h"
#include "core/memory/mmap.h"
#include "sh4/blocks.h"
#include "sh4/dmac.h"
#include "sh4/fpu.h"
#include "sh4/intc.h"
#include "sh4/mmu.h"
#include "sh4/onchip.h"
#include "sh4/scif.h"
#include "sh4/sh4.h"
#include "sh4/tmu.h"
#include "sh4rec/sh4rec.h"

// Holds the guest CPU's registers and run state and applies the writes that have side effects. A
// new SR may exchange the banked general registers and ask for an interrupt check; a new FPSCR may
// exchange the float banks and is mirrored into the host's MXCSR. Przygotuj comes first: it
// settles the SSE level, builds the tables, then does a power-on reset. RequestReset merely leaves
// a mark, which ServicePendingReset turns into a reset between sub-slices.
Sh4Registers g_Sh4Registers;
Sh4RunState g_Sh4RunState;
Sh4OnChipRegisters g_Sh4OnChip;

namespace SH4 {

int32_t g_SseLevel = 0;

namespace {

// Host denormals-are-zero support (from host CPU detection).
bool hostDaz = false;

inline bool SecondBank(uint32_t sr) { return (sr & (SR_MD | SR_RB)) == (SR_MD | SR_RB); }

// Exchanges raw words, so FR holds the active bank and no bit pattern is altered by a float load.
void SwapFpBanks() {
    Sh4Registers& r = g_Sh4Registers;
    for (int i = 0; i < 16; ++i) {
        uint32_t t = r.FR[i];
        r.FR[i] = r.XF[i];
        r.XF[i] = t;
    }
}

void Reset(bool powerOn) {
    Sh4Registers& r = g_Sh4Registers;
    Sh4RunState& s = g_Sh4RunState;
    r.PC = 0xA0000000;
    __atomic_store_n(&s.runFlags, 0u, __ATOMIC_SEQ_CST);
    s.physicalAddress = 0;
    // Keeps the emulation bit and drops bit 1, in step with the cleared MMUCR below.
    s.mmuMode &= 1;
    // The pending jump makes the first step run the instruction at
    // 0xA0000000 and jump back there, so it runs twice.
    s.delayCountdown = 1;
    s.branchTarget = 0xA0000000;
    s.opcode = 0;
    s.instructionCount = 0;
    s.resetPending = 0;
    // Going through WriteSR keeps the banks right: from SR 0x40000000 the result is 0x700000F0,
    // which newly selects the second bank and swaps R0-R7.
    WriteSR((r.SR & ~0x303u) | 0x700000F0u);
    // The old FR bit must be tested before the next line overwrites it.
    if (r.FPSCR & FPSCR_FR) SwapFpBanks();
    r.FPSCR = 0x00040001;
    // Matches the FPSCR value above: 0x8000 flushes denormals, 0x6000 rounds toward zero. Setting
    // 0x40 on a host without it would fault.
    if (g_SseLevel > 0) _mm_setcsr(_mm_getcsr() | 0xE000 | (hostDaz ? 0x40 : 0));
    g_Sh4OnChip.ccn[CCN_EXPEVT] = powerOn ? 0 : 0x20;
    FlushBlocks();
    g_Sh4OnChip.ccn[CCN_CCR] = 0;
    g_Sh4OnChip.ccn[CCN_MMUCR] = 0;
    // A manual reset leaves the clock, standby and watchdog registers as they were.
    if (powerOn) {
        g_Sh4OnChip.cpg[CPG_FRQCR] = 0x0E0A;
        g_Sh4OnChip.cpg[CPG_STBCR] = 0;
        g_Sh4OnChip.cpg[CPG_WTCNT] = 0;
        g_Sh4OnChip.cpg[CPG_WTCSR] = 0;
        g_Sh4OnChip.cpg[CPG_STBCR2] = 0;
        P4::PowerOnReset();
    }
    int32_t kind = powerOn ? 1 : 0;
    INTC::Reset(kind);
    TMU::Reset(kind);
    DMAC::Reset(kind);
    SCIF::Reset(kind);
}

}  // namespace

void WriteSR(uint32_t value) {
    Sh4Registers& r = g_Sh4Registers;
    if (SecondBank(r.SR) != SecondBank(value)) {
        for (int i = 0; i < 8; ++i) {
            uint32_t t = r.R[i];
            r.R[i] = r.Bank[i];
            r.Bank[i] = t;
        }
    }
    // IMASK is not consulted on this line; level 15 stands for no request on the pins.
    if (!(value & SR_BL) && (g_Sh4RunState.irlLevel != 15 || INTC::PendingMask() != 0))
        SetRunFlags(RUN_CHECK_INTERRUPTS);
    r.SR = value;
}

void WriteFPSCR(uint32_t value) {
    Sh4Registers& r = g_Sh4Registers;
    if ((r.FPSCR ^ value) & FPSCR_FR) SwapFpBanks();
    r.FPSCR = value;
    if (g_SseLevel > 0) {
        // The old mode bits are cleared first so that a mode can also be left; the exception masks
        // survive.
        uint32_t csr = _mm_getcsr() & ~(0x8000u | 0x40u | 0x6000u);
        if (value & FPSCR_DN) csr |= 0x8000 | (hostDaz ? 0x40 : 0);
        if (value & FPSCR_RM) csr |= 0x6000;
        _mm_setcsr(csr);
    }
}

// Compares with the stored MMUCR and does not store the new value, so it must run before the
// register is updated.
void WriteMMUCR(uint32_t value) {
    uint32_t stored = g_Sh4OnChip.ccn[CCN_MMUCR];
    bool atChanged = ((stored ^ value) & MMUCR_AT) != 0;
    if (!(value & MMUCR_TI) && !atChanged) return;
    if (value & MMUCR_TI) MMU::InvalidateAll();
    if (atChanged && (g_Sh4RunState.mmuMode & 1)) {
        SetRunFlags(RUN_TRANSLATION_SWITCHED);
        // Moves AT into bit 1: mode 1 with AT set becomes 3.
        g_Sh4RunState.mmuMode = (g_Sh4RunState.mmuMode & ~2u) | ((value & MMUCR_AT) << 1);
        FlushBlocks();
    }
}

// Przygotuj zeroes the whole word, so a choice made before it is lost.
void SetMmuEmulation(int32_t on) { g_Sh4RunState.mmuMode = (g_Sh4RunState.mmuMode & ~1u) | (on != 0 ? 1u : 0u); }

int32_t SetNmi(int32_t level) {
    uint32_t l = level != 0 ? 1 : 0;
    if (l != g_Sh4RunState.nmiLevel) {
        SetRunFlags(RUN_NMI_CHANGED);
        g_Sh4RunState.nmiLevel = l;
    }
    return int32_t(l);
}

void SetPortInputs(uint32_t portA, uint32_t portB) {
    g_Sh4RunState.portA = portA & 0xFFFF;
    g_Sh4RunState.portB = portB & 0xFF;
}

void PowerOnReset() { Reset(true); }
void ManualReset() { Reset(false); }

void RequestReset() {
    __atomic_store_n(&g_Sh4RunState.resetPending, 1u, __ATOMIC_SEQ_CST);
    SetRunFlags(RUN_END_SUBSLICE);
}

// The exchange takes and clears the request in one step, so several requests made before it give
// one reset.
void ServicePendingReset() {
    if (__atomic_exchange_n(&g_Sh4RunState.resetPending, 0u, __ATOMIC_SEQ_CST)) PowerOnReset();
}

int32_t Przygotuj(uint32_t optionWord) {
    Sh4RunState& s = g_Sh4RunState;
    s.nmiLevel = 1;
    s.irlLevel = 15;
    __atomic_store_n(&s.runFlags, 0u, __ATOMIC_SEQ_CST);
    s.mmuMode = 0;
    s.physicalAddress = 0;
    s.delayCountdown = 0;
    s.branchTarget = 0;
    s.opcode = 0;
    s.instructionCount = 0;
    s.resetPending = 0;
    // The configured SSE level ("SSE" setting, already capped at the host's
    // own); the option word's SSE bits only steer the recompiler's forms.
    g_SseLevel = HostCpu::sseLevel < 0 ? 0 : HostCpu::sseLevel;
    hostDaz = g_SseLevel > 0 && HostCpu::dazAvailable != 0;
    if (!PrepareBlockMaps()) {
        ErrorChain::Add("SH4", "Przygotuj");
        return ERR_OUT_OF_MEMORY;
    }
    LoadFscaTable();
    FillOpcodeProperties();
    MMU::InstallAreaHandlers();
    BuildHandlerTable();
    r::BuildTranslatorTable(optionWord);
    PowerOnReset();
    int32_t rc = SCIF::Prepare();
    if (rc != 0) {
        ErrorChain::Add("SH4", "Przygotuj");
        return rc;
    }
    return 0;
}

}  // namespace SH4
