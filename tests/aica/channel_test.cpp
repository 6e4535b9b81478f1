// Channel register decoding, key-on/off, the envelope generator and the LFOs
// against values worked out from the AICA's rules.
#include "aica_fixture.h"

namespace {

using namespace AICA;
namespace AM = AICA::MMAP;

// Drives channels through their registers and checks the state decoded from them: pitch step,
// rates, levels, LFO settings, loop end and key flags. The writes take the fixture's register
// path, so a derived field can be read straight after the write that feeds it. No samples are
// rendered here: the envelope and the LFOs move by direct calls, and a test that needs a play
// position sets it by hand, with 8 fraction bits. Key-on picks the envelope's start from the rates
// in force, so the rate registers have to be written before it.
class AicaChannelTest : public AicaTest {
 protected:
    // A channel's registers span 0x80 bytes, which is 32 slots of 4 bytes, so channel 1 begins at
    // slot 32.
    const uint32_t* Regs(int n) { return g_AicaRegisters + n * 32; }
    // Bit 14 is the key state and bit 15 makes the write act on it; KeyOff sets bit 15 too but
    // clears bit 14. The same register holds the sample format and the high bits of the start
    // address, so pass those in reg0 or the write clears them.
    void KeyOn(int n, uint32_t reg0 = 0) { ChannelReg(n, 0x00, reg0 | 0xC000); }
    void KeyOff(int n, uint32_t reg0 = 0) { ChannelReg(n, 0x00, (reg0 & ~0x4000u) | 0x8000); }
};

// An envelope level is an attenuation: level 0 has the full gain of 1024, level 63 half of it, and
// levels 640 to 959 are silent.
TEST_F(AicaChannelTest, Tables) {
    EXPECT_EQ(AicaEnvelopeGain[0], 1024);
    EXPECT_EQ(AicaEnvelopeGain[1], 1008);
    EXPECT_EQ(AicaEnvelopeGain[2], 1000);
    EXPECT_EQ(AicaEnvelopeGain[63], 512);
    EXPECT_EQ(AicaEnvelopeGain[64], 508);
    EXPECT_EQ(AicaEnvelopeGain[639], 1);
    EXPECT_EQ(AicaEnvelopeGain[640], 0);
    EXPECT_EQ(AicaEnvelopeGain[959], 0);
    const int32_t periods[32] = {1020, 892, 764, 636, 508, 444, 380, 316, 252, 220, 188, 156, 124, 108, 92, 76,
                                 60,   52,  44,  36,  28,  24,  20,  16,  12,  10,  8,   6,   4,   3,  2,  1};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(AicaLfoPeriod[i], periods[i]) << i;
    // Wave 1 is a square that jumps halfway through its 256 entries; wave 2 is a triangle whose
    // peak of 254 fills both middle entries.
    EXPECT_EQ(AicaLfoWaves[1][127], 0);
    EXPECT_EQ(AicaLfoWaves[1][128], 255);
    EXPECT_EQ(AicaLfoWaves[2][127], 254);
    EXPECT_EQ(AicaLfoWaves[2][128], 254);
    EXPECT_EQ(AicaLfoWaves[2][255], 0);
}

// The step is the playback rate in Hz with 8 fraction bits: 44100 shifted by OCT, plus FNS/1024 of
// that. OCT is a signed 4-bit field from bit 11, so 0x7A00 gives OCT -1 and FNS 512: 22050 + 11025
// = 33075 Hz.
TEST_F(AicaChannelTest, PitchStepIsUnsignedOverTheWholeRange) {
    struct Case {
        uint32_t r18;
        uint32_t step;
    } cases[] = {
        {0x0000, 44100u << 8},                                      // OCT 0, FNS 0
        {0x4000, 172u << 8},                                        // OCT -8: 44100 >> 8
        {0x3800, (44100u << 7) << 8},                               // OCT 7
        {0x3BFF, uint32_t((5644800ull + (1023ull * 5644800 >> 10)) << 8)},  // above 2^31
        {0x7A00, uint32_t((22050ull + (512ull * 22050 >> 10)) << 8)},       // OCT -1, FNS 512
    };
    for (const Case& c : cases) {
        ChannelReg(0, 0x18, c.r18);
        EXPECT_EQ(Ch(0).pitchStep, c.step) << std::hex << c.r18;
    }
    // Dividing by the output rate gives the advance per output sample in 1/256 steps. The last
    // case left 33075 << 8, so this is 192, or three quarters of a sample.
    EXPECT_GT(Ch(0).pitchStep / 44100, 0u);
    ChannelReg(0, 0x18, 0x3BFF);
    EXPECT_EQ(Ch(0).pitchStep / 44100, 65503u);  // 256 x 2^7 x (1 + 1023/1024), truncated
}

// An effective rate is twice the register rate plus ks, limited to 63, where ks = 2 x (KRS + OCT)
// + FNS bit 9. In the second case AR 31 gives 62 + 15 = 77, cut to 63, while the zero decay rates
// become 15. KRS 15 switches the scaling off, and a negative ks adds nothing.
TEST_F(AicaChannelTest, EffectiveRatesWithKeyScaling) {
    struct Case {
        uint32_t r10, r14, r18;
        uint8_t rates[4];
    } cases[] = {
        // KRS 15: the register rates doubled.
        {0x0842 | (1 << 11), 0x3C00 | 7, 0x3800, {4, 2, 2, 14}},
        // KRS 0, OCT 7, FNS bit 9: ks = 15.
        {31, 0x0000 | 31, 0x3A00, {63, 15, 15, 63}},
        // KRS 0, OCT -1, FNS bit 9 clear: ks = -2 leaves the rates.
        {5, 0x0000 | 3, 0x7800, {10, 0, 0, 6}},
        // KRS 2, OCT 0: ks = 4.
        {1 | (2 << 6), (2 << 10) | 1, 0x0000, {6, 8, 4, 6}},
    };
    // Rates depend on all three registers, so they are compared after the last write.
    for (const Case& c : cases) {
        ChannelReg(0, 0x10, c.r10);
        ChannelReg(0, 0x14, c.r14);
        ChannelReg(0, 0x18, c.r18);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Ch(0).rates[i], c.rates[i]) << std::hex << c.r10 << " " << i;
    }
}

