// Every translator of the MMU set against the interpreter's handler of the
// same form, with translation on: edge values, addresses that translate,
// miss or hit a clean page, and each setting of the option word.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../sh4rec/translator_fixture.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint32_t VBR = 0x8C020000;

const uint32_t kMmuOptionWords[] = {0x00000, 0x01C00, 0x11C00, 0x15C00, 0x15C02, 0x15C1C};
const uint32_t kMmuValues[] = {0,          1,          0x7F,       0x80,       0xFFFF,     0x8000,    0x7FFFFFFF,
                               0x80000000, 0xFFFFFFFF, 0x12345678, 31,         0xFFFFFFE0, 0xFFFFFFE1};

// Data addresses: RAM through P1 and P2, its end, the BIOS, a page mapped
// by the TLB, an unmapped page (TLB miss), a clean page (initial write) and
// a privileged read-only page (protection violation on writes).
const uint32_t kAddresses[] = {0x8C100010, 0xAC100021, 0x8CFFFFFC, 0xA0000100,
                               0x00100040, 0x00300010, 0x00200020, 0x00400030};

// The translator tables' case with the GBR the GBR forms address.
struct MmuCase : Case {
    uint32_t gbr = 0x00100100;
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

    // Until SLEEP, or one run of `budget` instructions.
    Snapshot RunOn(RunFn core, const std::vector<uint16_t>& code, const MmuCase& c,
                   const std::vector<std::pair<uint32_t, uint32_t>>& memory, int32_t budget = 0) {
        MapPages();
        std::memset(&g_Sh4Registers, 0, sizeof g_Sh4Registers);
        std::memcpy(g_Sh4Registers.R, c.regs, sizeof c.regs);
        g_Sh4Registers.SR = 0x700000F0 | (c.t & 1) | c.srExtra;
        g_Sh4Registers.FPSCR = c.fpscr;
        g_Sh4Registers.FPUL = c.fpul;
        std::memcpy(g_Sh4Registers.FR, c.fr, sizeof c.fr);
        std::memcpy(g_Sh4Registers.XF, c.xf, sizeof c.xf);
        g_Sh4Registers.GBR = c.gbr;
        g_Sh4Registers.SSR = 0x700000F1;
        g_Sh4Registers.SPC = g_Sh4Registers.PR;
        g_Sh4Registers.SGR = 0x5A5A1234;
        g_Sh4Registers.DBR = 0x8C0A0000;
        for (uint32_t i = 0; i < 8; ++i) g_Sh4Registers.Bank[i] = 0xB0000000u + i;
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
        int64_t n = budget > 0 ? core(budget) : RunUntilSleepOn(core, 100000);
        Snapshot s = Take(0x8C100000, 0x200, n);
        for (uint32_t i = 0xFFFFF0; i < 0x1000000; ++i) s.ram.push_back(MMAP::g_Ram[i]);
        s.ram.push_back(uint8_t(g_Sh4OnChip.ccn[CCN_TEA]));
        return s;
    }

