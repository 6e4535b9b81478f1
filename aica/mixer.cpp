// AICA mixer: master level, effect-output pans and the mix of the 64
// channels, the CD inputs and the DSP outputs into 44,100 Hz stereo.
#include <cstring>

#include "aica/aica.h"
#include "aica/channel.h"
#include "aica/dsp.h"
#include "aica/mixer_internal.h"
#include "aica/mmap.h"
#include "core/shell/config.h"
#include "core/shell/zelkora.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

MixerState g_Mixer;
RateCounter g_MixPacer;
RateCounter g_TimerPacer;

namespace {

using AICA::Reg;

// The mask wraps the address, so a sample that runs past the end of wave RAM continues at its
// start.
inline int32_t Pcm8(uint32_t a) { return int8_t(g_WaveRam[a & WAVE_RAM_MASK]); }
inline int32_t Pcm16(uint32_t a) {
    return int16_t(uint16_t(g_WaveRam[a & WAVE_RAM_MASK] | g_WaveRam[(a + 1) & WAVE_RAM_MASK] << 8));
}

// The channel stops: in release its envelope ends with it, in any other
// state the envelope steps on silently until it finishes.
inline void EndChannel(AicaChannelState& ch) {
    ch.position = 0;
    if (ch.envelopeState == ENV_RELEASE) {
        ch.envelopeLevel = AICA_ENVELOPE_MAX;
        ch.flags &= ~(CH_PLAYING | CH_SOUNDING);
    } else {
        // CH_SOUNDING stays set here, so ObsluzKanaly keeps calling StepEnvelope for the channel
        // but no longer mixes it.
        ch.flags &= ~CH_PLAYING;
    }
}

// Decodes ADPCM samples i0 + 1 .. i1 (through the loop when i1 wrapped) and
// the look-ahead sample after i1.
void DecodeAdpcm(AicaChannelState& ch, int32_t i0, int32_t i1) {
    // With loopStart 100, loopEnd 200, i0 198 and i1 101, this decodes 199, wraps, decodes 100 and
    // 101, then 102 as the look-ahead. No sample may be skipped, because each one builds on the
    // decoder state left by the one before.
    const uint32_t sa = ch.sampleStart;
    const int32_t loopStart = ch.loopStart, loopEnd = ch.loopEnd;
    const bool stream = (ch.flags & CH_FORMAT) == 3;
    int32_t k = i0 + 1;
    // Every sample from i0 + 1 to the loop end and from the loop start to i1
    // at most: the bound only guards against a position outside the loop.
    for (int32_t guard = 0; guard <= 2 * 65536 + 2; ++guard) {
        int32_t m;
        if (k < loopEnd) {
            m = k;
        } else {
            m = loopStart;
            // Format 3 carries its decoder state through the wrap. The other ADPCM format goes
            // back to the state saved just before loopStart, so each pass decodes the loop alike.
            if (!stream) {
                ch.adpcmSample = ch.adpcmLoopSample;
                ch.adpcmStep = ch.adpcmLoopStep;
            }
        }
        int32_t p = ch.adpcmSample, s = ch.adpcmStep;
        AICA::AdpcmStep(p, s, AICA::AdpcmNibble(sa, uint32_t(m)));
        ch.adpcmSample = p;
        ch.adpcmStep = s;
        // The state after sample loopStart - 1 is the one needed to decode loopStart, so it is
        // saved as playback passes it.
        if (m == loopStart - 1) {
            ch.adpcmLoopSample = p;
            ch.adpcmLoopStep = s;
        }
        if (m == i1) {
            // The look-ahead is decoded in the local copies p and s, so the stored state stays at
            // i1 and the next call can go on from there.
            int32_t next = m + 1 >= loopEnd ? loopStart : m + 1;
            AICA::AdpcmStep(p, s, AICA::AdpcmNibble(sa, uint32_t(next)));
            ch.adpcmNext = p;
            return;
        }
        k = m + 1;
    }
}

// One frame of one playing channel; returns its output v.
inline int32_t StepPlaying(AicaChannelState& ch, const uint32_t* regs) {
    const uint32_t format = ch.flags & CH_FORMAT;
    // The position is in 1/256 samples: the upper part picks the sample, the low 8 bits the point
    // between it and the next.
    const int32_t idx = ch.position >> 8, frac = ch.position & 0xFF;
    int32_t s0, s1;
    if (format == 1) {
        uint32_t a = ch.sampleStart + uint32_t(idx);
        s0 = Pcm8(a);
        s1 = Pcm8(a + 1);
    } else if (format == 0) {
        uint32_t a = ch.sampleStart + 2 * uint32_t(idx);
        s0 = Pcm16(a);
        s1 = Pcm16(a + 2);
    } else {
        s0 = ch.adpcmSample;
        s1 = ch.adpcmNext;
    }
    // The envelope and LFOs step before their values are read, so this frame already uses the new
    // levels.
    AICA::StepEnvelope(ch, regs);
    AICA::StepLfos(ch);
    int32_t a = ch.totalLevel + ch.envelopeLevel + ch.alfoValue;
    // Linear interpolation: s0 100, s1 200 and frac 128 give 150.
    int32_t s = s0 + ((s1 - s0) * frac >> 8);
    // The levels add up as attenuation. A sum above the maximum is silence, which also keeps the
    // index within the gain table. The smaller shift brings 8-bit samples to 16-bit scale: 64
    // shifted by 2 and 16384 shifted by 10 both give 16 times the gain.
    int32_t v = a > AICA_ENVELOPE_MAX ? 0 : AicaEnvelopeGain[a] * s >> (format == 1 ? 2 : 10);
    return v;
}

// Runs after the frame has been output, so a channel that ends here has still played its last
// sample.
inline void AdvancePlaying(AicaChannelState& ch, const uint32_t* regs) {
    if (!(ch.flags & CH_SOUNDING)) {
        EndChannel(ch);
        return;
    }
    const int32_t i0 = ch.position >> 8;
    int32_t d = int32_t(ch.pitchStep / uint32_t(AICA::SAMPLE_RATE));
    // The vibrato adds a share of the step: d 256, depth 7 and plfoValue 128 add 32 * 128 / 256 =
    // 16.
    if (ch.plfoDepth != 0) d += (d >> (10 - ch.plfoDepth)) * ch.plfoValue >> 8;
    int32_t p = ch.position + d;
    if ((p >> 8) < ch.loopEnd) {
        ch.position = p;
    } else {
        // Set for one-shot sounds too; the flag stays until the envelope monitor register is read.
        ch.flags |= CH_LOOP_END;
        // The loop must have a length, as the span is a divisor below.
        if ((ch.flags & CH_LOOP) && ch.loopStart < ch.loopEnd) {
            // Back by whole loop lengths until below the loop end.
            int32_t span = (ch.loopEnd - ch.loopStart) * 256;
            int32_t over = p - ch.loopEnd * 256;
            // With a loop from 100 to 200 and p at sample 202, over is 512 and span 25600, so one
            // span is taken off and play resumes at sample 102.
            p -= (over / span + 1) * span;
            ch.position = p;
            if ((ch.flags & CH_FORMAT) == 0 && (regs[0x1C >> 2] & 0x8000)) {
                if (ch.alfoWave != 3) ch.alfoCounter = ch.alfoPosition = 0;
                if (ch.plfoWave != 3) ch.plfoCounter = ch.plfoPosition = 0;
            }
        } else {
            EndChannel(ch);
            return;
        }
    }
    const int32_t i1 = ch.position >> 8;
    // Only ADPCM needs this, and only when a whole sample was crossed; PCM is read straight from
    // wave RAM.
    if (i1 != i0 && (ch.flags & CH_FORMAT) >= 2) DecodeAdpcm(ch, i0, i1);
}

}  // namespace

