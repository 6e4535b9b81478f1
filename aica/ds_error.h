// DirectSound helpers of the sound module: the mixer's format and the error
// item of a failed DirectSound call.
#pragma once
#include <dsound.h>

#include "base/errors.h"

namespace AICA {
// PCM, 2 channels, 44,100 Hz, 16 bits: 176,400 bytes a second.
WAVEFORMATEX SoundFormat();
// Adds "<step>: <name> (<description>)" under `module`.
void AddDirectSoundError(const char* module, const char* step, HRESULT hr);
}  // namespace AICA
