// ARM7 block translator: ARM code from wave RAM becomes x86 functions that
// work on the register file in memory, call the ARM-side memory handlers
// for every access and return the table entry of the block to run next.
#include <sys/mman.h>

#include "aica/arm7.h"
#include "aica/arm7_internal.h"
#include "aica/mmap.h"
#include "base/errors.h"
#include "core/shell/zelkora.h"
#include "x86/emitter.h"

namespace ARM7::r {

// Does the instruction leave the block? Every form that may write R15 does,
// so that the exit always reads the PC the instruction left.
int32_t TestBlockEnd(uint32_t o) {
    uint32_t rd = (o >> 12) & 15, rn = (o >> 16) & 15;
    switch ((o >> 25) & 7) {
    case 0:
    case 1:
        if ((o & 0x0FB00090) == 0x01000090) return rd == 15;          // swap
        if ((o & 0x0FC00090) == 0x00000090) return rn == 15;          // multiply: Rd in bits 16-19
        if ((o & 0x01900000) == 0x01000000) return !(o & (1u << 21)) && rd == 15;  // MRS
        return rd == 15 && !((o >> 21 & 15) >= 8 && (o >> 21 & 15) <= 11);
    case 2:
    case 3:
        if ((o & 0x02000010) == 0x02000010) return 1;  // undefined instruction
        if ((o & (1u << 20)) && rd == 15) return 1;
        // Base write-back into R15.
        return rn == 15 && (!(o & (1u << 24)) || (o & (1u << 21)));
    case 4:
        return ((o & (1u << 20)) && (o & 0x8000)) || (rn == 15 && (o & (1u << 21)));
    case 5:
        return 1;
    case 7:
        return (o >> 24) & 1;
    default:
        return 0;
    }
}

namespace {

using namespace X86;
using Block = void* (*)();

Arm7State& s = g_Arm7State;

constexpr uint32_t kCodeSize = 1u << 20;
// Past this fill the whole buffer is discarded before the next block.
constexpr uint32_t kDiscardThreshold = 0xE0C00;
// Room kept for one more instruction and the block exit; a block that gets
// closer to the end of the buffer ends early.
constexpr uint32_t kInstructionRoom = 2048;
constexpr int32_t kMaxBlockLength = 250;

struct Arm7BlockTable {
    void* entries[0x80000];  // per ARM word of the 2 MB space
    uint8_t* code;
    uint8_t* codePointer;
    uint32_t codeLimit;      // bytes of the buffer in use (all but in tests)
};
Arm7BlockTable g_Blocks = {{}, nullptr, nullptr, kCodeSize};

// Translation-time state of the instruction being translated.
uint32_t g_Address;  // its address
int32_t g_Cycles;

uint32_t* Reg(uint32_t n) { return &s.R[n]; }
uint32_t* const kCpsr = &s.CPSR;
uint32_t* const kSpsr = &s.SPSR;

// Host register := ARM register n; R15 reads as the instruction's address +
// pcOffset (8, or 12 for a register-shifted operand and a stored R15).
void LoadReg(int32_t reg, uint32_t n, uint32_t pcOffset) {
    if (n == 15)
        MovRegImm(reg, int32_t(g_Address + pcOffset));
    else
        MovRegMem(reg, Reg(n));
}

// Pushes ARM register n as a call argument, R15 as for LoadReg.
void PushArmReg(uint32_t n, uint32_t pcOffset) {
    if (n == 15)
        PushImm(int32_t(g_Address + pcOffset), SIZE32);
    else
        PushMem(Reg(n), SIZE32);
}

void Call(const void* target, int32_t argumentBytes) {
    CallRel(target);
    if (argumentBytes) AluRegImm(ALU_ADD, ESP, argumentBytes);
}

// EBX := C of CPSR (0 or 1).
void LoadCarry() {
    MovRegMem(EBX, kCpsr);
    ShiftRegImm(SHIFT_SHR, EBX, 29);
    AluRegImm(ALU_AND, EBX, 1);
}

void CallSwitchModeWith(int32_t reg) {
    PushReg(reg);
    Call((const void*)&ARM7::SwitchMode, 4);
}

// ---- Condition tests: jump to slot 0 when the condition fails ----
void EmitConditionSkip(uint32_t cond) {
    int32_t skip;
    switch (cond >> 1) {
    case 0: TestMemImm(kCpsr, SIZE32, int32_t(CPSR_Z)); skip = CC_E; break;
    case 1: TestMemImm(kCpsr, SIZE32, int32_t(CPSR_C)); skip = CC_E; break;
    case 2: TestMemImm(kCpsr, SIZE32, int32_t(CPSR_N)); skip = CC_E; break;
    case 3: TestMemImm(kCpsr, SIZE32, int32_t(CPSR_V)); skip = CC_E; break;
    case 4:
        // HI: C set and Z clear.
        MovRegMem(EAX, kCpsr);
        AluRegImm(ALU_AND, EAX, int32_t(CPSR_Z | CPSR_C));
        AluRegImm(ALU_CMP, EAX, int32_t(CPSR_C));
        skip = CC_NE;
        break;
    case 5:
        // GE: N equals V.
        MovRegMem(EAX, kCpsr);
        ShiftRegImm(SHIFT_SHR, EAX, 3);
        AluRegMem(ALU_XOR, EAX, kCpsr);
        AluRegImm(ALU_AND, EAX, int32_t(CPSR_V));
        skip = CC_NE;
        break;
    default:
        // GT: Z clear and N equals V.
        MovRegMem(EAX, kCpsr);
        MovRegMem(EDX, kCpsr);
        ShiftRegImm(SHIFT_SHR, EAX, 3);
        AluRegImm(ALU_AND, EDX, int32_t(CPSR_Z));
        AluRegMem(ALU_XOR, EAX, kCpsr);
        AluRegImm(ALU_AND, EAX, int32_t(CPSR_V));
        AluRegReg(ALU_OR, EAX, EDX);
        skip = CC_NE;
        break;
    }
    // The odd condition of each pair is the inverse test.
    if (cond & 1) skip ^= 1;
    JumpToLabelSlot(0, skip, JUMP_NEAR);
}

// ---- Barrel shifter: EDX := operand, EBX := carry-out when wanted ----
void EmitShifterOperand(uint32_t o, int32_t wantCarry) {
    uint32_t type = (o >> 5) & 3, rm = o & 15;
    if (!(o & 0x10)) {
        uint32_t a = (o >> 7) & 31;
        LoadReg(EDX, rm, 8);
        static const int32_t kShift[4] = {SHIFT_SHL, SHIFT_SHR, SHIFT_SAR, SHIFT_ROR};
        if (a == 0) {
            switch (type) {
            case 0:
                if (wantCarry) LoadCarry();
                return;
            case 1:
                if (wantCarry) {
                    MovRegReg(EBX, EDX);
                    ShiftRegImm(SHIFT_SHR, EBX, 31);
                }
                AluRegReg(ALU_XOR, EDX, EDX);
                return;
            case 2:
                ShiftRegImm(SHIFT_SAR, EDX, 31);
                if (wantCarry) {
                    MovRegReg(EBX, EDX);
                    AluRegImm(ALU_AND, EBX, 1);
                }
                return;
            default:
                // RRX: one bit through the carry.
                if (wantCarry) AluRegReg(ALU_XOR, EBX, EBX);
                BtMemImm(kCpsr, SIZE32, 29);
                ShiftRegImm(SHIFT_RCR, EDX, 1);
                if (wantCarry) SetccReg(CC_B, BL);
                return;
            }
        }
        if (wantCarry) AluRegReg(ALU_XOR, EBX, EBX);
        ShiftRegImm(kShift[type], EDX, int32_t(a));
        if (wantCarry) SetccReg(CC_B, BL);
        return;
    }

    // Amount in the low byte of Rs; 0 keeps Rm and C, 32 and above shift all out.
    g_Cycles += 1;
    LoadReg(EDX, rm, 12);
    uint32_t rs = (o >> 8) & 15;
    if (rs == 15)
        MovRegImm(ECX, int32_t((g_Address + 12) & 0xFF));
    else
        MovzxRegMem(ECX, Reg(rs), SIZE8);
    if (wantCarry) LoadCarry();
    TestRegReg(ECX, ECX);
    JumpToLabelSlot(2, CC_E, JUMP_NEAR);  // amount 0: Rm and C unchanged
    static const int32_t kShift[4] = {SHIFT_SHL, SHIFT_SHR, SHIFT_SAR, SHIFT_ROR};
    if (type == 3) {
        AluRegImm(ALU_AND, ECX, 31);
        JumpToLabelSlot(3, CC_NE, JUMP_NEAR);
        // A multiple of 32 leaves Rm, with bit 31 as the carry.
        if (wantCarry) {
            MovRegReg(EBX, EDX);
            ShiftRegImm(SHIFT_SHR, EBX, 31);
        }
        JumpToLabelSlot(4, JUMP_ALWAYS, JUMP_NEAR);
        BindLabelSlot(3);
        if (wantCarry) AluRegReg(ALU_XOR, EBX, EBX);
        ShiftRegCl(SHIFT_ROR, EDX);
        if (wantCarry) SetccReg(CC_B, BL);
        BindLabelSlot(4);
        BindLabelSlot(2);
        return;
    }
    AluRegImm(ALU_CMP, ECX, 32);
    JumpToLabelSlot(3, CC_AE, JUMP_NEAR);
    if (wantCarry) AluRegReg(ALU_XOR, EBX, EBX);
    ShiftRegCl(kShift[type], EDX);
    if (wantCarry) SetccReg(CC_B, BL);
    JumpToLabelSlot(4, JUMP_ALWAYS, JUMP_NEAR);
    BindLabelSlot(3);
    if (type == 2) {
        ShiftRegImm(SHIFT_SAR, EDX, 31);
        if (wantCarry) {
            MovRegReg(EBX, EDX);
            AluRegImm(ALU_AND, EBX, 1);
        }
    } else {
        if (wantCarry) {
            // By exactly 32 the last bit out is bit 0 (LSL) or bit 31 (LSR).
            MovRegReg(EBX, EDX);
            if (type == 0)
                AluRegImm(ALU_AND, EBX, 1);
            else
                ShiftRegImm(SHIFT_SHR, EBX, 31);
            AluRegImm(ALU_CMP, ECX, 32);
            JumpToLabelSlot(5, CC_E, JUMP_NEAR);
            AluRegReg(ALU_XOR, EBX, EBX);
            BindLabelSlot(5);
        }
        AluRegReg(ALU_XOR, EDX, EDX);
    }
    BindLabelSlot(4);
    BindLabelSlot(2);
}

// ---- Flags: N and Z from EAX; C from BL and V from CL as `keep` allows ----
enum FlagSource { FLAGS_ARITHMETIC, FLAGS_SHIFTER_CARRY, FLAGS_NZ_ONLY };

void EmitFlagUpdate(FlagSource source) {
    uint32_t keep;
    if (source == FLAGS_ARITHMETIC) {
        ShiftRegImm(SHIFT_SHL, EBX, 29);
        ShiftRegImm(SHIFT_SHL, ECX, 28);
        AluRegReg(ALU_OR, EBX, ECX);
        keep = 0x0FFFFFFF;
    } else if (source == FLAGS_SHIFTER_CARRY) {
        ShiftRegImm(SHIFT_SHL, EBX, 29);
        keep = 0x1FFFFFFF;
    } else {
        AluRegReg(ALU_XOR, EBX, EBX);
        keep = 0x3FFFFFFF;
    }
    MovRegReg(ECX, EAX);
    AluRegImm(ALU_AND, ECX, int32_t(CPSR_N));
    AluRegReg(ALU_OR, EBX, ECX);
    AluRegReg(ALU_XOR, ECX, ECX);
    TestRegReg(EAX, EAX);
    SetccReg(CC_E, CL);
    ShiftRegImm(SHIFT_SHL, ECX, 30);
    AluRegReg(ALU_OR, EBX, ECX);
    MovRegMem(ECX, kCpsr);
    AluRegImm(ALU_AND, ECX, int32_t(keep));
    AluRegReg(ALU_OR, ECX, EBX);
    MovMemReg(kCpsr, ECX);
}

uint32_t RotatedImmediate(uint32_t o) {
    uint32_t v = o & 0xFF, r = ((o >> 8) & 15) * 2;
    return r ? (v >> r) | (v << (32 - r)) : v;
}

// EAX := the word at EBX rotated right by (EBX & 3) x 8, as an unaligned
// word load reads it.
void EmitRotatedLoadAtEbx() {
    MovRegReg(EAX, EBX);
    AluRegImm(ALU_AND, EAX, ~3);
    PushReg(EAX);
    Call((const void*)&AICA::MMAP::ArmReadLong, 4);
    MovRegReg(ECX, EBX);
    AluRegImm(ALU_AND, ECX, 3);
    ShiftRegImm(SHIFT_SHL, ECX, 3);
    ShiftRegCl(SHIFT_ROR, EAX);
}

void EmitSwap(uint32_t o) {
    g_Cycles += 4;
    uint32_t rn = (o >> 16) & 15, rd = (o >> 12) & 15, rm = o & 15;
    LoadReg(EBX, rn, 8);
    if (o & (1u << 22)) {
        PushReg(EBX);
        Call((const void*)&AICA::MMAP::ArmReadByte, 4);
        MovzxRegReg(EAX, AL);
        PushReg(EAX);  // the old value waits on the stack
        PushArmReg(rm, 8);
        PushReg(EBX);
        Call((const void*)&AICA::MMAP::ArmWriteByte, 8);
    } else {
        EmitRotatedLoadAtEbx();
        PushReg(EAX);
        PushArmReg(rm, 8);
        AluRegImm(ALU_AND, EBX, ~3);
        PushReg(EBX);
        Call((const void*)&AICA::MMAP::ArmWriteLong, 8);
    }
    PopReg(EAX);
    MovMemReg(Reg(rd), EAX);
}

void EmitMultiply(uint32_t o) {
    g_Cycles += 2;
    uint32_t rd = (o >> 16) & 15, rn = (o >> 12) & 15, rs = (o >> 8) & 15, rm = o & 15;
    LoadReg(EAX, rm, 8);
    LoadReg(ECX, rs, 8);
    ImulRegReg(EAX, ECX);
    if (o & (1u << 21)) {
        if (rn == 15)
            AluRegImm(ALU_ADD, EAX, int32_t(g_Address + 8));
        else
            AluRegMem(ALU_ADD, EAX, Reg(rn));
    }
    MovMemReg(Reg(rd), EAX);
    if (o & (1u << 20)) EmitFlagUpdate(FLAGS_NZ_ONLY);
}

void EmitPsrTransfer(uint32_t o) {
    if (!(o & (1u << 21))) {
        MovRegMem(EAX, (o & (1u << 22)) ? kSpsr : kCpsr);
        MovMemReg(Reg((o >> 12) & 15), EAX);
        return;
    }
    uint32_t fields = (o >> 16) & 15;
    uint32_t clear = 0, take = 0;
    if (fields & 1) clear |= 0x000000FF, take |= 0x000000FF;
    if (fields & 2) clear |= 0x0000FF00, take |= 0x0000FF00;
    if (fields & 4) clear |= 0x00FF0000, take |= 0x00FF0000;
    if (fields & 8) clear |= 0xFF000000, take |= 0xF0000000;
    // EDX := the operand bits that the fields take.
    if (o & 0x02000000) {
        MovRegImm(EDX, int32_t(RotatedImmediate(o) & take));
    } else {
        LoadReg(EDX, o & 15, 8);
        AluRegImm(ALU_AND, EDX, int32_t(take));
    }
    if (o & (1u << 22)) {
        // SPSR exists in modes 0x11-0x1E; bit 4 is set in every case.
        MovRegMem(EAX, kCpsr);
        AluRegImm(ALU_AND, EAX, 0x1F);
        AluRegImm(ALU_SUB, EAX, 0x11);
        AluRegImm(ALU_CMP, EAX, 0x1E - 0x11);
        JumpToLabelSlot(2, CC_A, JUMP_NEAR);
        MovRegMem(ECX, kSpsr);
        AluRegImm(ALU_AND, ECX, int32_t(~clear));
        AluRegReg(ALU_OR, ECX, EDX);
        MovMemReg(kSpsr, ECX);
        BindLabelSlot(2);
        AluMemImm(ALU_OR, kSpsr, SIZE32, 0x10);
        return;
    }
    // CPSR: user mode changes only the flags.
    MovRegImm(ECX, int32_t(clear));
    if (clear & 0x00FFFFFF) {
        MovRegMem(EAX, kCpsr);
        AluRegImm(ALU_AND, EAX, 0x1F);
        AluRegImm(ALU_CMP, EAX, int32_t(MODE_USER));
        JumpToLabelSlot(2, CC_NE, JUMP_NEAR);
        MovRegImm(ECX, int32_t(clear & 0xFF000000));
        BindLabelSlot(2);
        AluRegReg(ALU_AND, EDX, ECX);
    }
    NotReg(ECX);
    AluRegMem(ALU_AND, ECX, kCpsr);
    AluRegReg(ALU_OR, ECX, EDX);
    AluRegImm(ALU_OR, ECX, 0x10);
    CallSwitchModeWith(ECX);
}

void EmitDataProcessing(uint32_t o) {
    if ((o & 0x0FB00090) == 0x01000090) return EmitSwap(o);
    if ((o & 0x0FC00090) == 0x00000090) return EmitMultiply(o);
    if ((o & 0x01900000) == 0x01000000) return EmitPsrTransfer(o);

    uint32_t op = (o >> 21) & 15, rn = (o >> 16) & 15, rd = (o >> 12) & 15;
    int32_t setFlags = (o >> 20) & 1;
    int32_t immediate = (o >> 25) & 1;
    int32_t regShift = !immediate && (o & 0x10);
    int32_t arithmetic = (0x0CFCu >> op) & 1;
    int32_t writes = op < 8 || op > 11;
    int32_t wantCarry = setFlags && !arithmetic && !immediate;

    if (immediate)
        MovRegImm(EDX, int32_t(RotatedImmediate(o)));
    else
        EmitShifterOperand(o, wantCarry);
    if (op != 13 && op != 15) LoadReg(EAX, rn, regShift ? 12 : 8);

    int32_t flagsFromAdder = setFlags && arithmetic;
    if (flagsFromAdder) {
        // XOR clears the host carry, so it comes before ADC and SBB take it.
        AluRegReg(ALU_XOR, EBX, EBX);
        AluRegReg(ALU_XOR, ECX, ECX);
    }
    int32_t carryCc = CC_B;
    switch (op) {
    case 0: case 8: AluRegReg(ALU_AND, EAX, EDX); break;
    case 1: case 9: AluRegReg(ALU_XOR, EAX, EDX); break;
    case 3: XchgRegReg(EAX, EDX); [[fallthrough]];
    case 2: case 10: AluRegReg(ALU_SUB, EAX, EDX); carryCc = CC_AE; break;
    case 4: case 11: AluRegReg(ALU_ADD, EAX, EDX); break;
    case 5:
        BtMemImm(kCpsr, SIZE32, 29);
        AluRegReg(ALU_ADC, EAX, EDX);
        break;
    case 7: XchgRegReg(EAX, EDX); [[fallthrough]];
    case 6:
        // The host borrows what ARM's carry does not hold.
        BtMemImm(kCpsr, SIZE32, 29);
        Cmc();
        AluRegReg(ALU_SBB, EAX, EDX);
        carryCc = CC_AE;
        break;
    case 12: AluRegReg(ALU_OR, EAX, EDX); break;
    case 13: MovRegReg(EAX, EDX); break;
    case 14:
        NotReg(EDX);
        AluRegReg(ALU_AND, EAX, EDX);
        break;
    default:
        MovRegReg(EAX, EDX);
        NotReg(EAX);
        break;
    }
    if (flagsFromAdder) {
        SetccReg(carryCc, BL);
        SetccReg(CC_O, CL);
    }
    if (writes) MovMemReg(Reg(rd), EAX);
    if (!setFlags) return;
    if (writes && rd == 15) {
        g_Cycles += 4;
        PushMem(kSpsr, SIZE32);
        Call((const void*)&ARM7::SwitchMode, 4);
        return;
    }
    EmitFlagUpdate(arithmetic ? FLAGS_ARITHMETIC : immediate ? FLAGS_NZ_ONLY : FLAGS_SHIFTER_CARRY);
}

void EmitSingleTransfer(uint32_t o) {
    if ((o & 0x02000010) == 0x02000010) {
        PushImm(int32_t(g_Address + 4), SIZE32);
        Call((const void*)&ARM7::EnterUndefined, 4);
        return;
    }
    uint32_t rn = (o >> 16) & 15, rd = (o >> 12) & 15;
    int32_t load = (o >> 20) & 1, byte = (o >> 22) & 1, up = (o >> 23) & 1, pre = (o >> 24) & 1;
    int32_t writeBack = !pre || ((o >> 21) & 1);
    // A loaded base register takes the loaded value, not the written-back one.
    if (load && rn == rd) writeBack = 0;
    int32_t aluOp = up ? ALU_ADD : ALU_SUB;

    // Offset in EDX (register form) or as an immediate; base in EAX; the
    // store value in ECX, read before any write-back.
    int32_t registerOffset = (o >> 25) & 1;
    if (registerOffset) EmitShifterOperand(o, 0);
    LoadReg(EAX, rn, 8);
    if (!load) LoadReg(ECX, rd, 12);
    int32_t imm = int32_t(o & 0xFFF);
    auto applyOffset = [&](int32_t reg) {
        if (registerOffset)
            AluRegReg(aluOp, reg, EDX);
        else if (imm)
            AluRegImm(aluOp, reg, imm);
    };
    if (pre) {
        applyOffset(EAX);
        if (writeBack) MovMemReg(Reg(rn), EAX);
    } else if (writeBack && rn == 15) {
        // R15 in memory is not this instruction's address: write the sum.
        MovRegImm(EBX, int32_t(g_Address + 8));
        applyOffset(EBX);
        MovMemReg(Reg(15), EBX);
    } else if (writeBack) {
        if (registerOffset)
            AluMemReg(aluOp, Reg(rn), EDX);
        else if (imm)
            AluMemImm(aluOp, Reg(rn), SIZE32, imm);
    }
    if (load) {
        g_Cycles += 3;
        if (byte) {
            PushReg(EAX);
            Call((const void*)&AICA::MMAP::ArmReadByte, 4);
            MovzxRegReg(EAX, AL);
        } else {
            MovRegReg(EBX, EAX);
            EmitRotatedLoadAtEbx();
        }
        MovMemReg(Reg(rd), EAX);
    } else {
        g_Cycles += 2;
        PushReg(ECX);
        if (!byte) AluRegImm(ALU_AND, EAX, ~3);
        PushReg(EAX);
        Call(byte ? (const void*)&AICA::MMAP::ArmWriteByte : (const void*)&AICA::MMAP::ArmWriteLong, 8);
    }
}

void EmitBlockTransfer(uint32_t o) {
    uint32_t list = o & 0xFFFF, rn = (o >> 16) & 15;
    int32_t count = __builtin_popcount(list);
    int32_t load = (o >> 20) & 1, writeBack = (o >> 21) & 1, psr = (o >> 22) & 1;
    int32_t up = (o >> 23) & 1, pre = (o >> 24) & 1;
    int32_t userBank = psr && (!load || !(list & 0x8000));
    // Addresses and the written-back base as offsets from the base in EBX.
    int32_t first = up ? (pre ? 4 : 0) : -4 * count + (pre ? 0 : 4);
    int32_t newBase = up ? 4 * count : -4 * count;

    LoadReg(EBX, rn, 8);
    if (userBank) {
        PushMem(kCpsr, SIZE32);  // stays on the stack for the switch back
        MovRegMem(EAX, kCpsr);
        AluRegImm(ALU_AND, EAX, ~int32_t(CPSR_MODE));
        AluRegImm(ALU_OR, EAX, int32_t(MODE_USER));
        CallSwitchModeWith(EAX);
    }
    auto emitWriteBack = [&] {
        MovRegReg(EAX, EBX);
        if (newBase) AluRegImm(ALU_ADD, EAX, newBase);
        MovMemReg(Reg(rn), EAX);
    };
    int32_t baseFirst = (list & (1u << rn)) && (list & (0u - list)) == (1u << rn);
    if (writeBack && (load || !baseFirst)) emitWriteBack();
    int32_t offset = first;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(list & (1u << i))) continue;
        if (load) {
            MovRegReg(EAX, EBX);
            if (offset) AluRegImm(ALU_ADD, EAX, offset);
            PushReg(EAX);
            Call((const void*)&AICA::MMAP::ArmReadLong, 4);
            MovMemReg(Reg(i), EAX);
        } else {
            PushArmReg(i, 12);
            MovRegReg(EAX, EBX);
            if (offset) AluRegImm(ALU_ADD, EAX, offset);
            PushReg(EAX);
            Call((const void*)&AICA::MMAP::ArmWriteLong, 8);
        }
        offset += 4;
    }
    if (load) {
        g_Cycles += 2 * count + 1;
        if ((list & 0x8000) && psr) {
            PushMem(kSpsr, SIZE32);
            Call((const void*)&ARM7::SwitchMode, 4);
        }
    } else {
        g_Cycles += 2 * count;
        if (writeBack && baseFirst) emitWriteBack();
    }
    if (userBank) Call((const void*)&ARM7::SwitchMode, 4);
}

