// The effect DSP: float format, ring, program length and the semantics of
// one sample, and the interpreter against the compiled code over a table of
// programs and random ones.
#include <random>
#include <vector>

#include "aica/dsp_internal.h"
#include "aica_fixture.h"

namespace {

using namespace AICA;
namespace AM = AICA::MMAP;

// MPRO word fields.
constexpr uint32_t TRA(uint32_t v) { return v << 9; }
// These constants belong to word 0 of a step. The words have separate layouts, so a constant
// placed in another word means something else there.
constexpr uint32_t TWT = 1 << 8;
constexpr uint32_t TWA(uint32_t v) { return v << 1; }
constexpr uint32_t XSEL = 1 << 15;
// Word 1 runs from XSEL to IWA. The helpers shift without masking, so arguments must fit their
// fields: YSEL(4) would be 0x8000, which is XSEL.
constexpr uint32_t YSEL(uint32_t v) { return v << 13; }
constexpr uint32_t IRA(uint32_t v) { return v << 7; }
constexpr uint32_t IWT = 1 << 6;
constexpr uint32_t IWA(uint32_t v) { return v << 1; }
// Word 2 runs from here to BSEL. EWA has room for 0 to 15, since 16 would set EWT.
constexpr uint32_t TABLE = 1 << 15, MWT = 1 << 14, MRD = 1 << 13, EWT = 1 << 12;
constexpr uint32_t EWA(uint32_t v) { return v << 8; }
constexpr uint32_t ADRL = 1 << 7, FRCL = 1 << 6;
constexpr uint32_t SHIFT(uint32_t v) { return v << 4; }
constexpr uint32_t YRL = 1 << 3, NEGB = 1 << 2, ZERO = 1 << 1, BSEL = 1;
constexpr uint32_t NOFL = 1 << 15;
// Word 3 holds NOFL, MASA, ADREB and NXADR. MASA goes up to 63; 64 would set NOFL.
constexpr uint32_t MASA(uint32_t v) { return v << 9; }
constexpr uint32_t ADREB = 1 << 8, NXADR = 1 << 7;

// One program step, its four 16-bit words each taking a 32-bit register slot.
struct Step {
    uint32_t w[4];
};

// Programs are written straight into the register array and then compiled, so that the interpreter
// and the compiled code run the same steps.
class AicaDspTest : public AicaTest {
 protected:
    // Takes at most 128 steps, the size of the program area. A failed ASSERT returns from Load
    // alone, and the calling test goes on.
    static void Load(const std::vector<Step>& program) {
        // Clears the whole area first, or steps of a longer earlier program would stay behind the
        // new one.
        for (uint32_t i = 0; i < 128 * 4; ++i) g_AicaRegisters[(DSP_MPRO >> 2) + i] = 0;
        for (size_t s = 0; s < program.size(); ++s)
            for (int w = 0; w < 4; ++w) g_AicaRegisters[(DSP_MPRO >> 2) + s * 4 + w] = program[s].w[w];
        AicaDsp::Compile();
        ASSERT_EQ(AicaDsp::CompiledValid(), 1);
    }
    // The base is a byte address and i counts 4-byte slots. This touches the raw storage without
    // the effects of a register write, which is why the ring register is set through W instead.
    static uint32_t& Slot(uint32_t base, uint32_t i) { return g_AicaRegisters[(base >> 2) + i]; }
};

// The format has a sign in bit 15, a 4-bit exponent and an 11-bit mantissa.
TEST_F(AicaDspTest, FloatFormat) {
    EXPECT_EQ(AicaDsp::IntToFloat(0), 0x6000u);
    EXPECT_EQ(AicaDsp::FloatToInt(0x6000), 0);
    // Exponent 0 is the largest magnitude, with the hidden bit set.
    EXPECT_EQ(AicaDsp::FloatToInt(0x0000), 0x400000);
    // Only 11 mantissa bits and the hidden bit survive, so 0x7FFFFF comes back as 0x7FF800.
    EXPECT_EQ(AicaDsp::IntToFloat(0x7FFFFF), 0x07FFu);
    EXPECT_EQ(AicaDsp::FloatToInt(0x07FF), 0x7FF800);
    EXPECT_EQ(AicaDsp::IntToFloat(-1), 0xE7FFu);
    EXPECT_EQ(AicaDsp::FloatToInt(0xE7FF), -1);
    EXPECT_EQ(AicaDsp::FloatToInt(0x8000), -0x800000);
    // Round trips keep the top 12 significant bits of any 24-bit value.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        // Shifting up and back as a signed value spreads bit 23 into a full sign.
        int32_t v = int32_t(rng() << 8) >> 8;
        int32_t back = AicaDsp::FloatToInt(AicaDsp::IntToFloat(v));
        // The complement makes -1 count as 0 bits, like 0 itself; the next line must not hand 0 to
        // __builtin_clz, whose result is undefined for it.
        int32_t magnitude = v < 0 ? ~v : v;
        int32_t bits = magnitude == 0 ? 0 : 32 - __builtin_clz(uint32_t(magnitude));
        // A value such as 0x123456 has 21 significant bits, so it may be off by up to 1 << 10 =
        // 1024.
        int32_t tolerance = bits > 11 ? 1 << (bits - 11) : 1;
        EXPECT_LE(std::abs(back - v), tolerance) << std::hex << v << " " << back;
        if (std::abs(back - v) > tolerance) break;
    }
}

