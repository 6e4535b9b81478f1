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

// FTRC, FCNVSD, FCNVDS, FSRRA, FIPR and FTRV over the value table, with
// register fields that are odd, equal or at the ends of the bank.
TEST_F(FpuForms, ConversionsAndVectorForms) {
    const uint16_t forms[] = {
        0xF23D, 0xF33D, 0xFE3D,  // FTRC FR2/DR2, FR3 (DR2 under PR), FR14
        0xF2AD, 0xF3AD,          // FCNVSD FPUL,DR2 (and the odd field)
        0xF2BD, 0xFFBD,          // FCNVDS DR2,FPUL; DR14 by the odd field
        0xF27D, 0xFF7D,          // FSRRA FR2, FR15
        0xF4ED, 0xFAED, 0xFCED,  // FIPR FV0,FV4; FV8,FV8; FV0,FV12
        0xF1FD, 0xF5FD, 0xFDFD,  // FTRV XMTRX,FV0/FV4/FV12
    };
    std::vector<Case> cases = ValueCases(false);
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : forms) EXPECT_EQ(Check("fpu", {f}, cases, {}), 0);
        // Two in a row: the x87 stack and the control word are left as found.
        EXPECT_EQ(Check("fpu pair", {0xF23D, 0xF5FD, 0xF33D, 0xF27D, 0xF4ED}, cases, {}), 0);
    }
}

// FTRC's results themselves, on core 2 with SSE and without: truncation
// toward zero, saturation at both ends, NaN as the negative limit.
TEST_F(FpuForms, FtrcTruncatesAndSaturates) {
    struct Expect {
        bool pr;
        uint32_t upper, lower, fpul;
    };
    const Expect table[] = {
        {false, 0x40400000, 0, 3},          {false, 0xC06CCCCD, 0, 0xFFFFFFFD},  // 3.0, -3.7
        {false, 0x4F32D05E, 0, 0x7FFFFFFF}, {false, 0xCF32D05E, 0, 0x80000000},  // +-3e9
        {false, 0x7FC00000, 0, 0x80000000}, {false, 0x7F800000, 0, 0x7FFFFFFF},  // NaN, +inf
        {false, 0xFF800000, 0, 0x80000000}, {false, 0x80000001, 0, 0},           // -inf, -denormal
        {true, 0x40080000, 0, 3},           {true, 0xC00D9999, 0x9999999A, 0xFFFFFFFD},
        {true, 0x41E65A0B, 0xC0000000, 0x7FFFFFFF}, {true, 0xC1E65A0B, 0xC0000000, 0x80000000},
        {true, 0x41DFFFFF, 0xFFE00000, 0x7FFFFFFF}, {true, 0xC1E00000, 0x00100000, 0x80000000},
        {true, 0x7FF00000, 0x00000001, 0x80000000}, {true, 0x7FF00000, 0, 0x7FFFFFFF},
    };
    for (uint32_t w : {0x15C00u, 0x15C0Cu}) {
        Prepare(w);
        for (const Expect& e : table) {
            Case c = ValueCase(e.pr ? FPSCR_PR : 0, 0, false);
            c.fr[5] = e.upper;  // FR4, the upper half of DR4
            c.fr[4] = e.lower;
            SH4::FlushBlocks();
            RunOn(SH4::RunRecompiler, Build({0xF43D}, Operands::Memory, c, {}), c, 0x8C100000, 0x10, {});
            EXPECT_EQ(g_Sh4Registers.FPUL, e.fpul)
                << std::hex << "operand 0x" << e.upper << ":" << e.lower << " options 0x" << w;
        }
    }
}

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

// FSCA over the angle table, into DR0, DR2 and DR14.
TEST_F(FpuForms, SineAndCosineTable) {
    std::vector<Case> cases = ValueCases(true);
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : {0xF0FD, 0xF2FD, 0xFEFD}) EXPECT_EQ(Check("fsca", {f}, cases, {}), 0);
    }
}

// FSCHG ends its block: the FMOV after it is built for the new SZ. FRCHG
// swaps the banks at run time inside the block, and the arithmetic after it
// reads the other bank.
TEST_F(FpuForms, ModeSwitches) {
    std::vector<Case> cases = ValueCases(false);
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        EXPECT_EQ(Check("fschg", {0xF3FD, 0xF20C, 0xF3FD, 0xF46C}, cases, {}), 0);
        EXPECT_EQ(Check("frchg", {0xF240, 0xFBFD, 0xF240, 0xF64C, 0xFBFD, 0xF282}, cases, {}), 0);
    }
}

// A mode switch in the delay slot of a conditional branch, taken and not:
// both paths go on under the new SZ (or PR).
TEST_F(FpuForms, ModeSwitchInADelaySlot) {
    // BT/S or BF/S over one FMOV; the slot switches; FMOV DR0,DR2 and
    // FMOV DR4,DR6 follow.
    std::vector<Case> cases;
    for (uint32_t mode : {0u, FPSCR_SZ, FPSCR_PR})
        for (uint32_t t = 0; t < 2; ++t) {
            Case c = FpuForms::ValueCase(mode, 4, false);
            c.t = t;
            c.regs[1] = mode ^ FPSCR_SZ ^ FPSCR_PR;
            cases.push_back(c);
        }
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t branch : {0x8D01, 0x8F01})
            for (uint16_t slot : {0xF3FD, 0x416A})
                EXPECT_EQ(Check("switch in a slot", {branch, slot, 0xF20C, 0xF64C, 0xF282}, cases, {1}), 0);
    }
}

