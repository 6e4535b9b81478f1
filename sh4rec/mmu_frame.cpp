// MMU translator set of core 2: the table, the per-instruction step, the
// address-translation emitters, the privilege and FPU checks, the
// interpreter fallback and the block compiler with its three exception
// exits. Registers are never cached: PC is exact at every instruction, so
// any exception records the SPC the processor would.
#include "core/memory/mmap.h"
#include "sh4/blocks.h"
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4/sh4.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"
#include "x86/emitter.h"

namespace SH4::r {

Translator g_MmuTranslatorTable[65536];

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

// Checks already emitted in the block being compiled.
constexpr uint32_t CHECKED_FD = 0x8000;
constexpr uint32_t CHECKED_MD = 0x40000000;
uint32_t checkFlags;
int32_t inSlot;
int32_t scratchIndex;
// EBX holds the PC the block was entered at; PC is stored as EBX plus the
// block's advance so far (no chain of read-modify-writes through [PC]).
// The advance not yet stored: register-only instructions cannot fault and
// do not read PC, so their update joins the next instruction's.
int32_t pcAdvance;
int32_t pendingPc;
// An interpreter handler ran in the block: it may have changed SR, the TLB
// or the pending branch, so the block's exit does not chain.
int32_t ranHandler;
// SR may have changed in the block (RTE, a handler): the translation cache
// holds the entries of the mode the block started in, so the rest of the
// block translates through the full routines.
int32_t cacheOff;
uint8_t registerOnly[65536];
uint8_t useOfT[65536];
int32_t tOverwritten;
constexpr int32_t kScratch[3] = {X86::EAX, X86::EDX, X86::ECX};

// Forms that may change PC, SR or the pending branch: the block ends after
// them and their handler's exception is detected by the delay countdown.
constexpr uint32_t FLOW = OP_BRANCH | OP_DELAYED | OP_RTE | OP_SLEEP | OP_ENDS_BLOCK | OP_DYNAMIC_TARGET;

}  // namespace

void BuildMmuTranslatorTable() {
    scratchIndex = 0;
    Translator ofForm[OPCODE_FORM_COUNT];
    uint8_t pure[OPCODE_FORM_COUNT], tUse[OPCODE_FORM_COUNT];
    for (int32_t f = 0; f < OPCODE_FORM_COUNT; ++f) {
        Translator t = g_OpcodeForms[f].translateMmu;
        ofForm[f] = t ? t : TranslateMmuByHandler;
        pure[f] = t && MmuTranslatorIsRegisterOnly(t) ? 1 : 0;
        tUse[f] = uint8_t(t ? MmuTranslatorUseOfT(t) : 0);
    }
    for (uint32_t op = 0; op < 65536; ++op) {
        int32_t f = FormIndexOf(op);
        g_MmuTranslatorTable[op] = f < 0 ? TranslateMmuIllegal : ofForm[f];
        registerOnly[op] = f < 0 ? 0 : pure[f];
        useOfT[op] = f < 0 ? 0 : tUse[f];
    }
}

int32_t HasMmuTranslator() { return g_MmuTranslatorTable[s.opcode & 0xFFFF] != TranslateMmuIllegal ? 1 : 0; }

int32_t NextMmuScratchRegister() {
    int32_t reg = kScratch[scratchIndex];
    scratchIndex = scratchIndex == 2 ? 0 : scratchIndex + 1;
    return reg;
}

void EmitMmuBlockPrologue() {
    checkFlags = 0;
    pcAdvance = 0;
    pendingPc = 0;
    ranHandler = 0;
    cacheOff = 0;
    X86::PushReg(X86::ESI);
    X86::PushReg(X86::EDI);
    X86::PushReg(X86::EBX);
    X86::MovRegMem(X86::EBX, &r.PC);
}

void EmitMmuBlockEpilogue() {
    X86::PopReg(X86::EBX);
    X86::PopReg(X86::EDI);
    X86::PopReg(X86::ESI);
}

void EmitMmuPcInto(int32_t reg) {
    X86::MovRegReg(reg, X86::EBX);
    if (pcAdvance) X86::AluRegImm(X86::ALU_ADD, reg, pcAdvance);
}

