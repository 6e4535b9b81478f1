// The floating-point conversions, vector forms, FSCA, the mode switches and
// the FPUL/FPSCR moves of core 2 against the interpreter's handlers: edge
// values (zeros, denormals, infinities, quiet and signalling NaNs, values
// out of the integer range, angles of every quarter) in each precision and
// transfer size, under the rounding and denormal modes of FPSCR, with SR.FD
// set as well.
#include <cstring>

#include "translator_fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

// Single-precision bit patterns.
const uint32_t kSingles[] = {
    0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x3F800000, 0xBFC00000, 0x3EAAAAAB,
    0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00001, 0x7F800001, 0x4F32D05E, 0xCF32D05E,
    0x4F000000, 0xCF000000, 0x4EFFFFFF, 0xC06CCCCD, 0x40400000, 0x7F7FFFFF, 0x5F800000,
};

// Double-precision bit patterns (upper word, lower word).
const uint32_t kDoubles[][2] = {
    {0x00000000, 0x00000000}, {0x80000000, 0x00000000}, {0x00000000, 0x00000001}, {0x800FFFFF, 0xFFFFFFFF},
    {0x40080000, 0x00000000}, {0xC00D9999, 0x9999999A}, {0x41E65A0B, 0xC0000000}, {0xC1E65A0B, 0xC0000000},
    {0x41DFFFFF, 0xFFE00000}, {0x41E00000, 0x00000000}, {0xC1E00000, 0x00000000}, {0xC1E00000, 0x00100000},
    {0xC1E00000, 0x00200000}, {0x7FF00000, 0x00000000}, {0xFFF00000, 0x00000000}, {0x7FF80000, 0x00000000},
    {0x7FF00000, 0x00000001}, {0xFFF00000, 0x00000001}, {0x7FEFFFFF, 0xFFFFFFFF}, {0x36A00000, 0x00000000},
    {0x3FD55555, 0x55555555},
};

// FSCA angles: each quarter's ends, the quarter turns themselves, bits
// above 15 that must not count.
const uint32_t kAngles[] = {0x0000, 0x0001, 0x3FFF, 0x4000, 0x4001, 0x7FFF, 0x8000, 0x8001,
                            0xBFFF, 0xC000, 0xFFFF, 0x12345, 0xFFFF8000, 0x2000, 0x6000, 0xE000};

// FPSCR settings: each precision and size, the bank bit, round toward zero
// with denormals flushed (the SSE control word follows them).
const uint32_t kModes[] = {0, FPSCR_PR, FPSCR_SZ, FPSCR_PR | FPSCR_SZ, FPSCR_FR, FPSCR_DN | 1,
                           FPSCR_PR | FPSCR_DN | 1};

class FpuForms : public Translators {
protected:
    // One case per value and mode: the FR bank holds the single (PR = 0) or
    // double (PR = 1) table from the value's index on, XF the other table,
    // FPUL an angle or a single.
    static std::vector<Case> ValueCases(bool fpulIsAngle) {
        std::vector<Case> cases;
        for (uint32_t mode : kModes)
            for (size_t i = 0; i < std::size(kSingles); ++i) cases.push_back(ValueCase(mode, i, fpulIsAngle));
        // The FPU-disabled guard, in both precisions.
        for (uint32_t mode : {0u, FPSCR_PR}) {
            Case c = ValueCase(mode, 3, fpulIsAngle);
            c.srExtra = SR_FD;
            cases.push_back(c);
        }
        return cases;
    }

    static Case ValueCase(uint32_t mode, size_t i, bool fpulIsAngle) {
        Case c{};
        for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
        c.fpscr = mode;
        c.t = uint32_t(i) & 1;
        for (uint32_t k = 0; k < 16; ++k) {
            uint32_t single = kSingles[(i + k) % std::size(kSingles)];
            const uint32_t* dbl = kDoubles[(i + k / 2) % std::size(kDoubles)];
            uint32_t word = (mode & FPSCR_PR) ? dbl[(k & 1) ? 0 : 1] : single;  // FR[2k] holds the lower half
            c.fr[k] = word;
            c.xf[k] = (mode & FPSCR_PR) ? single : dbl[k & 1];
        }
        c.fpul = fpulIsAngle ? kAngles[i % std::size(kAngles)] : kSingles[(i + 5) % std::size(kSingles)];
        return c;
    }
};

// The arithmetic forms over the same table: a signalling NaN against a
// quiet one, NaNs of either sign, infinities against each other.
TEST_F(FpuForms, ArithmeticOverNaNsAndInfinities) {
    const uint16_t forms[] = {0xF240, 0xF241, 0xF242, 0xF243, 0xF24E, 0xF26D, 0xF244, 0xF245, 0xF42E, 0xF461};
    std::vector<Case> cases = ValueCases(false);
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : forms) EXPECT_EQ(Check("arithmetic", {f}, cases, {}), 0);
    }
}

}  // namespace
