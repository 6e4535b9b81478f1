// The renderer's arithmetic that needs no device: the screen mapping handed to
// the vertex shaders, the frame's depth scale, fog and clamp colours from the
// HOLLY registers, the pixel packing of a frame written back into video
// memory, and the pixel-shader feature key of a polygon.
#pragma once
#include <cstdint>

namespace HOLLY::PVR {

// g_wlk = (-sx - 0.5, -sy - 0.5, 1/sx, -1/sy): sx = W/2 (W with the
// horizontal scaler, SCALER_CTL bit 16), sy = H/2.
void ScreenMapping(int32_t width, int32_t height, uint32_t scalerCtl, float wlk[4]);
// 0.999999 / (1 + log2 maxZ) above 1, 0.999999 / maxZ in (0, 1], else 0.999999.
float DepthScale(float maxZ);

// FOG_DENSITY: mantissa bits 8-15 times 2 to the (bits 0-7 signed) - 7.
float FogDensity(uint32_t fogDensity);
// A packed ARGB register as (R, G, B, A) / 255; forceAlpha sets A to 1.
void ColourOf(uint32_t argb, float rgba[4], bool forceAlpha = false);

// One A8R8G8B8 pixel packed for the frame buffer by FB_W_CTRL bits 0-2;
// false for the modes (4-7) that write nothing.
bool PackPixel(uint32_t argb, uint32_t fbWCtrl, uint16_t* out);

// Pixel-shader key of a polygon or sprite from its PCW, ISP/TSP, TSP and TCW.
int32_t PixelShaderKey(const uint32_t* params);

}  // namespace HOLLY::PVR

namespace PS {

constexpr int32_t SLOT_COUNT = 200;
// Slot of a 10-bit feature key: 25 a group of fog mode and clamp.
int32_t SlotOfKey(int32_t key);
// The macro names of a key's variant, in the compile order (each defined as
// the empty text); returns their count (at most 8).
int32_t MacroNames(int32_t key, const char* names[8]);

}  // namespace PS

struct DisplayList;

namespace HOLLY::PVR {

// One translucent header in draw order, with the mean z it was sorted by.
struct SortEntry {
    int32_t header;
    float depth;
};
// The translucent headers of sets 0-7 (up to the first set without headers)
// that hold strips, in ascending order of zSum / stripLength, stable; the
// headers themselves are not changed, so drawing the same list twice sorts it
// the same way. Reads at most headerCount headers (taken once by the caller
// at the frame's start); returns the number of entries (at most max).
int32_t SortTranslucent(const DisplayList& list, int32_t headerCount, SortEntry* out, int32_t max);

}  // namespace HOLLY::PVR
