// Floating-point instructions run by guest programs over tables of edge
// values, checked against host IEEE arithmetic: double-precision
// intermediates, round to nearest, one rounding to single at the store.
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "periph_fixture.h"
#include "sh4/fpu.h"
#include "sh4/opcodes.h"
#include "tests/sh4/guest_inputs.h"

using namespace periph;

namespace {

// Expected FTRC: truncation, NaN and anything below -2^31 to 0x80000000,
// 2^31 and above to 0x7FFFFFFF.
uint32_t TruncRef(double v) {
    if (std::isnan(v)) return 0x80000000u;
    if (v >= 2147483648.0) return 0x7FFFFFFFu;
    if (v <= -2147483649.0) return 0x80000000u;
    return uint32_t(int32_t(std::trunc(v)));
}

// Results match bit for bit, or are both NaN (the NaN payload is the host's).
::testing::AssertionResult SameFloat(uint32_t got, float want) {
    float g = Float(got);
    if (std::isnan(want) ? std::isnan(g) : got == Bits(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " (" << g << ") want 0x"
                                         << Bits(want) << " (" << want << ")";
}
::testing::AssertionResult SameDouble(uint32_t hi, uint32_t lo, double want) {
    uint64_t got = (uint64_t(hi) << 32) | lo;
    double g = Double(got);
    if (std::isnan(want) ? std::isnan(g) : got == Bits(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "got 0x" << got << " (" << g << ") want 0x"
                                         << Bits(want) << " (" << want << ")";
}

class FpuTest : public PeriphFixture {
protected:
    void UseFtrcHandler(SH4::Handler h) {
        for (uint32_t m = 0; m < 16; ++m) SH4::g_HandlerTable[0xF03D | (m << 8)] = h;
    }
};
class FpuGuest : public sh4test::OnEveryCore<FpuTest> {};
SH4_TEST_ON_EVERY_CORE(FpuGuest);

TEST_P(FpuGuest, SinglePrecisionFormsMatchHostArithmetic) {
    const sh4test::FpuSingleRecords records = sh4test::MakeFpuSingleRecords();
    const std::vector<float>& a = records.a;
    const std::vector<float>& b = records.b;
    const std::vector<float>& c = records.c;
    const sh4test::GuestInput in = records.Input();
    constexpr uint32_t WORDS = 15;
    for (SH4::Handler ftrc : {SH4::OpFtrc, SH4::OpFtrcSse3}) {
        UseFtrcHandler(ftrc);
        std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
        LoadGuest("fpu_single");
        in.Store();
        StartAt(LOAD_ADDRESS);
        ASSERT_GT(RunUntilSleep(), 0);
        for (size_t k = 0; k < a.size(); ++k) {
            double x = a[k], y = b[k], z = c[k];
            uint32_t o = uint32_t(k) * WORDS;
            SCOPED_TRACE("record " + std::to_string(k) + ": a=" + std::to_string(a[k]) +
                         " b=" + std::to_string(b[k]) + " c=" + std::to_string(c[k]));
            EXPECT_TRUE(SameFloat(Output(o + 0), float(x + y))) << "FADD";
            EXPECT_TRUE(SameFloat(Output(o + 1), float(x - y))) << "FSUB";
            EXPECT_TRUE(SameFloat(Output(o + 2), float(x * y))) << "FMUL";
            EXPECT_TRUE(SameFloat(Output(o + 3), float(x / y))) << "FDIV";
            // Unordered compares equal and not greater.
            bool unordered = std::isnan(x) || std::isnan(y);
            EXPECT_EQ(Output(o + 4), (unordered || x == y) ? 1u : 0u) << "FCMP/EQ";
            EXPECT_EQ(Output(o + 5), x > y ? 1u : 0u) << "FCMP/GT";
            EXPECT_TRUE(SameFloat(Output(o + 6), float(std::sqrt(x)))) << "FSQRT";
            EXPECT_TRUE(SameFloat(Output(o + 7), float(z * y + x))) << "FMAC";
            EXPECT_EQ(Output(o + 8), TruncRef(x)) << "FTRC";
            EXPECT_TRUE(SameFloat(Output(o + 9), float(int32_t(Bits(b[k]))))) << "FLOAT";
            EXPECT_TRUE(SameFloat(Output(o + 10), float(1.0 / std::sqrt(x)))) << "FSRRA";
            EXPECT_EQ(Output(o + 11), Bits(a[k]) ^ 0x80000000u) << "FNEG";
            EXPECT_EQ(Output(o + 12), Bits(a[k]) & 0x7FFFFFFFu) << "FABS";
            uint64_t wide = Bits(double(a[k]));
            if (!std::isnan(x)) {
                EXPECT_EQ(Output(o + 13), uint32_t(wide >> 32)) << "FCNVSD high";
                EXPECT_EQ(Output(o + 14), uint32_t(wide)) << "FCNVSD low";
            }
        }
        if (HasFailure()) break;
    }
}

TEST_P(FpuGuest, DoublePrecisionFormsMatchHostArithmetic) {
    const std::vector<double>& vals = sh4test::FpuDoubleValues();
    LoadGuest("fpu_double");
    sh4test::FpuDoubleInput().Store();
    ASSERT_GT(RunUntilSleep(), 0);
    constexpr uint32_t WORDS = 16;
    uint32_t k = 0;
    for (double x : vals)
        for (double y : vals) {
            uint32_t o = k++ * WORDS;
            SCOPED_TRACE("a=" + std::to_string(x) + " b=" + std::to_string(y));
            EXPECT_TRUE(SameDouble(Output(o + 0), Output(o + 1), x + y)) << "FADD";
            EXPECT_TRUE(SameDouble(Output(o + 2), Output(o + 3), x - y)) << "FSUB";
            EXPECT_TRUE(SameDouble(Output(o + 4), Output(o + 5), x * y)) << "FMUL";
            EXPECT_TRUE(SameDouble(Output(o + 6), Output(o + 7), x / y)) << "FDIV";
            bool unordered = std::isnan(x) || std::isnan(y);
            EXPECT_EQ(Output(o + 8), (unordered || x == y) ? 1u : 0u) << "FCMP/EQ";
            EXPECT_EQ(Output(o + 9), x > y ? 1u : 0u) << "FCMP/GT";
            EXPECT_TRUE(SameDouble(Output(o + 10), Output(o + 11), std::sqrt(x))) << "FSQRT";
            EXPECT_EQ(Output(o + 12), TruncRef(x)) << "FTRC";
            EXPECT_TRUE(SameFloat(Output(o + 13), float(x))) << "FCNVDS";
            EXPECT_TRUE(SameDouble(Output(o + 14), Output(o + 15), double(int32_t(uint32_t(Bits(y))))))
                << "FLOAT";
        }
}

// Reference sine of the quarter-period table: the angle rounded to single.
float SineRef(uint32_t i) { return float(std::sin(double(float(i * 9.587379924285257e-05)))); }

// Expected FSCA sine of a 16-bit angle, mirrored as the instruction does.
float FscaSineRef(uint32_t a) {
    uint32_t k = (a & 0x4000) ? ~a : a;
    float s = SineRef(k & 0x3FFF);
    return (a & 0x8000) ? -s : s;
}

TEST_P(FpuGuest, VectorsBanksPairsAndFsca) {
    const sh4test::FpuMiscInput input;
    const std::vector<uint32_t>& angles = input.angles;
    const float *xf = input.xf, *fv0 = input.fv0, *fv4 = input.fv4, *fv8 = input.fv8;
    LoadGuest("fpu_misc");
    input.Input().Store();
    ASSERT_GT(RunUntilSleep(), 0);

    uint32_t o = 0;
    for (uint32_t a : angles) {
        SCOPED_TRACE("angle " + std::to_string(a));
        uint32_t x = a & 0xFFFF;
        float s = Float(Output(o)), c = Float(Output(o + 1));
        float ws = FscaSineRef(x), wc = FscaSineRef((x + 0x4000) & 0xFFFF);
        // The table comes from the x87 sine: within one unit of the last place.
        EXPECT_LE(std::fabs(s - ws), std::fabs(std::nextafter(ws, 2.0f) - ws));
        EXPECT_LE(std::fabs(c - wc), std::fabs(std::nextafter(wc, 2.0f) - wc));
        EXPECT_EQ(Output(o) >> 31, (x >> 15) & 1) << "sign";
        o += 2;
    }
    // FSCA 0: sine 0.0, cosine the last table entry; FSCA 0x8000: sine -0.0.
    EXPECT_EQ(Output(0), 0x00000000u);
    EXPECT_EQ(Output(1), Bits(SH4::g_FscaTable[0x3FFF]));
    EXPECT_EQ(Output(14), 0x80000000u);

    // FIPR FV4,FV0 writes only FR3.
    double dot = 0;
    for (int i = 0; i < 4; ++i) dot += double(fv4[i]) * double(fv0[i]);
    EXPECT_EQ(Output(o + 0), Bits(fv0[0]));
    EXPECT_EQ(Output(o + 1), Bits(fv0[1]));
    EXPECT_EQ(Output(o + 2), Bits(fv0[2]));
    EXPECT_EQ(Output(o + 3), Bits(float(dot)));
    // FTRV: element (row, column) of XMTRX is XF(4 * column + row).
    for (int row = 0; row < 4; ++row) {
        double sum = 0;
        for (int col = 0; col < 4; ++col) sum += double(xf[4 * col + row]) * double(fv8[col]);
        EXPECT_EQ(Output(o + 4 + row), Bits(float(sum))) << "FTRV row " << row;
    }
    o += 8;
    // The pair loaded into DR0 and moved to XD4 reads as FR4, FR5 after FRCHG.
    EXPECT_EQ(Output(o + 0), 0x11111111u);
    EXPECT_EQ(Output(o + 1), 0x22222222u);
    // FMOV.S to the odd FR7 leaves FR6.
    EXPECT_EQ(Output(o + 2), 0x33333333u);
    EXPECT_EQ(Output(o + 3), Bits(fv4[2]));
    // The pre-decrement pair store: FR0 at the lower address, FR1 above it.
    EXPECT_EQ(Output(o + 4), 0x11111111u);
    EXPECT_EQ(Output(o + 5), 0x22222222u);
    EXPECT_EQ(Output(o + 6), OUTPUT + 4 * (o + 4)) << "decremented register";
    EXPECT_EQ(Output(o + 7), 0x00000000u);
    EXPECT_EQ(Output(o + 8), 0x3F800000u);
    // The guest left the banks as it found them.
    EXPECT_EQ(g_Sh4Registers.FPSCR & (FPSCR_FR | FPSCR_SZ), 0u);
}

TEST_F(FpuTest, FpuDisabledRaisesBeforeAnyChange) {
    g_Sh4Registers.VBR = 0x8C000000;
    g_Sh4Registers.FR[3 ^ 1] = 0x12345678;
    g_Sh4Registers.SR |= SR_FD;
    struct Case {
        std::vector<uint16_t> code;
        uint32_t expevt;
        uint32_t spc;
    };
    // FLDI0 FR3 alone, and in the slot of a BRA.
    const Case cases[] = {{{0xF38D}, 0x800, LOAD_ADDRESS}, {{0xA001, 0xF38D}, 0x820, LOAD_ADDRESS}};
    for (const Case& c : cases) {
        LoadCode(c.code);
        StartAt(LOAD_ADDRESS);
        g_Sh4Registers.SR |= SR_FD;
        SH4::Step();
        if (c.code.size() > 1) SH4::Step();
        EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], c.expevt);
        EXPECT_EQ(g_Sh4Registers.SPC, c.spc);
        EXPECT_EQ(g_Sh4Registers.PC, 0x8C000100u);
        EXPECT_EQ(g_Sh4Registers.FR[3 ^ 1], 0x12345678u);
        g_Sh4Registers.SR &= ~SR_BL;
    }
}

// "ROM\FSCA.bin" replaces the computed table only when it is complete.
TEST_F(FpuTest, FscaTableFileReplacesTheComputedTable) {
    PrivateDirectory dir;
    ASSERT_TRUE(dir.ok());
    ::mkdir("ROM", 0755);
    std::vector<float> table(16384);
    for (int i = 0; i < 16384; ++i) table[size_t(i)] = float(i);
    auto write = [&](size_t bytes) {
        FILE* f = std::fopen("ROM/FSCA.bin", "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(table.data(), 1, bytes, f);
        std::fclose(f);
    };
    write(65535);
    SH4::LoadFscaTable();
    EXPECT_EQ(Bits(SH4::g_FscaTable[5]), Bits(SineRef(5)));
    write(65536);
    SH4::LoadFscaTable();
    for (int i = 0; i < 16384; i += 1111) EXPECT_EQ(SH4::g_FscaTable[i], float(i));
    // FSCA reads the table: angle 5 gives entry 5, angle 0x4000 - 5 too.
    LoadCode({0xF4FD});
    g_Sh4Registers.FPUL = 5;
    StartAt(LOAD_ADDRESS);
    SH4::Step();
    EXPECT_EQ(Float(g_Sh4Registers.FR[4 ^ 1]), 5.0f);
    EXPECT_EQ(Float(g_Sh4Registers.FR[5 ^ 1]), float(0x3FFF - 5));
    std::remove("ROM/FSCA.bin");
    SH4::LoadFscaTable();
    EXPECT_EQ(Bits(SH4::g_FscaTable[5]), Bits(SineRef(5)));
}

}  // namespace
