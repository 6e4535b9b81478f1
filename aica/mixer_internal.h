// Mixer state of the sound module.
#pragma once
#include <cstdint>

struct MixerState {
    struct Output {
        int32_t left, right;
    };
    int32_t master;  // 0..256
    int32_t stereo;  // 0: MONO, direct levels and pans not applied
    // DSP outputs 0..15, then the CD audio's left and right inputs.
    Output effect[18];
};
extern MixerState g_Mixer;
