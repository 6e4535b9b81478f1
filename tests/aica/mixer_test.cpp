// The mixer against outputs worked out from the channel rules: PCM16, PCM8
// and ADPCM decoding with interpolation, loops, pitch above the loop length,
// effect sends, mono, master level, and the service call that follows the
// DirectSound play cursor while the timers and the ARM7 keep running.
#include <dsound.h>

#include <vector>

#include "aica/mixer_internal.h"
#include "aica_fixture.h"
#include "base/clock.h"

namespace {

using namespace AICA;
namespace AM = AICA::MMAP;

// The interpolated PCM16 sample at position p (24.8) from byte address sa.
int32_t Interp16(int32_t p, uint32_t sa) {
    int32_t idx = p >> 8, frac = p & 0xFF;
    int32_t s0 = int16_t(AM::ReadWaveWord(sa + 2 * idx)), s1 = int16_t(AM::ReadWaveWord(sa + 2 * idx + 2));
    return s0 + ((s1 - s0) * frac >> 8);
}

class AicaMixerTest : public AicaTest {
 protected:
    void SetUp() override {
        AicaTest::SetUp();
        g_MainConfig.dsp = 0;
        ASSERT_EQ(Przygotuj(), 0);
        ResetChannels();
        W(MVOL_REG, 0x000F);  // master level 256, stereo
    }
    void TearDown() override { Release(); }

    // A channel at full level on both sides whose envelope holds at 0
    // (attack rate 62 skips to decay 1, decay rates 0).
    void Setup(int c, uint32_t format, uint32_t sa, uint32_t lsa, uint32_t lea, bool loop, uint32_t r18 = 0) {
        ChannelReg(c, 0x00, (format << 7) | (loop ? 0x200 : 0) | ((sa >> 16) & 0x7F));
        ChannelReg(c, 0x04, sa & 0xFFFF);
        ChannelReg(c, 0x08, lsa);
        ChannelReg(c, 0x0C, lea);
        ChannelReg(c, 0x10, 31);
        ChannelReg(c, 0x14, (15 << 10) | 31);
        ChannelReg(c, 0x18, r18);
        ChannelReg(c, 0x24, 0x0F00);
        base0 = (format << 7) | (loop ? 0x200 : 0) | ((sa >> 16) & 0x7F);
    }
    void KeyOn(int c) { ChannelReg(c, 0x00, base0 | 0xC000); }
    std::vector<int32_t> Mix(int32_t n, std::vector<int32_t>* right = nullptr) {
        ObsluzKanaly(n);
        if (right) right->assign(AccumulatorRight(), AccumulatorRight() + n);
        return std::vector<int32_t>(AccumulatorLeft(), AccumulatorLeft() + n);
    }
    uint32_t base0 = 0;
};

TEST_F(AicaMixerTest, Pcm16PlaysOncePerSampleAndStopsAtTheLoopEnd) {
    for (int i = 0; i < 120; ++i) Wave16(0x10000 + 2 * i, int16_t(i * 250 - 12000));
    Setup(0, 0, 0x10000, 0, 100, false);
    KeyOn(0);
    std::vector<int32_t> l = Mix(110);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(l[i], i * 250 - 12000) << i;
    for (int i = 100; i < 110; ++i) EXPECT_EQ(l[i], 0) << i;
    AicaChannelState& ch = Ch(0);
    EXPECT_EQ(ch.flags & CH_PLAYING, 0u);
    EXPECT_NE(ch.flags & CH_LOOP_END, 0u);
    // Not in release: the envelope goes on without the channel.
    EXPECT_NE(ch.flags & CH_SOUNDING, 0u);
    EXPECT_EQ(ch.position, 0);
}

TEST_F(AicaMixerTest, InterpolationBetweenSamplesAtFractionalPitch) {
    for (int i = 0; i < 200; ++i) Wave16(0x2000 + 2 * i, int16_t((i % 7) * 3000 - 9000));
    Setup(1, 0, 0x2000, 0, 190, false, 0x0200);  // FNS 512: 1.5 samples a frame
    KeyOn(1);
    std::vector<int32_t> l = Mix(100);
    for (int i = 0; i < 100; ++i) {
        int32_t pos = i * 384, idx = pos >> 8, frac = pos & 0xFF;
        int32_t s0 = (idx % 7) * 3000 - 9000, s1 = ((idx + 1) % 7) * 3000 - 9000;
        ASSERT_EQ(l[i], s0 + ((s1 - s0) * frac >> 8)) << i;
    }
}

TEST_F(AicaMixerTest, Pcm8ScalesToSixteenBits) {
    for (int i = 0; i < 64; ++i) g_WaveRam[0x3000 + i] = uint8_t(int8_t(i * 4 - 128));
    Setup(2, 1, 0x3000, 0, 60, false);
    KeyOn(2);
    std::vector<int32_t> l = Mix(60);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(l[i], (i * 4 - 128) * 256) << i;
}

TEST_F(AicaMixerTest, LoopsWrapBackByTheLoopLength) {
    for (int i = 0; i < 40; ++i) Wave16(0x4000 + 2 * i, int16_t(i * 100));
    // 8 samples a frame over the loop 10..20.
    Setup(3, 0, 0x4000, 10, 20, true, 0x1800);
    KeyOn(3);
    std::vector<int32_t> l = Mix(12);
    int32_t p = 0;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(l[i], (p >> 8) * 100) << i;
        p += 8 * 256;
        while ((p >> 8) >= 20) p -= 10 * 256;
    }
    EXPECT_NE(Ch(3).flags & CH_PLAYING, 0u);
    EXPECT_NE(Ch(3).flags & CH_LOOP_END, 0u);
}

