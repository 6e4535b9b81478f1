// Fixture of the translating cores' tests: the SH-4 test fixture with a core
// to run, and helpers that run one program on two cores and compare.
#pragma once
#include <string>

#include "../sh4/harness.h"
#include "base/hostcpu.h"
#include "core/shell/config.h"
#include "sh4/blocks.h"

namespace sh4rectest {

using RunFn = int32_t (*)(int32_t budget);
inline constexpr sh4test::Core kCore0{0, "Interpreter", SH4::RunInterpreter};
inline constexpr sh4test::Core kCore1{1, "Translator", SH4::RunTranslator};
inline constexpr sh4test::Core kCore2{2, "Recompiler", SH4::RunRecompiler};

// The program's built-in option word: host registers, constants, inline
// RAM access and the host's SSE level.
inline uint32_t FullOptions() {
    HostCpu::Detect();
    MainConfig c;
    Zelkora::SetDefaultConfig(&c);
    return uint32_t(c.sh4rOptions);
}

// Puts the opcodes at consecutive even addresses. It does not discard blocks already translated
// there, so a test that replaces code calls SH4::FlushBlocks before running it on a translating
// core.
inline void Code(uint32_t address, std::initializer_list<uint16_t> ops) {
    for (uint16_t op : ops) {
        sh4test::Poke16(address, op);
        address += 2;
    }
}

class CoreFixture : public sh4test::Sh4Fixture {
protected:
    // Runs the core in slices of `grant` and returns the sum of what the slices report, or -1 when
    // `limit` is reached with no SLEEP or standby. The flags are read after a slice, so at least
    // one slice runs under any positive limit, and the total can pass the limit by part of a
    // slice.
    int64_t RunUntilSleepOn(RunFn core, int64_t limit = 50000000, int32_t grant = 10000) {
        int64_t total = 0;
        while (total < limit) {
            total += core(grant);
            if (GetRunFlags() & (RUN_SLEEP | RUN_STANDBY)) return total;
        }
        return -1;
    }
};

// The architectural state a program leaves: registers and an area of RAM.
struct Snapshot {
    Sh4Registers regs;
    std::vector<uint8_t> ram;
    uint32_t expevt;
    // The total from RunUntilSleepOn, or -1 for a run that never slept.
    int64_t count;
};

inline Snapshot Take(uint32_t ramStart, uint32_t ramLength, int64_t count) {
    Snapshot s;
    s.regs = g_Sh4Registers;
    // The mask turns a P1 or P2 address into a RAM offset: 0x8C100000 and 0xAC100000 both give
    // 0x100000. Only the start is masked, so start plus length has to stay inside RAM.
    s.ram.assign(MMAP::g_Ram + (ramStart & 0xFFFFFF), MMAP::g_Ram + (ramStart & 0xFFFFFF) + ramLength);
    s.expevt = g_Sh4OnChip.ccn[CCN_EXPEVT];
    s.count = count;
    return s;
}

// Describes the first differences between two snapshots ("" when equal).
inline std::string Compare(const Snapshot& a, const Snapshot& b, bool compareCount = true) {
    std::string out;
    char buf[160];
    auto word = [&](const char* name, uint32_t x, uint32_t y) {
        // The size is tested before appending, so the last line may take the text a little past
        // 2000 characters.
        if (x != y && out.size() < 2000) {
            std::snprintf(buf, sizeof buf, "%s: 0x%08x vs 0x%08x\n", name, x, y);
            out += buf;
        }
    };
    for (int i = 0; i < 16; ++i) {
        std::snprintf(buf, sizeof buf, "R%d", i);
        // `word` formats into the same `buf`, so the name needs its own copy first.
        std::string n = buf;
        word(n.c_str(), a.regs.R[i], b.regs.R[i]);
    }
    for (int i = 0; i < 8; ++i) word("Bank", a.regs.Bank[i], b.regs.Bank[i]);
    // FP registers are compared as raw bits: equal NaN patterns match, while 0.0 and -0.0 differ.
    for (int i = 0; i < 16; ++i) word("FR", a.regs.FR[i], b.regs.FR[i]);
    for (int i = 0; i < 16; ++i) word("XF", a.regs.XF[i], b.regs.XF[i]);
    word("FPUL", a.regs.FPUL, b.regs.FPUL);
    word("MACL", a.regs.MACL, b.regs.MACL);
    word("MACH", a.regs.MACH, b.regs.MACH);
    word("PC", a.regs.PC, b.regs.PC);
    word("SPC", a.regs.SPC, b.regs.SPC);
    word("PR", a.regs.PR, b.regs.PR);
    word("SR", a.regs.SR, b.regs.SR);
    word("SSR", a.regs.SSR, b.regs.SSR);
    word("FPSCR", a.regs.FPSCR, b.regs.FPSCR);
    word("GBR", a.regs.GBR, b.regs.GBR);
    word("VBR", a.regs.VBR, b.regs.VBR);
    word("SGR", a.regs.SGR, b.regs.SGR);
    word("DBR", a.regs.DBR, b.regs.DBR);
    word("EXPEVT", a.expevt, b.expevt);
    if (compareCount && a.count != b.count) out += "count " + std::to_string(a.count) + " vs " + std::to_string(b.count) + "\n";
    // Reports the first differing byte only. The offset counts from the start of `ram`, including
    // bytes a test appended: after a 0x1000-byte area, +0x1004 is the fifth appended byte.
    for (size_t i = 0; i < a.ram.size() && i < b.ram.size(); ++i)
        if (a.ram[i] != b.ram[i]) {
            std::snprintf(buf, sizeof buf, "RAM +0x%zx: %02x vs %02x\n", i, a.ram[i], b.ram[i]);
            out += buf;
            break;
        }
    return out;
}

}  // namespace sh4rectest