void EmitBranch(uint32_t o) {
    g_Cycles += 4;
    if (o & (1u << 24)) MovMemImm(Reg(14), SIZE32, int32_t(g_Address + 4));
    MovMemImm(Reg(15), SIZE32, int32_t(g_Address + 8 + (uint32_t(int32_t(o << 8) >> 8) << 2)));
}

// Coprocessor instructions end the program when met, whatever their condition.
[[noreturn]] void EmitCoprocessorTransfer() { RaiseFatal("ARM7/r", "G110 / Coprocessor data transfer"); }

void EmitCoprocessorOrSwi(uint32_t o) {
    if (!(o & (1u << 24))) {
        RaiseFatal("ARM7/r", (o & 0x10) ? "G111 / Coprocessor register transfer" : "G111 / Coprocessor data operation");
    }
    PushImm(int32_t(g_Address + 4), SIZE32);
    Call((const void*)&ARM7::EnterSoftwareInterrupt, 4);
}

// Emits one instruction at `address`; returns its cycle count.
int32_t TranslateInstruction(uint32_t address, int32_t endsBlock) {
    uint32_t o = s.opcode;
    g_Address = address;
    g_Cycles = 2;
    uint32_t cond = o >> 28;
    if (cond == 15) {
        if (endsBlock) MovMemImm(Reg(15), SIZE32, int32_t(address + 4));
        return g_Cycles;
    }
    if (cond != 14) EmitConditionSkip(cond);
    switch ((o >> 25) & 7) {
    case 0: case 1: EmitDataProcessing(o); break;
    case 2: case 3: EmitSingleTransfer(o); break;
    case 4: EmitBlockTransfer(o); break;
    case 5: EmitBranch(o); break;
    case 6: EmitCoprocessorTransfer();
    default: EmitCoprocessorOrSwi(o); break;
    }
    if (cond != 14) {
        if (endsBlock) {
            // A skipped block-ending instruction continues at the next one.
            JumpToLabelSlot(1, JUMP_ALWAYS, JUMP_SHORT);
            BindLabelSlot(0);
            MovMemImm(Reg(15), SIZE32, int32_t(address + 4));
            BindLabelSlot(1);
        } else {
            BindLabelSlot(0);
        }
    }
    return g_Cycles;
}