TEST_F(AicaMixerTest, PitchAboveTheLoopLengthWrapsSeveralTimesInOneFrame) {
    // The highest pitch (about 256 samples a frame) over a 3-sample loop.
    for (int i = 0; i < 16; ++i) Wave16(0x5000 + 2 * i, int16_t(1000 + i));
    Setup(4, 0, 0x5000, 5, 8, true, 0x3BFF);
    KeyOn(4);
    int32_t d = int32_t(Ch(4).pitchStep / 44100);
    int32_t p = 0;
    std::vector<int32_t> l = Mix(50);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(l[i], Interp16(p, 0x5000)) << i;
        p += d;
        while ((p >> 8) >= 8) p -= 3 * 256;
        ASSERT_LT(Ch(4).position >> 8, 8);
        ASSERT_GE(Ch(4).position >> 8, 5);
    }
}

// Nibbles of a made-up ADPCM stream and its reference decoding by the
// ADPCM step: sample m from the state after sample m - 1.
struct AdpcmRef {
    std::vector<uint8_t> nibbles;
    uint32_t Nibble(int32_t m) const { return nibbles[size_t(m)]; }
    void Store(uint32_t sa) const {
        for (size_t m = 0; m < nibbles.size(); m += 2)
            g_WaveRam[sa + m / 2] = uint8_t(nibbles[m] | (m + 1 < nibbles.size() ? nibbles[m + 1] << 4 : 0));
    }
};

AdpcmRef MakeAdpcm(int32_t count) {
    AdpcmRef r;
    for (int32_t m = 0; m < count; ++m) r.nibbles.push_back(uint8_t((m * 5 + (m >> 3)) & 15));
    return r;
}

TEST_F(AicaMixerTest, AdpcmLoopRestartsFromTheSavedStateOrContinuesAsAStream) {
    const int32_t lsa = 6, lea = 16;  // a multiple of 4: the same loop end for both formats
    AdpcmRef ref = MakeAdpcm(32);
    ref.Store(0x6000);
    for (uint32_t format : {2u, 3u}) {
        ResetChannels();
        Setup(5, format, 0x6000, lsa, lea, true);
        KeyOn(5);
        std::vector<int32_t> l = Mix(60);
        // Reference: one sample a frame; at the loop end sample LSA is decoded
        // from the state saved after LSA - 1 (format 2) or from the running
        // state (format 3).
        int32_t p = 0, st = 127, savedP = 0, savedS = 127, m = 0;
        AdpcmStep(p, st, ref.Nibble(0));
        for (int i = 0; i < 60; ++i) {
            ASSERT_EQ(l[i], p) << "format " << format << " frame " << i;
            int32_t next = m + 1;
            if (next >= lea) {
                next = lsa;
                if (format == 2) {
                    p = savedP;
                    st = savedS;
                }
            }
            AdpcmStep(p, st, ref.Nibble(next));
            if (next == lsa - 1) {
                savedP = p;
                savedS = st;
            }
            m = next;
        }
    }
}

