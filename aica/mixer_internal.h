// Mixer state of the sound module.
#pragma once
#include <cstdint>

#include "base/clock.h"

struct IDirectSoundBuffer;

struct MixerState {
    struct Output {
        int32_t left, right;
    };
    int32_t master;  // 0..256
    int32_t stereo;  // 0: MONO, direct levels and pans not applied
    // DSP outputs 0..15, then the CD audio's left and right inputs.
    Output effect[18];
    // One value per frame of the current mix; CD frames are left, right.
    int32_t* left;
    int32_t* right;
    int16_t* cd;
    int32_t writePosition;  // frames, where the next mixed frame goes
    int32_t lastPlay;       // frames, the play cursor of the previous mix
    IDirectSoundBuffer* buffer;
    long lastResult;
};
extern MixerState g_Mixer;
// 44,100 units a second: frames to mix, and timer samples.
extern RateCounter g_MixPacer;
extern RateCounter g_TimerPacer;