void FlushMmuPc() {
    if (pendingPc) {
        EmitMmuPcInto(X86::EAX);
        X86::MovMemReg(&r.PC, X86::EAX);
    }
    pendingPc = 0;
}

void DropMmuPc() { pendingPc = 0; }

// A floating-point form may still raise its FD exception; the window stays
// short and never crosses the page edge, where the block ends.
int32_t MmuInstructionsUntilTOverwritten(uint32_t physical, uint32_t virt) {
    constexpr int32_t WINDOW = 8;
    for (int32_t k = 1; k <= WINDOW; ++k) {
        if (((virt + 2 * uint32_t(k)) & 0x3FE) == 0) return 0;
        uint32_t op = MMAP::Read16(physical + 2 * uint32_t(k)) & 0xFFFF;
        if (!registerOnly[op] || (op >> 12) == 0xF || (useOfT[op] & T_READ) || (g_OpcodeProperties[op] & FLOW))
            return 0;
        if (useOfT[op] & T_WRITTEN) return k;
    }
    return 0;
}

void SetMmuTOverwritten(int32_t on) { tOverwritten = on; }
int32_t MmuTOverwritten() { return tOverwritten; }

void TranslateMmuInstruction(int32_t inDelaySlot) {
    using namespace X86;
    uint32_t op = s.opcode & 0xFFFF;
    pendingPc += 2;
    pcAdvance += 2;
    bool fpu = (op >> 12) == 0xF && g_MmuTranslatorTable[op] != TranslateMmuIllegal;
    // A floating-point form cannot fault once the block's FD check stands
    // before it.
    bool pure = registerOnly[op] && (!fpu || (checkFlags & CHECKED_FD));
    if (pure && !inDelaySlot) {
        g_MmuTranslatorTable[op]();
        tOverwritten = 0;
        return;
    }
    // A slot always runs with the countdown at 1 and leaves it at 0: a
    // branch run by its handler has armed it.
    if (!pure) FlushMmuPc();
    inSlot = inDelaySlot;
    if (inDelaySlot) MovMemImm(&s.delayCountdown, SIZE32, 1);
    if (fpu) EmitFpuEnabledCheck();
    g_MmuTranslatorTable[op]();
    if (inDelaySlot) MovMemImm(&s.delayCountdown, SIZE32, 0);
    inSlot = 0;
    tOverwritten = 0;
}

namespace {

// With inline RAM accesses a page the translation cache holds is
// translated by adding its delta; any other goes through the routine.
void EmitTranslate(bool write, int32_t reg) {
    using namespace X86;
    bool cached = Option(OPT_RX) && !cacheOff;
    if (cached) {
        DataTranslation* table = write ? g_TranslationCache.write : g_TranslationCache.read;
        MovRegReg(EAX, reg);
        ShiftRegImm(SHIFT_SHR, EAX, 10 - 3);
        AluRegImm(ALU_AND, EAX, (TRANSLATION_CACHE_ENTRIES - 1) * int32_t(sizeof(DataTranslation)));
        MovRegReg(ECX, reg);
        AluRegImm(ALU_AND, ECX, int32_t(0xFFFFFC00u));
        MovRegBaseDisp(EDX, EAX, int32_t(uintptr_t(&table[0].tag)));
        AluRegReg(ALU_CMP, ECX, EDX);
        JumpToLabelSlot(20, CC_NE, JUMP_SHORT);
        MovRegBaseDisp(EDX, EAX, int32_t(uintptr_t(&table[0].delta)));
        AluRegReg(ALU_ADD, reg, EDX);
        JumpToLabelSlot(21, JUMP_ALWAYS, JUMP_SHORT);
        BindLabelSlot(20);
    }
    int32_t (*translate)(uint32_t) = write ? (cached ? MMU::TranslateWriteCaching : MMU::TranslateWrite)
                                           : (cached ? MMU::TranslateReadCaching : MMU::TranslateRead);
    PushReg(reg);
    CallRel(reinterpret_cast<const void*>(translate));
    AluRegImm8(ALU_ADD, ESP, 4);
    TestRegReg(EAX, EAX);
    JumpToLabelList(3, CC_NE, JUMP_NEAR);
    MovRegMem(reg, &s.physicalAddress);
    if (cached) BindLabelSlot(21);
}

}  // namespace

