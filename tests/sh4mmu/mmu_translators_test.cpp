// Every translator of the MMU set against the interpreter's handler of the
// same form, with translation on: edge values, addresses that translate,
// miss or hit a clean page, and each setting of the option word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../sh4rec/fixture.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint16_t SLEEP = 0x001B;
constexpr uint32_t VBR = 0x8C020000;

const uint32_t kOptionWords[] = {0x00000, 0x01C00, 0x11C00, 0x15C00, 0x15C02, 0x15C1C};
const uint32_t kValues[] = {0, 1, 0x7F, 0x80, 0xFFFF, 0x8000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 31};

// Data addresses: RAM through P1 and P2, its end, the BIOS, a page mapped
// by the TLB, an unmapped page (TLB miss), a clean page (initial write) and
// a privileged read-only page (protection violation on writes).
const uint32_t kAddresses[] = {0x8C100010, 0xAC100021, 0x8CFFFFFC, 0xA0000100,
                               0x00100040, 0x00300010, 0x00200020, 0x00400030};

struct Case {
    uint32_t regs[16];
    uint32_t t = 0;
    uint32_t srExtra = 0;
    uint32_t fpscr = 0;
    uint32_t fr[16] = {};
};

class MmuTranslators : public CoreFixture {
protected:
    uint32_t options = 0;

    void Prepare(uint32_t optionWord) {
        options = optionWord;
        SetUp();
        ASSERT_EQ(SH4::Przygotuj(optionWord), 0);
        SH4::SetMmuEmulation(1);
    }

    // 4 KB pages onto RAM at 0x0C100000: read/write, clean, privileged read-only.
    static void MapPages() {
        MMAP::Write32(0xFF000010, MMUCR_TI);
        MMAP::Write32(0xFF000000, 0);
        auto map = [](uint32_t index, uint32_t vpn, uint32_t ptel) {
            MMAP::Write32(0xF7000000 | index << 8, ptel);
            MMAP::Write32(0xF6000000 | index << 8, vpn | 0x100 | (ptel & 4) << 7);
        };
        map(1, 0x00100000, 0x0C10017C);
        map(2, 0x00200000, 0x0C100178);
        map(3, 0x00400000, 0x0C10011C);
        MMAP::Write32(0xFF000010, MMUCR_AT);
    }

    Snapshot RunOn(RunFn core, const std::vector<uint16_t>& code, const Case& c,
                   const std::vector<std::pair<uint32_t, uint32_t>>& memory) {
        MapPages();
        std::memset(&g_Sh4Registers, 0, sizeof g_Sh4Registers);
        std::memcpy(g_Sh4Registers.R, c.regs, sizeof c.regs);
        g_Sh4Registers.SR = 0x700000F0 | (c.t & 1) | c.srExtra;
        g_Sh4Registers.FPSCR = c.fpscr;
        std::memcpy(g_Sh4Registers.FR, c.fr, sizeof c.fr);
        g_Sh4Registers.GBR = 0x00100100;
        g_Sh4Registers.PR = 0x8C010400;
        g_Sh4Registers.MACH = 0x00007FFF;
        g_Sh4Registers.MACL = 0xFFFFFFF0;
        g_Sh4Registers.VBR = VBR;
        Poke16(VBR + 0x100, SLEEP);
        Poke16(VBR + 0x400, SLEEP);
        for (auto& [a, v] : memory) Poke32(a, v);
        Poke16(g_Sh4Registers.PR, SLEEP);
        for (size_t i = 0; i < code.size(); ++i) Poke16(LOAD_ADDRESS + uint32_t(2 * i), code[i]);
        StartAt(LOAD_ADDRESS);
        int64_t n = RunUntilSleepOn(core, 100000);
        Snapshot s = Take(0x8C100000, 0x200, n);
        for (uint32_t i = 0xFFFFF0; i < 0x1000000; ++i) s.ram.push_back(MMAP::g_Ram[i]);
        s.ram.push_back(uint8_t(g_Sh4OnChip.ccn[CCN_TEA]));
        return s;
    }