// STS/LDS with FPUL and FPSCR, to and from registers and memory (RAM, its
// last word, a P2 address); the FPSCR loads change the mode of the FMOV and
// FADD after them (the block ends at the load), the bank bit swaps FR and XF.
TEST_F(FpuForms, FpulAndFpscrMoves) {
    const uint32_t fpscrValues[] = {0x00000000, FPSCR_PR,          FPSCR_SZ, FPSCR_FR,
                                    0x003FFFFF, FPSCR_DN | 1,      0x00040001, FPSCR_PR | FPSCR_FR};
    std::vector<std::pair<uint32_t, uint32_t>> memory;
    for (uint32_t i = 0; i < 8; ++i) memory.push_back({0x8C100000 + 4 * i, fpscrValues[i]});
    memory.push_back({0x8CFFFFFC, FPSCR_SZ | FPSCR_FR});
    const uint32_t addresses[] = {0x8C100000, 0x8C100004, 0xAC100008, 0x8C10000C, 0x8C100010,
                                  0x8C100014, 0x8C100018, 0x8C10001C, 0x8CFFFFFC};
    std::vector<Case> cases;
    for (uint32_t mode : {0u, FPSCR_PR | FPSCR_SZ, FPSCR_FR})
        for (size_t i = 0; i < std::size(addresses); ++i) {
            Case c = FpuForms::ValueCase(mode, i, false);
            c.regs[1] = addresses[i];
            c.regs[2] = fpscrValues[i % std::size(fpscrValues)];
            cases.push_back(c);
        }
    for (uint32_t mode : {0u, FPSCR_PR}) {
        Case c = FpuForms::ValueCase(mode, 2, false);
        c.regs[1] = addresses[1];
        c.regs[2] = FPSCR_SZ;
        c.srExtra = SR_FD;
        cases.push_back(c);
    }
    // The .L forms move R1 (an address); the register forms R2 (a value).
    const uint16_t stores[] = {0x025A, 0x026A, 0x4152, 0x4162};
    const uint16_t loads[] = {0x425A, 0x4156, 0x426A, 0x4166};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : stores)
            EXPECT_EQ(Check("fpul/fpscr store", {f, 0xF20C}, cases, {1, 2}, 0x8C0FFFF0, 0x50, memory), 0);
        for (uint16_t f : loads)
            EXPECT_EQ(Check("fpul/fpscr load", {f, 0xF20C, 0xF240, 0x4152, 0x015A}, cases, {1, 2}, 0x8C0FFFF0,
                            0x50, memory),
                      0);
    }
}

// Writes that reach a device page, in the order they arrive.
std::vector<std::pair<uint32_t, uint32_t>> deviceWrites;
void RecordWrite32(uint32_t a, uint32_t v) { deviceWrites.push_back({a, v}); }

// 64-bit FMOV stores to a device (the Tile Accelerator's FIFO takes words in
// the order they come): the lower address first, then address + 4, on core 2
// as in the interpreter, for DR and XD pairs and every addressing form, with
// the STS.L forms through the same page.
TEST_F(FpuForms, PairStoresReachADeviceLowerAddressFirst) {
    const uint32_t page = 0x0800;  // area 2, P0: no RAM and no MMU on it
    const uint16_t forms[] = {0xF12A, 0xF13A, 0xF12B, 0xF13B, 0xF127, 0xF137, 0x4152, 0x4162};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        MMAP::Write keep = MMAP::g_PageTables.write32[page];
        MMAP::g_PageTables.write32[page] = RecordWrite32;
        for (uint16_t f : forms)
            for (Operands kind : kOperandKinds) {
                Case c = ValueCase(FPSCR_SZ, 6, false);
                c.regs[0] = 8;
                c.regs[1] = 0x08000040;
                std::vector<uint16_t> code = Build({f}, kind, c, {0, 1});
                std::vector<std::pair<uint32_t, uint32_t>> want, got;
                deviceWrites.clear();
                RunOn(SH4::RunInterpreter, code, c, 0x8C100000, 0x10, {});
                want.swap(deviceWrites);
                SH4::FlushBlocks();
                RunOn(SH4::RunRecompiler, code, c, 0x8C100000, 0x10, {});
                got.swap(deviceWrites);
                EXPECT_EQ(got, want) << "opcode 0x" << std::hex << f << " options 0x" << w << " operands "
                                     << int(kind);
                if (f >> 12 == 0xF) {
                    ASSERT_EQ(want.size(), 2u);
                    EXPECT_EQ(want[1].first, want[0].first + 4);
                }
            }
        MMAP::g_PageTables.write32[page] = keep;
    }
}

}  // namespace