TEST_F(AicaMixerTest, AdpcmAtTheHighestPitchStaysInsideItsLoop) {
    AdpcmRef ref = MakeAdpcm(64);
    ref.Store(0x7000);
    Setup(6, 2, 0x7000, 20, 24, true, 0x3BFF);
    KeyOn(6);
    Mix(200);
    EXPECT_NE(Ch(6).flags & CH_PLAYING, 0u);
    EXPECT_GE(Ch(6).position >> 8, 20);
    EXPECT_LT(Ch(6).position >> 8, 24);
    // Without a loop it ends in the first frame that passes the end.
    Setup(7, 2, 0x7000, 0, 60, false, 0x3BFF);
    KeyOn(7);
    Mix(1);
    EXPECT_EQ(Ch(7).flags & CH_PLAYING, 0u);
}

TEST_F(AicaMixerTest, SampleAddressesWrapInsideWaveRam) {
    // A sample starting 4 bytes before the end reads on from address 0.
    Wave16(0x1FFFFC, 111);
    Wave16(0x1FFFFE, 222);
    Wave16(0x000000, 333);
    Wave16(0x000002, 444);
    Setup(8, 0, 0x1FFFFC, 0, 4, false);
    KeyOn(8);
    std::vector<int32_t> l = Mix(4);
    EXPECT_EQ(l, (std::vector<int32_t>{111, 222, 333, 444}));
}

TEST_F(AicaMixerTest, PanLevelsSendsAndMono) {
    for (int i = 0; i < 50; ++i) Wave16(0x8000 + 2 * i, 4000);
    Setup(9, 0, 0x8000, 0, 40, false);
    ChannelReg(9, 0x24, 0x0D00 | 0x10 | 3);  // -6 dB, right side -9 dB
    ChannelReg(9, 0x20, 0x00E2);              // MIXS 2 at -3 dB
    KeyOn(9);
    std::vector<int32_t> r;
    std::vector<int32_t> l = Mix(1, &r);
    EXPECT_EQ(l[0], 4000 * 128 >> 8);
    EXPECT_EQ(r[0], 4000 * (128 * 90 >> 8) >> 8);
    EXPECT_EQ(int32_t(g_AicaRegisters[(DSP_MIXS >> 2) + 2]), 4000 * 181);
    // Mono: direct levels and pans are not applied, even at DISDL 0.
    W(MVOL_REG, 0x800F);
    ChannelReg(9, 0x24, 0x0000);
    l = Mix(1, &r);
    EXPECT_EQ(l[0], 4000);
    EXPECT_EQ(r[0], 4000);
}

TEST_F(AicaMixerTest, FullAttenuationIsSilentButTheChannelRunsOn) {
    for (int i = 0; i < 50; ++i) Wave16(0x9000 + 2 * i, 30000);
    Setup(10, 0, 0x9000, 0, 40, false);
    ChannelReg(10, 0x28, 0xFF00);
    ChannelReg(10, 0x20, 0x00F0);
    KeyOn(10);
    std::vector<int32_t> l = Mix(10);
    for (int32_t v : l) EXPECT_EQ(v, 0);
    EXPECT_EQ(Ch(10).position, 10 << 8);
    EXPECT_EQ(g_AicaRegisters[DSP_MIXS >> 2], 0u);
}

TEST_F(AicaMixerTest, ReleaseToSilenceEndsTheChannel) {
    for (int i = 0; i < 3000; ++i) Wave16(0xA000 + 2 * i, 1000);
    Setup(11, 0, 0xA000, 0, 0xFFFF, false);
    KeyOn(11);
    Mix(5);
    ChannelReg(11, 0x00, base0 | 0x8000);  // key off: release at rate 62
    for (int i = 0; i < 20 && (Ch(11).flags & CH_SOUNDING); ++i) Mix(10);
    EXPECT_EQ(Ch(11).flags & (CH_PLAYING | CH_SOUNDING), 0u);
    EXPECT_EQ(Ch(11).envelopeLevel, AICA_ENVELOPE_MAX);
    EXPECT_EQ(Ch(11).position, 0);
}

