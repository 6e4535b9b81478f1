// SH-4 core 0: handler table, single step and the interpreter run loop.
#include "sh4/interp.h"

#include "sh4/fpu.h"
#include "sh4/opcodes.h"

namespace SH4 {

Handler g_HandlerTable[65536];
uint32_t g_OpcodeProperties[65536];

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

constexpr int32_t SUBSLICE = 1120;
// A branch in a delay slot re-arms the countdown; guest memory full of
// branches must not keep a sub-slice stepping for ever.
constexpr int32_t MAX_SLOT_STEPS = 16;

// Translation off: a fetch below P1, or a privileged one below P4, maps to
// itself. Odd addresses and everything else go to the MMU.
inline bool FetchIsIdentity(uint32_t a) {
    if (g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT) return false;
    if (a & 1) return false;
    return a < 0x80000000u || (a < 0xE0000000u && (r.SR & SR_MD));
}

inline uint32_t Fetch(uint32_t a) {
    MMAP::Read h = MMAP::g_PageTables.read16[a >> 16];
    if (h == MMAP::ReadRam16) {
        uint16_t v;
        __builtin_memcpy(&v, MMAP::g_Ram + (a & 0xFFFFFE), 2);
        return v;
    }
    return h(a);
}

inline void StepInline() {
    uint32_t a = r.PC;
    r.PC = a + 2;
    if (!FetchIsIdentity(a)) {
        if (MMU::TranslateFetch(a)) {
            // The exception's vector runs in this same step, untranslated.
            a = r.PC;
            r.PC = a + 2;
        } else {
            a = s.physicalAddress;
        }
    }
    uint32_t op = Fetch(a);
    s.opcode = op;
    g_HandlerTable[op]();
    if (s.delayCountdown && --s.delayCountdown == 0) {
        s.rteSlotSr = 0;
        r.PC = s.branchTarget;
    }
}

// Steps until a pending delayed branch completes, at most MAX_SLOT_STEPS.
inline int32_t FinishDelayedBranch() {
    int32_t n = 0;
    while (s.delayCountdown && n < MAX_SLOT_STEPS) {
        StepInline();
        ++n;
    }
    return n;
}

}  // namespace

void OpIllegal() { RaiseException(r.VBR + 0x100, s.delayCountdown ? 0x1A0 : 0x180); }

void BuildHandlerTable() {
    for (uint32_t op = 0; op < 65536; ++op) {
        int32_t f = FormIndexOf(op);
        g_HandlerTable[op] = f >= 0 ? g_OpcodeForms[f].handler : OpIllegal;
    }
    // FTRC through the SSE3 truncating conversion when the host has it.
    if (g_SseLevel >= 3)
        for (uint32_t op = 0; op < 65536; ++op)
            if (g_HandlerTable[op] == OpFtrc) g_HandlerTable[op] = OpFtrcSse3;
}

void FillOpcodeProperties() {
    for (uint32_t op = 0; op < 65536; ++op) {
        int32_t f = FormIndexOf(op);
        g_OpcodeProperties[op] = f >= 0 ? g_OpcodeForms[f].properties : 0;
    }
}

int32_t IsOpcodeImplemented() { return g_HandlerTable[s.opcode & 0xFFFF] != OpIllegal ? 1 : 0; }

void Step() { StepInline(); }

void StepWithPeripherals() {
    TMU::Update();
    if (!s.delayCountdown) INTC::AcceptInterrupt();
    if (GetRunFlags() & (RUN_SLEEP | RUN_STANDBY)) return;
    StepInline();
    ClearRunFlags(RUN_TRANSLATION_SWITCHED | RUN_END_SUBSLICE);
    HOLLY::DMA::Step(1);
}

int32_t RunInterpreter(int32_t budget) {
    s.instructionCount = 0;
    if (budget <= 0) return 0;
    int32_t count = 0;
    for (;;) {
        TMU::Update();
        // No interrupt between a delayed branch and its slot.
        if (!s.delayCountdown) INTC::AcceptInterrupt();
        if (GetRunFlags() & (RUN_SLEEP | RUN_STANDBY)) break;
        int32_t start = count;
        int32_t slice = budget - count < SUBSLICE ? budget - count : SUBSLICE;
        int32_t end = start + slice;
        count += FinishDelayedBranch();
        while (GetRunFlags() == 0 && count < end) {
            StepInline();
            ++count;
            if (s.delayCountdown) count += FinishDelayedBranch();
        }
        s.instructionCount = uint32_t(count);
        ClearRunFlags(RUN_TRANSLATION_SWITCHED | RUN_END_SUBSLICE);
        HOLLY::DMA::Step(count - start);
        ServicePendingReset();
        s.instructionCount = uint32_t(count);
        if (count >= budget) break;
    }
    s.instructionCount = uint32_t(count);
    return count;
}

}  // namespace SH4