void EnsureBuffer() {
    if (g_Blocks.code) return;
    void* p = mmap(nullptr, kCodeSize, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        ErrorChain::Add("ARM7/r", "Prepare");
        Zelkora::ReportFatalError(ERR_OUT_OF_MEMORY, "ARM7/r", "Prepare");
    }
    g_Blocks.code = static_cast<uint8_t*>(p);
    g_Blocks.codePointer = g_Blocks.code;
}

// A block saves the one callee-saved register it uses.
void EmitPrologue() { PushReg(EBX); }
void EmitEpilogue() { PopReg(EBX); }

// Emits the block at PC from `start` on; returns the emitter's result (0, or
// an error when the code ran past the buffer).
int32_t EmitBlock(uint32_t pc, uint8_t* start) {
    X86::Begin(start, g_Blocks.code + g_Blocks.codeLimit);
    EmitPrologue();
    int32_t sum = 0, ended = 0;
    uint32_t address = pc & ~3u;
    for (int32_t i = 0;; ++i, address += 4) {
        s.opcode = AICA::MMAP::ReadWaveLong(address);
        ended = TestBlockEnd(s.opcode);
        sum += TranslateInstruction(address, ended);
        if (ended || i + 1 >= kMaxBlockLength || RoomLeft() < kInstructionRoom) break;
    }
    EmitEpilogue();
    AluMemImm(ALU_ADD, &s.cyclesDone, SIZE32, sum);
    if (ended) {
        MovRegMem(EAX, Reg(15));
        AluRegImm(ALU_AND, EAX, 0x1FFFFC);
        MovRegBaseDisp(EAX, EAX, int32_t(reinterpret_cast<uintptr_t>(g_Blocks.entries)));
    } else {
        MovMemImm(Reg(15), SIZE32, int32_t(address + 4));
        MovRegMem(EAX, &g_Blocks.entries[((address + 4) & 0x1FFFFC) >> 2]);
    }
    Ret(0);
    g_Blocks.codePointer = X86::GetPointer();
    return X86::End();
}

