// SH-4 core 2, the recompiler driver: two-pass block compile with host
// register allocation, side exits for the conditional branches, exits that
// jump on to the next block (or return its entry to the run loop), and the
// run loop that calls them.
#include <cstring>

#include "core/memory/mmap.h"
#include "sh4/blocks.h"
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4/runloop.h"
#include "sh4/sh4.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"
#include "sh4rec/sh4rec.h"
#include "x86/emitter.h"

namespace SH4 {

int32_t g_SliceEnd;
uint32_t g_FetchGeneration;

namespace {

Sh4Registers& regs = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

constexpr int32_t MAX_BLOCK = 250;
constexpr int32_t MAX_SIDE_EXITS = 32;
// Flush when less than this is left: room for the block about to be built.
constexpr uint32_t HEADROOM = 64000;
// Pass 2 ends a block early when less than this is left after an
// instruction: the longest instruction, the side exits and the main exit.
constexpr uint32_t ROOM_TO_FINISH = 32 * 600 + 4096;

struct SideExit {
    uint32_t pcAfter;
    uint32_t target;
    uint32_t props;
    int32_t count;
    r::RegisterCacheSnapshot snapshot;
};
SideExit sideExits[MAX_SIDE_EXITS];

using Block = uint32_t (*)();

inline uint32_t FetchOpcode(uint32_t a) { return MMAP::Read16(a) & 0xFFFF; }
inline uint32_t Conditional(uint32_t props) { return props & (OP_TAKEN_IF_F | OP_TAKEN_IF_T); }
// The form has no translator of its own: its interpreter handler runs.
inline bool RunsHandler(uint32_t op) {
    r::Translator t = r::g_TranslatorTable[op & 0xFFFF];
    return t == r::TranslateByHandler || t == r::TranslateIllegal;
}
// A register form (no memory operand, no PC, no exception but FPU-disabled)
// with a translator of its own: on its way through the block its code calls
// nothing outside the generated code but FRCHG's SH4.WriteFPSCR (banks and
// the host rounding mode).
inline bool RegisterOnly(uint32_t op) {
    op &= 0xFFFF;
    return r::MmuTranslatorIsRegisterOnly(r::g_MmuTranslatorTable[op]) && !RunsHandler(op);
}
// A delay slot whose code never reads [PC]: a register form other than the
// floating-point ones (their FD guard takes the branch target from [PC]).
inline bool SlotReadsNoPc(uint32_t op) { return RegisterOnly(op) && (op & 0xF000) != 0xF000; }

struct WalkResult {
    int32_t n;
    uint32_t end;        // address after the last instruction
    uint32_t lastProps;  // properties of the last instruction that is not a slot
    uint32_t target;     // static target of the last branch
    int32_t exits;
    bool fpuMode;        // a translator depended on FPSCR.PR/SZ
    bool selfLoop;       // a branch goes back to the block's start
    bool ranHandler;     // an interpreter handler runs in the block
    bool contextEnd;     // ends with a context change (or one in its slot)
    bool registerOnly;   // register forms and branches only (RegisterOnly)
};

// The block being built holds register forms and branches only (pass 1's
// registerOnly). Its loop then calls nothing that clears slots or flushes
// the buffer; only the code outside does that (the RAM write handlers'
// code watch, DMA, store-queue bursts, resets, MMUCR writes; all on this
// thread: the render and drive threads never write SH-4 RAM), so its
// branches back need not compare its slot with its entry; nor does its BRA
// back store PC. Other blocks compare and store.
bool onlyRegisterForms;

// One pass over the block at pc; pass 2 emits and records the side exits.
WalkResult Walk(uint32_t pc, int32_t pass) {
    WalkResult w{0, pc, 0, 0, 0, false, false, false, false, true};
    uint32_t address = pc;
    int32_t branches = 0;
    for (;;) {
        uint32_t op = FetchOpcode(address);
        uint32_t props = g_OpcodeProperties[op];
        s.opcode = op;
        if (w.n > 0 && !r::HasTranslator()) break;
        if (pass == 2 && w.n > 0 && X86::RoomLeft() < ROOM_TO_FINISH) break;
        w.fpuMode |= r::DependsOnFpuMode(op) != 0;
        w.ranHandler |= RunsHandler(op);
        w.registerOnly &= RegisterOnly(op) || Conditional(props) || (op & 0xF000) == 0xA000;
        uint32_t branchAddress = address;
        bool braBack = (op & 0xF000) == 0xA000 && address + 4 + 2 * uint32_t(int32_t(op << 20) >> 20) == pc;
        if (Conditional(props)) w.selfLoop |= address + 4 + 2 * uint32_t(int32_t(int8_t(op & 0xFF))) == pc;
        w.selfLoop |= braBack;
        r::g_InstructionIndex = w.n + 1;
        r::g_InDelaySlot = 0;
        if (pass == 2 && braBack && onlyRegisterForms && SlotReadsNoPc(FetchOpcode(address + 2))) {
            // The BRA back of a loop of register forms: [PC] holds the
            // block's start through every iteration (the run loop or the
            // exit that came here stored it, and nothing in the block
            // writes it); the loop's exit stores it on the way out.
            s.branchTarget = pc;
        } else {
            r::TranslateInstruction(address, pass);
        }
        address += 2;
        ++w.n;
        w.lastProps = props;
        if (props & (OP_BRANCH | OP_DELAYED)) w.target = s.branchTarget;
        if (pass == 2 && Conditional(props) && w.exits < MAX_SIDE_EXITS) {
            SideExit& e = sideExits[w.exits];
            e.pcAfter = address;
            e.target = s.branchTarget;
            e.props = props;
            e.count = w.n;
            r::SaveRegisterCache(&e.snapshot);
            // The branch translator left ZF set exactly when T = 0.
            X86::JumpToLabelSlot(63 - w.exits, (props & OP_TAKEN_IF_F) ? X86::CC_E : X86::CC_NE, X86::JUMP_NEAR);
            ++w.exits;
        }
        // The delay slot; an unconditional delayed branch in it re-arms the
        // branch, and the instruction after it runs as the new slot.
        // A slot that ends blocks (FSCHG, LDS FPSCR: a new SZ or PR; SLEEP)
        // ends this one after it, also below a conditional branch.
        uint32_t slotEnds = 0;
        for (int32_t chain = 0; (props & OP_DELAYED) && chain < 8; ++chain) {
            // An undefined slot runs its handler: the slot-illegal exception.
            s.opcode = FetchOpcode(address);
            uint32_t slotProps = g_OpcodeProperties[s.opcode & 0xFFFF];
            w.fpuMode |= r::DependsOnFpuMode(s.opcode) != 0;
            w.ranHandler |= RunsHandler(s.opcode);
            w.registerOnly &= RegisterOnly(s.opcode);
            r::g_InstructionIndex = w.n + 1;
            r::g_InDelaySlot = 1;
            r::TranslateInstruction(address, pass);
            r::g_InDelaySlot = 0;
            address += 2;
            ++w.n;
            slotEnds |= slotProps & (OP_ENDS_BLOCK | OP_SLEEP);
            if (!(slotProps & OP_DELAYED) || Conditional(slotProps) || Conditional(props)) break;
            props = slotProps;
            w.lastProps = props;
            w.target = s.branchTarget;
        }
        if ((props | slotEnds) & (OP_SLEEP | OP_ENDS_BLOCK | OP_DYNAMIC_TARGET)) {
            w.contextEnd = ((props | slotEnds) & (OP_SLEEP | OP_ENDS_BLOCK)) != 0;
            break;
        }
        if (props & (OP_BRANCH | OP_DELAYED)) {
            if (!Conditional(props)) break;
            if (++branches > MAX_SIDE_EXITS - 1) break;
            if (branches == 1) {
                uint32_t t = (branchAddress + 4 + 2 * uint32_t(int32_t(int8_t(op & 0xFF)))) & 0x3FFFFFF;
                uint32_t a = address & 0x3FFFFFF;
                if (t > a && t - a > 128) break;
            }
        }
        if (w.n > MAX_BLOCK - 1) break;
    }
    w.end = address;
    return w;
}


void EmitSlotExit(uint32_t target) {
    X86::MovRegMem(X86::EAX, BlockSlot(target));
    X86::Ret(0);
}

// Chained exits: the next block is entered by a jump, with the stack as the
// run loop's call left it, so its RET goes back to the run loop. It is
// entered at its start, where a block built for another FPSCR.PR/SZ returns
// 0 and the run loop builds it again. The slot is read when the exit runs:
// it is 0 for a block not built yet, invalidated or flushed since. Then, and
// once the sub-slice is used up or a run flag is set, the exit jumps to list
// 4, bound once at the end of the block: the return to the run loop with
// the slot of [PC] (every chained exit has stored PC).
bool leavesByList4;

// The exit to a target known at translation time; [PC] holds it.
void EmitStaticExit(uint32_t target, bool chains) {
    using namespace X86;
    if (!chains) {
        EmitSlotExit(target);
        return;
    }
    EmitLeaveAtSliceEnd();
    MovRegMem(EAX, BlockSlot(target));
    TestRegReg(EAX, EAX);
    JumpToLabelList(4, CC_E, JUMP_NEAR);
    JmpReg(EAX);
    leavesByList4 = true;
}

// A block that branches back to its own start loads its cached registers
// once, at a loop head after the entry; the branch back jumps there with the
// registers live when the cache holds them where the loop head put them.
struct LoopHead {
    uint8_t* at;  // nullptr: the block has none
    int32_t hostReg[16];
    int32_t tHostReg;
} loopHead;

// Stack homes: in a loop of register forms, the words the loop keeps in
// memory (the instruction count, the guest registers without a host
// register, SR when T has none) are copied to stack slots at the loop head
// and back at every exit; in between the emitter addresses them [esp + k].
// The host renames memory operands with a base register, not absolute ones,
// so their chains from one iteration to the next run at register speed. A
// loop whose code turns out to use the stack (a call, a push) is built again
// without them.
struct {
    bool allowed;  // false while a block is built again without them
    int32_t count;
    const void* word[X86::kMaxStackHomes];
} homes = {true, 0, {}};

void EnterStackHomes() {
    r::RegisterCache& c = r::g_Cache;
    homes.count = 0;
    if (!homes.allowed || !onlyRegisterForms) return;
    homes.word[homes.count++] = &s.instructionCount;
    if (c.tHostReg < 0 && c.tUseCount > 0) homes.word[homes.count++] = &regs.SR;
    for (int32_t j = 0; j < 16 && homes.count < X86::kMaxStackHomes; ++j) {
        int32_t n = c.order[j];  // most used first
        if (c.useCount[n] > 0 && c.hostReg[n] < 0) homes.word[homes.count++] = &regs.R[n];
    }
    X86::AluRegImm8(X86::ALU_SUB, X86::ESP, 4 * homes.count);
    for (int32_t i = 0; i < homes.count; ++i) {
        X86::MovRegMem(X86::EAX, homes.word[i]);
        X86::MovBaseDispReg(X86::ESP, 4 * i, X86::EAX);
    }
    X86::SetStackHomes(homes.word, homes.count);
    X86::StackHomesOn(1);
}

// Before an exit's write-back: the homed words back to memory (EAX and the
// flags are clobbered).
void LeaveStackHomes() {
    if (homes.count == 0) return;
    X86::StackHomesOn(0);
    for (int32_t i = 0; i < homes.count; ++i) {
        X86::MovRegBaseDisp(X86::EAX, X86::ESP, 4 * i);
        X86::MovMemReg(homes.word[i], X86::EAX);
    }
    X86::AluRegImm8(X86::ALU_ADD, X86::ESP, 4 * homes.count);
}

// A side exit's code starts where the loop's code jumped from: homes on.
void ResumeStackHomes() { X86::StackHomesOn(homes.count > 0); }

// A loop that leaves a callee-saved host register to spare keeps a pointer
// into the SH-4 state in it from the loop head on, and the emitter reaches
// the registers, SR and the run state through it: the same memory as the
// code outside reads (no copies, so calls and exceptions in the loop see
// it), but chains through it run at register speed. The register is pushed
// through the register cache, so every exit pops it; the cache's snapshot
// restore turns the base on again after an exit path in the middle.
bool EnterStateBase() {
    r::RegisterCache& c = r::g_Cache;
    for (int32_t reg : {X86::EBX, X86::ESI, X86::EDI, X86::EBP}) {
        bool taken = reg == c.tHostReg;
        for (int32_t n = 0; n < 16; ++n) taken |= c.hostReg[n] == reg;
        if (taken) continue;
        uintptr_t r0 = uintptr_t(&regs), r1 = r0 + sizeof regs;
        uintptr_t s0 = uintptr_t(&s), s1 = s0 + sizeof s;
        // R0-R15, PC and SR within a byte's displacement.
        const uint8_t* origin = reinterpret_cast<const uint8_t*>(&regs.R[0]) + 128;
        r::SaveHostRegister(reg);
        X86::MovRegImm(reg, int32_t(uintptr_t(origin)));
        X86::SetStateBase(reg, origin, reinterpret_cast<const void*>(r0 < s0 ? r0 : s0),
                          reinterpret_cast<const void*>(r1 > s1 ? r1 : s1));
        X86::StateBaseOn(1);
        return true;
    }
    return false;
}

void EmitLoopHead() {
    r::RegisterCache& c = r::g_Cache;
    for (uint32_t n = 0; n < 16; ++n) {
        if (c.hostReg[n] < 0) continue;
        r::SaveHostRegister(c.hostReg[n]);
        X86::MovRegMem(c.hostReg[n], &regs.R[n]);
        c.state[n] = r::LOADED;  // every exit stores it: the loop may have changed it
    }
    if (c.tHostReg >= 0) {
        r::SaveHostRegister(c.tHostReg);
        X86::MovRegMem(c.tHostReg, &regs.SR);
        c.tState = r::LOADED;
    }
    if (!EnterStateBase()) EnterStackHomes();
    X86::AlignCode(16);
    loopHead.at = X86::GetPointer();
    std::memcpy(loopHead.hostReg, c.hostReg, sizeof loopHead.hostReg);
    loopHead.tHostReg = c.tHostReg;
}

// The tests before a branch back to the block's start at pc: the sub-slice
// end, the run flags and (unless the block holds register forms only) the
// block's slot. A failing test jumps to label slot first, first + 1 or
// first + 2, bound by BindLoopTests.
void EmitLoopTests(uint32_t pc, const uint8_t* entry, int32_t first, int32_t size) {
    using namespace X86;
    MovRegMem(EAX, &s.instructionCount);
    AluRegMem(ALU_CMP, EAX, &g_SliceEnd);
    JumpToLabelSlot(first, CC_GE, size);
    AluMemImm(ALU_CMP, &s.runFlags, SIZE32, 0);
    JumpToLabelSlot(first + 1, CC_NE, size);
    if (!onlyRegisterForms) {
        AluMemImm(ALU_CMP, BlockSlot(pc), SIZE32, int32_t(uintptr_t(entry)));
        JumpToLabelSlot(first + 2, CC_NE, size);
    }
}

void BindLoopTests(int32_t first) {
    X86::BindLabelSlot(first);
    X86::BindLabelSlot(first + 1);
    if (!onlyRegisterForms) X86::BindLabelSlot(first + 2);
}

// The branch back to the loop head, when the sub-slice has room, no run
// flag is set and the block still owns its slot; otherwise it falls through
// to the exit emitted after it. The count has been added.
void EmitBranchToLoopHead(uint32_t pc, uint8_t* entry) {
    using namespace X86;
    r::RegisterCache& c = r::g_Cache;
    if (!loopHead.at || c.tHostReg != loopHead.tHostReg) return;
    for (uint32_t n = 0; n < 16; ++n)
        if (c.hostReg[n] != loopHead.hostReg[n]) return;
    EmitLoopTests(pc, entry, 14, JUMP_NEAR);
    // Back to the loop head's state: every cached register in its host
    // register, the others in memory.
    for (uint32_t n = 0; n < 16; ++n) {
        uint32_t st = c.state[n];
        if (c.hostReg[n] >= 0) {
            if (st & r::CONSTANT) MovRegImm(c.hostReg[n], int32_t(c.constValue[n]));
            else if (!(st & r::LOADED)) MovRegMem(c.hostReg[n], &regs.R[n]);
        } else if ((st & r::CONSTANT) && !(st & r::CLEAN)) {
            MovMemImm(&regs.R[n], SIZE32, int32_t(c.constValue[n]));
        }
    }
    if (c.tHostReg >= 0 && !(c.tState & r::LOADED)) MovRegMem(c.tHostReg, &regs.SR);
    JmpRel(loopHead.at);
    BindLoopTests(14);
}

// Exit to the block's own start (a loop): while the sub-slice has room, no
// run flag is set and the block is still the one in its slot, jump back to
// the entry instead of returning to the run loop. PC is stored first: the
// entry's FPSCR mode test may return to the run loop.
void EmitLoopExit(uint32_t target, uint8_t* entry) {
    using namespace X86;
    MovMemImm(&regs.PC, SIZE32, int32_t(target));
    EmitLoopTests(target, entry, 11, JUMP_SHORT);
    JmpRel(entry);
    BindLoopTests(11);
    EmitSlotExit(target);
}

uint8_t* CompileBlock(uint32_t pc) {
    BlockMaps& m = g_BlockMaps;
    if (CodeBufferUsed() > CODE_BUFFER_SIZE - HEADROOM) FlushBlocks();
    uint8_t* entry = m.free;
    uint32_t fpscrMode = regs.FPSCR & (FPSCR_PR | FPSCR_SZ);
    X86::Begin(entry, m.code + CODE_BUFFER_SIZE);
    r::ResetRegisterCache();
    WalkResult first = Walk(pc, 1);
    r::AllocateHostRegisters();
    if (first.fpuMode) {
        // Code built for one PR/SZ: under another the block is built again.
        X86::MovRegMem(X86::EAX, &regs.FPSCR);
        X86::AluRegImm(X86::ALU_AND, X86::EAX, int32_t(FPSCR_PR | FPSCR_SZ));
        X86::AluRegImm(X86::ALU_CMP, X86::EAX, int32_t(fpscrMode));
        X86::JumpToLabelSlot(10, X86::CC_E, X86::JUMP_SHORT);
        X86::AluRegReg(X86::ALU_XOR, X86::EAX, X86::EAX);
        X86::Ret(0);
        X86::BindLabelSlot(10);
    }
    loopHead.at = nullptr;
    homes.count = 0;
    leavesByList4 = false;
    onlyRegisterForms = first.registerOnly;
    if (first.selfLoop) EmitLoopHead();
    WalkResult w = Walk(pc, 2);
    // The exits of a block that ran an interpreter handler return to the
    // run loop; so does the main exit after a context change (LDC SR, LDS
    // FPSCR, FSCHG, LDTLB, SLEEP, also in a delay slot), RTE and TRAPA: the
    // run loop sees the new state before the next block. Nor does such an
    // exit go back to the loop head, which lies past the FPSCR mode test
    // at the entry.
    bool mainChains = !w.ranHandler && !w.contextEnd;
    bool loopsWithBra = !w.contextEnd && (w.lastProps & OP_DELAYED) && !Conditional(w.lastProps) &&
                        !(w.lastProps & OP_DYNAMIC_TARGET) && w.target == pc;
    if (loopsWithBra) {
        X86::AluMemImm(X86::ALU_ADD, &s.instructionCount, X86::SIZE32, w.n);
        EmitBranchToLoopHead(pc, entry);
        LeaveStackHomes();
        r::FlushRegisterCache();
    } else {
        LeaveStackHomes();
        r::FlushRegisterCache();
        X86::AluMemImm(X86::ALU_ADD, &s.instructionCount, X86::SIZE32, w.n);
    }
    // Main exit, by the last instruction that is not a delay slot.
    if (w.lastProps & OP_DYNAMIC_TARGET) {
        // RTS, JMP, JSR, BRAF, BSRF (not RTE, TRAPA): the slot of [PC]; an
        // odd PC goes back to the run loop's address error.
        if (mainChains && (w.lastProps & OP_DELAYED) && !(w.lastProps & OP_RTE)) {
            EmitJumpToBlockOfPc();
            leavesByList4 = true;
        } else {
            r::EmitDynamicExit();
        }
    } else if ((w.lastProps & OP_DELAYED) && !Conditional(w.lastProps)) {
        // BRA, BSR: [PC] already holds the target.
        if (loopsWithBra) EmitLoopExit(w.target, entry);
        else EmitStaticExit(w.target, mainChains);
    } else {
        X86::MovMemImm(&regs.PC, X86::SIZE32, int32_t(w.end));
        EmitStaticExit(w.end, mainChains);
    }
    for (int32_t k = w.exits - 1; k >= 0; --k) {
        SideExit& e = sideExits[k];
        X86::BindLabelSlot(63 - k);
        ResumeStackHomes();
        r::RestoreRegisterCache(&e.snapshot);
        int32_t count = e.count;
        bool slotEnds = false;  // a context change in the slot of BT/S, BF/S
        if (e.props & OP_DELAYED) {
            // The slot runs on the taken path too; [PC] holds the target
            // while it runs, as after an unconditional branch (for a slot
            // that reads it; the exit stores it anyway).
            s.opcode = FetchOpcode(e.pcAfter);
            slotEnds = (g_OpcodeProperties[s.opcode] & (OP_ENDS_BLOCK | OP_SLEEP)) != 0;
            if (!SlotReadsNoPc(s.opcode)) X86::MovMemImm(&regs.PC, X86::SIZE32, int32_t(e.target));
            ++count;
            r::g_InstructionIndex = count;
            r::g_InDelaySlot = 1;
            r::TranslateInstruction(e.pcAfter, 2);
            r::g_InDelaySlot = 0;
        }
        X86::AluMemImm(X86::ALU_ADD, &s.instructionCount, X86::SIZE32, count);
        bool back = !slotEnds && e.target == pc;
        if (back) EmitBranchToLoopHead(pc, entry);
        LeaveStackHomes();
        r::FlushRegisterCache();
        if (back) {
            EmitLoopExit(e.target, entry);
        } else {
            X86::MovMemImm(&regs.PC, X86::SIZE32, int32_t(e.target));
            EmitStaticExit(e.target, !w.ranHandler && !slotEnds);
        }
    }
    if (leavesByList4) {
        X86::BindLabelList(4);
        r::EmitDynamicExit();
    }
    r::EmitColdPaths();
    if (X86::StackHomesBroken()) {
        X86::End();
        homes.allowed = false;
        uint8_t* built = CompileBlock(pc);
        homes.allowed = true;
        return built;
    }
    bool overflow = X86::Overflowed();
    m.free = X86::GetPointer();
    X86::End();
    if (overflow) {
        // Pass 2 stops well before the limit; start over in an empty buffer.
        FlushBlocks();
        return CompileBlock(pc);
    }
    *BlockSlot(pc) = uint32_t(uintptr_t(entry));
    RegisterBlock(pc, w.n);
    return entry;
}

// Translation on (MMUCR.AT, as the interpreter's accesses test it): blocks
// of the MMU set, keyed by the physical address of their code; PC is
// translated again before every block.
void RunMmuSubSlice(int32_t end) {
    while (int32_t(s.instructionCount) < end) {
        uint32_t physical;
        if (MMU::LastFetchHolds(regs.PC, &physical)) {
            s.physicalAddress = physical;
        } else if (MMU::TranslateFetch(regs.PC)) {
            // No instruction had started: the fault belongs to PC itself.
            regs.SPC += 2;
            ++s.instructionCount;
            if (GetRunFlags()) break;
            continue;
        } else {
            physical = s.physicalAddress;
        }
        g_FetchGeneration = g_TlbGeneration;
        // The translation cache holds one mode's entries; SR changes only
        // between blocks or where a block stops using the cache.
        if ((regs.SR & SR_MD) != g_TranslationCache.mode) MMU::EmptyTranslationCache();
        uint32_t entry = *BlockSlot(physical);
        if (!entry) entry = uint32_t(uintptr_t(CompileMmuBlock(physical, regs.PC)));
        reinterpret_cast<Block>(uintptr_t(entry))();
        if (GetRunFlags()) break;
    }
}

// The maps hold blocks of one set at a time: the MMU set keys blocks by
// physical address, the normal set by the address the code runs at.
bool mapsHoldMmuBlocks;

void UseBlocksOf(bool mmuSet) {
    if (mapsHoldMmuBlocks == mmuSet) return;
    FlushBlocks();
    mapsHoldMmuBlocks = mmuSet;
}

}  // namespace

int32_t RunRecompiler(int32_t budget) {
    // The host rounding and denormal modes follow FPSCR.
    if (g_SseLevel > 0) WriteFPSCR(regs.FPSCR);
    if (budget > 0 && !PrepareBlockMaps()) return RunInterpreter(budget);
    return RunInSubSlices(budget, [](int32_t count, int32_t end) {
        s.instructionCount = uint32_t(count);
        if (GetRunFlags() != 0) return count;
        if ((s.mmuMode & 2) || (g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT)) {
            UseBlocksOf(true);
            g_SliceEnd = end;
            RunMmuSubSlice(end);
            return int32_t(s.instructionCount);
        }
        UseBlocksOf(false);
        uint32_t entry = *BlockSlot(regs.PC);
        g_SliceEnd = end;
        while (int32_t(s.instructionCount) < end) {
            if (__builtin_expect(regs.PC & 1, 0)) {
                // An odd PC raises the address error of the fetch.
                Step();
                ++s.instructionCount;
                if (GetRunFlags()) break;
                entry = *BlockSlot(regs.PC);
                continue;
            }
            if (!entry) {
                // A block that switched translation on returns 0.
                if (g_Sh4OnChip.ccn[CCN_MMUCR] & MMUCR_AT) break;
                entry = uint32_t(uintptr_t(CompileBlock(regs.PC)));
            }
            entry = reinterpret_cast<Block>(uintptr_t(entry))();
            if (GetRunFlags()) break;
        }
        return int32_t(s.instructionCount);
    });
}

}  // namespace SH4