TEST_F(AicaChannelTest, LevelsPansAndSends) {
    ChannelReg(4, 0x24, 0x0F00 | 0x10 | 2);  // DISDL 15, pan right by 6 dB
    EXPECT_EQ(Ch(4).directLeft, 256);
    EXPECT_EQ(Ch(4).directRight, 128);
    // Level and pan multiply: 128 x 64 >> 8 = 32 on the left. Bit 4 of the pan chooses the side
    // that is attenuated, right when set and left when clear.
    ChannelReg(4, 0x24, 0x0D00 | 4);  // DISDL 13 (-6 dB), pan left by 12 dB
    EXPECT_EQ(Ch(4).directRight, 128);
    EXPECT_EQ(Ch(4).directLeft, 128 * 64 >> 8);
    ChannelReg(4, 0x24, 0x0000);
    EXPECT_EQ(Ch(4).directLeft, 0);
    ChannelReg(4, 0x20, 0x00F5);
    // The input number 5 is kept multiplied by 4, hence 20.
    EXPECT_EQ(Ch(4).effectSelect, 20);
    EXPECT_EQ(Ch(4).effectLevel, 256);
    ChannelReg(4, 0x28, 0xFF00);
    EXPECT_EQ(Ch(4).totalLevel, 1020);
}

TEST_F(AicaChannelTest, LfoDepthsAndPeriods) {
    struct Case {
        uint32_t alfos;
        uint8_t depth;
    } cases[] = {{0, 0}, {1, 8}, {4, 64}, {5, 128}, {6, 0}, {7, 0}};
    // Depths follow 4 << ALFOS from 1 to 5, but 0, 6 and 7 give no depth, so a bare shift would
    // not do.
    for (const Case& c : cases) {
        ChannelReg(0, 0x1C, (5 << 10) | c.alfos);
        EXPECT_EQ(Ch(0).alfoDepth, c.depth) << c.alfos;
        EXPECT_EQ(Ch(0).alfoPeriod, 444);
    }
    // Noise runs at one step per sample; PLFOS is the depth as written.
    ChannelReg(0, 0x1C, (5 << 10) | (3 << 8) | (7 << 5) | (3 << 3) | 1);
    EXPECT_EQ(Ch(0).alfoPeriod, 1);
    EXPECT_EQ(Ch(0).plfoPeriod, 1);
    EXPECT_EQ(Ch(0).plfoDepth, 7);
    EXPECT_EQ(Ch(0).alfoTable, AicaLfoWaves[3]);

    // Triangle amplitude LFO with period 1 (LFOF 31): one table step per tick.
    ChannelReg(1, 0x1C, (31 << 10) | (2 << 3) | 5 | (1 << 8) | (3 << 5));
    AicaChannelState& ch = Ch(1);
    ch.alfoPosition = 0;
    // One step before the square wave's edge: the first StepLfos call lands on 127 and the second
    // on 128.
    ch.plfoPosition = 126;
    StepLfos(ch);
    EXPECT_EQ(ch.alfoPosition, 1);
    // The position moves before the table is read, so entry 1 of the triangle, which is 2, is
    // scaled by depth 128: 256 >> 8 = 1.
    EXPECT_EQ(ch.alfoValue, 128 * 2 >> 8);
    EXPECT_EQ(ch.plfoValue, 0 - 128);  // square, still low at 127
    StepLfos(ch);
    EXPECT_EQ(ch.plfoValue, 255 - 128);
}