    // Core 0 and core 2 on every case; a fault leaves its block with half
    // its count, so counts are not compared.
    int Check(const char* what, std::vector<uint16_t> body, const std::vector<Case>& cases,
              const std::vector<std::pair<uint32_t, uint32_t>>& memory = {}) {
        body.push_back(SLEEP);
        int failures = 0;
        for (const Case& c : cases) {
            Snapshot want = RunOn(SH4::RunInterpreter, body, c, memory);
            Snapshot got = RunOn(SH4::RunRecompiler, body, c, memory);
            std::string diff = Compare(want, got, false);
            if (!diff.empty() && ++failures <= 5)
                ADD_FAILURE() << what << " opcode 0x" << std::hex << body[0] << " options 0x" << options << " Rn/Rm 0x"
                              << c.regs[(body[0] >> 8) & 15] << "/0x" << c.regs[(body[0] >> 4) & 15] << ":\n"
                              << diff;
        }
        return failures;
    }

    static Case Base() {
        Case c{};
        for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
        return c;
    }

    static std::vector<Case> PairCases(uint32_t n, uint32_t m) {
        std::vector<Case> cases;
        for (size_t i = 0; i < std::size(kValues); ++i)
            for (size_t j = 0; j < std::size(kValues); j += 2) {
                Case c = Base();
                c.regs[n] = kValues[i];
                if (m != n) c.regs[m] = kValues[j];
                c.t = uint32_t(i + j) & 1;
                cases.push_back(c);
                if (m == n) break;
            }
        return cases;
    }

    static std::vector<Case> AddressCases(uint32_t n, uint32_t m) {
        std::vector<Case> out;
        for (uint32_t a : kAddresses)
            for (uint32_t v : {0x80u, 0xFFFF8001u}) {
                Case c = Base();
                c.regs[0] = 8;
                c.regs[m] = a;
                if (n != m) c.regs[n] = n == 0 ? 8 : v;
                out.push_back(c);
            }
        return out;
    }

    static std::vector<std::pair<uint32_t, uint32_t>> Memory() {
        std::vector<std::pair<uint32_t, uint32_t>> memory;
        for (uint32_t i = 0; i < 0x80; ++i) memory.push_back({0x8C100000 + 4 * i, 0x9E3779B9u * (i + 1)});
        for (uint32_t i = 0; i < 4; ++i) memory.push_back({0x8CFFFFF0 + 4 * i, 0x80FF7F01u + i});
        return memory;
    }
};

uint16_t Encode(uint16_t f, uint32_t n, uint32_t m, bool store) {
    switch (f >> 12) {
    case 0x8: return uint16_t(f | (store ? n : m) << 4);
    case 0xC: return f;
    case 0x9:
    case 0xD: return uint16_t(f | n << 8);
    default: return uint16_t(f | n << 8 | m << 4);
    }
}

TEST_F(MmuTranslators, RegisterAndImmediateForms) {
    const uint16_t pairForms[] = {0x300C, 0x3008, 0x2009, 0x200B, 0x200A, 0x3000, 0x3002, 0x3003, 0x3006,
                                  0x3007, 0x2008, 0x200D, 0x0007, 0x200E, 0x200F, 0x6003, 0x6007, 0x600B,
                                  0x6009, 0x600C, 0x600D, 0x600E, 0x600F, 0x300D, 0x3005, 0x3004};
    const uint16_t oneForms[] = {0x4010, 0x4011, 0x4015, 0x4000, 0x4020, 0x4001, 0x4021, 0x4008,
                                 0x4018, 0x4028, 0x4009, 0x4019, 0x4029, 0x0029, 0x7080, 0x707F, 0xE080};
    const uint16_t r0Forms[] = {0xC980, 0xC97F, 0xCB80, 0xCA81, 0xC801, 0xC8FF, 0x8880, 0x887F};
    const uint16_t flags[] = {0x0008, 0x0018, 0x0009};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : pairForms)
            for (auto [n, m] : {std::pair{1u, 2u}, {4u, 4u}})
                EXPECT_EQ(Check("reg-reg", {uint16_t(f | n << 8 | m << 4)}, PairCases(n, m)), 0);
        for (uint16_t f : oneForms) EXPECT_EQ(Check("one register", {uint16_t(f | 3u << 8)}, PairCases(3, 3)), 0);
        for (uint16_t f : r0Forms) EXPECT_EQ(Check("R0 immediate", {f}, PairCases(0, 0)), 0);
        for (uint16_t f : flags) EXPECT_EQ(Check("flags", {0x0129, f, 0x0229}, PairCases(1, 1)), 0);
    }
}

