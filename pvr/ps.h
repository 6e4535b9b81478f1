// Pixel shaders: every variant of "PS.hlsl" (or the scrambled "PS.bin")
// compiled at start, bound by the 10-bit feature key of a polygon.
#pragma once
#include <cstdint>

namespace PS {

void ResetSlots();
int32_t Przygotuj();
int32_t Wygeneruj(int32_t base, const char* source, uint32_t length);
int32_t Skompiluj(int32_t slot, int32_t key, const char* source, uint32_t length);
// A negative key unbinds.
int32_t Wybierz(int32_t key);
void SetClampColours(float density, const float minimum[4], const float maximum[4]);
void SetFogColours(const float table[4], const float vertex[4]);
void SetTextureSize(int32_t width, int32_t height);
void ReleaseSlots();

const char* Profile();
uint32_t CapabilityMask();

}  // namespace PS