TEST_F(AicaChannelTest, LoopEndBelowThePositionStopsTheChannel) {
    ChannelReg(0, 0x0C, 1000);
    KeyOn(0);
    Ch(0).position = 600 << 8;
    ChannelReg(0, 0x0C, 700);
    EXPECT_NE(Ch(0).flags & CH_PLAYING, 0u);
    // The register write itself makes the check, with no sample run in between: 500 lies below the
    // position of 600, whereas 700 did not.
    ChannelReg(0, 0x0C, 500);
    EXPECT_EQ(Ch(0).flags & CH_PLAYING, 0u);
    // Playing and keyed are separate flags; ending playback does not release the key.
    EXPECT_NE(Ch(0).flags & CH_KEYED, 0u);
    // An ADPCM stream rounds the loop end up to a multiple of 4.
    ChannelReg(0, 0x00, 3 << 7);
    EXPECT_EQ(Ch(0).loopEnd, 500);
    // 500 is already a multiple of 4, but 501 becomes 504. loopEndRaw keeps the value as written.
    ChannelReg(0, 0x0C, 501);
    EXPECT_EQ(Ch(0).loopEnd, 504);
    EXPECT_EQ(Ch(0).loopEndRaw, 501);
}

TEST_F(AicaChannelTest, KeyOnOnceThenKeyOffThenRestart) {
    ChannelReg(0, 0x10, 10);  // AR 10
    ChannelReg(0, 0x14, 0x3C00 | 5);
    ChannelReg(0, 0x0C, 100);
    ChannelReg(0, 0x04, 0x1000);
    KeyOn(0, 0x0001);  // SA high 1
    // The start address joins the low bits of register 0 to the 16 bits of register 4: 1 << 16
    // plus 0x1000.
    EXPECT_EQ(Ch(0).sampleStart, 0x11000u);
    EXPECT_EQ(Ch(0).flags & (CH_KEYED | CH_PLAYING | CH_SOUNDING), CH_KEYED | CH_PLAYING | CH_SOUNDING);
    EXPECT_EQ(Ch(0).envelopeState, ENV_ATTACK);
    EXPECT_EQ(Ch(0).envelopeLevel, 640);
    // A position away from 0 makes a restart visible in the checks that follow.
    Ch(0).position = 50 << 8;
    KeyOn(0, 0x0001);  // still keyed: no restart
    EXPECT_EQ(Ch(0).position, 50 << 8);
    KeyOff(0, 0x0001);
    EXPECT_EQ(Ch(0).envelopeState, ENV_RELEASE);
    EXPECT_EQ(Ch(0).flags & CH_KEYED, 0u);
    // Set by hand to show that a restart clears it.
    Ch(0).flags |= CH_LOOP_END;
    KeyOn(0, 0x0001);
    EXPECT_EQ(Ch(0).position, 0);
    EXPECT_EQ(Ch(0).flags & CH_LOOP_END, 0u);
}

