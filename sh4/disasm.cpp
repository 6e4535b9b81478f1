// SH-4 disassembler: one instruction of emulated memory as Hitachi assembler
// text, annotated from the live register file. One formatter per top nibble.
#include <cstdarg>
#include <cstdio>

#include "base/text.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "sh4/debug.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

namespace SH4 {

namespace {

uint32_t physical;  // address the opcode was read from
uint32_t opcode;
char text[64];

const Sh4Registers& r = g_Sh4Registers;

// STC/LDC control registers by field value.
const char* const kControlNames[16] = {"SR", "GBR", "VBR", "SSR", "SPC"};
// STS/LDS registers, and SGR and DBR of STC, by field value.
const char* const kSystemNames[16] = {"MACH", "MACL", "PR", "SGR", nullptr, "FPUL", "FPSCR", nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DBR"};

__attribute__((format(printf, 1, 2))) void Put(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
}

void Unknown() {
    Put("?? B=0x%x 1=0x%x 2=0x%x 3=0x%x", opcode >> 12, (opcode >> 8) & 15, (opcode >> 4) & 15, opcode & 15);
}

inline uint32_t N() { return (opcode >> 8) & 15; }
inline uint32_t M() { return (opcode >> 4) & 15; }
inline uint32_t D8() { return opcode & 0xFF; }
inline uint32_t D4() { return opcode & 0xF; }
inline uint32_t Rn() { return r.R[N()]; }
inline uint32_t Rm() { return r.R[M()]; }
inline int32_t SImm8() { return int8_t(opcode & 0xFF); }
inline uint32_t BranchTarget8() { return physical + 4 + 2 * uint32_t(SImm8()); }
// PC-relative longword literals are taken from the longword-aligned PC.
inline uint32_t LiteralBase() { return (physical & ~3u) + 4; }

inline bool PR() { return (r.FPSCR & FPSCR_PR) != 0; }
inline bool SZ() { return (r.FPSCR & FPSCR_SZ) != 0; }

// Names of the STS/LDS forms; SGR and DBR go with STC/LDC. SGR has no load
// form on the SH-4, so a load names only the others.
const char* SystemName(uint32_t field, bool load) {
    if (load && field == 3) return nullptr;
    return kSystemNames[field];
}
inline bool IsStcSystem(uint32_t field) { return field == 3 || field == 15; }

void DisasmGroup0() {
    uint32_t n = N(), m = M();
    switch (opcode & 0xF) {
    case 0x2:
        if (m & 8) Put("STC R%d_BANK,R%d", m & 7, n);
        else if (kControlNames[m]) Put("STC %s,R%d", kControlNames[m], n);
        else Unknown();
        break;
    case 0x3:
        switch (m) {
        case 0x0: Put("BSRF R%d ; 0x%08x", n, physical + 4 + Rn()); break;
        case 0x2: Put("BRAF R%d ; 0x%08x", n, physical + 4 + Rn()); break;
        case 0x8: Put("PREF @R%d ; 0x%08x", n, Rn()); break;
        case 0x9: Put("OCBI @R%d ; 0x%08x", n, Rn()); break;
        case 0xA: Put("OCBP @R%d ; 0x%08x", n, Rn()); break;
        case 0xB: Put("OCBWB @R%d ; 0x%08x", n, Rn()); break;
        case 0xC: Put("MOVCA.L R0,@R%d ; 0x%08x", n, Rn()); break;
        default: Unknown(); break;
        }
        break;
    case 0x4: Put("MOV.B R%d,@(R0,R%d) ; 0x%08x", m, n, r.R[0] + Rn()); break;
    case 0x5: Put("MOV.W R%d,@(R0,R%d) ; 0x%08x", m, n, r.R[0] + Rn()); break;
    case 0x6: Put("MOV.L R%d,@(R0,R%d) ; 0x%08x", m, n, r.R[0] + Rn()); break;
    case 0x7: Put("MUL.L R%d,R%d", m, n); break;
    case 0x8: {
        static const char* const kNames[8] = {"CLRT", "SETT", "CLRMAC", "LDTLB", "CLRS", "SETS"};
        if (n == 0 && m < 8 && kNames[m]) Put("%s", kNames[m]);
        else Unknown();
        break;
    }
    case 0x9:
        if (n == 0 && m == 0) Put("NOP");
        else if (n == 0 && m == 1) Put("DIV0U");
        else if (m == 2) Put("MOVT R%d", n);
        else Unknown();
        break;
    case 0xA:
        if (!kSystemNames[m]) Unknown();
        else if (IsStcSystem(m)) Put("STC %s,R%d", kSystemNames[m], n);
        else Put("STS %s,R%d", kSystemNames[m], n);
        break;
    case 0xB:
        if (n == 0 && m == 0) Put("RTS ; 0x%08x", r.PR);
        else if (n == 0 && m == 1) Put("SLEEP");
        else if (n == 0 && m == 2) Put("RTE ; 0x%08x", r.SPC);
        else Unknown();
        break;
    case 0xC: Put("MOV.B @(R0,R%d),R%d ; 0x%08x", m, n, r.R[0] + Rm()); break;
    case 0xD: Put("MOV.W @(R0,R%d),R%d ; 0x%08x", m, n, r.R[0] + Rm()); break;
    case 0xE: Put("MOV.L @(R0,R%d),R%d ; 0x%08x", m, n, r.R[0] + Rm()); break;
    case 0xF: Put("MAC.L @R%d+,@R%d+ ; 0x%08x", m, n, Rm()); break;
    default: Unknown(); break;
    }
}

void DisasmGroup1() { Put("MOV.L R%d,@(H'%02X,R%d) ; 0x%08x", M(), D4(), N(), Rn() + D4() * 4); }

void DisasmGroup2() {
    static const char* const kTwoRegister[16] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "DIV0S",
                                                 "TST", "AND", "XOR", "OR", "CMP/STR", "XTRCT", "MULU.W", "MULS.W"};
    uint32_t n = N(), m = M();
    switch (opcode & 0xF) {
    case 0x0: Put("MOV.B R%d,@R%d ; 0x%08x", m, n, Rn()); break;
    case 0x1: Put("MOV.W R%d,@R%d ; 0x%08x", m, n, Rn()); break;
    case 0x2: Put("MOV.L R%d,@R%d ; 0x%08x", m, n, Rn()); break;
    case 0x3: Unknown(); break;
    // The comment shows the address about to be written.
    case 0x4: Put("MOV.B R%d,@-R%d ; 0x%08x", m, n, Rn() - 1); break;
    case 0x5: Put("MOV.W R%d,@-R%d ; 0x%08x", m, n, Rn() - 2); break;
    case 0x6: Put("MOV.L R%d,@-R%d ; 0x%08x", m, n, Rn() - 4); break;
    default: Put("%s R%d,R%d", kTwoRegister[opcode & 0xF], m, n); break;
    }
}

void DisasmGroup3() {
    static const char* const kNames[16] = {"CMP/EQ", nullptr, "CMP/HS", "CMP/GE", "DIV1",  "DMULU.L", "CMP/HI", "CMP/GT",
                                           "SUB",    nullptr, "SUBC",   "SUBV",   "ADD",   "DMULS.L", "ADDC",   "ADDV"};
    const char* name = kNames[opcode & 0xF];
    if (name) Put("%s R%d,R%d", name, M(), N());
    else Unknown();
}

void DisasmGroup4() {
    uint32_t n = N(), m = M();
    // Forms with one register operand, by the low nibble and the m field 0-2.
    static const char* const kSingle[16][3] = {
        {"SHLL", "DT", "SHAL"}, {"SHLR", "CMP/PZ", "SHAR"}, {}, {}, {"ROTL", nullptr, "ROTCL"},
        {"ROTR", "CMP/PL", "ROTCR"}, {}, {}, {"SHLL2", "SHLL8", "SHLL16"}, {"SHLR2", "SHLR8", "SHLR16"},
    };
    switch (opcode & 0xF) {
    case 0x2: {
        const char* name = SystemName(m, false);
        if (!name) Unknown();
        else Put(IsStcSystem(m) ? "STC.L %s,@-R%d ; 0x%08x" : "STS.L %s,@-R%d ; 0x%08x", name, n, Rn() - 4);
        break;
    }
    case 0x3:
        if (m & 8) Put("STC.L R%d_BANK,@-R%d ; 0x%08x", m & 7, n, Rn() - 4);
        else if (kControlNames[m]) Put("STC.L %s,@-R%d ; 0x%08x", kControlNames[m], n, Rn() - 4);
        else Unknown();
        break;
    case 0x6: {
        const char* name = SystemName(m, true);
        if (!name) Unknown();
        else Put(IsStcSystem(m) ? "LDC.L @R%d+,%s ; 0x%08x" : "LDS.L @R%d+,%s ; 0x%08x", n, name, Rn());
        break;
    }
    case 0x7:
        if (m & 8) Put("LDC.L @R%d+,R%d_BANK ; 0x%08x", n, m & 7, Rn());
        else if (kControlNames[m]) Put("LDC.L @R%d+,%s ; 0x%08x", n, kControlNames[m], Rn());
        else Unknown();
        break;
    case 0xA: {
        const char* name = SystemName(m, true);
        if (!name) Unknown();
        else Put(IsStcSystem(m) ? "LDC R%d,%s" : "LDS R%d,%s", n, name);
        break;
    }
    case 0xB:
        if (m == 0) Put("JSR @R%d ; 0x%08x", n, Rn());
        else if (m == 1) Put("TAS.B @R%d ; 0x%08x", n, Rn());
        else if (m == 2) Put("JMP @R%d ; 0x%08x", n, Rn());
        else Unknown();
        break;
    case 0xC: Put("SHAD R%d,R%d", m, n); break;
    case 0xD: Put("SHLD R%d,R%d", m, n); break;
    case 0xE:
        if (m & 8) Put("LDC R%d,R%d_BANK", n, m & 7);
        else if (kControlNames[m]) Put("LDC R%d,%s", n, kControlNames[m]);
        else Unknown();
        break;
    case 0xF: Put("MAC.W @R%d+,@R%d+ ; 0x%08x->0x%08x", m, n, Rm(), Rn()); break;
    default: {
        const char* name = m < 3 ? kSingle[opcode & 0xF][m] : nullptr;
        if (name) Put("%s R%d", name, n);
        else Unknown();
        break;
    }
    }
}

void DisasmGroup5() { Put("MOV.L @(H'%02X,R%d),R%d ; 0x%08x", D4(), M(), N(), Rm() + D4() * 4); }

void DisasmGroup6() {
    static const char* const kTwoRegister[16] = {nullptr,  nullptr,  nullptr,  "MOV",    nullptr,  nullptr,
                                                 nullptr,  "NOT",    "SWAP.B", "SWAP.W", "NEGC",   "NEG",
                                                 "EXTU.B", "EXTU.W", "EXTS.B", "EXTS.W"};
    uint32_t n = N(), m = M();
    switch (opcode & 0xF) {
    case 0x0: Put("MOV.B @R%d,R%d ; 0x%08x", m, n, Rm()); break;
    case 0x1: Put("MOV.W @R%d,R%d ; 0x%08x", m, n, Rm()); break;
    case 0x2: Put("MOV.L @R%d,R%d ; 0x%08x", m, n, Rm()); break;
    case 0x4: Put("MOV.B @R%d+,R%d ; 0x%08x", m, n, Rm()); break;
    case 0x5: Put("MOV.W @R%d+,R%d ; 0x%08x", m, n, Rm()); break;
    case 0x6: Put("MOV.L @R%d+,R%d ; 0x%08x", m, n, Rm()); break;
    default: Put("%s R%d,R%d", kTwoRegister[opcode & 0xF], m, n); break;
    }
}

void DisasmGroup7() { Put("ADD #H'%08X,R%d ; %d", uint32_t(SImm8()), N(), SImm8()); }

void DisasmGroup8() {
    uint32_t m = M(), d = D4();
    switch (N()) {
    case 0x0: Put("MOV.B R0,@(H'%X,R%d) ; 0x%08x", d, m, Rm() + d); break;
    case 0x1: Put("MOV.W R0,@(H'%X,R%d) ; 0x%08x", d, m, Rm() + d * 2); break;
    case 0x4: Put("MOV.B @(H'%X,R%d),R0 ; 0x%08x", d, m, Rm() + d); break;
    case 0x5: Put("MOV.W @(H'%X,R%d),R0 ; 0x%08x", d, m, Rm() + d * 2); break;
    case 0x8: Put("CMP/EQ #H'%08X,R0 ; %d", uint32_t(SImm8()), SImm8()); break;
    case 0x9: Put("BT H'%08X", BranchTarget8()); break;
    case 0xB: Put("BF H'%08X", BranchTarget8()); break;
    case 0xD: Put("BT/S H'%08X", BranchTarget8()); break;
    case 0xF: Put("BF/S H'%08X", BranchTarget8()); break;
    default: Unknown(); break;
    }
}

void DisasmGroup9() { Put("MOV.W @(H'%02X,PC),R%d ; 0x%08x", D8(), N(), physical + 4 + D8() * 2); }

inline uint32_t BranchTarget12() {
    int32_t d = int32_t(opcode << 20) >> 20;
    return physical + 4 + 2 * uint32_t(d);
}
void DisasmGroupA() { Put("BRA H'%08X", BranchTarget12()); }
void DisasmGroupB() { Put("BSR H'%08X", BranchTarget12()); }

void DisasmGroupC() {
    uint32_t d = D8();
    uint32_t gbr = r.GBR;
    switch (N()) {
    case 0x0: Put("MOV.B R0,@(H'%02X,GBR) ; 0x%08x", d, gbr + d); break;
    case 0x1: Put("MOV.W R0,@(H'%02X,GBR) ; 0x%08x", d, gbr + d * 2); break;
    case 0x2: Put("MOV.L R0,@(H'%02X,GBR) ; 0x%08x", d, gbr + d * 4); break;
    case 0x3: Put("TRAPA #H'%02X ; %d", d, d); break;
    case 0x4: Put("MOV.B @(H'%02X,GBR),R0 ; 0x%08x", d, gbr + d); break;
    case 0x5: Put("MOV.W @(H'%02X,GBR),R0 ; 0x%08x", d, gbr + d * 2); break;
    case 0x6: Put("MOV.L @(H'%02X,GBR),R0 ; 0x%08x", d, gbr + d * 4); break;
    case 0x7: Put("MOVA @(H'%02X,PC),R0 ; 0x%08x", d, LiteralBase() + d * 4); break;
    case 0x8: Put("TST #H'%02X,R0 ; %d", d, d); break;
    case 0x9: Put("AND #H'%02X,R0 ; %d", d, d); break;
    case 0xA: Put("XOR #H'%02X,R0 ; %d", d, d); break;
    case 0xB: Put("OR #H'%02X,R0 ; %d", d, d); break;
    case 0xC: Put("TST.B #H'%02X,@(R0,GBR) ; 0x%08x", d, r.R[0] + gbr); break;
    case 0xD: Put("AND.B #H'%02X,@(R0,GBR) ; 0x%08x", d, r.R[0] + gbr); break;
    case 0xE: Put("XOR.B #H'%02X,@(R0,GBR) ; 0x%08x", d, r.R[0] + gbr); break;
    default: Put("OR.B #H'%02X,@(R0,GBR) ; 0x%08x", d, r.R[0] + gbr); break;
    }
}

void DisasmGroupD() { Put("MOV.L @(H'%02X,PC),R%d ; 0x%08x", D8(), N(), LiteralBase() + D8() * 4); }

void DisasmGroupE() { Put("MOV #H'%08X,R%d ; %d", uint32_t(SImm8()), N(), SImm8()); }

// One FMOV data register with SZ = 1: DR for an even number, XD for an odd one.
inline const char* PairName(uint32_t reg) { return (reg & 1) ? "XD" : "DR"; }

// Texts follow the current FPSCR: PR selects DR operands (odd numbers are
// reserved), SZ the pair forms of FMOV.
void DisasmGroupF() {
    static const char* const kArithmetic[6] = {"FADD", "FSUB", "FMUL", "FDIV", "FCMP/EQ", "FCMP/GT"};
    uint32_t n = N(), m = M();
    bool pr = PR(), sz = SZ();
    switch (opcode & 0xF) {
    case 0x0: case 0x1: case 0x2: case 0x3: case 0x4: case 0x5: {
        const char* name = kArithmetic[opcode & 0xF];
        if (!pr) Put("%s FR%d,FR%d", name, m, n);
        else if (((m | n) & 1) == 0) Put("%s DR%d,DR%d", name, m, n);
        else Unknown();
        break;
    }
    case 0x6:
        if (sz) Put("FMOV @(R0,R%d),%s%d", m, PairName(n), n & 0xE);
        else Put("FMOV.S @(R0,R%d),FR%d", m, n);
        break;
    case 0x7:
        if (sz) Put("FMOV %s%d,@(R0,R%d)", PairName(m), m & 0xE, n);
        else Put("FMOV.S FR%d,@(R0,R%d)", m, n);
        break;
    case 0x8:
        if (sz) Put("FMOV @R%d,%s%d", m, PairName(n), n & 0xE);
        else Put("FMOV.S @R%d,FR%d", m, n);
        break;
    case 0x9:
        if (sz) Put("FMOV @R%d+,%s%d", m, PairName(n), n & 0xE);
        else Put("FMOV.S @R%d+,FR%d", m, n);
        break;
    case 0xA:
        if (sz) Put("FMOV %s%d,@R%d", PairName(m), m & 0xE, n);
        else Put("FMOV.S FR%d,@R%d", m, n);
        break;
    case 0xB:
        if (sz) Put("FMOV %s%d,@-R%d", PairName(m), m & 0xE, n);
        else Put("FMOV.S FR%d,@-R%d", m, n);
        break;
    case 0xC:
        if (sz) Put("FMOV %s%d,%s%d", PairName(m), m & 0xE, PairName(n), n & 0xE);
        else Put("FMOV FR%d,FR%d", m, n);
        break;
    case 0xD: {
        static const char* const kUnary[3] = {"FNEG", "FABS", "FSQRT"};
        switch (m) {
        case 0x0: Put("FSTS FPUL,FR%d", n); break;
        case 0x1: Put("FLDS FR%d,FPUL", n); break;
        case 0x2:
            if (!pr) Put("FLOAT FPUL,FR%d", n);
            else if (!(n & 1)) Put("FLOAT FPUL,DR%d", n);
            else Unknown();
            break;
        case 0x3:
            if (!pr) Put("FTRC FR%d,FPUL", n);
            else if (!(n & 1)) Put("FTRC DR%d,FPUL", n);
            else Unknown();
            break;
        case 0x4: case 0x5: case 0x6:
            if (!pr) Put("%s FR%d", kUnary[m - 4], n);
            else if (!(n & 1)) Put("%s DR%d", kUnary[m - 4], n);
            else Unknown();
            break;
        case 0x7: pr ? Unknown() : Put("FSRRA FR%d", n); break;
        case 0x8: pr ? Unknown() : Put("FLDI0 FR%d", n); break;
        case 0x9: pr ? Unknown() : Put("FLDI1 FR%d", n); break;
        case 0xA: (pr && !(n & 1)) ? Put("FCNVSD FPUL,DR%d", n) : Unknown(); break;
        case 0xB: (pr && !(n & 1)) ? Put("FCNVDS DR%d,FPUL", n) : Unknown(); break;
        // FIPR FVm,FVn: n field = nnmm.
        case 0xE: pr ? Unknown() : Put("FIPR FV%d,FV%d", (n & 3) * 4, (n >> 2) * 4); break;
        case 0xF:
            if (pr) Unknown();
            else if (!(n & 1)) Put("FSCA FPUL,DR%d", n & 0xE);
            else if ((n & 3) == 1) Put("FTRV XMTRX,FV%d", (n >> 2) * 4);
            else if (n == 0x3) Put("FSCHG");
            else if (n == 0xB) Put("FRCHG");
            else Unknown();
            break;
        default: Unknown(); break;
        }
        break;
    }
    case 0xE: pr ? Unknown() : Put("FMAC FR0,FR%d,FR%d", m, n); break;
    default: Unknown(); break;
    }
}

using Formatter = void (*)();
constexpr Formatter kFormatters[16] = {
    DisasmGroup0, DisasmGroup1, DisasmGroup2, DisasmGroup3, DisasmGroup4, DisasmGroup5, DisasmGroup6, DisasmGroup7,
    DisasmGroup8, DisasmGroup9, DisasmGroupA, DisasmGroupB, DisasmGroupC, DisasmGroupD, DisasmGroupE, DisasmGroupF,
};

// Page handlers that only read memory. Register windows are not read: some
// of their reads change the device (the refresh counter of the bus state
// controller advances on every read).
bool IsPlainMemory(MMAP::Read handler) {
    return handler == MMAP::ReadRam16 || handler == MMAP::ReadBios16 || handler == MMAP::ReadFlash16 ||
           handler == MMAP::ReadUnmapped16 || handler == MMAP::ReadHole16 ||
           handler == HOLLY::MMAP::ReadVram64Path16 || handler == HOLLY::MMAP::ReadVram32Path16 ||
           handler == MMU::ReadOcRam16;
}

RefString Unreadable(uint32_t address) { return RefString("0x") + Text::FormatHex(address, 8, '0') + ": ????"; }

}  // namespace

RefString Disassemble(uint32_t address) {
    uint32_t a = address;
    // Only while the MMU translates (mode bit 1); the debug lookup raises nothing.
    if (g_Sh4RunState.mmuMode & 2) {
        uint32_t p = 0;
        if (MMU::TranslateDebug(address, &p) != 0) return Unreadable(address);
        a = p;
    }
    MMAP::Read handler = MMAP::g_PageTables.read16[a >> 16];
    if (!IsPlainMemory(handler)) return Unreadable(address);
    physical = a;
    opcode = handler(a) & 0xFFFF;
    kFormatters[opcode >> 12]();
    return RefString("0x") + Text::FormatHex(address, 8, '0') + ": " + Text::FormatHex(opcode, 4, '0') + "  " +
           text;
}

}  // namespace SH4
