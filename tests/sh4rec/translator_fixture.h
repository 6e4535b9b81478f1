// Fixture of the edge-value tables: a body of SH-4 code run on the
// interpreter and on core 2 for each case of a table, with the operands in
// memory, in host registers and as translation-time constants, under each
// setting of the recompiler option word.
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "sh4rec/sh4rec.h"

namespace sh4rectest {

using namespace sh4test;

inline constexpr uint16_t SLEEP = 0x001B;

// Option words: everything off, each optimisation alone, the defaults, and
// the CMOV, SSE and FPU-path settings on top of the defaults.
inline const uint32_t kOptionWords[] = {0x00000, 0x00400, 0x00800, 0x00C00, 0x01C00, 0x11C00,
                                        0x15C00, 0x1DC00, 0x15C02, 0x15C04, 0x15C0C, 0x15C1C};

inline const uint32_t kValues[] = {0,          1,          0x7F,       0x80,       0xFFFF,     0x8000,
                                   0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 31,         0xFFFFFFE0};

enum class Operands { Memory, HostRegisters, Constants };
inline constexpr Operands kOperandKinds[] = {Operands::Memory, Operands::HostRegisters, Operands::Constants};

// MOV #c0,Rx; then SHLL8 Rx; ADD #ci,Rx three times: any 32-bit value from
// four signed digits, all folded by constant tracking.
inline void EmitConstant(std::vector<uint16_t>& code, uint32_t x, uint32_t v) {
    int32_t digits[4];
    for (int i = 3; i >= 0; --i) {
        digits[i] = int8_t(v & 0xFF);
        v = (v - uint32_t(digits[i])) >> 8;
    }
    code.push_back(uint16_t(0xE000 | (x << 8) | uint8_t(digits[0])));
    for (int i = 1; i < 4; ++i) {
        code.push_back(uint16_t(0x4018 | (x << 8)));
        code.push_back(uint16_t(0x7000 | (x << 8) | uint8_t(digits[i])));
    }
}

// A form's opcode with its register fields: n in bits 8-11, m in bits 4-7;
// the displacement forms of row 8 name their one register in bits 4-7.
inline uint16_t Encode(uint16_t f, uint32_t n, uint32_t m, bool store) {
    switch (f >> 12) {
    case 0x8: return uint16_t(f | (store ? n : m) << 4);
    case 0xC: return f;
    case 0x9:
    case 0xD: return uint16_t(f | n << 8);
    default: return uint16_t(f | n << 8 | m << 4);
    }
}

struct Case {
    uint32_t regs[16];
    uint32_t t;
    uint32_t srExtra = 0;  // more SR bits (FD, S)
    uint32_t srBase = 0x700000F0;
    uint32_t mach = 0x00007FFF, macl = 0xFFFFFFF0;
    uint32_t codeAt = LOAD_ADDRESS;  // user mode runs it from P0
    uint32_t fpscr = 0;
    uint32_t fpul = 0;
    uint32_t fr[16] = {};
    uint32_t xf[16] = {};
};

class Translators : public CoreFixture {
protected:
    uint32_t options = 0;
    // State outside the snapshot: set before each run, described after it
    // (compared between the cores like the snapshot).
    std::function<void(const Case&)> beforeRun;
    std::function<std::string()> extraState;

    void Prepare(uint32_t optionWord) {
        options = optionWord;
        SetUp();
        ASSERT_EQ(SH4::Przygotuj(optionWord), 0);
    }

    // The code under test at LOAD_ADDRESS: the operand set-up for the kind,
    // then the instructions, then SLEEP.
    std::vector<uint16_t> Build(const std::vector<uint16_t>& body, Operands kind, const Case& c,
                                std::initializer_list<uint32_t> regs) {
        std::vector<uint16_t> code;
        if (kind == Operands::HostRegisters) {
            for (uint32_t x : regs) code.insert(code.end(), {uint16_t(0x6003 | (x << 8) | (x << 4)), uint16_t(0x6003 | (x << 8) | (x << 4))});
            for (int i = 0; i < 3; ++i) code.push_back(0x0D29);  // MOVT R13: T in a host register
        } else if (kind == Operands::Constants) {
            for (uint32_t x : regs) EmitConstant(code, x, c.regs[x]);
        }
        code.insert(code.end(), body.begin(), body.end());
        code.push_back(SLEEP);
        return code;
    }

