// SH-4 core 0: handler table, single step and the interpreter run loop.
#include "core/holly/dma.h"
#include "sh4/interp.h"

#include "sh4/fpu.h"
#include "sh4/intc.h"
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4/runloop.h"
#include "sh4/tmu.h"

namespace SH4 {

Handler g_HandlerTable[65536];
uint32_t g_OpcodeProperties[65536];

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;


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

inline void CompleteCountdown() {
    if (s.delayCountdown && --s.delayCountdown == 0) {
        s.rteSlotSr = 0;
        r.PC = s.branchTarget;
    }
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
    CompleteCountdown();
}

// Run-loop fetch. While the CPU is privileged and translation is off, an
// even address a with (a & WINDOW_MASK) == fetchWindow lies in a 64 KB RAM
// page that maps to itself and is read from g_Ram directly. NO_WINDOW matches
// no address. The page handlers do not change while the CPU runs; each
// sub-slice starts with the window closed.
constexpr uint32_t WINDOW_MASK = 0xFFFF0001u;
constexpr uint32_t NO_WINDOW = 2;
uint32_t fetchWindow = NO_WINDOW;

inline uint32_t LoadRam16(uint32_t a) {
    uint16_t v;
    __builtin_memcpy(&v, MMAP::g_Ram + (a & 0xFFFFFE), 2);
    return v;
}

// A fetch outside the open window, through the MMU and the page handlers.
// An identity fetch from RAM in privileged mode opens the window on its page.
__attribute__((noinline)) uint32_t FetchSlow(uint32_t a) {
    if (!FetchIsIdentity(a)) {
        if (MMU::TranslateFetch(a)) {
            // The exception's vector runs in this same step, untranslated.
            a = r.PC;
            r.PC = a + 2;
        } else {
            a = s.physicalAddress;
        }
        return Fetch(a);
    }
    MMAP::Read h = MMAP::g_PageTables.read16[a >> 16];
    if (h != MMAP::ReadRam16) return h(a);
    if (r.SR & SR_MD) fetchWindow = a & 0xFFFF0000u;
    return LoadRam16(a);
}

// A word read fresh from memory and tested with one compare against zero.
__attribute__((always_inline)) inline bool Nonzero(const uint32_t& word) {
    bool set;
    asm volatile("cmpl $0, %[word]" : "=@ccne"(set) : [word] "m"(word));
    return set;
}

// Step 6 of the run loop: steps while no run flag is set and the sub-slice
// has room, never stopping between a delayed branch and its slot (at most
// MAX_SLOT_STEPS steps after the branch). Returns the room left (<= 0 when
// the sub-slice is used up). Each step is the one of Step(), with PC kept in
// a register while no handler changes it.
__attribute__((hot, noinline)) int32_t RunSubSlice(int32_t left) {
    fetchWindow = NO_WINDOW;
    uint32_t pc = r.PC;
    // Fetch and dispatch of the instruction at pc; returns pc + 2.
    auto execute = [](uint32_t a) __attribute__((always_inline)) {
        uint32_t next = a + 2;
        r.PC = next;
        uint32_t op;
        if (__builtin_expect((a & WINDOW_MASK) == fetchWindow && (r.SR & SR_MD) &&
                                 !(g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT),
                             1)) {
            op = LoadRam16(a);
        } else {
            op = FetchSlow(a);
        }
        s.opcode = op;
        g_HandlerTable[op]();
        return next;
    };
    // The run flags are read as one word before every step.
    if (left <= 0 || Nonzero(s.runFlags)) return left;
    do {
        uint32_t next = execute(pc);
        if (__builtin_expect(Nonzero(s.delayCountdown), 0)) {
            // A delayed branch: its slot (and a branch in the slot) follow at once.
            for (int32_t n = 0;; ++n) {
                if (--s.delayCountdown == 0) {
                    s.rteSlotSr = 0;
                    r.PC = s.branchTarget;
                    break;
                }
                if (n == MAX_SLOT_STEPS) break;
                execute(r.PC);
                --left;
                if (!s.delayCountdown) break;
            }
            pc = r.PC;
            continue;
        }
        // Unless the handler moved PC, the next fetch uses the register copy,
        // not the value stored and reloaded (the compare is opaque to the
        // compiler so that it keeps the branch).
        bool moved;
        asm("cmpl %[stored], %[next]" : "=@ccne"(moved) : [stored] "m"(r.PC), [next] "r"(next));
        pc = next;
        if (__builtin_expect(moved, 0)) {
            pc = r.PC;
            asm volatile("");
        }
    } while (--left > 0 && !Nonzero(s.runFlags));
    return left;
}

}  // namespace

void OpIllegal() { RaiseException(r.VBR + 0x100, s.delayCountdown ? 0x1A0 : 0x180); }

void interp::RaiseIllegalInstruction() { RaiseException(r.VBR + 0x100, s.delayCountdown ? 0x1A0 : 0x180); }
void interp::RaiseFpuDisabled() { RaiseException(r.VBR + 0x100, s.delayCountdown ? 0x820 : 0x800); }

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

PassedEntry PassedEntryOf(Handler h) {
#define ZK_PASSED_ROW(Name, uses) {Op##Name, {Op##Name##Passed, uses}},
    static const struct {
        Handler stored;
        PassedEntry passed;
    } rows[] = {ZK_PASSED_FORMS(ZK_PASSED_ROW)};
#undef ZK_PASSED_ROW
    for (const auto& row : rows)
        if (row.stored == h) return row.passed;
    return {nullptr, 0};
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
    return RunInSubSlices(budget, [](int32_t count, int32_t end) { return end - RunSubSlice(end - count); });
}

}  // namespace SH4