TEST_F(AicaDspTest, ProgramLengthAndRing) {
    Load({});
    EXPECT_EQ(AicaDsp::ProgramLength(), 0);
    EXPECT_FALSE(AicaDsp::HasProgram());
    std::vector<Step> p(6, Step{{0, 0, 0, 0}});
    p[5].w[3] = NXADR;
    Load(p);
    // The length runs to the last step with a bit set, so five empty steps before it still count.
    EXPECT_EQ(AicaDsp::ProgramLength(), 6);
    // Only the low 16 bits of a slot count.
    Load({});
    g_AicaRegisters[(DSP_MPRO >> 2) + 40 * 4] = 0x10000;
    AicaDsp::Compile();
    EXPECT_EQ(AicaDsp::ProgramLength(), 0);

    W(RING_REG, 0);
    EXPECT_EQ(AicaDsp::RingPosition(), 8191u);
    // The position counts down once per sample, even with an empty program, and the next run on
    // either engine wraps it from 0 to the top.
    for (int i = 0; i < 8191; ++i) AicaDsp::Interpret();
    EXPECT_EQ(AicaDsp::RingPosition(), 0u);
    AicaDsp::RunCompiled();
    EXPECT_EQ(AicaDsp::RingPosition(), 8191u);
    W(RING_REG, (3 << 13) | 0x12);
    EXPECT_EQ(AicaDsp::RingMask(), 65535u);
    // The low field counts units of 2048 bytes, and the size field above it doubles the ring from
    // 8192 words: 8192 << 3 = 65536.
    EXPECT_EQ(AicaDsp::RingBase(), 0x12u << 11);
    EXPECT_EQ(AicaDsp::RingPosition(), 65535u);
}