void EmitTranslateRead(int32_t reg) { EmitTranslate(false, reg); }
void EmitTranslateWrite(int32_t reg) { EmitTranslate(true, reg); }

void EmitFpuEnabledCheck() {
    if (checkFlags & CHECKED_FD) return;
    X86::TestMemImm(&r.SR, X86::SIZE32, int32_t(SR_FD));
    X86::JumpToLabelList(2, X86::CC_NE, X86::JUMP_NEAR);
    checkFlags |= CHECKED_FD;
}

void EmitPrivilegedCheck() {
    if (checkFlags & CHECKED_MD) return;
    X86::TestMemImm(&r.SR, X86::SIZE32, int32_t(SR_MD));
    X86::JumpToLabelList(1, X86::CC_E, X86::JUMP_NEAR);
    checkFlags |= CHECKED_MD;
}

void ForgetMmuChecks() {
    checkFlags = 0;
    cacheOff = 1;
}

void TranslateMmuIllegal() { X86::JumpToLabelList(1, X86::JUMP_ALWAYS, X86::JUMP_NEAR); }

// The form runs through its interpreter handler; PC already holds the
// instruction's address + 2 and the delay countdown is 1 in a slot. A
// handler that raised an exception has moved PC to the vector (or cleared
// the countdown of a slot or of the branch it would have armed).
void TranslateMmuByHandler() {
    using namespace X86;
    uint32_t op = s.opcode & 0xFFFF;
    uint32_t props = g_OpcodeProperties[op];
    MovMemImm(&s.opcode, SIZE32, int32_t(op));
    if (inSlot) {
        CallRel(reinterpret_cast<const void*>(g_HandlerTable[op]));
        AluMemImm8(ALU_CMP, &s.delayCountdown, SIZE32, 1);
        JumpToLabelList(3, CC_NE, JUMP_NEAR);
    } else if (props & OP_DELAYED) {
        CallRel(reinterpret_cast<const void*>(g_HandlerTable[op]));
        AluMemImm8(ALU_CMP, &s.delayCountdown, SIZE32, 2);
        JumpToLabelList(3, CC_NE, JUMP_NEAR);
    } else if (props & FLOW) {
        // The block ends after it and its exit follows [PC].
        CallRel(reinterpret_cast<const void*>(g_HandlerTable[op]));
    } else {
        MovRegMem(ESI, &r.PC);
        CallRel(reinterpret_cast<const void*>(g_HandlerTable[op]));
        AluRegMem(ALU_CMP, ESI, &r.PC);
        JumpToLabelList(3, CC_NE, JUMP_NEAR);
    }
    // The handler may have written SR: later instructions check again.
    ForgetMmuChecks();
    ranHandler = 1;
}

int32_t MmuBlockRanHandler() { return ranHandler; }

void EmitMmuHandlerCall(int32_t pageReg, const void* table) { EmitHandlerCall(pageReg, table); }
void EmitMmuAddToRegister(uint32_t n, int32_t imm) { X86::AluMemImm(X86::ALU_ADD, RegAddr(n), X86::SIZE32, imm); }
void EmitMmuSubFromRegister(uint32_t n, int32_t imm) { X86::AluMemImm(X86::ALU_SUB, RegAddr(n), X86::SIZE32, imm); }

}  // namespace SH4::r

