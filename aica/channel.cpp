// AICA wave channels: register decoding into the per-channel state, key-on
// and key-off, the four-state envelope generator and the two LFOs.
#include "aica/channel.h"

#include <cstdlib>
#include <cstring>

#include "aica/mmap.h"

// Turns raw channel registers into ready-to-use playback state and advances that state over time.
// UpdateChannelRegister decodes a stored register into its g_AicaChannels entry; ExecuteKeyOnOff
// then starts or releases notes from what was decoded. StepEnvelope and StepLfos move the envelope
// and LFOs on by one tick per call, with the envelope level held as an attenuation where 0 is
// loudest. BuildChannelTables has to run before LFO registers are decoded, because UpdateLfo
// copies periods out of its table.
AicaChannelState g_AicaChannels[AICA_CHANNELS];

// 3 dB steps, 256 = unity: 256 x 10^(-0.15 i), truncated, with 15 silent.
int32_t AicaLevelTable[16] = {256, 181, 128, 90, 64, 45, 32, 22, 16, 11, 8, 5, 4, 2, 2, 0};
// Indexed by attenuation: 1024 is unity and the gain halves per 64 entries. From entry 640 on the
// shift leaves 0.
int32_t AicaEnvelopeGain[960];
int32_t AicaLfoPeriod[32];
uint8_t AicaLfoWaves[4][256];
const int32_t AicaAdpcmScale[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                    230, 230, 230, 230, 307, 409, 512, 614};
const int32_t AicaAdpcmDiff[16] = {1, 3, 5, 7, 9, 11, 13, 15, -1, -3, -5, -7, -9, -11, -13, -15};