// Modes 0 and 1 saturate to 24 bits, modes 2 and 3 wrap; modes 1 and 2 double first. So 0x400000
// doubled becomes 0x7FFFFF in mode 1 but -0x800000 in mode 2. The 0x7FFFFFFF case checks that
// doubling does not overflow 32 bits before the limit is applied.
TEST_F(AicaDspTest, ShiftModesOfTheAccumulator) {
    struct Case {
        int32_t acc;
        uint32_t shift;
        int32_t shifted;
    } cases[] = {
        {0x1234567, 0, 0x7FFFFF},  {0x1234567, 3, 0x234567},  {-0x1234567, 0, -0x800000},
        {0x300000, 1, 0x600000},   {0x400000, 1, 0x7FFFFF},   {-0x400001, 1, -0x800000},
        {0x7FFFFFFF, 1, 0x7FFFFF}, {0x400000, 2, -0x800000},  {0x123456, 2, 0x2468AC},
        {-5, 3, -5},               {0x00FFFFFF, 3, -1},
    };
    for (const Case& c : cases) {
        for (int engine = 0; engine < 2; ++engine) {
            // One step: SHIFTED into TEMP[0] (TWA 0 with MDEC_CT 8191 -> index 127).
            Load({Step{{TWT | TWA(1), 0, SHIFT(c.shift) | ZERO, 0}}});
            g_DspState.acc = c.acc;
            // Each run counts this down, so both engines need it set again to write the same TEMP
            // slot.
            g_DspState.mdecCt = 8191;
            if (engine == 0) AicaDsp::Interpret();
            else AicaDsp::RunCompiled();
            // The TEMP index is TWA plus the counter, modulo 128: 8192 & 127 = 0.
            EXPECT_EQ(int32_t(Slot(DSP_TEMP, (1 + 8191) & 127)), c.shifted)
                << std::hex << c.acc << " shift " << c.shift << " engine " << engine;
        }
    }
}

TEST_F(AicaDspTest, MultiplyAccumulateAndMemory) {
    // Step 0: X = MIXS[2], Y = COEF[0] >> 3, B = 0: ACC = X * Y >> 12.
    // Step 1: SHIFTED of step 0's ACC to EFREG 3 and to ring memory (NOFL).
    // Step 2: read it back into MEMVAL, step 3 stores MEMVAL into MEMS[4].
    Slot(DSP_COEF, 0) = 0x4000;  // 0x4000 >> 3 = 2048: half
    Slot(DSP_MADRS, 1) = 10;
    W(RING_REG, 0x0003);  // ring at 3 x 2048 bytes
    // The product reaches the accumulator at the end of step 0, so step 1 is the first that can
    // store it. Half of 0x123400 is 0x091A00.
    Load({
        Step{{0, XSEL | YSEL(1) | IRA(32 + 2), ZERO, 0}},
        Step{{0, 0, EWT | EWA(3) | MWT | ZERO, NOFL | MASA(1)}},
        Step{{0, 0, MRD | ZERO, NOFL | MASA(1)}},
        Step{{0, IWT | IWA(4), ZERO, 0}},
    });
    Slot(DSP_MIXS, 2) = 0x123400;
    AicaDsp::Interpret();
    // EFREG and NOFL memory writes keep the top 16 of the 24 bits.
    EXPECT_EQ(Slot(DSP_EFREG, 3) & 0xFFFF, uint32_t(0x091A00 >> 8));
    // The word offset wraps inside the ring: (10 + 8191) & 8191 = 9, so the byte address is 6144 +
    // 18 = 6162.
    uint32_t byte = 3 * 2048 + 2 * ((10 + 8191) & 8191);
    EXPECT_EQ(AM::ReadWaveWord(byte), 0x091Au);
    EXPECT_EQ(g_DspState.memVal, 0x091A00);
    EXPECT_EQ(int32_t(Slot(DSP_MEMS, 4)), 0x091A00);
    EXPECT_EQ(AicaDsp::RingPosition(), 8190u);
}

TEST_F(AicaDspTest, CompiledCodeKeepsTheRingItWasCompiledWith) {
    Slot(DSP_MADRS, 0) = 0;
    W(RING_REG, 0x0001);
    // Compiling here fixes the ring base at 1 x 2048 in the generated code.
    Load({Step{{0, 0, MWT | SHIFT(3) | BSEL, NOFL}}});
    g_DspState.acc = 0x5500;
    W(RING_REG, 0x0002);  // the interpreter follows at once, compiled code not
    // Read before the run, because the run moves the position on.
    uint32_t pos = AicaDsp::RingPosition();
    AicaDsp::RunCompiled();
    EXPECT_EQ(AM::ReadWaveWord(1 * 2048 + 2 * pos), 0x55u);
    EXPECT_EQ(AM::ReadWaveWord(2 * 2048 + 2 * pos), 0u);
    // The step also updates the accumulator, so the second run is given its own value, distinct
    // from the first.
    g_DspState.acc = 0x6600;
    pos = AicaDsp::RingPosition();
    AicaDsp::Interpret();
    EXPECT_EQ(AM::ReadWaveWord(2 * 2048 + 2 * pos), 0x66u);
}