void* TranslateAt(uint32_t pc) {
    EnsureBuffer();
    if (uint32_t(g_Blocks.codePointer - g_Blocks.code) > kDiscardThreshold) DiscardAll();
    for (int32_t attempt = 0; attempt < 2; ++attempt) {
        uint8_t* start = g_Blocks.codePointer;
        if (EmitBlock(pc, start) == 0) {
            g_Blocks.entries[(pc & 0x1FFFFC) >> 2] = start;
            return start;
        }
        // The buffer ran out under this block: start again with all of it.
        DiscardAll();
    }
    RaiseFatal("ARM7/r", "Translate");
}

}  // namespace

int32_t Prepare() { return 0; }

void DiscardAll() {
    for (void*& e : g_Blocks.entries) e = nullptr;
    g_Blocks.codePointer = g_Blocks.code;
}

void LimitCodeBuffer(uint32_t bytes) {
    g_Blocks.codeLimit = bytes == 0 || bytes > kCodeSize ? kCodeSize : bytes;
    DiscardAll();
}

uint32_t CodeBytesUsed() { return uint32_t(g_Blocks.codePointer - g_Blocks.code); }

void* BlockEntry(uint32_t pc) { return g_Blocks.entries[(pc & 0x1FFFFC) >> 2]; }

int32_t Run(int32_t budget) {
    s.cyclesDone = 0;
    if (budget <= 0) return 0;
    while (int32_t(s.cyclesDone) < budget) {
        EnterFiq();
        void* entry = g_Blocks.entries[(s.R[15] & 0x1FFFFC) >> 2];
        while (s.pending == 0 && int32_t(s.cyclesDone) < budget) {
            if (!entry) entry = TranslateAt(s.R[15]);
            entry = reinterpret_cast<Block>(entry)();
        }
    }
    return int32_t(s.cyclesDone);
}

}  // namespace ARM7::r
