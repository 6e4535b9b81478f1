// AICA wave channels: the state each channel's registers decode into, key-on
// and key-off, the envelope generator, the LFOs and the ADPCM decoder step.
#pragma once
#include <cstdint>

constexpr int32_t AICA_CHANNELS = 64;
constexpr int32_t AICA_ENVELOPE_MAX = 959;  // attenuation steps, 0 loudest

enum : uint32_t {
    CH_FORMAT = 0x03,  // PCMS: 0 PCM16, 1 PCM8, 2 ADPCM, 3 ADPCM stream
    CH_KEYED = 0x10,
    CH_PLAYING = 0x20,
    CH_LOOP = 0x40,      // LPCTL
    CH_LOOP_END = 0x80,  // LP: the loop end was reached
    CH_SOUNDING = 0x100,
};

enum : int32_t { ENV_ATTACK = 0, ENV_DECAY1 = 1, ENV_DECAY2 = 2, ENV_RELEASE = 3 };

struct AicaChannelState {
    uint32_t flags;
    uint32_t pitchStep;    // position increment per second, 1/256 samples
    uint32_t sampleStart;  // SA, byte address in wave RAM
    int32_t loopStart;     // LSA, samples
    int32_t loopEndRaw;    // LEA as written
    int32_t loopEnd;       // LEA as used (ADPCM streams: next multiple of 4)
    int32_t position;      // relative to SA, 24.8 samples
    int32_t totalLevel;    // TL x 4
    int32_t directLeft, directRight;
    int32_t effectSelect;  // byte offset of the MIXS slot fed
    int32_t effectLevel;
    int32_t envelopeState;
    uint8_t rates[4];  // attack, decay 1, decay 2, release: 0..63
    uint8_t stepPhase, stepIndex, stepCount;
    int32_t stepLengths[7];
    int32_t countdown;
    int32_t envelopeLevel;
    uint8_t alfoWave, alfoDepth;
    const uint8_t* alfoTable;
    int32_t alfoPeriod, alfoCounter, alfoPosition, alfoValue;
    uint8_t plfoWave, plfoDepth;
    const uint8_t* plfoTable;
    int32_t plfoPeriod, plfoCounter, plfoPosition, plfoValue;
    int32_t adpcmSample, adpcmNext, adpcmStep;
    int32_t adpcmLoopSample, adpcmLoopStep;
};

extern AicaChannelState g_AicaChannels[AICA_CHANNELS];

extern int32_t AicaLevelTable[16];
extern int32_t AicaEnvelopeGain[960];
extern int32_t AicaLfoPeriod[32];
extern uint8_t AicaLfoWaves[4][256];
extern const int32_t AicaAdpcmScale[16];
extern const int32_t AicaAdpcmDiff[16];

namespace AICA {

// The side gains of a send word: the level (bits 8-11, 15 loudest) on one
// side and the level attenuated by the pan (bits 0-3) on the other; bit 4 set
// attenuates the right side.
void SplitLevelAndPan(uint32_t word, int32_t* left, int32_t* right);

// Builds the level, gain, LFO and noise tables.
void BuildChannelTables();
// Every channel to its initial state: silent, in release, sawtooth LFOs.
void ResetChannels();

// Decodes the channel register just written (slot = channel x 32 + register).
void UpdateChannelRegister(uint32_t slot);
// Applies KYONB of all 64 channels.
void ExecuteKeyOnOff();
void EnterEnvelopeState(AicaChannelState& ch, int32_t state);
// One envelope tick; regs is the channel's register block (32 slots).
void StepEnvelope(AicaChannelState& ch, const uint32_t* regs);
// One LFO tick of a playing channel.
void StepLfos(AicaChannelState& ch);

// One ADPCM nibble: predictor and step in, new predictor and step out.
inline void AdpcmStep(int32_t& predictor, int32_t& step, uint32_t nibble) {
    int32_t t = step * AicaAdpcmDiff[nibble];
    int32_t p = predictor + t / 8;
    predictor = p < -32768 ? -32768 : p > 32767 ? 32767 : p;
    int32_t s = (step * AicaAdpcmScale[nibble]) >> 8;
    step = s < 127 ? 127 : s > 24576 ? 24576 : s;
}

// The ADPCM nibble of sample m of a channel starting at byte address sa.
uint32_t AdpcmNibble(uint32_t sa, uint32_t m);

}  // namespace AICA