// From effective rate 62 up the attack is skipped: level 0 and decay 1 at once. In the last case
// ks is 2 x (0 + 2) = 4, so 29 x 2 + 4 = 62.
TEST_F(AicaChannelTest, AttackRateSelectsTheStartLevel) {
    struct Case {
        uint32_t ar, krs;
        int32_t level, state;
    } cases[] = {
        {0, 15, 128, ENV_ATTACK},  // rate 0
        {10, 15, 640, ENV_ATTACK},
        {31, 15, 0, ENV_DECAY1},   // rate 62
        {29, 0, 0, ENV_DECAY1},    // 58 raised to 62 by key scaling (ks 4)
    };
    for (const Case& c : cases) {
        ChannelReg(0, 0x10, c.ar);
        ChannelReg(0, 0x14, c.krs << 10);
        ChannelReg(0, 0x18, 0x1000);  // OCT 2
        // The previous case left the key down, and a key-on for a keyed channel does not restart
        // it.
        KeyOff(0);
        KeyOn(0);
        EXPECT_EQ(Ch(0).envelopeLevel, c.level) << c.ar;
        EXPECT_EQ(Ch(0).envelopeState, c.state) << c.ar;
    }
    // Rate 0 holds the level for good.
    ChannelReg(0, 0x10, 0);
    ChannelReg(0, 0x14, 15 << 10);
    KeyOff(0);
    KeyOn(0);
    for (int i = 0; i < 10000; ++i) StepEnvelope(Ch(0), Regs(0));
    EXPECT_EQ(Ch(0).envelopeLevel, 128);
    EXPECT_EQ(Ch(0).envelopeState, ENV_ATTACK);
}

