// Translator table of the normal set, the option word, the operand-form
// codes of OpcodeProperties, the per-instruction step, the interpreter
// fallback and the memory-access shapes every translator shares.
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/refstring.h"
#include "sh4/blocks.h"
#include "core/shell/zelkora.h"
#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"
#include "sh4rec/translators.h"

namespace SH4::r {

uint32_t g_RecompilerOptions;
Translator g_TranslatorTable[65536];
uint32_t g_InstructionAddress;
int32_t g_InstructionIndex;
int32_t g_InDelaySlot;

void ResetRotations();

namespace {

Sh4Registers& r = g_Sh4Registers;
Sh4RunState& s = g_Sh4RunState;

// Operand form (bits 24-27 of OpcodeProperties): the general registers and
// T an instruction names, counted by pass 1 of the block compiler.
struct FormCode {
    const char* form;
    uint32_t code;
};
constexpr FormCode kFormCodes[] = {
    {"Clrt", 1}, {"Sett", 1}, {"Div0u", 1}, {"Clrs", 1}, {"Sets", 1}, {"Bt", 1}, {"Bf", 1}, {"BtS", 1},
    {"BfS", 1}, {"Trapa", 1}, {"FcmpEq", 1}, {"FcmpGt", 1},
    {"MovBStoreGbr", 2}, {"MovWStoreGbr", 2}, {"MovLStoreGbr", 2}, {"MovBLoadGbr", 2}, {"MovWLoadGbr", 2},
    {"MovLLoadGbr", 2}, {"Mova", 2}, {"AndImm", 2}, {"XorImm", 2}, {"OrImm", 2}, {"AndB", 2}, {"XorB", 2},
    {"OrB", 2},
    {"CmpEqImm", 3}, {"TstImm", 3}, {"TstB", 3},
    {"StcGbr", 4}, {"StcVbr", 4}, {"StcSsr", 4}, {"StcSpc", 4}, {"StcSgr", 4}, {"StcDbr", 4}, {"StcBank", 4},
    {"StcLGbr", 4}, {"StcLVbr", 4}, {"StcLSsr", 4}, {"StcLSpc", 4}, {"StcLSgr", 4}, {"StcLDbr", 4},
    {"StcLBank", 4}, {"LdcSr", 4}, {"LdcGbr", 4}, {"LdcVbr", 4}, {"LdcSsr", 4}, {"LdcSpc", 4}, {"LdcDbr", 4},
    {"LdcBank", 4}, {"LdcLSr", 4}, {"LdcLGbr", 4}, {"LdcLVbr", 4}, {"LdcLSsr", 4}, {"LdcLSpc", 4},
    {"LdcLDbr", 4}, {"LdcLBank", 4}, {"StsMach", 4}, {"StsMacl", 4}, {"StsPr", 4}, {"StsFpul", 4},
    {"StsFpscr", 4}, {"StsLMach", 4}, {"StsLMacl", 4}, {"StsLPr", 4}, {"StsLFpul", 4}, {"StsLFpscr", 4},
    {"LdsMach", 4}, {"LdsMacl", 4}, {"LdsPr", 4}, {"LdsFpul", 4}, {"LdsFpscr", 4}, {"LdsLMach", 4},
    {"LdsLMacl", 4}, {"LdsLPr", 4}, {"LdsLFpul", 4}, {"LdsLFpscr", 4}, {"Bsrf", 4}, {"Braf", 4}, {"Jsr", 4},
    {"Jmp", 4}, {"Pref", 4}, {"Ocbi", 4}, {"Ocbp", 4}, {"Ocbwb", 4}, {"Shll2", 4}, {"Shll8", 4},
    {"Shll16", 4}, {"Shlr2", 4}, {"Shlr8", 4}, {"Shlr16", 4}, {"AddImm", 4}, {"MovWLoadPcRel", 4},
    {"MovLLoadPcRel", 4}, {"MovImm", 4}, {"FmovStore", 4}, {"FmovStorePreDec", 4},
    {"StcSr", 5}, {"Movt", 5}, {"Shll", 5}, {"Shlr", 5}, {"StcLSr", 5}, {"Rotl", 5}, {"Rotr", 5}, {"Dt", 5},
    {"CmpPz", 5}, {"CmpPl", 5}, {"TasB", 5}, {"Shal", 5}, {"Shar", 5}, {"Rotcl", 5}, {"Rotcr", 5},
    {"MovcaL", 7}, {"FmovStoreIndexed", 7},
    {"MovBStoreDisp", 8}, {"MovWStoreDisp", 8}, {"MovBLoadDisp", 8}, {"MovWLoadDisp", 8},
    {"FmovLoadIndexed", 8},
    {"MulL", 9}, {"MovLStoreDisp", 9}, {"MovBStore", 9}, {"MovWStore", 9}, {"MovLStore", 9},
    {"MovBStorePreDec", 9}, {"MovWStorePreDec", 9}, {"MovLStorePreDec", 9}, {"And", 9}, {"Xor", 9},
    {"Or", 9}, {"Xtrct", 9}, {"MuluW", 9}, {"MulsW", 9}, {"DmuluL", 9}, {"Sub", 9}, {"Add", 9},
    {"DmulsL", 9}, {"Shad", 9}, {"Shld", 9}, {"MovLLoadDisp", 9},
    {"MacL", 10}, {"Tst", 10}, {"CmpStr", 10}, {"CmpEq", 10}, {"CmpHs", 10}, {"CmpGe", 10}, {"CmpHi", 10},
    {"CmpGt", 10}, {"Subc", 10}, {"Subv", 10}, {"Addc", 10}, {"Addv", 10}, {"MacW", 10}, {"Negc", 10},
    {"Div0s", 11}, {"Div1", 11},
    {"MovBStoreIndexed", 12}, {"MovWStoreIndexed", 12}, {"MovLStoreIndexed", 12}, {"MovBLoadIndexed", 12},
    {"MovWLoadIndexed", 12}, {"MovLLoadIndexed", 12},
    {"FmovLoad", 13}, {"FmovLoadPostInc", 13},
};

uint32_t FormCodeOf(const char* name) {
    for (const FormCode& c : kFormCodes)
        if (std::strcmp(c.form, name) == 0) return c.code;
    return 0;
}

uint32_t OperandForm(uint32_t op, const uint32_t* codeOfForm) {
    int32_t f = FormIndexOf(op);
    if (f < 0) {
        // Undefined encodings in the register-register rows still name m and n.
        if ((op & 0xF00F) == 0x2003 || (op & 0xF00F) == 0x3001 || (op & 0xF00F) == 0x3009) return 9;
        return 0;
    }
    if (codeOfForm[f]) return codeOfForm[f];
    // Every other 0x6nmx form names m and n.
    if ((op & 0xF000) == 0x6000) return 9;
    return 0;
}

inline uint32_t OpProps() { return g_OpcodeProperties[s.opcode & 0xFFFF]; }

// The translators that take every scratch register through
// NextScratchRegister or FreeScratch and write registers through Modify and
// Written: a forwarded register lives on across them.
constexpr Translator kKeepForwarding[] = {
    TranslateAdd,   TranslateAddImm, TranslateSub,    TranslateAnd,    TranslateOr,     TranslateXor,
    TranslateAndImm, TranslateOrImm, TranslateXorImm, TranslateAddc,   TranslateSubc,   TranslateAddv,
    TranslateSubv,  TranslateDt,     TranslateCmpEq,  TranslateCmpHs,  TranslateCmpGe,  TranslateCmpHi,
    TranslateCmpGt, TranslateTst,    TranslateCmpPz,  TranslateCmpPl,  TranslateCmpEqImm, TranslateTstImm,
    TranslateShll,  TranslateShal,   TranslateShlr,   TranslateShar,   TranslateRotl,   TranslateRotr,
    TranslateRotcl, TranslateRotcr,  TranslateShll2,  TranslateShll8,  TranslateShll16, TranslateShlr2,
    TranslateShlr8, TranslateShlr16, TranslateBt,     TranslateBf,     TranslateBtS,    TranslateBfS,
    TranslateClrt,  TranslateSett,   TranslateNop};
bool keepsForwarding[65536];

}  // namespace

void BuildTranslatorTable(uint32_t optionWord) {
    g_RecompilerOptions = optionWord;
    ResetRotations();
    // A form without a translator of its own runs through its handler.
    Translator ofForm[OPCODE_FORM_COUNT];
    for (int32_t f = 0; f < OPCODE_FORM_COUNT; ++f)
        ofForm[f] = g_OpcodeForms[f].translate ? g_OpcodeForms[f].translate : TranslateByHandler;
    for (uint32_t op = 0; op < 65536; ++op) {
        int32_t f = FormIndexOf(op);
        g_TranslatorTable[op] = f < 0 ? TranslateIllegal : ofForm[f];
        keepsForwarding[op] = false;
        for (Translator t : kKeepForwarding) keepsForwarding[op] |= g_TranslatorTable[op] == t;
    }
    MarkOperandForms();
    BuildMmuTranslatorTable();
}

void MarkOperandForms() {
    uint32_t codeOfForm[OPCODE_FORM_COUNT];
    for (int32_t f = 0; f < OPCODE_FORM_COUNT; ++f) codeOfForm[f] = FormCodeOf(g_OpcodeForms[f].name);
    for (uint32_t op = 0; op < 65536; ++op)
        g_OpcodeProperties[op] = (g_OpcodeProperties[op] & ~0x0F000000u) | (OperandForm(op, codeOfForm) << 24);
}

// The translators that read FPSCR.PR (the precision of the arithmetic,
// compares, square root and conversions) or FPSCR.SZ (the FMOV forms) when
// they emit; every other floating-point form emits the same code in any mode.
constexpr Translator kFpuModeTranslators[] = {
    TranslateFadd, TranslateFsub, TranslateFmul, TranslateFdiv, TranslateFcmpEq, TranslateFcmpGt,
    TranslateFsqrt, TranslateFloat, TranslateFtrc,
    TranslateFmov, TranslateFmovLoad, TranslateFmovLoadIndexed, TranslateFmovLoadPostInc,
    TranslateFmovStore, TranslateFmovStoreIndexed, TranslateFmovStorePreDec,
};

int32_t DependsOnFpuMode(uint32_t opcode) {
    opcode &= 0xFFFF;
    if ((opcode >> 12) != 0xF) return 0;
    for (Translator t : kFpuModeTranslators)
        if (g_TranslatorTable[opcode] == t) return 1;
    return 0;
}

void OpenColdPaths();

int32_t HasTranslator() { return g_TranslatorTable[s.opcode & 0xFFFF] != TranslateIllegal ? 1 : 0; }

void TranslateInstruction(uint32_t pc, int32_t pass) {
    if (pass == 1) {
        OpenColdPaths();
        CountRegisterUses();
        return;
    }
    g_InstructionAddress = pc;
    AllowForwarding(keepsForwarding[s.opcode & 0xFFFF]);
    g_TranslatorTable[s.opcode & 0xFFFF]();
    EndForwarding();
}

void TranslateNop() {}

// An undefined opcode that starts a block: logged once per translation with
// the text the fatal report of earlier versions carried, and run through
// the interpreter's handler, which raises the illegal-instruction exception
// as the processor does (guest code may jump anywhere; that must not end
// the emulator).
void TranslateIllegal() {
    char text[64];
    std::snprintf(text, sizeof text, "GILLI @0x%08x / 0x%04x", g_InstructionAddress, s.opcode & 0xFFFF);
    Zelkora::LogMessage(RefString("SH4/r"), RefString(text), 0);
    TranslateByHandler();
}

void EmitDynamicExit() {
    EmitSlotOfPc();
    X86::Ret(0);
}

void XorEaxAndReturn() {
    X86::AluRegReg(X86::ALU_XOR, X86::EAX, X86::EAX);
    X86::Ret(0);
}

void EmitEarlyExit(int32_t count) {
    EmitPops();
    X86::AluMemImm(X86::ALU_ADD, &s.instructionCount, X86::SIZE32, count);
    EmitDynamicExit();
}

namespace {

// The call of the form's handler with PC, the opcode and the delay
// countdown as the interpreter's step would have them; in a delay slot
// [PC] holds the branch target, which waits in the run state.
void CallHandlerAsTheStep() {
    using namespace X86;
    uint32_t op = s.opcode & 0xFFFF;
    if (g_InDelaySlot) {
        MovRegMem(EAX, &r.PC);
        MovMemReg(&s.branchTarget, EAX);
        MovMemImm(&s.delayCountdown, SIZE32, 1);
    }
    MovMemImm(&r.PC, SIZE32, int32_t(g_InstructionAddress + 2));
    MovMemImm(&s.opcode, SIZE32, int32_t(op));
    CallRel(reinterpret_cast<const void*>(g_HandlerTable[op]));
}

}  // namespace

// The form runs through its interpreter handler, with PC, the opcode and
// the delay countdown as the interpreter's step would have them.
void TranslateByHandler() {
    using namespace X86;
    uint32_t props = OpProps();
    FullFlush();
    CallHandlerAsTheStep();
    if (g_InDelaySlot) {
        // An exception in the slot cleared the countdown and moved PC.
        AluMemImm(ALU_CMP, &s.delayCountdown, SIZE32, 1);
        JumpToLabelSlot(9, CC_E, JUMP_SHORT);
        EmitEarlyExit(g_InstructionIndex);
        BindLabelSlot(9);
        MovRegMem(EAX, &s.branchTarget);
        MovMemReg(&r.PC, EAX);
        MovMemImm(&s.delayCountdown, SIZE32, 0);
        return;
    }
    if (props & OP_BRANCH) return;  // the block's exit follows [PC]
    AluMemImm(ALU_CMP, &r.PC, SIZE32, int32_t(g_InstructionAddress + 2));
    JumpToLabelSlot(9, CC_E, JUMP_SHORT);
    EmitEarlyExit(g_InstructionIndex);
    BindLabelSlot(9);
    if (!(props & OP_DELAYED)) {
        TestMemImm(&g_Sh4OnChip.ccn[CCN_MMUCR], SIZE32, int32_t(MMUCR_AT));
        JumpToLabelSlot(9, CC_E, JUMP_SHORT);
        EmitPops();
        AluMemImm(ALU_ADD, &s.instructionCount, SIZE32, g_InstructionIndex);
        XorEaxAndReturn();
        BindLabelSlot(9);
    }
    if (props & OP_DELAYED) {
        // The handler left a pending branch: its target goes to [PC] before
        // the slot, as the branch translators do.
        MovRegMem(EAX, &s.branchTarget);
        MovMemReg(&r.PC, EAX);
        MovMemImm(&s.delayCountdown, SIZE32, 0);
        MovMemImm(&s.rteSlotSr, SIZE32, 0);
    }
}

// The form runs through its handler and the block is left, unless SR's
// `bit` is as the form needs it (set when `wanted`). For forms whose
// handler then always raises an exception (privilege, FPU disabled): in a
// delay slot the handler sees the pending branch, so the exception records
// the branch. T's host register, when loaded, holds the whole SR word.
void EmitHandlerUnlessSrBit(uint32_t bit, bool wanted) {
    using namespace X86;
    bool tLoaded = g_Cache.tHostReg >= 0 && (g_Cache.tState & LOADED);
    Test(tLoaded ? RegOp(g_Cache.tHostReg) : MemOp(&r.SR), ImmOp(bit));
    JumpToLabelSlot(7, wanted ? CC_NE : CC_E, JUMP_NEAR);
    RegisterCacheSnapshot keep;
    SaveRegisterCache(&keep);
    FlushRegisterCache();
    CallHandlerAsTheStep();
    AluMemImm(ALU_ADD, &s.instructionCount, SIZE32, g_InstructionIndex);
    EmitDynamicExit();
    RestoreRegisterCache(&keep);
    BindLabelSlot(7);
}

// ---- Memory access ----

const void* ReadTable(int32_t size) {
    return size == 1 ? (const void*)MMAP::g_PageTables.read8
                     : size == 2 ? (const void*)MMAP::g_PageTables.read16 : (const void*)MMAP::g_PageTables.read32;
}
const void* WriteTable(int32_t size) {
    return size == 1 ? (const void*)MMAP::g_PageTables.write8
                     : size == 2 ? (const void*)MMAP::g_PageTables.write16 : (const void*)MMAP::g_PageTables.write32;
}

void EmitHandlerCall(int32_t pageReg, const void* table) {
    X86::EmitByte(0xFF);
    X86::EmitByte(0x14);
    X86::EmitByte(uint8_t(0x85 + 8 * (pageReg & 7)));
    X86::EmitDword(uint32_t(uintptr_t(table)));
}

namespace {

inline bool IsScratch(const Opnd& o) {
    return o.kind == Opnd::REG && (o.reg == X86::EAX || o.reg == X86::ECX || o.reg == X86::EDX);
}

void Extend(int32_t size) {
    if (size == 1) X86::MovsxRegReg(X86::EAX, X86::AL);
    else if (size == 2) X86::MovsxRegReg(X86::EAX, X86::AX);
}

// LEA dst, [base + index + disp] (neither is ESP; no index: NO_REGISTER).
void Lea(int32_t dst, int32_t base, int32_t disp, int32_t index = X86::NO_REGISTER) {
    using namespace X86;
    bool small = disp >= -128 && disp <= 127;
    EmitByte(0x8D);
    if (index == NO_REGISTER) {
        ModRm(small ? 1 : 2, dst & 7, base & 7);
    } else {
        ModRm(small ? 1 : 2, dst & 7, 4);
        Sib(0, index & 7, base & 7);
    }
    if (small) EmitByte(uint8_t(disp));
    else EmitDword(uint32_t(disp));
}

// reg := base + disp, for a page call.
void LoadAddress(int32_t reg, Opnd base, int32_t disp) {
    if (base.kind == Opnd::IMM) {
        X86::MovRegImm(reg, int32_t(base.imm + uint32_t(disp)));
    } else if (base.kind == Opnd::REG && disp) {
        Lea(reg, base.reg, disp);
    } else {
        Load(reg, base);
        if (disp) X86::AluRegImm(X86::ALU_ADD, reg, disp);
    }
}

// ---- Cold paths ----
// Programs reach RAM through its P1 window (0x8C000000-0x8CFFFFFF) with
// aligned addresses nearly always: the inline path takes only those, and
// the rest (the other windows and mirrors, unaligned addresses, stores onto
// translated code, addresses outside RAM) runs on a cold path that the
// block emits after its exits: the whole RAM test, then the page call. So
// the common access runs straight through. A cold path restores the
// register cache and the instruction's place as they were at the access and
// jumps back after it.
struct ReadMiss {
    int32_t size, base, disp, dest, spare, offset;
};
struct StoreMiss {
    int32_t size, base, index, disp, other, spare;
    bool baseIsFree, normalSet, hasValue;
    Opnd value;
};
struct ColdPath {
    bool store;
    ReadMiss read;
    StoreMiss write;
    uint8_t* jumps[2];  // rel32 fields of the jumps to the path
    int32_t jumpCount;
    const uint8_t* resume;
    RegisterCacheSnapshot cache;
    uint32_t instructionAddress;
    int32_t instructionIndex, inDelaySlot;
};
// A block has room for every path (at most 256 bytes each) well inside the
// room its exits are given.
constexpr int32_t kMaxColdPaths = 32;
constexpr uint32_t kRoomForColdPaths = 40000;
ColdPath coldPaths[kMaxColdPaths];
int32_t coldCount = 0;
bool coldOpen = false;

// A path for the access being emitted, or nullptr: the page call then
// follows inline.
ColdPath* NewColdPath(bool store) {
    if (!coldOpen || coldCount == kMaxColdPaths || X86::RoomLeft() <= kRoomForColdPaths) return nullptr;
    ColdPath* p = &coldPaths[coldCount++];
    p->store = store;
    p->jumpCount = 0;
    return p;
}

// JNE to the cold path, or to label `slot`.
void JumpOnMiss(ColdPath* cold, int32_t slot) {
    using namespace X86;
    if (!cold) {
        JumpToLabelSlot(slot, CC_NE, JUMP_SHORT);
        return;
    }
    JccTo(CC_NE, 0, JUMP_NEAR);
    cold->jumps[cold->jumpCount++] = GetPointer() - 4;
}

// The access's inline path is complete: its cold path returns here.
void CloseColdPath(ColdPath* cold) {
    cold->resume = X86::GetPointer();
    SaveRegisterCache(&cold->cache);
    cold->instructionAddress = g_InstructionAddress;
    cold->instructionIndex = g_InstructionIndex;
    cold->inDelaySlot = g_InDelaySlot;
}

// offset := the RAM offset of the address base (+ index) + disp (aligned
// for `size` bytes), or on to label `slot` when the address is not in area
// 3: address - 0x0C000000 has bits 26-28 clear exactly for area 3, and
// keeps the low 24 bits.
void EmitRamOffset(int32_t offset, int32_t base, int32_t disp, int32_t size, int32_t slot,
                   int32_t index = X86::NO_REGISTER) {
    using namespace X86;
    Lea(offset, base, int32_t(uint32_t(disp) - 0x0C000000u), index);
    TestRegImm(offset, 0x1C000000);
    JumpToLabelSlot(slot, CC_NE, JUMP_SHORT);
    AluRegImm(ALU_AND, offset, int32_t(RamMask(size)));
}

// offset := address - 0x8C000000, or on to the cold path unless that is an
// offset inside RAM aligned for `size` bytes.
void EmitP1Offset(int32_t offset, int32_t base, int32_t disp, int32_t size, ColdPath* cold,
                  int32_t index = X86::NO_REGISTER) {
    Lea(offset, base, int32_t(uint32_t(disp) - 0x8C000000u), index);
    X86::TestRegImm(offset, int32_t(0xFF000000u | uint32_t(size - 1)));
    JumpOnMiss(cold, 0);
}

void LoadRam(int32_t size, int32_t dest, int32_t base, int32_t disp) {
    if (size == 4) X86::MovRegBaseDisp(dest, base, disp);
    else X86::MovsxRegBaseDisp(dest, base, disp, size == 1 ? X86::SIZE8 : X86::SIZE16);
}

// The page call of a read at the address in `reg` (clobbered), the value
// sign-extended into `dest`.
void CallRead(int32_t size, int32_t reg, int32_t dest) {
    using namespace X86;
    PushReg(reg);
    ShiftRegImm(SHIFT_SHR, reg, 16);
    EmitHandlerCall(reg, ReadTable(size));
    AluRegImm8(ALU_ADD, ESP, 4);
    Extend(size);
    if (dest != EAX) MovRegReg(dest, EAX);
}

// The page call of an inline read that missed RAM; the base still holds
// its value (or `spare` does, from memory).
void EmitReadMiss(const ReadMiss& m) {
    int32_t address = m.base;
    if (m.disp || !IsScratch(RegOp(m.base))) {
        LoadAddress(m.spare, RegOp(m.base), m.disp);
        address = m.spare;
    }
    CallRead(m.size, address, m.dest);
}

// The inline read of any RAM address; a miss goes on to label 1.
void EmitReadByRamTest(const ReadMiss& m) {
    EmitRamOffset(m.offset, m.base, m.disp, m.size, 1);
    LoadRam(m.size, m.dest, m.offset, int32_t(uintptr_t(RamBase())));
}

}  // namespace

void EmitRead(int32_t size, Opnd a, bool inlineRam, int32_t disp, int32_t dest) {
    using namespace X86;
    if (a.kind == Opnd::IMM) {
        uint32_t address = a.imm + uint32_t(disp);
        if (InArea3(address)) {
            const uint8_t* p = RamBase() + (address & RamMask(size));
            if (size == 4) MovRegMem(dest, p);
            else MovsxRegMem(dest, p, size == 1 ? SIZE8 : SIZE16);
            return;
        }
        int32_t sr = NextScratchRegister();
        PushImm(int32_t(address), SIZE32);
        MovRegImm(sr, int32_t(address >> 16));
        EmitHandlerCall(sr, ReadTable(size));
        AluRegImm8(ALU_ADD, ESP, 4);
        Extend(size);
        if (dest != EAX) MovRegReg(dest, EAX);
        return;
    }
    if (inlineRam) {
        // The base stays in its register (or s2) for the page call, which
        // adds the displacement itself.
        int32_t s1 = NextScratchRegister(), s2 = NextScratchRegister();
        if (IsScratch(a) && a.reg == s1) std::swap(s1, s2);
        if (a.kind != Opnd::REG) Load(s2, a);
        int32_t base = a.kind == Opnd::REG ? a.reg : s2;
        ReadMiss miss{size, base, disp, dest, s2, s1};
        if (ColdPath* cold = NewColdPath(false)) {
            EmitP1Offset(s1, base, disp, size, cold);
            LoadRam(size, dest, s1, int32_t(uintptr_t(RamBase())));
            cold->read = miss;
            CloseColdPath(cold);
            return;
        }
        EmitReadByRamTest(miss);
        JumpToLabelSlot(2, JUMP_ALWAYS, JUMP_SHORT);
        BindLabelSlot(1);
        EmitReadMiss(miss);
        BindLabelSlot(2);
        return;
    }
    int32_t sr = IsScratch(a) ? a.reg : NextScratchRegister();
    if (!IsScratch(a) || disp) LoadAddress(sr, a, disp);
    CallRead(size, sr, dest);
}

// A store that switched address translation on (MMUCR.AT) ends the block
// after it: the rest of the block was built for untranslated addresses.
void LeaveIfTranslationOn() {
    using namespace X86;
    if (g_InDelaySlot) return;
    TestMemImm(&g_Sh4OnChip.ccn[CCN_MMUCR], SIZE32, int32_t(MMUCR_AT));
    JumpToLabelSlot(8, CC_E, JUMP_NEAR);
    RegisterCacheSnapshot keep;
    SaveRegisterCache(&keep);
    FlushRegisterCache();
    AluMemImm(ALU_ADD, &s.instructionCount, SIZE32, g_InstructionIndex);
    MovMemImm(&r.PC, SIZE32, int32_t(g_InstructionAddress + 2));
    XorEaxAndReturn();
    RestoreRegisterCache(&keep);
    BindLabelSlot(8);
}

namespace {

// Two scratch registers other than `used`.
void OtherScratch(int32_t used, int32_t* a, int32_t* b) {
    int32_t k = 0, out[2];
    for (int32_t reg : {X86::EAX, X86::EDX, X86::ECX})
        if (reg != used && k < 2) out[k++] = reg;
    *a = out[0];
    *b = out[1];
}

// The low part of a register for a store of `size` bytes (a byte only of
// EAX, ECX, EDX and EBX).
int32_t Sized(int32_t reg, int32_t size) {
    return size == 4 ? reg : size == 2 ? X86::AX + (reg & 7) : X86::AL + (reg & 7);
}

// The value of a store: on the stack (nullptr, pushed by the caller), or
// an operand that the address code leaves alone (memory, an immediate, a
// register other than EAX, ECX and EDX), read where the store happens.
// Returns the register to store from: the value's own, or `spare`.
int32_t ValueRegister(int32_t size, int32_t spare, const Opnd* value) {
    if (!value) {
        X86::PopReg(spare);
        return Sized(spare, size);
    }
    if (value->kind == Opnd::REG && (size != 1 || value->reg == X86::EBX)) return Sized(value->reg, size);
    Load(spare, *value);
    return Sized(spare, size);
}

// The write watch's marks of the bytes at RAM offset o: one byte per RAM
// byte, set where a translated block lies; the RAM write handlers invalidate
// code only where a written byte is marked.
inline const uint8_t* MarksOf(uint32_t o) { return MMAP::g_CodeMarks + o; }

// Store at base + disp straight into RAM when no byte it writes holds
// translated code (the write watch has nothing to see there); marked bytes,
// or an address outside RAM, take the page call (slots 5 and 6). With a
// cold path, only aligned P1 addresses are stored here and the rest go on
// to it. `offset` and `spare` are the two scratch registers other than base.
void EmitInlineRamStore(int32_t size, int32_t base, int32_t index, int32_t disp, int32_t offset, int32_t spare,
                        const Opnd* value, ColdPath* cold) {
    using namespace X86;
    if (cold) EmitP1Offset(offset, base, disp, size, cold, index);
    else EmitRamOffset(offset, base, disp, size, 5, index);
    // CMP byte/word/dword [offset + marks], 0
    if (size == 2) OperandSizePrefix();
    EmitByte(size == 1 ? 0x80 : 0x83);
    ModRm(2, 7, offset & 7);
    EmitDword(uint32_t(uintptr_t(MarksOf(0))));
    EmitByte(0);
    JumpOnMiss(cold, 6);
    MovBaseDispReg(offset, int32_t(uintptr_t(RamBase())), ValueRegister(size, spare, value));
}

// The page call of a store (the inline path's miss): the whole address in
// `other` unless the base may be clobbered and there is no displacement.
void EmitStoreMiss(const StoreMiss& m) {
    using namespace X86;
    int32_t address = m.base;
    if (m.index != NO_REGISTER) {
        Lea(m.other, m.base, m.disp, m.index);
        address = m.other;
    } else if (m.disp || !m.baseIsFree) {
        LoadAddress(m.other, RegOp(m.base), m.disp);
        address = m.other;
    }
    if (m.hasValue) Push(m.value);
    PushReg(address);
    ShiftRegImm(SHIFT_SHR, address, 16);
    EmitHandlerCall(address, WriteTable(m.size));
    AluRegImm8(ALU_ADD, ESP, 8);
    // A RAM store cannot switch translation on: only the page call tests.
    if (m.normalSet) LeaveIfTranslationOn();
}

// The store of `size` bytes at base (+ index) + disp (base: any register
// but ESP, clobbered only when `baseIsFree`; index: a register other than
// EAX, ECX, EDX and ESP, or NO_REGISTER), inline into RAM with option
// OPT_RX, else (and for the inline path's misses) through the write page
// table, which takes the whole address.
void StoreAtBase(int32_t size, int32_t base, int32_t disp, bool baseIsFree, bool normalSet, const Opnd* value,
                 int32_t index = X86::NO_REGISTER) {
    using namespace X86;
    int32_t other, spare;
    OtherScratch(base, &other, &spare);
    StoreMiss miss{size,      base,      index,           disp, other, spare,
                   baseIsFree, normalSet, value != nullptr, value ? *value : ImmOp(0)};
    bool inlineRam = Option(OPT_RX);
    if (inlineRam) {
        // The normal set's blocks emit their cold paths; the MMU set's inline.
        ColdPath* cold = normalSet ? NewColdPath(true) : nullptr;
        EmitInlineRamStore(size, base, index, disp, other, spare, value, cold);
        if (cold) {
            cold->write = miss;
            CloseColdPath(cold);
            return;
        }
        JumpToLabelSlot(3, JUMP_ALWAYS, JUMP_NEAR);
        BindLabelSlot(5);
        BindLabelSlot(6);
    }
    EmitStoreMiss(miss);
    if (inlineRam) BindLabelSlot(3);
}

}  // namespace

void EmitStoreAtRegister(int32_t size, int32_t reg, bool normalSet, const Opnd* value) {
    StoreAtBase(size, reg, 0, true, normalSet, value);
}

namespace {

void StoreAt(int32_t size, Opnd a, int32_t disp, const Opnd* value, int32_t index = X86::NO_REGISTER) {
    using namespace X86;
    if (a.kind == Opnd::IMM) {
        uint32_t address = a.imm + uint32_t(disp);
        bool inlineRam = Option(OPT_RX) && InArea3(address);
        if (inlineRam) {
            // A known RAM address: only the marks of its bytes are tested.
            uint32_t o = address & RamMask(size);
            AluMemImm(ALU_CMP, MarksOf(o), size == 1 ? SIZE8 : size == 2 ? SIZE16 : SIZE32, 0);
            JumpToLabelSlot(6, CC_NE, JUMP_SHORT);
            MovMemReg(RamBase() + o, ValueRegister(size, EAX, value));
            JumpToLabelSlot(3, JUMP_ALWAYS, JUMP_NEAR);
            BindLabelSlot(6);
        }
        if (value) Push(*value);
        int32_t sr = NextScratchRegister();
        PushImm(int32_t(address), SIZE32);
        MovRegImm(sr, int32_t(address >> 16));
        EmitHandlerCall(sr, WriteTable(size));
        AluRegImm8(ALU_ADD, ESP, 8);
        LeaveIfTranslationOn();
        if (inlineRam) BindLabelSlot(3);
        return;
    }
    if (a.kind == Opnd::REG) {
        StoreAtBase(size, a.reg, disp, IsScratch(a), true, value, index);
        return;
    }
    int32_t sr = NextScratchRegister();
    Load(sr, a);
    StoreAtBase(size, sr, disp, true, true, value);
}

}  // namespace

void EmitWriteAddress(int32_t size, Opnd a) { StoreAt(size, a, 0, nullptr); }

void EmitWrite(int32_t size, Opnd a, Opnd value, int32_t disp, int32_t index) {
    // A value in a scratch register would not outlive the address test.
    if (IsScratch(value)) {
        Push(value);
        StoreAt(size, a, disp, nullptr, index);
        return;
    }
    StoreAt(size, a, disp, &value, index);
}

void OpenColdPaths() {
    coldOpen = true;
    coldCount = 0;
}

void EmitColdPaths() {
    bool emit = coldOpen && !X86::Overflowed();
    coldOpen = false;
    if (!emit) {
        coldCount = 0;
        return;
    }
    RegisterCacheSnapshot now;
    SaveRegisterCache(&now);
    uint32_t address = g_InstructionAddress;
    int32_t index = g_InstructionIndex, inSlot = g_InDelaySlot;
    for (int32_t i = 0; i < coldCount; ++i) {
        ColdPath& p = coldPaths[i];
        uint8_t* at = X86::GetPointer();
        for (int32_t j = 0; j < p.jumpCount; ++j) {
            int32_t rel = int32_t(at - (p.jumps[j] + 4));
            std::memcpy(p.jumps[j], &rel, 4);
        }
        RestoreRegisterCache(&p.cache);
        g_InstructionAddress = p.instructionAddress;
        g_InstructionIndex = p.instructionIndex;
        g_InDelaySlot = p.inDelaySlot;
        // The whole RAM test, then the page call.
        if (p.store) {
            const StoreMiss& m = p.write;
            EmitInlineRamStore(m.size, m.base, m.index, m.disp, m.other, m.spare, m.hasValue ? &m.value : nullptr,
                               nullptr);
            X86::JmpRel(p.resume);
            X86::BindLabelSlot(5);
            X86::BindLabelSlot(6);
            EmitStoreMiss(m);
        } else {
            EmitReadByRamTest(p.read);
            X86::JmpRel(p.resume);
            X86::BindLabelSlot(1);
            EmitReadMiss(p.read);
        }
        X86::JmpRel(p.resume);
    }
    coldCount = 0;
    g_InstructionAddress = address;
    g_InstructionIndex = index;
    g_InDelaySlot = inSlot;
    RestoreRegisterCache(&now);
}

}  // namespace SH4::r