    // Core 0 and core 2 on every case; a fault leaves its block with half
    // its count, so counts are not compared.
    int Check(const char* what, std::vector<uint16_t> body, const std::vector<MmuCase>& cases,
              const std::vector<std::pair<uint32_t, uint32_t>>& memory = {}) {
        body.push_back(SLEEP);
        int failures = 0;
        for (const MmuCase& c : cases) {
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

    static MmuCase Base() {
        MmuCase c{};
        for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
        return c;
    }

    static std::vector<MmuCase> PairCases(uint32_t n, uint32_t m) {
        std::vector<MmuCase> cases;
        for (size_t i = 0; i < std::size(kMmuValues); ++i)
            for (size_t j = 0; j < std::size(kMmuValues); j += 2) {
                MmuCase c = Base();
                c.regs[n] = kMmuValues[i];
                if (m != n) c.regs[m] = kMmuValues[j];
                c.t = uint32_t(i + j) & 1;
                cases.push_back(c);
                if (m == n) break;
            }
        return cases;
    }

    static std::vector<MmuCase> AddressCases(uint32_t n, uint32_t m) {
        std::vector<MmuCase> out;
        for (uint32_t a : kAddresses)
            for (uint32_t v : {0x80u, 0xFFFF8001u}) {
                MmuCase c = Base();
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


TEST_F(MmuTranslators, RegisterAndImmediateForms) {
    const uint16_t pairForms[] = {0x300C, 0x3008, 0x2009, 0x200B, 0x200A, 0x3000, 0x3002, 0x3003, 0x3006,
                                  0x3007, 0x2008, 0x200D, 0x0007, 0x200E, 0x200F, 0x6003, 0x6007, 0x600B,
                                  0x6009, 0x600C, 0x600D, 0x600E, 0x600F, 0x300D, 0x3005, 0x3004,
                                  0x6008, 0x200C, 0x2007, 0x400C, 0x400D, 0x300E, 0x300A, 0x600A,
                                  0x300F, 0x300B};
    const uint16_t oneForms[] = {0x4010, 0x4011, 0x4015, 0x4000, 0x4020, 0x4001, 0x4021, 0x4008,
                                 0x4018, 0x4028, 0x4009, 0x4019, 0x4029, 0x0029, 0x7080, 0x707F, 0xE080,
                                 0x4004, 0x4005, 0x4024, 0x4025};
    const uint16_t r0Forms[] = {0xC980, 0xC97F, 0xCB80, 0xCA81, 0xC801, 0xC8FF, 0x8880, 0x887F};
    const uint16_t flags[] = {0x0008, 0x0018, 0x0009, 0x0048, 0x0058, 0x0028, 0x0019};
    for (uint32_t w : kMmuOptionWords) {
        Prepare(w);
        for (uint16_t f : pairForms)
            for (auto [n, m] : {std::pair{1u, 2u}, {4u, 4u}})
                EXPECT_EQ(Check("reg-reg", {uint16_t(f | n << 8 | m << 4)}, PairCases(n, m)), 0);
        for (uint16_t f : oneForms) EXPECT_EQ(Check("one register", {uint16_t(f | 3u << 8)}, PairCases(3, 3)), 0);
        for (uint16_t f : r0Forms) EXPECT_EQ(Check("R0 immediate", {f}, PairCases(0, 0)), 0);
        for (uint16_t f : flags) EXPECT_EQ(Check("flags", {0x0129, f, 0x0229}, PairCases(1, 1)), 0);
    }
}

// A T that a later compare of the block overwrites is left unwritten only
// where nothing in between reads it or can fault: a T reader, a load that
// misses or hits a protected page, or a floating-point form with FD set in
// between sees the first compare's T (and so does the exception's SSR).
TEST_F(MmuTranslators, TOverwrittenLaterInTheBlock) {
    const uint16_t first = 0x3110;   // CMP/EQ R1,R1: T = 1
    const uint16_t second = 0x3120;  // CMP/EQ R2,R1: T = 0
    const uint16_t add = 0x331C;     // ADD R1,R3: reads no T, cannot fault
    const uint16_t between[] = {add, 0x331E /* ADDC R1,R3 */, 0x0329 /* MOVT R3 */, 0x4324 /* ROTCL R3 */,
                                0x3634 /* DIV1 R3,R6 */, 0x6432 /* MOV.L @R3,R4 */, 0xF54C /* FMOV FR4,FR5 */};
    std::vector<MmuCase> cases;
    for (uint32_t a : kAddresses)
        for (uint32_t fd : {0u, SR_FD}) {
            MmuCase c = Base();
            c.regs[3] = a;
            c.srExtra = fd;
            cases.push_back(c);
        }
    for (uint32_t w : kMmuOptionWords) {
        Prepare(w);
        for (uint16_t op : between) {
            EXPECT_EQ(Check("between", {first, op, second}, cases, Memory()), 0);
            EXPECT_EQ(Check("among others", {first, add, op, add, second}, cases, Memory()), 0);
        }
    }
}

// The compare that overwrites an unwritten T joins the block even past the
// block's instruction limit: a grant that ends with the block leaves the
// interpreter's T after as many instructions.
TEST_F(MmuTranslators, BlockReachesTheOverwritingCompare) {
    std::vector<uint16_t> code(247, 0x7501);  // ADD #1,R5
    for (uint16_t op : {0x3110, 0x7501, 0x7501, 0x3120, 0x7501}) code.push_back(uint16_t(op));
    code.push_back(SLEEP);
    Prepare(0x15C00);
    Snapshot got = RunOn(SH4::RunRecompiler, code, Base(), {}, 250);
    Snapshot want = RunOn(SH4::RunInterpreter, code, Base(), {}, int32_t(got.count));
    EXPECT_EQ(got.count, 251) << "the block runs on to the second compare";
    EXPECT_EQ(Compare(want, got), "");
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
    for (uint32_t w : kMmuOptionWords) {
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
    for (uint32_t w : kMmuOptionWords) {
        Prepare(w);
        for (uint16_t f : forms)
            for (uint16_t slot : {uint16_t(0x7501), uint16_t(0x6362)})  // ADD #1,R5; MOV.L @R6,R3 (misses)
                for (uint32_t t = 0; t < 2; ++t) {
                    MmuCase c = Base();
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
    for (uint32_t w : kMmuOptionWords) {
        Prepare(w);
        std::vector<MmuCase> cases;
        for (uint32_t mode : {0u, FPSCR_SZ, SR_FD})
            for (uint32_t a : kAddresses) {
                MmuCase c = Base();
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

// DIV0S and DIV1 from every Q, M and T, with m = n taking the divisor from
// Rn before its shift.
TEST_F(MmuTranslators, DivisionSteps) {
    for (uint32_t w : {0x00000u, 0x15C02u}) {
        Prepare(w);
        std::vector<MmuCase> cases;
        for (uint32_t qm : {0u, SR_Q, SR_M, SR_Q | SR_M})
            for (MmuCase c : PairCases(1, 2)) {
                c.srExtra = qm;
                cases.push_back(c);
            }
        for (uint16_t f : {uint16_t(0x3124), uint16_t(0x3114), uint16_t(0x2127)})
            EXPECT_EQ(Check("division", {f}, cases), 0);
        EXPECT_EQ(Check("division, one register", {0x3444, 0x3444}, cases), 0);
    }
}

// MAC.L and MAC.W over translated, missing and clean pages, with S clear
// and set (from near the saturation limits), m = n included.
TEST_F(MmuTranslators, MultiplyAccumulate) {
    for (uint32_t w : {0x00000u, 0x15C00u}) {
        Prepare(w);
        std::vector<MmuCase> cases;
        for (uint32_t s : {0u, SR_S})
            for (uint32_t a : kAddresses)
                for (uint32_t b : {kAddresses[0], kAddresses[4], kAddresses[5]}) {
                    MmuCase c = Base();
                    c.srExtra = s;
                    c.regs[1] = b;
                    c.regs[2] = a;
                    cases.push_back(c);
                }
        for (uint16_t f : {uint16_t(0x012F), uint16_t(0x412F), uint16_t(0x022F), uint16_t(0x422F)})
            EXPECT_EQ(Check("multiply-accumulate", {f, f}, cases, Memory()), 0);
    }
}

// TAS.B and the GBR byte forms: one translation each, read and written at
// the same physical byte.
TEST_F(MmuTranslators, ByteReadModifyWrite) {
    for (uint32_t w : {0x00000u, 0x15C00u}) {
        Prepare(w);
        std::vector<MmuCase> cases;
        for (uint32_t a : kAddresses)
            for (uint32_t r0 : {0u, 3u, 0x41u}) {
                MmuCase c = Base();
                c.regs[0] = r0;
                c.regs[1] = a + r0;
                c.gbr = a;
                cases.push_back(c);
            }
        for (uint16_t f : {uint16_t(0x411B), uint16_t(0xCC81), uint16_t(0xCC00), uint16_t(0xCD0F), uint16_t(0xCEF0),
                           uint16_t(0xCF81)})
            EXPECT_EQ(Check("byte read-modify-write", {f, f}, cases, Memory()), 0);
    }
}

// The privileged control-register moves and the FPUL/FPSCR moves, to and
// from registers and memory, with FD clear and set.
TEST_F(MmuTranslators, ControlAndFpuRegisterMoves) {
    const uint16_t privileged[] = {0x0102, 0x0122, 0x0132, 0x0142, 0x013A, 0x01FA, 0x01C2, 0x4103, 0x4123,
                                   0x4133, 0x4143, 0x4132, 0x41F2, 0x41B3, 0x412E, 0x413E, 0x414E, 0x41FA,
                                   0x41DE, 0x4127, 0x4137, 0x4147, 0x41F6, 0x41A7};
    const uint16_t fpu[] = {0x015A, 0x016A, 0x4152, 0x4162, 0x415A, 0x416A, 0x4156, 0x4166};
    std::vector<std::pair<uint32_t, uint32_t>> memory = Memory();
    for (auto& [a, v] : memory) v &= 0x003C0003;  // FPSCR values: RM, DN, PR, SZ (not FR)
    for (uint32_t w : {0x00000u, 0x15C00u, 0x11C00u}) {
        Prepare(w);
        std::vector<MmuCase> cases = AddressCases(3, 1);
        for (MmuCase c : AddressCases(3, 1)) {
            c.srExtra = SR_FD;
            cases.push_back(c);
        }
        for (uint16_t f : privileged) EXPECT_EQ(Check("control register", {f}, cases, Memory()), 0);
        for (uint16_t f : fpu) EXPECT_EQ(Check("fpu register", {f}, cases, memory), 0);
    }
    // SR from a register and from memory: bank switch, Q, M, S, T and FD.
    for (uint32_t sr : {0x700000F0u, 0x500003F3u, 0x70008002u, 0x40000101u}) {
        Prepare(0x15C00);
        std::vector<MmuCase> cases;
        for (uint32_t a : {0x8C100000u, 0x00100004u, 0x00300000u}) {  // RAM, mapped onto it, missing
            MmuCase c = Base();
            c.regs[1] = a;
            c.regs[2] = sr;
            cases.push_back(c);
        }
        std::vector<std::pair<uint32_t, uint32_t>> srWords = {{0x8C100000, sr}, {0x8C100004, sr}};
        EXPECT_EQ(Check("LDC SR", {0x420E, 0x0329}, cases), 0);
        EXPECT_EQ(Check("LDC.L SR", {0x4107, 0x0329}, cases, srWords), 0);
    }
}

// RTE with its slot, TRAPA, LDTLB, PREF (store queues among the addresses)
// and the cache operations, which keep only their translation.
TEST_F(MmuTranslators, SystemInstructions) {
    for (uint32_t w : {0x00000u, 0x15C02u}) {
        Prepare(w);
        std::vector<MmuCase> cases = AddressCases(3, 1);
        for (uint32_t sq : {0xE0000000u, 0xE0000020u}) {
            MmuCase c = Base();
            c.regs[1] = sq;
            cases.push_back(c);
        }
        for (uint16_t f : {uint16_t(0x0183), uint16_t(0x0193), uint16_t(0x01A3), uint16_t(0x01B3), uint16_t(0xC320),
                           uint16_t(0x0038)})
            EXPECT_EQ(Check("system", {f, 0x7301}, cases, Memory()), 0);
        EXPECT_EQ(Check("RTE", {0x002B, 0x7301}, cases), 0);
        EXPECT_EQ(Check("RTE, faulting slot", {0x002B, 0x6312}, cases, Memory()), 0);
    }
}

// The floating-point arithmetic in both precisions, FD set, the edge values
// of FTRC (2^31, infinities, NaNs), quiet and signalling NaNs of both signs
// and FSCA's quarters.
TEST_F(MmuTranslators, FloatingPointArithmetic) {
    const uint32_t singles[] = {0x3FC00000, 0xC0100000, 0x00000000, 0x80000000, 0x7F800000, 0xFF800000,
                                0x7FC00000, 0x0001B4F8, 0xFFC00000, 0x4F32D05E, 0xCF32D05E, 0x4EFFFFFF,
                                0x4F000000, 0xCF000000, 0x3EAAAAAB, 0x47800100, 0x7F800001, 0x7FC00001,
                                0xFF800002};
    const uint64_t doubles[] = {0x41E0000000000000, 0x41DFFFFFFFE00000, 0xC1E0000000200000, 0x7FF0000000000000,
                                0x7FF0000000000001, 0x7FF8000000000000, 0xFFF8000000000000, 0xFFF0000000000000,
                                0x7E37E43C8800759C, 0x800012D687E3D3C0, 0x400D99999999999A, 0xC1E0000000000000};
    const uint16_t forms[] = {0xF240, 0xF241, 0xF242, 0xF243, 0xF244, 0xF245, 0xF24E, 0xF24C, 0xF26D, 0xF24D,
                              0xF25D, 0xF28D, 0xF29D, 0xF20D, 0xF21D, 0xF22D, 0xF23D, 0xF27D, 0xF2AD, 0xF2BD,
                              0xF6ED, 0xF9ED, 0xF2FD, 0xF4FD, 0xF5FD, 0xF9FD, 0xF3FD, 0xFBFD};
    const uint32_t angles[] = {0, 0x4000, 0x8000, 0xC000, 0x12345, 0x3FFF, 0xFFFF};
    for (uint32_t w : {0x00000u, 0x15C1Cu}) {
        Prepare(w);
        std::vector<MmuCase> cases;
        for (uint32_t mode : {0u, FPSCR_PR, FPSCR_SZ, FPSCR_PR | FPSCR_SZ, SR_FD})
            for (size_t i = 0; i < std::size(singles); ++i) {
                MmuCase c = Base();
                c.t = uint32_t(i) & 1;
                if (mode == SR_FD) c.srExtra = SR_FD;
                else c.fpscr = mode;
                for (uint32_t k = 0; k < 16; ++k) {
                    c.fr[k] = singles[(i + k) % std::size(singles)];
                    c.xf[k] = singles[(i + 3 * k + 1) % std::size(singles)];
                }
                if (mode & FPSCR_PR)
                    for (uint32_t k = 0; k < 8; ++k) {
                        uint64_t d = doubles[(i + k) % std::size(doubles)];
                        c.fr[2 * k] = uint32_t(d);
                        c.fr[2 * k + 1] = uint32_t(d >> 32);
                    }
                c.fpul = i < std::size(angles) ? angles[i] : uint32_t(-7 * int32_t(i) + 3);
                cases.push_back(c);
            }
        for (uint16_t f : forms) EXPECT_EQ(Check("float", {f}, cases), 0);
        // Forms after the block's FD check fold their PC updates: a TLB miss
        // after them still records its own address. The run also meets NaNs
        // from both operand sides, whose sign follows the x87 operand roles.
        EXPECT_EQ(Check("float run, then a miss", {0xF240, 0xF24D, 0xF241, 0x6362}, cases), 0);
    }
}

}  // namespace