// With v = 2048 >> ((rate >> 2) - 1), or 4096 for rate 2, the low two bits of the rate choose a
// mix of 2v and v waits. Over 8v ticks these make 4, 5, 6 or 7 steps. Rate 13 has v = 512: three
// waits of 1024 and two of 512 fill 4096 ticks with five steps.
TEST_F(AicaChannelTest, StepPatternsFollowTheRate) {
    struct Case {
        int32_t rate;
        int32_t count;
        int32_t lengths[7];
    } cases[] = {
        {2, 3, {8192, 4096, 4096}},
        {8, 1, {2048}},
        {13, 5, {1024, 1024, 1024, 512, 512}},
        {22, 3, {256, 128, 128}},
        {63, 7, {0, 0, 0, 0, 0, 0, 0}},
        {47, 7, {4, 2, 2, 2, 2, 2, 2}},
        {1, 5, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        AicaChannelState& ch = Ch(0);
        // The rate is poked in directly; entering the state is what builds its step pattern.
        ch.rates[ENV_DECAY2] = uint8_t(c.rate);
        EnterEnvelopeState(ch, ENV_DECAY2);
        ASSERT_EQ(ch.stepCount, c.count) << c.rate;
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(ch.stepLengths[i], c.lengths[i]) << c.rate << " " << i;
    }
}

TEST_F(AicaChannelTest, AttackThenDecayToDecay2WithoutLoopLink) {
    // AR 24 (rate 48 with KRS 15), D1R 20 (40), D2R 2 (4), DL 8 (512).
    ChannelReg(0, 0x10, 24 | (20 << 6) | (2 << 11));
    ChannelReg(0, 0x14, (15 << 10) | (8 << 5) | 31);
    ChannelReg(0, 0x0C, 0xFFFF);
    KeyOn(0);
    AicaChannelState& ch = Ch(0);
    ASSERT_EQ(ch.rates[0], 48);
    // Rate 48: v = 2048 >> 11 = 1, pattern {2}; attack shift for rate 48 is 4.
    int32_t level = 640, ticks = 0;
    while (ch.envelopeState == ENV_ATTACK && ticks < 10000) {
        StepEnvelope(ch, Regs(0));
        ++ticks;
    }
    // Models the attack, which takes off a sixteenth of the level plus 1: 640, 599, 561 and so on.
    // The step that falls below 0 ends the attack and counts too, though the channel's level stops
    // at 0.
    int32_t steps = 0;
    while (level >= 0) {
        level = level - (level >> 4) - 1;
        ++steps;
    }
    // One step now, then every third tick (countdown 2).
    EXPECT_EQ(ticks, 1 + (steps - 1) * 3);
    EXPECT_EQ(ch.envelopeLevel, 0);
    EXPECT_EQ(ch.envelopeState, ENV_DECAY1);
    // Decay 1 at rate 40 adds 1 per step until DL x 64 = 512, then decay 2.
    while (ch.envelopeState == ENV_DECAY1 && ticks < 1000000) {
        StepEnvelope(ch, Regs(0));
        ++ticks;
    }
    EXPECT_EQ(ch.envelopeLevel, 512);
    EXPECT_EQ(ch.envelopeState, ENV_DECAY2);
    // Release at rate 62 runs to the end and the channel stops sounding.
    KeyOff(0);
    // The tick limit keeps a release that does not end from hanging the test.
    for (int i = 0; i < 1000 && (ch.flags & CH_SOUNDING); ++i) StepEnvelope(ch, Regs(0));
    EXPECT_EQ(ch.flags & CH_SOUNDING, 0u);
    EXPECT_EQ(ch.envelopeLevel, AICA_ENVELOPE_MAX);
}

TEST_F(AicaChannelTest, ZeroDecayLevelSkipsDecay1UnlessLoopLinked) {
    ChannelReg(0, 0x10, 28);  // AR 28: rate 56
    ChannelReg(0, 0x14, 15 << 10);
    ChannelReg(0, 0x08, 100);  // LSA
    ChannelReg(0, 0x0C, 0xFFFF);
    KeyOn(0);
    for (int i = 0; i < 1000 && Ch(0).envelopeState == ENV_ATTACK; ++i) StepEnvelope(Ch(0), Regs(0));
    EXPECT_EQ(Ch(0).envelopeState, ENV_DECAY2);

    // LPSLNK: the attack holds at level 0 until the position passes LSA.
    ChannelReg(1, 0x10, 28);
    ChannelReg(1, 0x14, (15 << 10) | 0x4000);
    ChannelReg(1, 0x08, 100);
    ChannelReg(1, 0x0C, 0xFFFF);
    KeyOn(1);
    // StepEnvelope does not move the position, so it stays at 0 and the link condition is not met
    // however long this runs.
    for (int i = 0; i < 1000; ++i) StepEnvelope(Ch(1), Regs(1));
    EXPECT_EQ(Ch(1).envelopeState, ENV_ATTACK);
    EXPECT_EQ(Ch(1).envelopeLevel, 0);
    // Whole sample 101 is past the LSA of 100. The decay level is 0 here too, so the attack leads
    // straight to decay 2.
    Ch(1).position = 101 << 8;
    for (int i = 0; i < 10 && Ch(1).envelopeState == ENV_ATTACK; ++i) StepEnvelope(Ch(1), Regs(1));
    EXPECT_EQ(Ch(1).envelopeState, ENV_DECAY2);
}

TEST_F(AicaChannelTest, FastDecayStepsByTheTable) {
    AicaChannelState& ch = Ch(0);
    ch.flags = CH_SOUNDING;
    ch.rates[ENV_RELEASE] = 57;  // rate & 15 = 9: steps 8 4 4 4
    ch.envelopeLevel = 100;
    EnterEnvelopeState(ch, ENV_RELEASE);
    // v = 2048 >> 13 = 0: every tick steps.
    const int32_t incs[8] = {8, 4, 4, 4, 8, 4, 4, 4};
    int32_t level = 100;
    // Eight entries go twice round the four-step pattern, which also checks its wrap: the level
    // ends at 140.
    for (int32_t inc : incs) {
        StepEnvelope(ch, g_AicaRegisters);
        level += inc;
        EXPECT_EQ(ch.envelopeLevel, level);
    }
}

// Bit 3 of the nibble is the sign and the low three bits the size m: the sample moves by s x (2m +
// 1) / 8. For nibble 12, m is 4, so 1000 x 9 / 8 = 1125 is subtracted and the sample stops at
// -32768. The step size is kept within 127 to 24576.
TEST_F(AicaChannelTest, AdpcmStep) {
    struct Case {
        int32_t p, s;
        uint32_t n;
        int32_t p2, s2;
    } cases[] = {
        {0, 127, 0, 15, 127},            // 127 / 8 = 15, step 127 x 230 >> 8 = 114 -> 127
        {0, 127, 7, 238, 304},           // 127 x 15 / 8, step 127 x 614 >> 8
        {0, 127, 15, -238, 304},         // toward zero
        {32760, 24576, 7, 32767, 24576}, // both saturate
        {-32760, 1000, 12, -32768, 1199},
        {100, 300, 9, 100 - 112, 269},   // -900 / 8 = -112
    };
    for (const Case& c : cases) {
        // AdpcmStep updates both values in place, so it works on copies and the messages can still
        // print the inputs.
        int32_t p = c.p, s = c.s;
        AdpcmStep(p, s, c.n);
        EXPECT_EQ(p, c.p2) << c.p << " " << c.n;
        EXPECT_EQ(s, c.s2) << c.p << " " << c.n;
    }
}

}  // namespace
