// AICA mixer: master level, effect-output pans and the mix of the channels,
// the CD inputs and the DSP outputs into 44,100 Hz stereo.
#include "aica/aica.h"
#include "aica/channel.h"
#include "aica/mmap.h"
#include "aica/mixer_internal.h"

MixerState g_Mixer;

namespace AICA {

void SetMasterVolume() {
    uint32_t r = Reg(MVOL_REG);
    g_Mixer.master = AicaLevelTable[15 - (r & 15)];
    g_Mixer.stereo = (r & 0x8000) ? 0 : 1;
}

void SetEffectOutput(int32_t index) {
    uint32_t r = Reg(EFFECT_OUT + uint32_t(index) * 4);
    int32_t level = AicaLevelTable[15 - ((r >> 8) & 15)];
    int32_t pan = AicaLevelTable[r & 15];
    MixerState::Output& o = g_Mixer.effect[index];
    if (r & 0x10) {
        o.left = level;
        o.right = level * pan >> 8;
    } else {
        o.right = level;
        o.left = level * pan >> 8;
    }
}

}  // namespace AICA
