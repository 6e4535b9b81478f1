// Block maps, the code buffer and SH-4 core 1: each block is a straight run
// of calls to the interpreter's handlers, so core 1 shares every
// instruction's semantics with core 0 and only drops the fetch and dispatch.
#include "sh4/blocks.h"

#include <sys/mman.h>

#include <cstring>
#include <initializer_list>

#include "core/memory/mmap.h"
#include "sh4/interp.h"
#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4/runloop.h"
#include "sh4/sh4.h"
#include "x86/emitter.h"

namespace SH4 {

BlockMaps g_BlockMaps;

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

constexpr int32_t MAX_BLOCK = 250;
// Room a core-1 block needs at most: 251 calls with their checks, the
// completion and the exit stubs.
constexpr uint32_t CORE1_HEADROOM = 16000;
// A delayed branch in the slot of a delayed branch re-arms the countdown;
// guest memory full of branches must not keep a sub-slice stepping for ever.
constexpr int32_t MAX_SLOT_STEPS = 16;

void* MapPages(size_t size, int prot) {
    void* p = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// Gives the pages back to the host; they read as zero at their next use.
void ZeroPages(void* p, size_t size) {
    if (madvise(p, size, MADV_DONTNEED) != 0) std::memset(p, 0, size);
}

// A jump to an exit stub, patched once the stubs are placed.
struct PendingExit {
    uint8_t* rel32;  // the jump's displacement field
    int32_t count;   // instructions run when the exit is taken
};

// What a handler call needs around it.
enum CallForm : uint8_t {
    CALL_CHECKED,  // PC stored before, and left through an exit if PC moved
    CALL_PURE,     // neither reads PC nor raises: the register forms of the integer class
    CALL_READS_PC  // reads PC but never raises or moves it: the delayed branches, MOVA
};

CallForm CallFormOf(uint32_t op) {
    int32_t f = FormIndexOf(op);
    if (f < 0) return CALL_CHECKED;
    const OpcodeForm& form = g_OpcodeForms[f];
    for (Handler h : {OpBtS, OpBfS, OpBra, OpBsr, OpBraf, OpBsrf, OpJmp, OpJsr, OpRts, OpMova})
        if (form.handler == h) return CALL_READS_PC;
    if (form.cls != OpClass::Integer || (form.properties & OP_PC_RELATIVE)) return CALL_CHECKED;
    const char* n = form.name;
    if (std::strstr(n, "Load") || std::strstr(n, "Store")) return CALL_CHECKED;
    for (const char* memory : {"MacL", "MacW", "TasB", "TstB", "AndB", "OrB", "XorB"})
        if (std::strcmp(n, memory) == 0) return CALL_CHECKED;
    return CALL_PURE;
}

CallForm callForm[65536];
bool callFormReady = false;

// Where a branch with a fixed displacement at address goes when taken;
// false for branches whose target is known only when they run.
bool StaticTarget(uint32_t op, uint32_t props, uint32_t address, uint32_t* target) {
    if (!(props & (OP_BRANCH | OP_DELAYED)) || (props & OP_DYNAMIC_TARGET)) return false;
    int32_t disp = (props & (OP_TAKEN_IF_T | OP_TAKEN_IF_F)) ? int32_t(int8_t(op & 0xFF)) : int32_t(op << 20) >> 20;
    *target = address + 4 + uint32_t(disp * 2);
    return true;
}

// The branches with a fixed target are decided in the block's own code: a
// handler call costs the host a call and a return, which take longer than
// the choice itself. What the handler leaves is left the same way: PC for
// BT and BF, the branch target for the delayed forms (the completion ends
// them; the slot stores its own countdown when its handler reads it) and PR
// for BSR. Not in a delay slot, where the handler raises its exception.
bool EmitFixedBranch(uint32_t op, uint32_t address) {
    using namespace X86;
    Handler h = g_HandlerTable[op];
    bool delayed = h == OpBtS || h == OpBfS || h == OpBra || h == OpBsr;
    if (!delayed && h != OpBt && h != OpBf) return false;
    uint32_t target = 0;
    StaticTarget(op, g_OpcodeProperties[op], address, &target);
    void* result = delayed ? static_cast<void*>(&s.branchTarget) : static_cast<void*>(&r.PC);
    if (h == OpBra || h == OpBsr) {
        if (h == OpBsr) MovMemImm(&r.PR, SIZE32, int32_t(address + 4));
        MovMemImm(result, SIZE32, int32_t(target));
        return true;
    }
    // EAX := the address after the branch (its slot's successor for the
    // delayed forms), or the target when T says taken.
    MovRegImm(EAX, int32_t(address + (delayed ? 4 : 2)));
    MovRegImm(ECX, int32_t(target));
    TestMemImm(&r.SR, SIZE8, int32_t(SR_T));
    CmovRegReg(h == OpBt || h == OpBtS ? CC_NE : CC_E, EAX, ECX);
    MovMemReg(result, EAX);
    return true;
}

// The commonest register forms, one to four host instructions each, are
// done in the block's own code as well, with their handlers' results: MOV
// #imm,Rn, ADD #imm,Rn, MOV Rm,Rn, ADD Rm,Rn and DT Rn (T from the result).
// The register words are reached through ECX = 0 ([ecx + address]): the
// host renames memory operands with a register in them, so the chains
// through them (and through the handlers' indexed accesses) stay short.
bool EmitRegisterForm(uint32_t op) {
    using namespace X86;
    Handler h = g_HandlerTable[op];
    if (h != OpMovImm && h != OpAddImm && h != OpMov && h != OpAdd && h != OpDt) return false;
    uint32_t* rn = &r.R[(op >> 8) & 15];
    const uint32_t* rm = &r.R[(op >> 4) & 15];
    int32_t imm = int32_t(int8_t(op & 0xFF));
    AluRegReg(ALU_XOR, ECX, ECX);
    SetStateBase(ECX, nullptr, &r, &r + 1);
    StateBaseOn(1);
    if (h == OpMovImm) {
        MovMemImm(rn, SIZE32, imm);
    } else if (h == OpAddImm) {
        AluMemImm(ALU_ADD, rn, SIZE32, imm);
    } else if (h == OpMov || h == OpAdd) {
        MovRegMem(EAX, rm);
        if (h == OpMov) MovMemReg(rn, EAX);
        else AluMemReg(ALU_ADD, rn, EAX);
    } else if (h == OpDt) {
        AluMemImm(ALU_SUB, rn, SIZE32, 1);
        SetccReg(CC_E, AL);
        AluMemImm(ALU_AND, &r.SR, SIZE8, int32_t(~SR_T & 0xFF));
        AluMemReg(ALU_OR, &r.SR, AL);
    }
    StateBaseOn(0);
    return true;
}

// The chained exit of a block that may go on at its own start: straight
// back to the entry while the block is still registered there.
void EmitLoopToEntry(uint32_t pc, const uint8_t* entry) {
    using namespace X86;
    AluMemImm(ALU_CMP, &r.PC, SIZE32, int32_t(pc));
    JumpToLabelSlot(0, CC_NE, JUMP_SHORT);
    AluMemImm(ALU_CMP, BlockSlot(pc), SIZE32, int32_t(uintptr_t(entry)));
    JccTo(CC_E, int32_t(entry - (GetPointer() + 6)), JUMP_NEAR);
    BindLabelSlot(0);
}

// Byte offsets of an aligned word's slot in each map, from twice the address.
constexpr uint32_t RAM_SLOT_MASK = (RAM_MAP_ENTRIES - 1) << 2;
constexpr uint32_t AREA0_SLOT_MASK = (AREA0_MAP_ENTRIES - 1) << 2;

// EAX := the slot content for the SH-4 address in EAX, in one map (an odd
// address is kept in its word's slot).
void EmitSlotInMap(const uint32_t* map, uint32_t mask) {
    using namespace X86;
    AluRegReg(ALU_ADD, EAX, EAX);
    AluRegImm(ALU_AND, EAX, int32_t(mask));
    MovRegBaseDisp(EAX, EAX, int32_t(uintptr_t(map)));
}

// The jump on to the block for an even [PC] that is compiled; list 4 when
// there is none. The area-0 map's lookup lies after the jump (label slot
// 24), so code in RAM takes no jump on its way.
void EmitJumpToSlotOfPc() {
    using namespace X86;
    MovRegMem(EAX, &r.PC);
    TestRegImm(AL, 1);
    JumpToLabelList(4, CC_NE, JUMP_NEAR);
    TestRegImm(EAX, 0x1C000000);
    JumpToLabelSlot(24, CC_E, JUMP_SHORT);
    EmitSlotInMap(g_BlockMaps.ram, RAM_SLOT_MASK);
    const uint8_t* found = GetPointer();
    TestRegReg(EAX, EAX);
    JumpToLabelList(4, CC_E, JUMP_NEAR);
    JmpReg(EAX);
    BindLabelSlot(24);
    EmitSlotInMap(g_BlockMaps.area0, AREA0_SLOT_MASK);
    JmpRel(found);
}

// Core-1 block at pc. Returns its entry.
uint8_t* CompileCallBlock(uint32_t pc) {
    BlockMaps& m = g_BlockMaps;
    if (!callFormReady) {
        for (uint32_t op = 0; op < 65536; ++op) callForm[op] = CallFormOf(op);
        callFormReady = true;
    }
    if (CodeBufferUsed() > CODE_BUFFER_SIZE - CORE1_HEADROOM) FlushBlocks();
    uint8_t* entry = m.free;
    X86::Begin(entry, m.code + CODE_BUFFER_SIZE);
    PendingExit exits[MAX_BLOCK + 12];
    int32_t exitCount = 0;
    uint32_t address = pc;
    int32_t n = 0;
    bool slotPending = false;
    bool pcCurrent = true;  // [PC] holds the address after the last instruction
    int32_t branches = 0;
    uint32_t target = 0;
    bool staticTarget = false;  // the block's one branch has a fixed target
    for (;;) {
        uint32_t op = MMAP::Read16(address) & 0xFFFF;
        uint32_t props = g_OpcodeProperties[op];
        s.opcode = op;
        // An undefined opcode after the first ends the block before it; in a
        // delay slot its handler raises the slot-illegal exception.
        if (n > 0 && !slotPending && !IsOpcodeImplemented()) break;
        CallForm form = callForm[op];
        bool decided = !slotPending && EmitFixedBranch(op, address);
        // NOP needs no call at all, nor do the register forms done here.
        bool inlined = decided || g_HandlerTable[op] == OpNop || EmitRegisterForm(op);
        if (inlined) form = CALL_PURE;
        bool pure = form == CALL_PURE;
        // The slot runs as in the interpreter: countdown 1, PC = slot + 2
        // (a pure handler sees neither).
        if (slotPending && !pure) X86::MovMemImm(&s.delayCountdown, X86::SIZE32, 1);
        if (!pure) X86::MovMemImm(&r.PC, X86::SIZE32, int32_t(address + 2));
        // A handler with a passed-field entry takes its fields in
        // registers; the others read the opcode stored for them.
        PassedEntry passed = PassedEntryOf(g_HandlerTable[op]);
        if (inlined) {
            // nothing to call
        } else if (passed.call) {
            if (passed.uses & PASS_N) X86::MovRegImm(X86::EAX, int32_t((op >> 8) & 15));
            if (passed.uses & PASS_M) X86::MovRegImm(X86::EDX, int32_t((op >> 4) & 15));
            if (passed.uses & PASS_OP) X86::MovRegImm(X86::ECX, int32_t(op));
            X86::CallRel(reinterpret_cast<const void*>(passed.call));
        } else {
            X86::MovMemImm(&s.opcode, X86::SIZE32, int32_t(op));
            X86::CallRel(reinterpret_cast<const void*>(g_HandlerTable[op]));
        }
        if (props & (OP_BRANCH | OP_DELAYED)) {
            ++branches;
            staticTarget = StaticTarget(op, props, address, &target);
        }
        address += 2;
        ++n;
        pcCurrent = !pure || (decided && !(props & OP_DELAYED));
        // A delayed branch in a delay slot re-arms the branch: the next
        // instruction runs as its slot.
        bool chained = slotPending && (props & OP_DELAYED) && n < MAX_BLOCK + 8;
        bool last = (slotPending && !chained) || (props & (OP_BRANCH | OP_SLEEP)) ||
                    (!(props & OP_DELAYED) && n >= MAX_BLOCK);
        // A handler that raised an exception moved PC: leave the block with
        // the instructions run so far, the faulting one included.
        if (form == CALL_CHECKED && (!last || slotPending)) {
            X86::AluMemImm(X86::ALU_CMP, &r.PC, X86::SIZE32, int32_t(address));
            X86::EmitByte(0x0F);
            X86::EmitByte(0x85);
            exits[exitCount] = {X86::GetPointer(), n};
            X86::EmitDword(0);
            ++exitCount;
        }
        if (last) break;
        if (props & OP_DELAYED) slotPending = true;
        // Near the end of the buffer the block ends early (it cannot reach
        // past the limit: the flush above leaves more than a block needs).
        if (X86::RoomLeft() < 256 && !slotPending) break;
    }
    if (slotPending) {
        X86::MovRegMem(X86::EAX, &s.branchTarget);
        X86::MovMemReg(&r.PC, X86::EAX);
        X86::MovMemImm(&s.delayCountdown, X86::SIZE32, 0);
        X86::MovMemImm(&s.rteSlotSr, X86::SIZE32, 0);
    } else if (!pcCurrent) {
        X86::MovMemImm(&r.PC, X86::SIZE32, int32_t(address));
    }
    X86::AluMemImm(X86::ALU_ADD, &s.instructionCount, X86::SIZE32, n);
    EmitLeaveAtSliceEnd();
    if (branches == 1 && staticTarget && target == pc && !(pc & 1)) EmitLoopToEntry(pc, entry);
    EmitJumpToSlotOfPc();
    X86::BindLabelList(4);
    X86::Ret(0);
    for (int32_t i = 0; i < exitCount; ++i) {
        if (!X86::Overflowed()) {
            uint8_t* at = X86::GetPointer();
            int32_t rel = int32_t(at - (exits[i].rel32 + 4));
            std::memcpy(exits[i].rel32, &rel, 4);
        }
        X86::AluMemImm(X86::ALU_ADD, &s.instructionCount, X86::SIZE32, exits[i].count);
        X86::Ret(0);
    }
    bool overflow = X86::Overflowed();
    m.free = X86::GetPointer();
    X86::End();
    if (overflow) {
        // Cannot happen with the headroom above; start over in an empty buffer.
        FlushBlocks();
        return CompileCallBlock(pc);
    }
    *BlockSlot(pc) = uint32_t(uintptr_t(entry));
    RegisterBlock(pc, n);
    return entry;
}

}  // namespace

bool PrepareBlockMaps() {
    BlockMaps& m = g_BlockMaps;
    if (m.code) return true;
    m.ram = static_cast<uint32_t*>(MapPages(RAM_MAP_ENTRIES * 4, PROT_READ | PROT_WRITE));
    m.area0 = static_cast<uint32_t*>(MapPages(AREA0_MAP_ENTRIES * 4, PROT_READ | PROT_WRITE));
    m.code = static_cast<uint8_t*>(MapPages(CODE_BUFFER_SIZE, PROT_READ | PROT_WRITE | PROT_EXEC));
    if (!m.ram || !m.area0 || !m.code) return false;
    m.free = m.code;
    return true;
}

void FlushBlocks() {
    BlockMaps& m = g_BlockMaps;
    if (m.code && m.free != m.code) {
        ZeroPages(m.ram, RAM_MAP_ENTRIES * 4);
        ZeroPages(m.area0, AREA0_MAP_ENTRIES * 4);
        m.free = m.code;
    }
    MMAP::ClearCodeWatch();
}

void InvalidateBlocks(int32_t ramOffset, int32_t length) {
    if (!g_BlockMaps.ram) return;
    // Entries wrap with RAM, as the watched block does.
    uint32_t first = uint32_t(ramOffset >> 1);
    int32_t words = length >> 1;
    if (words > int32_t(RAM_MAP_ENTRIES)) words = int32_t(RAM_MAP_ENTRIES);
    for (int32_t i = 0; i < words; ++i) g_BlockMaps.ram[(first + uint32_t(i)) & (RAM_MAP_ENTRIES - 1)] = 0;
}

void RegisterBlock(uint32_t pc, int32_t instructions) {
    if (((pc >> 26) & 7) == 3) MMAP::MarkCode(int32_t(pc & 0xFFFFFF), 2 * instructions);
}

void EmitSlotOfPc() {
    using namespace X86;
    // An aligned word of the RAM map or of the area-0 map (an odd PC is
    // kept in its word's slot; the run loops handle it). Label slots 24, 25.
    MovRegMem(EAX, &r.PC);
    TestRegImm(EAX, 0x1C000000);
    JumpToLabelSlot(24, CC_E, JUMP_SHORT);
    EmitSlotInMap(g_BlockMaps.ram, RAM_SLOT_MASK);
    JumpToLabelSlot(25, JUMP_ALWAYS, JUMP_SHORT);
    BindLabelSlot(24);
    EmitSlotInMap(g_BlockMaps.area0, AREA0_SLOT_MASK);
    BindLabelSlot(25);
}

void EmitLeaveAtSliceEnd() {
    using namespace X86;
    MovRegMem(EAX, &s.instructionCount);
    AluRegMem(ALU_CMP, EAX, &g_SliceEnd);
    JumpToLabelList(4, CC_GE, JUMP_NEAR);
    AluMemImm8(ALU_CMP, &s.runFlags, SIZE32, 0);
    JumpToLabelList(4, CC_NE, JUMP_NEAR);
}

void EmitJumpToBlockOfPc() {
    EmitLeaveAtSliceEnd();
    EmitJumpToSlotOfPc();
}

void EmitChainOnPc() {
    EmitJumpToBlockOfPc();
    X86::BindLabelList(4);
}

void EmitHandlerCall() {
    X86::AluMemImm8(X86::ALU_ADD, &r.PC, X86::SIZE32, 2);
    X86::MovMemImm(&s.opcode, X86::SIZE32, int32_t(s.opcode));
    X86::CallRel(reinterpret_cast<const void*>(g_HandlerTable[s.opcode & 0xFFFF]));
}

void InterpretUntilBranchDone() {
    do {
        Step();
        ++s.instructionCount;
    } while (s.delayCountdown);
}

int32_t RunTranslator(int32_t budget) {
    if (budget > 0 && !PrepareBlockMaps()) return RunInterpreter(budget);
    return RunInSubSlices(budget, [](int32_t count, int32_t end) {
        s.instructionCount = uint32_t(count);
        g_SliceEnd = end;
        if (GetRunFlags() == 0) {
            while (int32_t(s.instructionCount) < end) {
                uint32_t entry = *BlockSlot(r.PC);
                if (!entry) entry = uint32_t(uintptr_t(CompileCallBlock(r.PC)));
                reinterpret_cast<void (*)()>(uintptr_t(entry))();
                if (GetRunFlags()) break;
            }
        }
        return int32_t(s.instructionCount);
    });
}

}  // namespace SH4