// Every MOV addressing mode and the system-register moves through memory,
// over translated, missing, clean and read-only pages.
TEST_F(MmuTranslators, DataMovesOverTranslatedAddresses) {
    const uint16_t loads[] = {0x6000, 0x6001, 0x6002, 0x6004, 0x6005, 0x6006, 0x000C, 0x000D, 0x000E,
                              0x5003, 0x8403, 0x8502, 0xC404, 0xC504, 0xC604, 0x9002, 0xD002, 0xC702};
    const uint16_t stores[] = {0x2000, 0x2001, 0x2002, 0x2004, 0x2005, 0x2006, 0x0004, 0x0005,
                               0x0006, 0x1003, 0x8003, 0x8102, 0xC004, 0xC104, 0xC204};
    const uint16_t system[] = {0x400A, 0x401A, 0x402A, 0x401E, 0x000A, 0x001A, 0x002A, 0x0012, 0x4002,
                               0x4012, 0x4022, 0x4013, 0x4006, 0x4016, 0x4026, 0x4017, 0x00C3};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : loads)
            for (auto [n, m] : {std::pair{1u, 2u}, {2u, 2u}})
                EXPECT_EQ(Check("load", {Encode(f, n, m, false)}, AddressCases(n, m), Memory()), 0);
        for (uint16_t f : stores)
            for (auto [n, m] : {std::pair{2u, 1u}, {2u, 2u}})
                EXPECT_EQ(Check("store", {Encode(f, n, m, true)}, AddressCases(m, n), Memory()), 0);
        for (uint16_t f : system)
            EXPECT_EQ(Check("system register", {uint16_t(f | 1u << 8)}, AddressCases(3, 1), Memory()), 0);
    }
}

// Branches with their slots, taken and not taken, static and run-time
// targets, and a slot that faults.
TEST_F(MmuTranslators, BranchesAndTheirSlots) {
    const uint16_t forms[] = {0x8902, 0x8B02, 0x8D02, 0x8F02, 0xA002, 0xB002, 0x0123, 0x0103, 0x412B, 0x410B, 0x000B};
    const uint32_t at = LOAD_ADDRESS, target = LOAD_ADDRESS + 8;
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : forms)
            for (uint16_t slot : {uint16_t(0x7501), uint16_t(0x6362)})  // ADD #1,R5; MOV.L @R6,R3 (misses)
                for (uint32_t t = 0; t < 2; ++t) {
                    Case c = Base();
                    c.t = t;
                    c.regs[5] = 0;
                    c.regs[6] = 0x00300000;
                    c.regs[1] = f == 0x412B || f == 0x410B ? target : target - (at + 4);
                    EXPECT_EQ(Check("branch", {f, slot, 0x7502, SLEEP, 0x7504}, {c}), 0);
                }
    }
}

// FMOV to and from memory in both transfer sizes, with FD set, over the
// same addresses.
TEST_F(MmuTranslators, FloatingPointMoves) {
    const uint16_t forms[] = {0xF218, 0xF219, 0xF216, 0xF12A, 0xF12B, 0xF127, 0xF318, 0xF13A};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        std::vector<Case> cases;
        for (uint32_t mode : {0u, FPSCR_SZ, SR_FD})
            for (uint32_t a : kAddresses) {
                Case c = Base();
                c.regs[0] = 8;
                c.regs[1] = a & ~7u;
                c.regs[2] = a & ~7u;
                if (mode == SR_FD) c.srExtra = SR_FD;
                else c.fpscr = mode;
                for (uint32_t k = 0; k < 16; ++k) c.fr[k] = 0x3F800000u + k * 0x10001u;
                cases.push_back(c);
            }
        for (uint16_t f : forms) EXPECT_EQ(Check("float memory", {f}, cases, Memory()), 0);
    }
}

}  // namespace