// Both engines from the same start: every piece of state they touch.
struct Snapshot {
    std::vector<uint32_t> regs;
    std::vector<uint8_t> wave;
    DspState dsp;
    // Copies the registers, wave RAM and DSP state, but not the compiled code, which Restore
    // therefore leaves as it is.
    static Snapshot Take() {
        return {std::vector<uint32_t>(g_AicaRegisters, g_AicaRegisters + AICA_REG_SLOTS),
                std::vector<uint8_t>(g_WaveRam, g_WaveRam + WAVE_RAM_SIZE), g_DspState};
    }
    void Restore() const {
        std::copy(regs.begin(), regs.end(), g_AicaRegisters);
        std::copy(wave.begin(), wave.end(), g_WaveRam);
        g_DspState = dsp;
    }
};

void ExpectSameState(const Snapshot& a, const Snapshot& b, const char* what) {
    EXPECT_EQ(a.dsp.acc, b.dsp.acc) << what;
    EXPECT_EQ(a.dsp.memVal, b.dsp.memVal) << what;
    EXPECT_EQ(a.dsp.yReg, b.dsp.yReg) << what;
    EXPECT_EQ(a.dsp.frc, b.dsp.frc) << what;
    EXPECT_EQ(a.dsp.adrs, b.dsp.adrs) << what;
    EXPECT_EQ(a.dsp.mdecCt, b.dsp.mdecCt) << what;
    // Reports the first differing register by its byte address and stops, as one fault tends to
    // spread to many slots.
    for (size_t i = 0; i < a.regs.size(); ++i) {
        if (a.regs[i] != b.regs[i]) {
            ADD_FAILURE() << what << ": register " << std::hex << i * 4 << " " << a.regs[i] << " vs " << b.regs[i];
            return;
        }
    }
    EXPECT_TRUE(a.wave == b.wave) << what << ": wave RAM differs";
}

// Runs `samples` samples on each engine from the current state, feeding
// MIXS and EXTS from a fixed sequence.
void CompareEngines(int samples, const char* what) {
    // Both engines start from this one copy. On return the live state is the one the compiled run
    // left.
    Snapshot start = Snapshot::Take();
    Snapshot results[2];
    for (int engine = 0; engine < 2; ++engine) {
        start.Restore();
        for (int s = 0; s < samples; ++s) {
            for (uint32_t k = 0; k < 16; ++k)
                g_AicaRegisters[(DSP_MIXS >> 2) + k] = uint32_t((int32_t(s * 7919 + k * 104729) % 0x1000000) - 0x800000);
            // The inputs depend on the sample number alone, so both engines get the same ones. The
            // int product holds up to sample 1739.
            g_AicaRegisters[DSP_EXTS >> 2] = uint32_t(s * 1234567);
            if (engine == 0) AicaDsp::Interpret();
            else AicaDsp::RunCompiled();
        }
        results[engine] = Snapshot::Take();
    }
    ExpectSameState(results[0], results[1], what);
}

