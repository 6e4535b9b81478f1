// ARM7 instruction interpreter: the reference semantics that translated code
// must reproduce. While an instruction runs, R15 holds its address + 4.
#include "aica/arm7.h"
#include "aica/arm7_internal.h"
#include "aica/mmap.h"
#include "core/shell/zelkora.h"
#include "base/errors.h"

namespace ARM7::i {

int32_t g_InstructionCycles;

namespace {

Arm7State& s = g_Arm7State;

// A rotation by 0 needs its own path, since shifting a 32-bit value by 32 is undefined in C++.
inline uint32_t RotateRight(uint32_t v, uint32_t n) { return n & 31 ? (v >> (n & 31)) | (v << (32 - (n & 31))) : v; }

// Shift types of bits 5-6: LSL, LSR, ASR, ROR.
uint32_t ShiftByImmediate(uint32_t type, uint32_t rm, uint32_t a, uint32_t* c) {
    // For amounts 1 to 31 the carry is the last bit shifted out: LSL #4 takes bit 28, LSR #4 takes
    // bit 3.
    switch (type) {
    case 0:
        // LSL #0 leaves *c alone, so the C flag the caller preloaded passes through.
        if (a == 0) return rm;
        *c = (rm >> (32 - a)) & 1;
        return rm << a;
    case 1:
        // LSR #0 encodes LSR #32.
        if (a == 0) {
            *c = rm >> 31;
            return 0;
        }
        *c = (rm >> (a - 1)) & 1;
        return rm >> a;
    case 2:
        if (a == 0) {
            *c = rm >> 31;
            // ASR #0 encodes ASR #32: the sign fills the whole word, giving 0 or 0xFFFFFFFF.
            return uint32_t(int32_t(rm) >> 31);
        }
        *c = (rm >> (a - 1)) & 1;
        return uint32_t(int32_t(rm) >> a);
    default:
        // ROR #0 encodes RRX: one bit through the carry.
        if (a == 0) {
            // The old carry enters at bit 31 before bit 0 replaces it: Rm 3 with C set gives
            // 0x80000001 and C set again.
            uint32_t v = (*c << 31) | (rm >> 1);
            *c = rm & 1;
            return v;
        }
        uint32_t v = RotateRight(rm, a);
        *c = v >> 31;
        // The last bit rotated out lands in bit 31, so the carry can be read from the result.
        return v;
    }
}

// Amounts from the low byte of Rs: 0 passes Rm and C through; 32 and above
// shift everything out.
uint32_t ShiftByRegister(uint32_t type, uint32_t rm, uint32_t a, uint32_t* c) {
    if (a == 0) return rm;
    switch (type) {
    case 0:
        // Amounts from 32 up are handled apart because C++ leaves such shifts undefined. At
        // exactly 32 the last bit out is still a bit of Rm, bit 0 here and bit 31 for LSR; beyond
        // that the carry is 0.
        if (a < 32) {
            *c = (rm >> (32 - a)) & 1;
            return rm << a;
        }
        *c = a == 32 ? rm & 1 : 0;
        return 0;
    case 1:
        if (a < 32) {
            *c = (rm >> (a - 1)) & 1;
            return rm >> a;
        }
        *c = a == 32 ? rm >> 31 : 0;
        return 0;
    case 2:
        if (a < 32) {
            *c = (rm >> (a - 1)) & 1;
            return uint32_t(int32_t(rm) >> a);
        }
        *c = rm >> 31;
        return uint32_t(int32_t(rm) >> 31);
    default: {
        // A nonzero multiple of 32 leaves Rm unchanged but still copies its bit 31 to the carry,
        // unlike amount 0, which returned earlier.
        uint32_t v = RotateRight(rm, a & 31);
        *c = v >> 31;
        return v;
    }
    }
}

// For logical operations carry and overflow are only filler zeros; ExecDataProcessing takes C from
// the shifter there and keeps V.
struct AluResult {
    uint32_t value, carry, overflow;
};

// SUB, RSB, ADD, ADC, SBC, RSC, CMP, CMN set C and V from the adder.
inline int32_t IsArithmetic(uint32_t op) { return (0x0CFCu >> op) & 1; }
// TST, TEQ, CMP and CMN produce flags only, so their result is not written to Rd.
inline int32_t IsCompare(uint32_t op) { return op >= 8 && op <= 11; }

AluResult Add(uint32_t a, uint32_t b, uint32_t cin) {
    uint64_t wide = uint64_t(a) + b + cin;
    uint32_t r = uint32_t(wide);
    // Bit 32 of the wide sum is the carry. Overflow means both operands have a sign the result
    // lacks: 0x7FFFFFFF + 1 gives 0x80000000 with V set and C clear.
    return {r, uint32_t(wide >> 32), ((a ^ r) & (b ^ r)) >> 31};
}

// a - b - borrow; C is set when nothing was borrowed.
AluResult Subtract(uint32_t a, uint32_t b, uint32_t borrow) {
    uint32_t r = a - b - borrow;
    // The comparison is done in 64 bits so that b + borrow cannot wrap when b is 0xFFFFFFFF. 5 - 5
    // sets C, 5 - 6 clears it.
    return {r, uint64_t(a) >= uint64_t(b) + borrow ? 1u : 0u, ((a ^ b) & (a ^ r)) >> 31};
}

AluResult Alu(uint32_t op, uint32_t a, uint32_t b, uint32_t c) {
    switch (op) {
    case 0: case 8: return {a & b, 0, 0};
    case 1: case 9: return {a ^ b, 0, 0};
    case 2: case 10: return Subtract(a, b, 0);
    case 3: return Subtract(b, a, 0);
    case 4: case 11: return Add(a, b, 0);
    case 5: return Add(a, b, c);
    // The ARM carry is an inverted borrow, so a clear C subtracts one more.
    case 6: return Subtract(a, b, 1 - c);
    case 7: return Subtract(b, a, 1 - c);
    case 12: return {a | b, 0, 0};
    case 13: return {b, 0, 0};
    case 14: return {a & ~b, 0, 0};
    default: return {~b, 0, 0};
    }
}

// MSR field mask bits 16-19: c (bits 0-7), x (8-15), s (16-23), f (28-31,
// clearing 24-27).
uint32_t ApplyPsrFields(uint32_t target, uint32_t operand, uint32_t fields) {
    if (fields & 1) target = (target & ~0x000000FFu) | (operand & 0x000000FFu);
    if (fields & 2) target = (target & ~0x0000FF00u) | (operand & 0x0000FF00u);
    if (fields & 4) target = (target & ~0x00FF0000u) | (operand & 0x00FF0000u);
    if (fields & 8) target = (target & ~0xFF000000u) | (operand & 0xF0000000u);
    return target;
}


// R15 as an operand reads the instruction address + 8 (pcExtra 4), or + 12
// (pcExtra 8) when a register shifts by a register and for stored values.
inline uint32_t Read(uint32_t n, uint32_t pcExtra) { return n == 15 ? s.R[15] + pcExtra : s.R[n]; }

inline uint32_t CarryIn() { return (s.CPSR >> 29) & 1; }

// ---- Condition predicates, indexed by opcode bits 28-31 ----
int32_t CondEq(uint32_t f) { return (f & CPSR_Z) != 0; }
int32_t CondNe(uint32_t f) { return (f & CPSR_Z) == 0; }
int32_t CondCs(uint32_t f) { return (f & CPSR_C) != 0; }
int32_t CondCc(uint32_t f) { return (f & CPSR_C) == 0; }
int32_t CondMi(uint32_t f) { return (f & CPSR_N) != 0; }
int32_t CondPl(uint32_t f) { return (f & CPSR_N) == 0; }
int32_t CondVs(uint32_t f) { return (f & CPSR_V) != 0; }
int32_t CondVc(uint32_t f) { return (f & CPSR_V) == 0; }
// After a CMP, C set means no borrow and Z clear means unequal, which together is unsigned
// greater-than.
int32_t CondHi(uint32_t f) { return (f & CPSR_C) && !(f & CPSR_Z); }
int32_t CondLs(uint32_t f) { return !(f & CPSR_C) || (f & CPSR_Z); }
// N equal to V means signed greater-or-equal, because V corrects the sign when the subtraction
// overflowed.
int32_t CondGe(uint32_t f) { return ((f >> 31) & 1) == ((f >> 28) & 1); }
int32_t CondLt(uint32_t f) { return ((f >> 31) & 1) != ((f >> 28) & 1); }
int32_t CondGt(uint32_t f) { return !(f & CPSR_Z) && ((f >> 31) & 1) == ((f >> 28) & 1); }
int32_t CondLe(uint32_t f) { return (f & CPSR_Z) || ((f >> 31) & 1) != ((f >> 28) & 1); }
int32_t CondAl(uint32_t) { return 1; }
int32_t CondNv(uint32_t) { return 0; }


// Barrel shifter for a register operand (bits 0-11); the carry-out goes to
// the shifter scratch of the state.
uint32_t ShiftOperand(uint32_t o) {
    // Preloading C matters: the zero-amount cases return without touching c, and RRX shifts it in.
    uint32_t c = CarryIn();
    uint32_t type = (o >> 5) & 3;
    uint32_t v;
    if (o & 0x10) {
        g_InstructionCycles += 1;
        uint32_t rm = Read(o & 15, 8);
        // Only the low byte of Rs counts, so 0x100 shifts by 0 and leaves the carry as it was.
        uint32_t amount = Read((o >> 8) & 15, 8) & 0xFF;
        v = ShiftByRegister(type, rm, amount, &c);
    } else {
        uint32_t rm = Read(o & 15, 4);
        v = ShiftByImmediate(type, rm, (o >> 7) & 31, &c);
    }
    // The carry is parked here and not put in CPSR, because only ExecDataProcessing knows whether
    // the instruction sets flags; ExecSingleTransfer ignores it.
    s.shifterCarry = int32_t(c);
    return v;
}

// The new bits are ORed in, so `keep` must have N and Z clear or stale flags would survive.
void SetNZ(uint32_t result, uint32_t keep) {
    s.CPSR = (s.CPSR & keep) | (result & CPSR_N) | (result == 0 ? CPSR_Z : 0);
}

void ExecSwap(uint32_t o) {
    g_InstructionCycles += 4;
    // Both registers are read before Rd is written at the end, so Rd may be the same register as
    // Rm or Rn.
    uint32_t rn = Read((o >> 16) & 15, 4), rm = Read(o & 15, 4);
    uint32_t t;
    if (o & (1u << 22)) {
        t = AICA::MMAP::ArmReadByte(rn) & 0xFF;
        AICA::MMAP::ArmWriteByte(rn, rm);
    } else {
        // An unaligned word read rotates the addressed byte into the low bits: 0x11223344 read at
        // offset 1 gives 0x44112233. The store uses the aligned address and does not rotate.
        t = RotateRight(AICA::MMAP::ArmReadLong(rn & ~3u), (rn & 3) * 8);
        AICA::MMAP::ArmWriteLong(rn & ~3u, rm);
    }
    s.R[(o >> 12) & 15] = t;
}

void ExecMultiply(uint32_t o) {
    g_InstructionCycles += 2;
    uint32_t r = Read(o & 15, 4) * Read((o >> 8) & 15, 4);
    if (o & (1u << 21)) r += Read((o >> 12) & 15, 4);
    // The destination is in bits 16-19 here, while bits 12-15 hold the accumulate operand; data
    // processing places Rd in 12-15. Only the low 32 bits are kept, and C and V are unchanged.
    s.R[(o >> 16) & 15] = r;
    if (o & (1u << 20)) SetNZ(r, ~(CPSR_N | CPSR_Z));
}

void ExecPsrTransfer(uint32_t o) {
    // Bit 21 clear is a read of CPSR or SPSR into Rd; set, it is a write from a register or a
    // rotated immediate.
    if (!(o & (1u << 21))) {
        s.R[(o >> 12) & 15] = (o & (1u << 22)) ? s.SPSR : s.CPSR;
        return;
    }
    uint32_t operand = (o & 0x02000000) ? RotateRight(o & 0xFF, ((o >> 8) & 15) * 2) : Read(o & 15, 4);
    uint32_t fields = (o >> 16) & 15;
    uint32_t mode = s.CPSR & CPSR_MODE;
    if (o & (1u << 22)) {
        // User and system mode have no SPSR of their own, so the range test drops writes made
        // there.
        if (mode >= 0x11 && mode <= 0x1E) s.SPSR = ApplyPsrFields(s.SPSR, operand, fields);
        s.SPSR |= 0x10;
        return;
    }
    // Outside user mode every field may change; in user mode only the flags.
    uint32_t v = ApplyPsrFields(s.CPSR, operand, mode == MODE_USER ? fields & 8 : fields);
    // SwitchMode exchanges the banked registers if the mode changes and marks the FIQ for another
    // check while its line is high, which is needed when this write clears F. Bit 4 is forced on
    // to keep a 32-bit mode.
    SwitchMode(v | 0x10);
}

void ExecDataProcessing() {
    uint32_t o = s.opcode;
    // These three groups sit inside the data-processing encoding space and must be picked out
    // first. A swap also matches the PSR transfer mask, so it has to be tested before it; a
    // multiply would otherwise run as AND or EOR with a register shift.
    if ((o & 0x0FB00090) == 0x01000090) return ExecSwap(o);
    if ((o & 0x0FC00090) == 0x00000090) return ExecMultiply(o);
    if ((o & 0x01900000) == 0x01000000) return ExecPsrTransfer(o);

    uint32_t op = (o >> 21) & 15;
    uint32_t op2, shifterCarry;
    int32_t regShift = !(o & 0x02000000) && (o & 0x10);
    if (o & 0x02000000) {
        // The rotation field counts in steps of two: value 0xFF with field 4 rotates right by 8
        // and gives 0xFF000000.
        op2 = RotateRight(o & 0xFF, ((o >> 8) & 15) * 2);
        shifterCarry = CarryIn();
    } else {
        op2 = ShiftOperand(o);
        shifterCarry = uint32_t(s.shifterCarry);
    }
    // A register-specified shift makes R15 read 4 higher, for Rn as well as for Rm.
    uint32_t rn = Read((o >> 16) & 15, regShift ? 8 : 4);
    AluResult r = Alu(op, rn, op2, CarryIn());
    uint32_t rd = (o >> 12) & 15;
    int32_t writes = !IsCompare(op);
    if (writes) s.R[rd] = r.value;
    if (!(o & (1u << 20))) return;
    if (writes && rd == 15) {
        g_InstructionCycles += 4;
        // With S set and R15 as destination this is an exception return: CPSR comes from SPSR and
        // the result sets no flags. SwitchMode takes its argument by value, so the bank exchange
        // may overwrite s.SPSR meanwhile.
        SwitchMode(s.SPSR);
        return;
    }
    if (IsArithmetic(op)) {
        s.CPSR = (s.CPSR & 0x0FFFFFFF) | (r.value & CPSR_N) | (r.value == 0 ? CPSR_Z : 0) |
                 (r.carry ? CPSR_C : 0) | (r.overflow ? CPSR_V : 0);
    } else if (o & 0x02000000) {
        SetNZ(r.value, ~(CPSR_N | CPSR_Z));
    } else {
        // Logical operations take C from the shifter and leave V as it was.
        s.CPSR = (s.CPSR & ~(CPSR_N | CPSR_Z | CPSR_C)) | (r.value & CPSR_N) | (r.value == 0 ? CPSR_Z : 0) |
                 (shifterCarry ? CPSR_C : 0);
    }
}

void ExecSingleTransfer() {
    uint32_t o = s.opcode;
    if ((o & 0x02000010) == 0x02000010) {
        // R15 already points at the next instruction, which is the return address the handler
        // needs.
        EnterUndefined(s.R[15]);
        return;
    }
    uint32_t offset = (o & 0x02000000) ? ShiftOperand(o) : (o & 0xFFF);
    // Negating in unsigned arithmetic lets one wrapping addition serve both directions.
    if (!(o & (1u << 23))) offset = 0u - offset;
    uint32_t n = (o >> 16) & 15, d = (o >> 12) & 15;
    uint32_t base = Read(n, 4);
    uint32_t address;
    // The stored value is read before any base write-back.
    uint32_t value = Read(d, 8);
    if (o & (1u << 24)) {
        address = base + offset;
        if (o & (1u << 21)) s.R[n] = address;
    } else {
        // Post-indexing accesses the old base and always writes the new one back; pre-indexing
        // does so only with bit 21 set.
        address = base;
        s.R[n] = base + offset;
    }
    if (o & (1u << 20)) {
        g_InstructionCycles += 3;
        if (o & (1u << 22)) {
            value = AICA::MMAP::ArmReadByte(address) & 0xFF;
        } else {
            value = RotateRight(AICA::MMAP::ArmReadLong(address & ~3u), (address & 3) * 8);
        }
        // Coming after the write-back, the loaded value wins when Rd is also the base register.
        s.R[d] = value;
    } else {
        g_InstructionCycles += 2;
        if (o & (1u << 22)) {
            AICA::MMAP::ArmWriteByte(address, value);
        } else {
            AICA::MMAP::ArmWriteLong(address & ~3u, value);
        }
    }
}

void ExecBlockTransfer() {
    uint32_t o = s.opcode;
    uint32_t list = o & 0xFFFF, n = (o >> 16) & 15;
    uint32_t count = uint32_t(__builtin_popcount(list));
    int32_t load = (o >> 20) & 1, up = (o >> 23) & 1, pre = (o >> 24) & 1;
    int32_t psr = (o >> 22) & 1, writeBack = (o >> 21) & 1;
    uint32_t base = Read(n, 4);
    // ^ without R15 in a load list, or with any store, moves the user registers.
    int32_t userBank = psr && (!load || !(list & 0x8000));
    uint32_t savedCpsr = s.CPSR;
    // Switching to user mode puts the user registers into s.R, so the loops below need no special
    // case. The base was read beforehand, from the interrupted mode's registers.
    if (userBank) SwitchMode((savedCpsr & ~CPSR_MODE) | MODE_USER);
    // The lowest register goes to the lowest address in all four modes, so the loops only count
    // upwards. For three registers and base 0x1000 the start is 0x1000 or 0x1004 going up, and
    // 0xFF8 or 0xFF4 going down, with pre-indexing second in each pair.
    uint32_t address = up ? base + (pre ? 4 : 0) : base - 4 * count + (pre ? 0 : 4);
    uint32_t newBase = up ? base + 4 * count : base - 4 * count;
    if (load) {
        g_InstructionCycles += int32_t(2 * count + 1);
        // Written before the loads, so a base register that is in the list ends up with its loaded
        // value.
        if (writeBack) s.R[n] = newBase;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            s.R[i] = AICA::MMAP::ArmReadLong(address);
            address += 4;
        }
        // Restoring CPSR must wait until the loop is done, since the listed registers belong to
        // the mode being left.
        if ((list & 0x8000) && psr) SwitchMode(s.SPSR);
    } else {
        g_InstructionCycles += int32_t(2 * count);
        // list & -list isolates the lowest listed register. If that is the base, its old value is
        // stored; if the base comes later in the list, the new one is. For R1 and R2, base R1
        // stores the old value and base R2 the new.
        int32_t baseFirst = (list & (1u << n)) && (list & (0u - list)) == (1u << n);
        if (writeBack && !baseFirst) s.R[n] = newBase;
        for (uint32_t i = 0; i < 16; ++i) {
            if (!(list & (1u << i))) continue;
            AICA::MMAP::ArmWriteLong(address, Read(i, 8));
            address += 4;
        }
        if (writeBack && baseFirst) s.R[n] = newBase;
    }
    if (userBank) SwitchMode(savedCpsr);
}

void ExecBranch() {
    uint32_t o = s.opcode;
    g_InstructionCycles += 4;
    if (o & (1u << 24)) s.R[14] = s.R[15];
    // The 24-bit word offset is sign-extended, scaled by 4 and added to the instruction address +
    // 8. Offset 0xFFFFFE at 0x100 gives 0x104 + 4 - 8 = 0x100, a branch to itself.
    s.R[15] = s.R[15] + 4 + (uint32_t(int32_t(o << 8) >> 8) << 2);
}

void ExecCoprocessorTransfer() { RaiseFatal("ARM7/i", "G110 / Coprocessor data transfer"); }

void ExecCoprocessorOrSwi() {
    uint32_t o = s.opcode;
    if (o & (1u << 24)) {
        EnterSoftwareInterrupt(s.R[15]);
        return;
    }
    RaiseFatal("ARM7/i", (o & 0x10) ? "G111 / Coprocessor register transfer" : "G111 / Coprocessor data operation");
}

}  // namespace