    Snapshot RunOn(RunFn core, const std::vector<uint16_t>& code, const Case& c, uint32_t memStart,
                   uint32_t memLength, const std::vector<std::pair<uint32_t, uint32_t>>& memory) {
        std::memset(&g_Sh4Registers, 0, sizeof g_Sh4Registers);
        std::memcpy(g_Sh4Registers.R, c.regs, sizeof c.regs);
        g_Sh4Registers.SR = c.srBase | (c.t & 1) | c.srExtra;
        g_Sh4Registers.FPSCR = c.fpscr;
        g_Sh4Registers.FPUL = c.fpul;
        std::memcpy(g_Sh4Registers.FR, c.fr, sizeof c.fr);
        std::memcpy(g_Sh4Registers.XF, c.xf, sizeof c.xf);
        Poke16(0x8C020100, SLEEP);  // the general exception vector of VBR below
        g_Sh4Registers.GBR = 0x8C100100;
        g_Sh4Registers.PR = 0x8C010400;
        g_Sh4Registers.MACH = c.mach;
        g_Sh4Registers.MACL = c.macl;
        g_Sh4Registers.VBR = 0x8C020000;
        g_Sh4RunState.opcode = 0;
        for (auto& [a, v] : memory) Poke32(a, v);
        Poke16(g_Sh4Registers.PR, SLEEP);
        if (beforeRun) beforeRun(c);
        for (size_t i = 0; i < code.size(); ++i) Poke16(LOAD_ADDRESS + uint32_t(2 * i), code[i]);
        StartAt(c.codeAt);
        int64_t n = RunUntilSleepOn(core, 100000);
        Snapshot s = Take(memStart, memLength, n);
        // The last bytes of RAM, where the end-of-RAM cases store.
        s.ram.insert(s.ram.end(), MMAP::g_Ram + 0xFFFFF0, MMAP::g_Ram + 0x1000000);
        return s;
    }

    // Runs the body on core 0 and core 2 for every case and operand kind;
    // returns the number of mismatches (the first few are reported).
    int Check(const char* what, const std::vector<uint16_t>& body, const std::vector<Case>& cases,
              std::initializer_list<uint32_t> regs, uint32_t memStart = 0x8C100000, uint32_t memLength = 0x200,
              std::vector<std::pair<uint32_t, uint32_t>> memory = {}) {
        int failures = 0;
        for (Operands kind : kOperandKinds) {
            SH4::FlushBlocks();
            for (const Case& c : cases) {
                std::vector<uint16_t> code = Build(body, kind, c, regs);
                Snapshot want = RunOn(SH4::RunInterpreter, code, c, memStart, memLength, memory);
                std::string wantExtra = extraState ? extraState() : "";
                // Core 2 keeps its blocks between cases unless the code changed
                // (the constants are part of the code).
                // Blocks are kept by RAM offset: code run from another mirror
                // gets its own.
                bool otherMirror = c.codeAt != LOAD_ADDRESS;
                if (kind == Operands::Constants || otherMirror) SH4::FlushBlocks();
                Snapshot got = RunOn(SH4::RunRecompiler, code, c, memStart, memLength, memory);
                if (otherMirror) SH4::FlushBlocks();
                std::string diff = Compare(want, got);
                if (std::string gotExtra = extraState ? extraState() : ""; gotExtra != wantExtra)
                    diff += "interpreter: " + wantExtra + "\nrecompiler: " + gotExtra + "\n";
                if (!diff.empty() && ++failures <= 5) {
                    ADD_FAILURE() << what << " opcode 0x" << std::hex << body[0] << " options 0x" << options
                                  << " operands " << int(kind) << " Rn/Rm 0x" << c.regs[(body[0] >> 8) & 15]
                                  << "/0x" << c.regs[(body[0] >> 4) & 15] << " T " << c.t << ":\n"
                                  << diff;
                }
            }
        }
        return failures;
    }

    static std::vector<Case> PairCases(uint32_t n, uint32_t m) {
        std::vector<Case> cases;
        for (size_t i = 0; i < std::size(kValues); ++i)
            for (size_t j = 0; j < std::size(kValues); ++j) {
                Case c{};
                for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                c.regs[n] = kValues[i];
                if (m != n) c.regs[m] = kValues[j];
                c.t = uint32_t(i + j) & 1;
                cases.push_back(c);
                if (m == n) break;
            }
        return cases;
    }
};

}  // namespace sh4rectest
