// Palette textures: palette RAM mirrored into a 16 x 64 texture (64 banks of
// 16 colours) and a 256 x 4 texture (4 banks of 256) for stage 1.
#pragma once
#include <cstdint>

namespace PAL {

void Reset();
void ResetTextures();
int32_t Zaladuj();
// Mode 1 binds the 4-bit palette, 2 the 8-bit one; other modes unbind.
int32_t Wybierz(int32_t mode, int32_t selector);
float GetSelector();
int32_t GetMode();
void Release();
// The Direct3D format of the cached palette format (-1 before a load).
int32_t CachedFormat();

}  // namespace PAL