namespace AICA {

void SetMasterVolume() {
    uint32_t r = Reg(MVOL_REG);
    // The table is indexed backwards, so a register level of 15 picks entry 0. ObsluzKanaly does
    // not apply this level: its accumulators hold the sums before it.
    g_Mixer.master = AicaLevelTable[15 - (r & 15)];
    g_Mixer.stereo = (r & 0x8000) ? 0 : 1;
}

// The index runs from 0 to 17 and must stay in that range; 16 and 17 are the CD inputs.
void SetEffectOutput(int32_t index) {
    uint32_t r = Reg(EFFECT_OUT + uint32_t(index) * 4);
    MixerState::Output& o = g_Mixer.effect[index];
    SplitLevelAndPan(r, &o.left, &o.right);
}

// Holds the frames of the latest ObsluzKanaly call, as 32-bit sums that have not been clamped to
// 16 bits.
const int32_t* AccumulatorLeft() { return g_Mixer.left; }
const int32_t* AccumulatorRight() { return g_Mixer.right; }

// Mixes n frames; the left, right and cd buffers must have room for that many. Within a frame the
// order matters: CD input and channel sends must be in place before the DSP runs.
void ObsluzKanaly(int32_t n) {
    MixerState& m = g_Mixer;
    int32_t cdFrames = 0;
    if (GDROM::IsCddaPlaying()) {
        int32_t bytes = OCD::CzytajAudio(m.cd, n * 4);
        if (bytes < 0) Zelkora::ReportFatalError(bytes, "AICA", "ObsluzKanaly");
        // A CD frame is 4 bytes. A negative result leaves no frames, so the CD adds nothing to
        // this mix.
        cdFrames = bytes / 4;
    }
    const int32_t dspMode = g_MainConfig.dsp;
    const bool dspOn = dspMode != 0 && AicaDsp::HasProgram();
    uint32_t* const mixs = g_AicaRegisters + (DSP_MIXS >> 2);
    const int16_t* cd = m.cd;
    for (int32_t i = 0; i < n; ++i) {
        int32_t L = 0, R = 0;
        // The channels add to these slots, so they must start each frame at zero.
        if (dspOn) std::memset(mixs, 0, 16 * sizeof(uint32_t));
        if (cdFrames > 0) {
            --cdFrames;
            int32_t l = cd[0], r = cd[1];
            cd += 2;
            Reg(DSP_EXTS) = uint32_t(l << 8);
            Reg(DSP_EXTS + 4) = uint32_t(r << 8);
            // Each CD side has its own level and pan and can reach both outputs.
            L += m.effect[16].left * l >> 8;
            R += m.effect[16].right * l >> 8;
            L += m.effect[17].left * r >> 8;
            R += m.effect[17].right * r >> 8;
        }
        for (int32_t c = 0; c < AICA_CHANNELS; ++c) {
            AicaChannelState& ch = g_AicaChannels[c];
            if (!(ch.flags & (CH_PLAYING | CH_SOUNDING))) continue;
            const uint32_t* regs = g_AicaRegisters + c * 32;
            if (!(ch.flags & CH_PLAYING)) {
                StepEnvelope(ch, regs);
                continue;
            }
            int32_t v = StepPlaying(ch, regs);
            if (m.stereo) {
                L += v * ch.directLeft >> 8;
                R += v * ch.directRight >> 8;
            } else {
                L += v;
                R += v;
            }
            // The send takes v before the direct level and pan, so a channel can feed the DSP
            // while its direct output is silent.
            mixs[ch.effectSelect >> 2] += uint32_t(v) * uint32_t(ch.effectLevel);
            AdvancePlaying(ch, regs);
        }
        if (dspOn) {
            if (dspMode == 2) AicaDsp::RunCompiled();
            else AicaDsp::Interpret();
            const uint32_t* efreg = g_AicaRegisters + (DSP_EFREG >> 2);
            for (int32_t k = 0; k < 16; ++k) {
                // Only the low 16 bits of the slot count, read as a signed sample.
                int32_t e = int16_t(efreg[k]);
                L += m.effect[k].left * e >> 8;
                R += m.effect[k].right * e >> 8;
            }
        }
        m.left[i] = L;
        m.right[i] = R;
    }
}

}  // namespace AICA