namespace SH4 {

namespace {

Sh4Registers& regs = g_Sh4Registers;
Sh4RunState& st = g_Sh4RunState;

constexpr int32_t MAX_BLOCK = 250;
constexpr uint32_t HEADROOM = 64000;
// Room an instruction of this set may need, with the block's exits.
constexpr uint32_t ROOM_TO_FINISH = 4096;
constexpr uint32_t SLOT_BREAKERS = OP_BRANCH | OP_DELAYED | OP_RTE | OP_SLEEP | OP_ENDS_BLOCK | OP_DYNAMIC_TARGET;

inline uint32_t FetchOpcode(uint32_t a) { return MMAP::Read16(a) & 0xFFFF; }

// A delayed branch whose slot cannot be compiled with it (on the next page,
// or itself a flow instruction) runs through the interpreter.
bool NeedsInterpreter(uint32_t p, uint32_t v) {
    if ((v & 0x3FE) == 0x3FE) return true;
    return (g_OpcodeProperties[FetchOpcode(p + 2)] & SLOT_BREAKERS) != 0;
}

void EmitExceptionExit(int32_t list, uint32_t code, int32_t count) {
    using namespace X86;
    if (list != 3) {
        MovRegMem(EAX, &st.delayCountdown);
        MovRegMem(EDX, &regs.VBR);
        ShiftRegImm(SHIFT_SHL, EAX, 5);
        AluRegImm(ALU_ADD, EDX, 0x100);
        AluRegImm(ALU_ADD, EAX, int32_t(code));
        PushReg(EAX);
        PushReg(EDX);
        CallRel(reinterpret_cast<const void*>(RaiseException));
        AluRegImm8(ALU_ADD, ESP, 8);
    }
    AluMemImm(ALU_ADD, &st.instructionCount, SIZE32, count);
    r::EmitMmuBlockEpilogue();
    Ret(0);
}

// Next block of a static exit: its virtual address (to tell the two ways
// of a conditional branch apart) and its physical address.
struct ChainTarget {
    uint32_t virt;
    uint32_t physical;
};

// The exit's static successors that lie on the block's own 1 KB page (the
// page whose translation the run loop found for the block's start); both
// ways of a conditional branch, told apart by [PC] (`compare`). None after
// a context change (SR, FPSCR, LDTLB), which the next fetch must see.
int32_t ChainTargets(uint32_t op, uint32_t props, uint32_t branchVirt, uint32_t endVirt, uint32_t physical,
                     uint32_t virt, ChainTarget* out, bool* compare) {
    if (props & (OP_DYNAMIC_TARGET | OP_RTE | OP_SLEEP | OP_ENDS_BLOCK)) return 0;
    uint32_t candidates[2];
    int32_t k = 0;
    if (props & (OP_TAKEN_IF_F | OP_TAKEN_IF_T)) {
        candidates[k++] = branchVirt + 4 + 2 * uint32_t(int32_t(int8_t(op & 0xFF)));
        candidates[k++] = endVirt;
    } else if (props & (OP_BRANCH | OP_DELAYED)) {
        if ((op & 0xE000) != 0xA000) return 0;  // BRA and BSR have static targets
        candidates[k++] = branchVirt + 4 + 2 * uint32_t(int32_t(op << 20) >> 20);
    } else {
        candidates[k++] = endVirt;
    }
    *compare = k == 2;
    int32_t n = 0;
    for (int32_t i = 0; i < k; ++i) {
        uint32_t p = physical + (candidates[i] - virt);
        if (((p ^ physical) & ~0x3FFu) == 0) out[n++] = {candidates[i], p};
    }
    return n;
}

// Chained exit: while the sub-slice has room, no run flag is set and no TLB
// write has come since the loop translated the block's start, jump to the
// next block when it is compiled. Otherwise (list 4) back to the run loop.
// A block that goes on at its own start (still in its slot) jumps past its
// prologue, with ESI and EDI still saved.
void EmitChainedExit(const ChainTarget* targets, int32_t count, bool compare, uint32_t self, const uint8_t* entry,
                     const uint8_t* body) {
    using namespace X86;
    EmitLeaveAtSliceEnd();
    MovRegMem(EAX, &g_TlbGeneration);
    AluRegMem(ALU_CMP, EAX, &g_FetchGeneration);
    JumpToLabelList(4, CC_NE, JUMP_NEAR);
    for (int32_t i = 0; i < count; ++i) {
        if (compare) {
            AluMemImm(ALU_CMP, &regs.PC, SIZE32, int32_t(targets[i].virt));
            JumpToLabelSlot(10, CC_NE, JUMP_SHORT);
        }
        if (targets[i].physical == self) {
            AluMemImm(ALU_CMP, BlockSlot(self), SIZE32, int32_t(uintptr_t(entry)));
            JumpToLabelList(4, CC_NE, JUMP_NEAR);
            JmpRel(body);
        } else {
            MovRegMem(EAX, BlockSlot(targets[i].physical));
            TestRegReg(EAX, EAX);
            JumpToLabelList(4, CC_E, JUMP_NEAR);
            r::EmitMmuBlockEpilogue();
            JmpReg(EAX);
        }
        if (compare) BindLabelSlot(10);
    }
    BindLabelList(4);
}

}  // namespace

uint8_t* CompileMmuBlock(uint32_t physical, uint32_t virt) {
    BlockMaps& m = g_BlockMaps;
    if (CodeBufferUsed() > CODE_BUFFER_SIZE - HEADROOM) FlushBlocks();
    uint8_t* entry = m.free;
    X86::Begin(entry, m.code + CODE_BUFFER_SIZE);
    uint32_t p = physical, v = virt;
    int32_t n = 0;
    uint32_t lastProps = 0, lastOp = 0, lastVirt = virt;
    uint8_t* body = entry;
    // Instructions that must still join the block: a T left unwritten
    // relies on the one that overwrites it.
    int32_t owed = 0;
    for (;;) {
        uint32_t op = FetchOpcode(p);
        uint32_t props = g_OpcodeProperties[op];
        st.opcode = op;
        if (n > 0 && (v & 0x3FE) == 0) break;
        if (n > 0 && X86::RoomLeft() < ROOM_TO_FINISH && owed == 0) break;
        if ((props & OP_DELAYED) && NeedsInterpreter(p, v)) break;
        if (n == 0) {
            r::EmitMmuBlockPrologue();
            body = X86::GetPointer();
        }
        int32_t untilT = (props & OP_DELAYED) ? 0 : r::MmuInstructionsUntilTOverwritten(p, v);
        r::SetMmuTOverwritten(untilT > 0);
        r::TranslateMmuInstruction(0);
        owed = owed > untilT ? owed - 1 : untilT;
        bool translated = r::HasMmuTranslator() != 0;
        v += 2;
        p += 2;
        ++n;
        lastProps = props;
        lastOp = op;
        lastVirt = v - 2;
        if (!translated) break;
        if (props & OP_DELAYED) {
            st.opcode = FetchOpcode(p);
            v += 2;
            p += 2;
            ++n;
            r::TranslateMmuInstruction(1);
        }
        if (props & (OP_SLEEP | OP_ENDS_BLOCK | OP_BRANCH | OP_DELAYED | OP_RTE | OP_DYNAMIC_TARGET)) break;
        if (n > MAX_BLOCK - 1 && owed == 0) break;
    }
    if (n == 0) {
        X86::CallRel(reinterpret_cast<const void*>(InterpretUntilBranchDone));
        X86::Ret(0);
        n = 1;
    } else {
        using namespace X86;
        if (lastProps & OP_DELAYED) {
            r::DropMmuPc();
            MovRegMem(EAX, &st.branchTarget);
            MovMemReg(&regs.PC, EAX);
        } else {
            r::FlushMmuPc();
        }
        if (lastProps & OP_RTE) MovMemImm(&st.rteSlotSr, SIZE32, 0);
        AluMemImm(ALU_ADD, &st.instructionCount, SIZE32, n);
        ChainTarget targets[2];
        bool compare = false;
        int32_t k = ChainTargets(lastOp, lastProps, lastVirt, v, physical, virt, targets, &compare);
        if (k > 0 && !r::MmuBlockRanHandler()) EmitChainedExit(targets, k, compare, physical, entry, body);
        r::EmitMmuBlockEpilogue();
        Ret(0);
        int32_t half = n / 2 > 1 ? n / 2 : 1;
        BindLabelList(1);
        EmitExceptionExit(1, 0x180, half);
        BindLabelList(2);
        EmitExceptionExit(2, 0x800, half);
        BindLabelList(3);
        EmitExceptionExit(3, 0, half);
    }
    bool overflow = X86::Overflowed();
    m.free = X86::GetPointer();
    X86::End();
    if (overflow) {
        FlushBlocks();
        return CompileMmuBlock(physical, virt);
    }
    *BlockSlot(physical) = uint32_t(uintptr_t(entry));
    RegisterBlock(physical, n);
    return entry;
}

}  // namespace SH4