const Condition g_Conditions[16] = {CondEq, CondNe, CondCs, CondCc, CondMi, CondPl, CondVs, CondVc,
                                    CondHi, CondLs, CondGe, CondLt, CondGt, CondLe, CondAl, CondNv};
// Bit 25 only selects the register or immediate form, so neighbouring entries share a handler for
// data processing and for single transfers.
const ClassHandler g_Classes[8] = {ExecDataProcessing, ExecDataProcessing, ExecSingleTransfer,
                                   ExecSingleTransfer, ExecBlockTransfer,  ExecBranch,
                                   ExecCoprocessorTransfer, ExecCoprocessorOrSwi};

int32_t Step() {
    uint32_t o = AICA::MMAP::ArmReadLong(s.R[15] & ~3u);
    s.opcode = o;
    // Instructions are words: a PC left unaligned by a load runs from the
    // word it points into.
    s.R[15] = (s.R[15] & ~3u) + 4;
    // Handlers add to this base cost, so an instruction whose condition fails costs 2 cycles.
    g_InstructionCycles = 2;
    if (g_Conditions[o >> 28](s.CPSR)) g_Classes[(o >> 25) & 7]();
    return g_InstructionCycles;
}

// The budget is tested between instructions, so the last one may overrun it and the returned count
// can exceed the budget.
int32_t Run(int32_t budget) {
    s.cyclesDone = 0;
    if (budget <= 0) return 0;
    while (int32_t(s.cyclesDone) < budget) {
        // EnterFiq clears both pending bits, then sets bit 0 again if it took the interrupt. The
        // inner loop is then skipped once, and the next check, now with F set, clears the bit and
        // lets the handler run.
        EnterFiq();
        while (s.pending == 0 && int32_t(s.cyclesDone) < budget) s.cyclesDone += uint32_t(Step());
    }
    return int32_t(s.cyclesDone);
}

}  // namespace ARM7::i

namespace ARM7 {

// EnterFiq tests the line and F itself, so the interrupt is taken even if no pending bit was set.
void StepWithFiq() {
    i::Step();
    EnterFiq();
}

}  // namespace ARM7