TEST_F(AicaDspTest, EnginesAgreeOverATableOfPrograms) {
    struct Program {
        const char* name;
        std::vector<Step> steps;
    };
    // Between them the programs cover float and plain storage, ring and table addressing, the
    // fractional address path, and inputs from MEMS, MIXS and EXTS.
    const std::vector<Program> programs = {
        {"echo through the ring in float",
         {Step{{0, XSEL | IRA(32) | YSEL(1), ZERO, 0}},
          Step{{TWT | TWA(3), 0, MWT | SHIFT(0) | ZERO, MASA(0)}},
          Step{{0, 0, MRD | ZERO, MASA(2) | NXADR}},
          Step{{TRA(3), IWT | IWA(1) | XSEL | IRA(1) | YSEL(1), EWT | EWA(0) | BSEL, 0}}}},
        {"fractional addressing",
         {Step{{0, XSEL | IRA(48) | YRL, ADRL | FRCL | SHIFT(3) | BSEL, 0}},
          Step{{TRA(5), YSEL(0), MRD | TABLE | SHIFT(1), MASA(3) | ADREB}},
          Step{{0, YSEL(2) | XSEL | IRA(33), FRCL | ADRL | SHIFT(2) | NEGB, ADREB | NXADR | MASA(4)}},
          Step{{TWT | TWA(127), YSEL(3) | IWT | IWA(31), EWT | EWA(15) | MWT | NEGB, NOFL | MASA(31)}}}},
        {"top bit of MASA and table reads",
         {Step{{0, XSEL | IRA(49) | YSEL(1), MRD | TABLE, MASA(63)}},
          Step{{TRA(127) | TWT | TWA(64), IWT | IWA(0), MWT | TABLE | SHIFT(3), MASA(33) | NOFL}}}},
        {"inputs above the CD inputs read 0",
         {Step{{0, XSEL | IRA(63) | YSEL(1) | YRL, BSEL, 0}},
          Step{{TWT, XSEL | IRA(50) | YSEL(2), EWT | EWA(7), 0}}}},
    };
    // The 16-bit mask turns these into coefficients of both signs.
    for (uint32_t i = 0; i < 128; ++i) Slot(DSP_COEF, i) = uint32_t(int32_t(i * 997) - 60000) & 0xFFFF;
    for (uint32_t i = 0; i < 32; ++i) Slot(DSP_MADRS, i) = (i * 4099) & 0xFFFF;
    for (uint32_t i = 0; i < 0x40000; ++i) g_WaveRam[i] = uint8_t(i * 37 + (i >> 8));
    // The four values select ring sizes of 8192, 16384, 32768 and 65536 words, each with another
    // base.
    const uint32_t rings[] = {0x0000, 0x2005, 0x4FFF, 0x6123};
    for (const Program& p : programs) {
        for (uint32_t ring : rings) {
            // The ring has to be set before Load, since compiled code keeps the ring it was built
            // with.
            W(RING_REG, ring);
            Load(p.steps);
            // 300 samples take the 128-entry TEMP index round more than twice.
            CompareEngines(300, p.name);
        }
    }
}

TEST_F(AicaDspTest, RandomProgramsAgreeAndStayInsideTheirMemories) {
    // The fixed seed makes a failing program come up again on the next run.
    std::mt19937 rng(20261226);
    for (int round = 0; round < 40; ++round) {
        for (uint32_t i = 0; i < 128; ++i) Slot(DSP_COEF, i) = rng() & 0xFFFF;
        for (uint32_t i = 0; i < 32; ++i) Slot(DSP_MADRS, i) = rng() & 0xFFFF;
        // TEMP and MEMS get full 32-bit values, so the engines must also agree on contents wider
        // than 24 bits.
        for (uint32_t i = 0; i < 128; ++i) Slot(DSP_TEMP, i) = rng();
        for (uint32_t i = 0; i < 32; ++i) Slot(DSP_MEMS, i) = rng();
        g_DspState.acc = int32_t(rng());
        g_DspState.yReg = int32_t(rng());
        g_DspState.adrs = int32_t(rng() & 0xFFF);
        W(RING_REG, rng() & 0xFFFF);
        // Between 1 and 128 steps, which keeps within what Load can take.
        std::vector<Step> p(1 + rng() % 128);
        for (Step& s : p)
            for (uint32_t& w : s.w) w = rng() & 0xFFFF;
        Load(p);
        CompareEngines(8, "random program");
        // Stops at the first round that disagrees, as later rounds would start from its state.
        if (HasFailure()) break;
    }
}

}  // namespace