namespace {

// Rates 48..63 step the envelope several times per tick: indexed by
// (rate & 15) x 4 + phase.
constexpr uint8_t kAttackShift[64] = {
    4, 4, 4, 4, 3, 4, 4, 4, 3, 4, 3, 4, 3, 3, 3, 4, 3, 3, 3, 3, 2, 3, 3, 3, 2, 3, 2, 3, 2, 2, 2, 3,
    2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr uint8_t kDecayStep[64] = {
    1, 1, 1, 1, 2, 1, 1, 1, 2, 1, 2, 1, 2, 2, 2, 1, 2, 2, 2, 2, 4, 2, 2, 2, 4, 2, 4, 2, 4, 4, 4, 2,
    4, 4, 4, 4, 8, 4, 4, 4, 8, 4, 8, 4, 8, 8, 8, 4, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8};

inline uint32_t R(const uint32_t* regs, uint32_t offset) { return regs[offset >> 2] & 0xFFFF; }

// OCT is a signed 4-bit octave in bits 11-14 of register 0x18.
inline int32_t Octave(uint32_t r18) { return int32_t((r18 >> 11) & 15) << 28 >> 28; }

// Rates are twice the 5-bit register fields plus key scaling, capped at 63. With a field of 20,
// KRS 2, OCT 1 and bit 9 of the pitch register set, ks is 7 and the rate 47. KRS 15 turns scaling
// off, and a negative ks is ignored. The order of base must match the ENV_ values, since rates is
// indexed by envelope state.
void UpdateRates(AicaChannelState& ch, const uint32_t* regs) {
    uint32_t r10 = R(regs, 0x10), r14 = R(regs, 0x14), r18 = R(regs, 0x18);
    int32_t base[4] = {int32_t(r10 & 31) * 2, int32_t((r10 >> 6) & 31) * 2, int32_t((r10 >> 11) & 31) * 2,
                       int32_t(r14 & 31) * 2};
    int32_t krs = int32_t((r14 >> 10) & 15);
    int32_t ks = krs == 15 ? 0 : (krs + Octave(r18)) * 2 + int32_t((r18 >> 9) & 1);
    for (int i = 0; i < 4; ++i) {
        int32_t r = ks >= 1 ? base[i] + ks : base[i];
        ch.rates[i] = uint8_t(r > 63 ? 63 : r);
    }
}

// The result is a sample rate in Hz with 8 fraction bits. OCT 1 and FNS 512 give 88200 + 44100 =
// 132300, stored times 256. The product with FNS can pass 32 bits too, hence the 64-bit operands.
void UpdatePitch(AicaChannelState& ch, uint32_t r18) {
    int32_t o = Octave(r18);
    uint64_t base = o >= 0 ? uint64_t(44100) << o : uint64_t(44100 >> -o);
    uint64_t fns = r18 & 0x3FF;
    // Up to 44100 x 2^7 x (2 - 1/1024) x 256: more than 2^31, so unsigned.
    ch.pitchStep = uint32_t((base + (fns * base >> 10)) << 8);
}

void UpdateLfo(AicaChannelState& ch, uint32_t r) {
    uint32_t lfof = (r >> 10) & 31;
    ch.alfoWave = uint8_t((r >> 3) & 3);
    ch.alfoTable = AicaLfoWaves[ch.alfoWave];
    // Noise moves to a new table entry on each step, so the frequency field has no effect on it.
    ch.alfoPeriod = ch.alfoWave == 3 ? 1 : AicaLfoPeriod[lfof];
    uint32_t alfos = r & 7;
    // ALFOS 6 and 7 overflow the 8-bit depth: no amplitude modulation.
    ch.alfoDepth = alfos == 0 ? 0 : uint8_t(4u << alfos);
    // StepLfos leaves the value alone while the depth is 0, so without this reset the last
    // modulation would stick after it is switched off.
    ch.alfoValue = 0;
    ch.plfoWave = uint8_t((r >> 8) & 3);
    ch.plfoTable = AicaLfoWaves[ch.plfoWave];
    ch.plfoPeriod = ch.plfoWave == 3 ? 1 : AicaLfoPeriod[lfof];
    ch.plfoDepth = uint8_t((r >> 5) & 7);
    ch.plfoValue = 0;
}

// Format 3 rounds the end up to a multiple of 4: 1001 becomes 1004.
inline int32_t LoopEndFor(uint32_t format, int32_t lea) { return format == 3 ? (lea + 3) & ~3 : lea; }

// Decodes nibble 0 as the current sample and looks one ahead for the next one. The step left by
// the lookahead is dropped: adpcmStep stays as it was after nibble 0, so the next nibble can be
// decoded again in sequence.
void StartAdpcm(AicaChannelState& ch) {
    ch.adpcmLoopSample = 0;
    ch.adpcmLoopStep = 127;
    int32_t p = 0, s = 127;
    AICA::AdpcmStep(p, s, AICA::AdpcmNibble(ch.sampleStart, 0));
    ch.adpcmSample = p;
    ch.adpcmStep = s;
    // When the loop ends at or before sample 1, the sample after the first is the one at the loop
    // start.
    uint32_t j = 1 < ch.loopEnd ? 1 : uint32_t(ch.loopStart);
    AICA::AdpcmStep(p, s, AICA::AdpcmNibble(ch.sampleStart, j));
    ch.adpcmNext = p;
}

}  // namespace

namespace AICA {

// Bit 4 picks the side that the pan value attenuates; the other keeps the full level. For 0x0F02
// the level is 256 and the pan gain 128, so right gets 256 and left 128.
void SplitLevelAndPan(uint32_t word, int32_t* left, int32_t* right) {
    int32_t level = AicaLevelTable[15 - ((word >> 8) & 15)];
    int32_t pan = AicaLevelTable[word & 15];
    if (word & 0x10) {
        *left = level;
        *right = level * pan >> 8;
    } else {
        *right = level;
        *left = level * pan >> 8;
    }
}

// LFO periods are running sums filled from the top: entry 31 is 1, entry 27 is 6 and entry 0 is
// 1020 ticks per wave position. The waves are sawtooth, square, triangle and noise.
void BuildChannelTables() {
    AicaEnvelopeGain[0] = 1024;
    for (int32_t j = 1; j < 960; ++j) AicaEnvelopeGain[j] = (((~j & 63) | 64) * 8) >> (j >> 6);
    int32_t sum = 0;
    for (int32_t j = 0; j < 32; ++j) {
        sum += 1 << (j >> 2);
        AicaLfoPeriod[31 - j] = sum;
    }
    for (int32_t k = 0; k < 256; ++k) {
        AicaLfoWaves[0][k] = uint8_t(k);
        AicaLfoWaves[1][k] = k <= 127 ? 0 : 255;
        AicaLfoWaves[2][k] = uint8_t((k < 128 ? k : 255 - k) * 2);
        AicaLfoWaves[3][k] = uint8_t(std::rand());
    }
}

// Decoded register values are cleared as well and stay 0 until UpdateChannelRegister runs for them
// again.
void ResetChannels() {
    for (AicaChannelState& ch : g_AicaChannels) {
        std::memset(&ch, 0, sizeof ch);
        ch.envelopeLevel = AICA_ENVELOPE_MAX;
        ch.envelopeState = ENV_RELEASE;
        ch.alfoTable = AicaLfoWaves[0];
        ch.plfoTable = AicaLfoWaves[0];
    }
}

// The low nibble of a byte comes first: m = 5 reads the high nibble of byte sa + 2. The mask wraps
// addresses inside wave RAM.
uint32_t AdpcmNibble(uint32_t sa, uint32_t m) {
    uint32_t b = g_WaveRam[(sa + (m >> 1)) & WAVE_RAM_MASK];
    return (m & 1) ? b >> 4 : b & 15;
}

// The slot counts 32-bit register words, 32 per channel: slot 37 is channel 1, register 0x14. The
// new value must already be in g_AicaRegisters, as it is read back from there.
void UpdateChannelRegister(uint32_t slot) {
    uint32_t n = (slot >> 5) & 63;
    AicaChannelState& ch = g_AicaChannels[n];
    const uint32_t* regs = g_AicaRegisters + n * 32;
    uint32_t r = regs[slot & 31] & 0xFFFF;
    switch ((slot & 31) * 4) {
    case 0x00: {
        uint32_t format = (r >> 7) & 3;
        ch.flags = (ch.flags & ~(CH_FORMAT | CH_LOOP)) | format | ((r & 0x200) ? CH_LOOP : 0);
        // The rounding depends on the format, so the end is derived again from the raw value.
        ch.loopEnd = LoopEndFor(format, ch.loopEndRaw);
        ch.sampleStart = (r & 0x7F) << 16 | R(regs, 0x04);
        break;
    }
    case 0x04: ch.sampleStart = (R(regs, 0x00) & 0x7F) << 16 | r; break;
    case 0x08: ch.loopStart = int32_t(r); break;
    case 0x0C:
        ch.loopEndRaw = int32_t(r);
        ch.loopEnd = LoopEndFor(ch.flags & CH_FORMAT, ch.loopEndRaw);
        // Positions carry 8 fraction bits. Moving the end below the current position stops the
        // channel.
        if ((ch.position >> 8) > ch.loopEnd) ch.flags &= ~CH_PLAYING;
        break;
    case 0x10:
    case 0x14: UpdateRates(ch, regs); break;
    case 0x18:
        UpdatePitch(ch, r);
        UpdateRates(ch, regs);
        break;
    case 0x1C: UpdateLfo(ch, r); break;
    case 0x20:
        ch.effectSelect = int32_t(r & 15) * 4;
        ch.effectLevel = AicaLevelTable[15 - ((r >> 4) & 15)];
        break;
    case 0x24: SplitLevelAndPan(r, &ch.directLeft, &ch.directRight); break;
    case 0x28: ch.totalLevel = int32_t((r >> 8) & 0xFF) * 4; break;
    default: break;
    }
}

// Acts on changes between KYONB and CH_KEYED, so a note already keyed is not restarted. Key-off
// leaves CH_PLAYING set so that the release can still be heard.
void ExecuteKeyOnOff() {
    for (int32_t n = 0; n < AICA_CHANNELS; ++n) {
        AicaChannelState& ch = g_AicaChannels[n];
        bool kyonb = (g_AicaRegisters[n * 32] & 0x4000) != 0;
        bool keyed = (ch.flags & CH_KEYED) != 0;
        if (kyonb && !keyed) {
            ch.position = 0;
            if ((ch.flags & CH_FORMAT) >= 2) StartAdpcm(ch);
            EnterEnvelopeState(ch, ENV_ATTACK);
            ch.flags = (ch.flags & ~CH_LOOP_END) | CH_KEYED | CH_PLAYING | CH_SOUNDING;
        } else if (!kyonb && keyed) {
            ch.flags &= ~CH_KEYED;
            EnterEnvelopeState(ch, ENV_RELEASE);
        }
    }
}

// Sets the start level and builds the cycle of waits between steps. Rates 8, 9, 10 and 11 spread
// 4, 5, 6 and 7 steps over a nominal 8192 ticks; rate 10 has v = 512 and waits of 2048, 1024 and
// 1024. From rate 50 on v is 0 and there is no wait.
void EnterEnvelopeState(AicaChannelState& ch, int32_t s) {
    int32_t r = ch.rates[s & 3];
    if (s == ENV_ATTACK) {
        if (r <= 1) {
            // StepEnvelope ignores rates of 0 and 1, so the level stays here.
            ch.envelopeLevel = 128;
        } else if (r <= 61) {
            ch.envelopeLevel = 640;
        } else {
            // The fastest attacks start at full level in decay 1.
            ch.envelopeLevel = 0;
            s = ENV_DECAY1;
            r = ch.rates[ENV_DECAY1];
        }
    }
    ch.envelopeState = s;
    ch.countdown = 0;
    ch.stepPhase = 0;
    ch.stepIndex = 0;
    int32_t v = r < 2 ? 0 : 2048 >> ((r - 2) >> 2);
    int32_t* l = ch.stepLengths;
    switch (r & 3) {
    case 0:
        l[0] = 2 * v;
        ch.stepCount = 1;
        break;
    case 1:
        l[0] = l[1] = l[2] = 2 * v;
        l[3] = l[4] = v;
        ch.stepCount = 5;
        break;
    case 2:
        l[0] = 4 * v;
        l[1] = l[2] = 2 * v;
        ch.stepCount = 3;
        break;
    default:
        l[0] = 4 * v;
        for (int i = 1; i < 7; ++i) l[i] = 2 * v;
        ch.stepCount = 7;
        break;
    }
}

void StepEnvelope(AicaChannelState& ch, const uint32_t* regs) {
    int32_t r = ch.rates[ch.envelopeState & 3];
    if (r <= 1) return;
    if (ch.countdown > 0) {
        --ch.countdown;
        return;
    }
    uint32_t r14 = R(regs, 0x14);
    int32_t dl64 = int32_t((r14 >> 5) & 31) * 64;
    int32_t table = (r & 15) * 4 + ch.stepPhase;
    if (ch.envelopeState == ENV_ATTACK) {
        int32_t shift = r >= 48 ? kAttackShift[table] : 4;
        // An exponential approach to 0: with shift 4, 640 goes to 599. The extra 1 carries small
        // levels below 0, which ends a normal attack.
        ch.envelopeLevel = ch.envelopeLevel - (ch.envelopeLevel >> shift) - 1;
        if (r14 & 0x4000) {
            // LPSLNK: the attack lasts until the sample passes the loop start.
            if (ch.envelopeLevel < 0) ch.envelopeLevel = 0;
            if ((ch.position >> 8) > ch.loopStart)
                EnterEnvelopeState(ch, ch.envelopeLevel < dl64 ? ENV_DECAY1 : ENV_DECAY2);
        } else if (ch.envelopeLevel < 0) {
            ch.envelopeLevel = 0;
            EnterEnvelopeState(ch, dl64 != 0 ? ENV_DECAY1 : ENV_DECAY2);
        }
    } else {
        int32_t inc = r >= 48 ? kDecayStep[table] : 1;
        if (ch.envelopeLevel + inc <= AICA_ENVELOPE_MAX) {
            ch.envelopeLevel += inc;
            // Decay 1 hands over once the attenuation reaches DL x 64.
            if (ch.envelopeState == ENV_DECAY1 && ch.envelopeLevel >= dl64) EnterEnvelopeState(ch, ENV_DECAY2);
        } else {
            ch.flags &= ~CH_SOUNDING;
            ch.envelopeLevel = AICA_ENVELOPE_MAX;
        }
    }
    ch.stepPhase = (ch.stepPhase + 1) & 3;
    // After a state change above, this already takes the first wait of the new state, because
    // EnterEnvelopeState has rebuilt the lengths and reset the index.
    ch.countdown = ch.stepLengths[ch.stepIndex];
    ch.stepIndex = ch.stepIndex + 1 >= ch.stepCount ? 0 : uint8_t(ch.stepIndex + 1);
}

void StepLfos(AicaChannelState& ch) {
    if (ch.alfoDepth != 0) {
        if (ch.alfoCounter + 1 < ch.alfoPeriod) {
            ++ch.alfoCounter;
        } else {
            ch.alfoCounter = 0;
            ch.alfoPosition = (ch.alfoPosition + 1) & 255;
        }
        // Depth 128 and a wave value of 255 give 127.
        ch.alfoValue = ch.alfoDepth * ch.alfoTable[ch.alfoPosition] >> 8;
    }
    if (ch.plfoDepth != 0) {
        if (ch.plfoCounter + 1 < ch.plfoPeriod) {
            ++ch.plfoCounter;
        } else {
            ch.plfoCounter = 0;
            ch.plfoPosition = (ch.plfoPosition + 1) & 255;
        }
        // Centred to -128..127; plfoDepth is not applied here.
        ch.plfoValue = int32_t(ch.plfoTable[ch.plfoPosition]) - 128;
    }
}

}  // namespace AICA