TEST_F(AicaMixerTest, MasterLevelAndSaturationInTheOutputBuffer) {
    zp::sound::SetManualRender(true);
    ASSERT_EQ(Uruchom(nullptr), 0);
    // Two channels at full level: 2 x 20000 = 40000 overflows 16 bits.
    for (int i = 0; i < 20; ++i) {
        Wave16(0xB000 + 2 * i, 20000);
        Wave16(0xC000 + 2 * i, -20000);
    }
    Setup(12, 0, 0xB000, 0, 16, false);
    Setup(13, 0, 0xB000, 0, 16, false);
    ChannelReg(13, 0x00, base0 | 0x4000);
    KeyOn(12);
    g_Mixer.writePosition = FRAMES - 2;  // the write wraps into two regions
    ObsluzKanaly(4);
    ASSERT_EQ(UzupelnijBufor(4), 0);
    EXPECT_EQ(g_Mixer.writePosition, 2);
    void* p1;
    void* p2;
    DWORD n1, n2;
    ASSERT_EQ(g_Mixer.buffer->Lock(0, FRAMES * 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    const int16_t* out = static_cast<const int16_t*>(p1);
    EXPECT_EQ(out[2 * (FRAMES - 2)], 32767);
    EXPECT_EQ(out[2 * (FRAMES - 2) + 1], 32767);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[2 * 2], 0);  // beyond the four frames: the silence of the start
    g_Mixer.buffer->Unlock(p1, n1, p2, n2);
    // Master level 0 (the default until MVOL is written) silences everything.
    W(MVOL_REG, 0);
    ObsluzKanaly(2);
    ASSERT_EQ(UzupelnijBufor(2), 0);
    ASSERT_EQ(g_Mixer.buffer->Lock(8, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    out = static_cast<const int16_t*>(p1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 0);
    g_Mixer.buffer->Unlock(p1, n1, p2, n2);
    Stop();
}

TEST_F(AicaMixerTest, ServiceFollowsThePlayCursorAndAlwaysRunsTheTimers) {
    zp::sound::SetManualRender(true);
    PerfClock::frequency = 10000000;
    PerfClock::now = 5000000;
    ASSERT_EQ(Uruchom(nullptr), 0);
    DWORD play = 0, write = 0;
    g_Mixer.buffer->GetCurrentPosition(&play, &write);
    EXPECT_EQ(g_Mixer.writePosition, int32_t(write / 4));
    EXPECT_GT(write, play);
    for (int i = 0; i < 200; ++i) Wave16(0xD000 + 2 * i, 1000);
    Setup(14, 0, 0xD000, 0, 150, false);
    KeyOn(14);
    W(TIMER_A, 0x00F0);  // fires after 16 samples

    // 10 ms pass but the card has not played: nothing is mixed, the timer runs.
    PerfClock::now += 100000;
    ASSERT_EQ(Obsluz(), 0);
    EXPECT_EQ(Ch(14).position, 0);
    EXPECT_NE(Reg(SCIPD) & 0x40, 0u);
    int32_t writeBefore = g_Mixer.writePosition;

    // The card plays 300 frames: the next call mixes exactly 300.
    std::vector<int16_t> out(600);
    zp::sound::Render(out.data(), 300);
    g_Mixer.buffer->GetCurrentPosition(&play, &write);
    ASSERT_EQ(play, 1200u);
    PerfClock::now += 100000;
    ASSERT_EQ(Obsluz(), 0);
    EXPECT_EQ(g_Mixer.lastPlay, 300);
    // The old write position lay between the cursors: the mix starts at the
    // write cursor.
    ASSERT_LT(writeBefore, int32_t(write / 4));
    EXPECT_EQ(g_Mixer.writePosition, int32_t(write / 4 + 300) % FRAMES);
    EXPECT_EQ(Ch(14).flags & CH_PLAYING, 0u);  // 150 samples long
    // The mixed frames are heard once the card reaches them.
    std::vector<int16_t> rest(2 * FRAMES);
    zp::sound::Render(rest.data(), FRAMES);
    int heard = 0;
    for (int i = 0; i < FRAMES; ++i) heard += rest[2 * i] == 1000;
    EXPECT_EQ(heard, 150);
    Stop();
}

TEST_F(AicaMixerTest, LfosModulatePitchAndLevel) {
    for (int i = 0; i < 4000; ++i) Wave16(0xE000 + 2 * i, 16000);
    // Pitch LFO: square wave, depth 7, one table step per sample (LFOF 31).
    Setup(15, 0, 0xE000, 0, 3000, false, 0x1000);  // 4 samples a frame
    ChannelReg(15, 0x1C, (31 << 10) | (1 << 8) | (7 << 5));
    KeyOn(15);
    AicaChannelState& ch = Ch(15);
    int32_t p = 0;
    for (int i = 0; i < 300; ++i) {
        Mix(1);
        // The LFO steps before the advance: position k of the square table.
        int32_t value = ((i + 1) & 255) <= 127 ? -128 : 127;
        int32_t d = 1024 + ((1024 >> 3) * value >> 8);
        p += d;
        ASSERT_EQ(ch.position, p) << i;
    }
    // Amplitude LFO: sawtooth at depth 128 adds up to 127 steps of attenuation.
    ResetChannels();
    Setup(16, 0, 0xE000, 0, 3000, false);
    ChannelReg(16, 0x1C, (31 << 10) | 5);
    KeyOn(16);
    std::vector<int32_t> l = Mix(200);
    for (int i = 0; i < 200; ++i) {
        int32_t a = 128 * ((i + 1) & 255) >> 8;
        ASSERT_EQ(l[i], AicaEnvelopeGain[a] * 16000 >> 10) << i;
    }
}

TEST_F(AicaMixerTest, LfoRestartsAtTheLoopForPcm16) {
    for (int i = 0; i < 64; ++i) Wave16(0xF000 + 2 * i, 100);
    Setup(17, 0, 0xF000, 10, 20, true);
    ChannelReg(17, 0x1C, 0x8000 | (31 << 10) | 5);  // LFORE
    KeyOn(17);
    Mix(19);
    EXPECT_EQ(Ch(17).alfoPosition, 19);
    Mix(1);  // reaches LEA: back to LSA, the LFO restarts
    EXPECT_EQ(Ch(17).position >> 8, 10);
    EXPECT_EQ(Ch(17).alfoPosition, 0);
    EXPECT_EQ(Ch(17).alfoCounter, 0);
}

TEST_F(AicaMixerTest, DspRunsOnTheSendsAndItsOutputsArePanned) {
    for (int i = 0; i < 64; ++i) Wave16(0x11000 + 2 * i, 2000);
    Setup(18, 0, 0x11000, 0, 60, false);
    ChannelReg(18, 0x24, 0);       // no direct output
    ChannelReg(18, 0x20, 0x00F3);  // MIXS 3 at full level: 2000 x 256
    // One step: X = MIXS[3], Y = COEF 0x7FF8 >> 3 (4095/4096), SHIFTED of the
    // previous sample to EFREG 1; a second step moves ACC on so SHIFTED is
    // this sample's.
    W(DSP_COEF, 0x7FF8);
    W(DSP_MPRO + 4, 0x8000 | ((32 + 3) << 7) | (1 << 13));
    W(DSP_MPRO + 8, 0x0002);
    W(DSP_MPRO + 16 + 8, 0x1000 | (1 << 8) | 0x0002 | 0x0001);
    W(DSP_MPRO_LAST, 0);
    W(EFFECT_OUT + 4, 0x0F00 | 0x1F);  // EFREG 1: full level, right side silent
    ASSERT_TRUE(AicaDsp::HasProgram());
    KeyOn(18);
    for (int mode : {1, 2}) {
        g_MainConfig.dsp = mode;
        std::vector<int32_t> r;
        std::vector<int32_t> l = Mix(3, &r);
        // ACC = 512000 x 4095 / 4096 = 511875; EFREG = 511875 >> 8 = 1999.
        EXPECT_EQ(l[2], 1999) << mode;
        EXPECT_EQ(r[2], 0) << mode;
        // MIXS is cleared before every frame while the DSP runs.
        EXPECT_EQ(int32_t(g_AicaRegisters[(DSP_MIXS >> 2) + 3]), 2000 * 256);
    }
    g_MainConfig.dsp = 0;
    Mix(1);
    EXPECT_EQ(int32_t(g_AicaRegisters[(DSP_MIXS >> 2) + 3]), 2 * 2000 * 256);
}

}  // namespace
