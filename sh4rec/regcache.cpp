// Register cache of the normal translator set: pass-1 use counts, host
// registers for the most used SH-4 registers and T, translation-time
// constants, lazy loads and pushes, and the write-back at each exit.
#include <cstring>
#include <utility>

#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"

namespace SH4::r {

// Decides, while a block is translated, where each SH-4 register's value lives: in its memory
// word, in a host register or as a constant known to the translator. Pass 1 counts uses after a
// reset, AllocateHostRegisters hands out the host registers, and pass 2 then emits code through
// the operands. A translator takes Src, Modify or Dest and calls Written once a changed value is
// in place. Loads, pushes and stores are emitted only when needed, so g_Cache must match what the
// code emitted so far has done. An exit flushes, and a snapshot brings back the state of the other
// path.
RegisterCache g_Cache;

namespace {

RegisterCache& c = g_Cache;

// Callee-saved host registers in allocation order.
constexpr int32_t kHostRegisters[4] = {X86::EBP, X86::EBX, X86::ESI, X86::EDI};
// The order matters to FreeScratch, which takes the first register that fits; NextScratchRegister
// rotates through the same list.
constexpr int32_t kScratch[3] = {X86::EAX, X86::EDX, X86::ECX};
int32_t scratchIndex = 0;
int32_t xmmIndex = 0;

// Where the last copy of T in a scratch register was noted.
int32_t tScratch = -1;
// The note holds only while the emit pointer still equals this address; one more emitted byte ends
// it.
const uint8_t* tScratchAt = nullptr;
// The last T merge noted: [tMergeStart, tMergeEnd).
const uint8_t* tMergeStart = nullptr;
const uint8_t* tMergeEnd = nullptr;

// How each instruction of the block uses T, by its index (1 up to
// tUsesNoted), noted by pass 1: T_LEFT (a register form that neither reads
// T nor can leave the block), T_SET (such a form that sets T without
// reading it), or 0 (anything else: it reads T or SR, calls out, branches
// or sits in a delay slot).
constexpr uint8_t T_LEFT = 1, T_SET = 2;
// Instructions with an index of 512 or more are not noted, and TOverwrittenLater stops at
// tUsesNoted.
constexpr int32_t kTUses = 512;
uint8_t tUseAt[kTUses];
int32_t tUsesNoted = 0;

// The forwarded register: `forwardReg` (a scratch register, or -1) holds
// Rn for n = forwardOf. `storeReg` (or -1): the scratch register Modify gave
// out for R[storeOf], stored by Written (even if forwarding ended between).
int32_t forwardReg = -1;
uint32_t forwardOf = 0;
int32_t storeReg = -1;
uint32_t storeOf = 0;
bool forwarding = false;

// Needed wherever Rn gets a value or a home that bypasses the scratch copy, or Src would hand out
// the old value.
inline void DropForwardOf(uint32_t n) {
    if (forwardOf == n) forwardReg = -1;
}

void SortRegistersByUse() {
    for (int i = 0; i < 15; ++i)
        for (int j = i + 1; j < 16; ++j)
            if (c.useCount[c.order[i]] < c.useCount[c.order[j]]) {
                int32_t t = c.order[i];
                c.order[i] = c.order[j];
                c.order[j] = t;
            }
}

void ResetRegisterUse() {
    for (int n = 0; n < 16; ++n) {
        c.useCount[n] = 0;
        c.order[n] = n;
        c.hostReg[n] = -1;
        c.state[n] = 0;
        c.constValue[n] = 0;
    }
    c.tUseCount = 0;
    c.tHostReg = -1;
    c.tState = 0;
}

}  // namespace

// Restarts both rotations, so the next picks begin at EAX and XMM register 0 unless EAX is held by
// forwarding.
void ResetRotations() {
    scratchIndex = 0;
    xmmIndex = 0;
}

// Clearing tScratchAt and tMergeEnd is enough to void both notes, as their partner variables are
// read only after these are checked.
void ResetRegisterCache() {
    ResetRegisterUse();
    tScratchAt = nullptr;
    tMergeEnd = nullptr;
    tUsesNoted = 0;
    forwardReg = -1;
    for (int32_t& p : c.pushOrder) p = 0;
}

namespace {

uint8_t UseOfT(uint32_t op) {
    Translator t = g_TranslatorTable[op];
    if (g_InDelaySlot || (op >> 12) == 0xF || t == TranslateByHandler || t == TranslateIllegal ||
        (g_OpcodeProperties[op] & OP_FLOW_BITS) || !MmuTranslatorIsRegisterOnly(g_MmuTranslatorTable[op]))
        return 0;
    int32_t use = MmuTranslatorUseOfT(g_MmuTranslatorTable[op]);
    // Reading wins over writing: a form that does both needs the earlier T and counts as 0.
    if (use & T_READ) return 0;
    return (use & T_WRITTEN) ? T_SET : T_LEFT;
}

}  // namespace

// Tells whether T as set now is dead. With i = 5, T_LEFT at 6 and T_SET at 7 give true; a 0 at 6
// gives false, as does reaching the window's or the block's end undecided.
bool TOverwrittenLater() {
    // Pass 2 ends a block early only when the code buffer is nearly full
    // (less than a block's headroom is left); then T stays exact.
    constexpr uint32_t kRoom = 128 * 1024;
    constexpr int32_t kWindow = 8;
    int32_t i = g_InstructionIndex;
    if (g_InDelaySlot || i <= 0 || X86::RoomLeft() < kRoom) return false;
    for (int32_t k = i + 1; k <= tUsesNoted && k <= i + kWindow; ++k) {
        if (tUseAt[k] == T_SET) return true;
        if (tUseAt[k] != T_LEFT) return false;
    }
    return false;
}

void CountRegisterUses() {
    uint32_t op = g_Sh4RunState.opcode & 0xFFFF;
    if (g_InstructionIndex > 0 && g_InstructionIndex < kTUses) {
        tUseAt[g_InstructionIndex] = UseOfT(op);
        tUsesNoted = g_InstructionIndex;
    }
    // Bits 24-27 of the properties say which of R0, Rn, Rm and T the instruction uses; forms not
    // listed count nothing.
    uint32_t form = (g_OpcodeProperties[op] >> 24) & 15;
    uint32_t n = (op >> 8) & 15, m = (op >> 4) & 15;
    switch (form) {
    case 1: c.tUseCount += 1; break;
    case 2: c.useCount[0] += 1; break;
    case 3: c.useCount[0] += 1, c.tUseCount += 1; break;
    case 4: c.useCount[n] += 1; break;
    case 5: c.useCount[n] += 1, c.tUseCount += 1; break;
    case 7: c.useCount[0] += 1, c.useCount[n] += 1; break;
    case 8: c.useCount[0] += 1, c.useCount[m] += 1; break;
    case 9: c.useCount[m] += 1, c.useCount[n] += 1; break;
    case 10: c.useCount[m] += 1, c.useCount[n] += 1, c.tUseCount += 1; break;
    // The large weight puts T above the threshold of 2 after a single such instruction, so T gets
    // a host register.
    case 11: c.useCount[m] += 1, c.useCount[n] += 1, c.tUseCount += 0x100000; break;
    case 12: c.useCount[0] += 1, c.useCount[m] += 1, c.useCount[n] += 1; break;
    case 13: c.useCount[m] += 1; break;
    default: break;
    }
}

// Emits nothing; the push and the load wait for the first use. With 3 uses of T, 9 of R4, 5 of R1
// and 2 of R0, T gets EBP, R4 EBX and R1 ESI, while R0 stays in memory.
void AllocateHostRegisters() {
    if (!Option(OPT_ALLOCATE)) return;
    SortRegistersByUse();
    int k = 0;
    if (c.tUseCount > 2) {
        c.tHostReg = X86::EBP;
        k = 1;
    }
    for (int j = 0; j < 16; ++j) {
        int32_t r = c.order[j];
        if (k <= 3 && c.useCount[r] > 2) c.hostReg[r] = kHostRegisters[k++];
    }
}

// pushOrder holds the 1-based position of each push, 0 meaning not pushed. After EBX (1) and ESI
// (2) the next register gets 3, which lets EmitPops undo them in reverse.
void SaveHostRegister(int32_t hostReg) {
    if (hostReg < 0 || c.pushOrder[hostReg & 7]) return;
    int32_t top = 0;
    for (int32_t p : c.pushOrder) top = p > top ? p : top;
    X86::PushReg(hostReg);
    c.pushOrder[hostReg & 7] = top + 1;
}

// Returns 0 if it emitted a load, else 1. A constant also counts as LOADED, so callers deal with
// constants first.
int32_t LoadRegister(uint32_t n) {
    if ((c.state[n] & LOADED) || c.hostReg[n] < 0) return 1;
    SaveHostRegister(c.hostReg[n]);
    X86::MovRegMem(c.hostReg[n], RegAddr(n));
    c.state[n] = LOADED | CLEAN;
    return 0;
}

void StoreRegister(uint32_t n) {
    uint32_t st = c.state[n];
    if (st & CLEAN) return;
    if (st & CONSTANT) {
        X86::MovMemImm(RegAddr(n), X86::SIZE32, int32_t(c.constValue[n]));
    } else if (c.hostReg[n] >= 0 && (st & LOADED)) {
        X86::MovMemReg(RegAddr(n), c.hostReg[n]);
    } else {
        // Neither a constant nor in a host register: memory already holds the value.
        return;
    }
    c.state[n] |= CLEAN;
}

// The host register holds the whole SR word, not just T, so its other bits must survive every
// change.
int32_t LoadTBit() {
    if ((c.tState & LOADED) || c.tHostReg < 0) return 1;
    SaveHostRegister(c.tHostReg);
    X86::MovRegMem(c.tHostReg, &g_Sh4Registers.SR);
    c.tState = LOADED | CLEAN;
    return 0;
}

void StoreTBit() {
    if (!(c.tState & CLEAN) && c.tHostReg >= 0 && (c.tState & LOADED)) {
        X86::MovMemReg(&g_Sh4Registers.SR, c.tHostReg);
        c.tState |= CLEAN;
    }
}

// With keep = 0 the value is about to be overwritten, so the constant is dropped without code.
// Otherwise it is put into its host register or memory word, as a read-modify-write needs it
// there.
void MaterializeConstant(uint32_t n, int32_t keep) {
    if (!(c.state[n] & CONSTANT)) return;
    if (!keep) {
        c.state[n] = 0;
        return;
    }
    if (c.hostReg[n] >= 0) {
        SaveHostRegister(c.hostReg[n]);
        X86::MovRegImm(c.hostReg[n], int32_t(c.constValue[n]));
    } else {
        X86::MovMemImm(RegAddr(n), X86::SIZE32, int32_t(c.constValue[n]));
    }
    // Without CLEAN, so a value in a host register is still written back at the exit.
    c.state[n] = LOADED;
}

// A constant needs no host register, so Rn's goes to the most used register that has none, is no
// constant and has more than 2 uses. Any value Rn had there is lost, so the caller must be
// replacing it.
void ReleaseRegister(uint32_t n) {
    if (c.hostReg[n] >= 0) {
        for (int j = 0; j < 16; ++j) {
            int32_t r = c.order[j];
            if (uint32_t(r) != n && c.hostReg[r] < 0 && !(c.state[r] & CONSTANT) && c.useCount[r] > 2) {
                c.hostReg[r] = c.hostReg[n];
                // The new owner's value is still in memory; state 0 makes its next use load it.
                c.state[r] = 0;
                DropForwardOf(uint32_t(r));
                break;
            }
        }
    }
    c.hostReg[n] = -1;
}

// The stores come before the pops, which overwrite the host registers. The states still say LOADED
// afterwards, so translation can go on only from a restored snapshot or a reset.
void FlushRegisterCache() {
    for (uint32_t n = 0; n < 16; ++n) StoreRegister(n);
    StoreTBit();
    EmitPops();
    for (int32_t& p : c.pushOrder) p = 0;
}

void EmitPops() {
    for (int32_t k = 8; k >= 1; --k)
        for (int32_t r = 0; r < 8; ++r)
            if (c.pushOrder[r] == k) X86::PopReg(0x20 + r);
}

// Unlike FlushRegisterCache it pops nothing: the host registers stay assigned and saved, and their
// next use reloads them from memory, where a called function may have changed the values.
void FullFlush() {
    for (uint32_t n = 0; n < 16; ++n) {
        StoreRegister(n);
        c.state[n] = 0;
    }
    StoreTBit();
    c.tState = 0;
}

void SaveRegisterCache(RegisterCacheSnapshot* s) {
    std::memcpy(s->pushOrder, c.pushOrder, sizeof s->pushOrder);
    std::memcpy(s->hostReg, c.hostReg, sizeof s->hostReg);
    std::memcpy(s->state, c.state, sizeof s->state);
    std::memcpy(s->constValue, c.constValue, sizeof s->constValue);
    s->tHostReg = c.tHostReg;
    s->tState = c.tState;
}

void RestoreRegisterCache(const RegisterCacheSnapshot* s) {
    std::memcpy(c.pushOrder, s->pushOrder, sizeof s->pushOrder);
    std::memcpy(c.hostReg, s->hostReg, sizeof s->hostReg);
    std::memcpy(c.state, s->state, sizeof s->state);
    std::memcpy(c.constValue, s->constValue, sizeof s->constValue);
    c.tHostReg = s->tHostReg;
    c.tState = s->tState;
    // These notes describe code and scratch contents of the path just left.
    tScratchAt = nullptr;
    tMergeEnd = nullptr;
    forwardReg = -1;
    // Back on the path the snapshot was taken on: the state base register
    // (see SetStateBase) is pushed there and holds its pointer.
    int32_t base = X86::StateBaseRegister();
    if (base != X86::NO_REGISTER && c.pushOrder[base & 7]) X86::StateBaseOn(1);
}

void AllowForwarding(bool keeps) {
    forwarding = keeps && Option(OPT_ALLOCATE);
    if (!forwarding) forwardReg = -1;
    storeReg = -1;
}

// Must follow the Written of a register that Modify gave out in a scratch register, since the
// pending store is forgotten here. A forwarded copy stays readable through Src.
void EndForwarding() {
    forwarding = false;
    storeReg = -1;
}

int32_t FreeScratch(Opnd a, Opnd b) {
    auto used = [&](int32_t reg) {
        return (a.kind == Opnd::REG && a.reg == reg) || (b.kind == Opnd::REG && b.reg == reg);
    };
    for (int32_t reg : kScratch)
        if (!used(reg) && reg != forwardReg) return reg;
    // Nothing is free without a loss, so the forwarded copy is given up; memory still has its
    // value unless a store is pending, and that register is passed over.
    for (int32_t reg : kScratch)
        if (!used(reg) && reg != storeReg) {
            forwardReg = -1;
            return reg;
        }
    return X86::EAX;
}

void NoteTInScratch(int32_t reg) {
    tScratch = reg;
    tScratchAt = X86::GetPointer();
}

void NoteTMerge(const uint8_t* start) {
    tMergeStart = start;
    tMergeEnd = X86::GetPointer();
}

// Erases the noted merge only if nothing was emitted after it. NOPs fill its place, so the emit
// pointer does not move.
void DropDeadTMerge() {
    if (g_InDelaySlot || !tMergeEnd || tMergeEnd != X86::GetPointer()) return;
    X86::WriteNops(const_cast<uint8_t*>(tMergeStart), int32_t(tMergeEnd - tMergeStart));
    tMergeEnd = nullptr;
}

int32_t TInScratch() {
    if (g_InDelaySlot || !tScratchAt || tScratchAt != X86::GetPointer()) return -1;
    return tScratch;
}

// At most two of the three registers are barred, so the recursion ends. With EDX forwarded, EAX
// and ECX alternate, and a value left in one is lost two calls later.
int32_t NextScratchRegister() {
    int32_t r = kScratch[scratchIndex];
    scratchIndex = scratchIndex == 2 ? 0 : scratchIndex + 1;
    if (r != forwardReg && r != storeReg) return r;
    return NextScratchRegister();
}

int32_t NextXmmRegister() {
    int32_t r = xmmIndex;
    xmmIndex = xmmIndex == 7 ? 0 : xmmIndex + 1;
    return r;
}

// ---- Operands ----

Opnd Src(uint32_t n) {
    // Constants come first, as their value may be in neither a host register nor memory yet.
    if (IsConst(n)) return ImmOp(ConstOf(n));
    LoadRegister(n);
    if (c.hostReg[n] >= 0) return RegOp(c.hostReg[n]);
    if (forwardReg >= 0 && forwardOf == n) return RegOp(forwardReg);
    return MemOp(RegAddr(n));
}

// Operand for changing Rn in place, holding its current value; Written(n) must follow the change.
Opnd Modify(uint32_t n) {
    MaterializeConstant(n, 1);
    LoadRegister(n);
    if (c.hostReg[n] >= 0) return RegOp(c.hostReg[n]);
    // With fewer than two uses in the block a scratch copy would not be used again, so the memory
    // word is changed directly.
    if (!forwarding || c.useCount[n] < 2) {
        DropForwardOf(n);
        return MemOp(RegAddr(n));
    }
    if (forwardReg < 0 || forwardOf != n) {
        int32_t reg = FreeScratch();
        X86::MovRegMem(reg, RegAddr(n));
        forwardReg = reg;
        forwardOf = n;
    }
    storeReg = forwardReg;
    storeOf = n;
    return RegOp(forwardReg);
}

// Dropping CLEAN and CONSTANT marks a host register for write-back. A scratch copy is stored at
// once, so it and memory agree and it can go on serving reads.
void Written(uint32_t n) {
    c.state[n] = LOADED;
    if (storeReg >= 0 && storeOf == n) {
        X86::MovMemReg(RegAddr(n), storeReg);
        storeReg = -1;
    }
}

// Operand for overwriting Rn whole, so the old value is not loaded. Take source operands before
// this call: a constant Rn is forgotten here, and Src(n) would then read its stale home.
Opnd Dest(uint32_t n) {
    DropForwardOf(n);
    MaterializeConstant(n, 0);
    if (c.hostReg[n] >= 0) {
        SaveHostRegister(c.hostReg[n]);
        return RegOp(c.hostReg[n]);
    }
    return MemOp(RegAddr(n));
}

// With constants enabled no code is emitted; the value reaches memory when StoreRegister writes it
// back.
void SetConstant(uint32_t n, uint32_t value) {
    DropForwardOf(n);
    if (Option(OPT_CONSTANTS)) {
        ReleaseRegister(n);
        c.constValue[n] = value;
        c.state[n] = LOADED | CONSTANT;
        return;
    }
    Opnd d = Dest(n);
    Alu(OP_MOV, d, ImmOp(value));
    Written(n);
}

// The operand is the whole SR with T in bit 0, so a caller that wants T alone must mask it.
Opnd TReg() {
    LoadTBit();
    if (c.tHostReg >= 0) return RegOp(c.tHostReg);
    return MemOp(&g_Sh4Registers.SR);
}

// ---- Forms over any operand pair ----

void Alu(int32_t op, Opnd dst, Opnd src) {
    using namespace X86;
    // dst must be a register or memory; an immediate would be treated as memory below.
    if (dst.kind == Opnd::REG) {
        if (src.kind == Opnd::REG) {
            if (op == OP_MOV) {
                if (src.reg != dst.reg) MovRegReg(dst.reg, src.reg);
            } else {
                AluRegReg(op, dst.reg, src.reg);
            }
        } else if (src.kind == Opnd::MEM) {
            if (op == OP_MOV) MovRegMem(dst.reg, src.mem);
            else AluRegMem(op, dst.reg, src.mem);
        } else {
            if (op == OP_MOV) MovRegImm(dst.reg, int32_t(src.imm));
            else AluRegImm(op, dst.reg, int32_t(src.imm));
        }
        return;
    }
    // dst in memory
    if (src.kind == Opnd::REG) {
        if (op == OP_MOV) MovMemReg(dst.mem, src.reg);
        else AluMemReg(op, dst.mem, src.reg);
    } else if (src.kind == Opnd::IMM) {
        if (op == OP_MOV) MovMemImm(dst.mem, SIZE32, int32_t(src.imm));
        else AluMemImm(op, dst.mem, SIZE32, int32_t(src.imm));
    } else {
        // x86 has no such memory-to-memory form, so the source passes through a scratch register.
        int32_t s = NextScratchRegister();
        MovRegMem(s, src.mem);
        if (op == OP_MOV) MovMemReg(dst.mem, s);
        else AluMemReg(op, dst.mem, s);
    }
}

void Test(Opnd a, Opnd b) {
    using namespace X86;
    // TEST is symmetric but takes an immediate only as its second operand. If a is still an
    // immediate after the swap, both were, and one goes into a register.
    if (a.kind == Opnd::IMM) std::swap(a, b);
    if (a.kind == Opnd::IMM) {
        int32_t s = NextScratchRegister();
        MovRegImm(s, int32_t(a.imm));
        a = RegOp(s);
    }
    if (a.kind == Opnd::MEM && b.kind == Opnd::MEM) {
        int32_t s = NextScratchRegister();
        MovRegMem(s, b.mem);
        b = RegOp(s);
    }
    if (a.kind == Opnd::REG) {
        if (b.kind == Opnd::REG) TestRegReg(a.reg, b.reg);
        else if (b.kind == Opnd::IMM) TestRegImm(a.reg, int32_t(b.imm));
        else TestMemReg(b.mem, a.reg);
    } else {
        if (b.kind == Opnd::REG) TestMemReg(a.mem, b.reg);
        else TestMemImm(a.mem, SIZE32, int32_t(b.imm));
    }
}

void Shift(int32_t op, Opnd dst, int32_t count) {
    if (dst.kind == Opnd::REG) X86::ShiftRegImm(op, dst.reg, count);
    else X86::ShiftMemImm(op, dst.mem, X86::SIZE32, count);
}

void Push(Opnd o) {
    if (o.kind == Opnd::REG) X86::PushReg(o.reg);
    else if (o.kind == Opnd::MEM) X86::PushMem(o.mem, X86::SIZE32);
    else X86::PushImm(int32_t(o.imm), X86::SIZE32);
}

// Emits nothing when o is already this register.
void Load(int32_t reg, Opnd o) { Alu(OP_MOV, RegOp(reg), o); }

}  // namespace SH4::r
