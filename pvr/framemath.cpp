/*
 * Does the frame's arithmetic without touching the device: it turns register values and header
 * words into screen, depth, fog, colour and shader-choice values. PixelShaderKey packs a header's
 * drawing options into one integer, which SlotOfKey turns into a table index and MacroNames into
 * shader macros, so the three must agree on the key's bits. SortTranslucent orders the headers of
 * the translucent list by depth.
 */
#include "pvr/framemath.h"

#include <algorithm>
#include <cmath>

#include "pvr/displaylist.h"

namespace HOLLY::PVR {

// Returns offsets, then scales. With width 640 and bit 16 clear, x = 320.5 gives (320.5 - 320.5) /
// 320 = 0. The extra 0.5 allows for Direct3D 9 pixel centres at whole coordinates.
void ScreenMapping(int32_t width, int32_t height, uint32_t scalerCtl, float wlk[4]) {
    float sx = (scalerCtl & 0x10000) ? float(width) : float(width) / 2.0f;
    float sy = float(height) / 2.0f;
    wlk[0] = -sx - 0.5f;
    wlk[1] = -sy - 0.5f;
    wlk[2] = 1.0f / sx;
    wlk[3] = -1.0f / sy;
}

// Both branches meet at a maxZ of 1. A maxZ of 8 gives about 1 / (1 + 3) = 0.25; zero or less
// gives k.
float DepthScale(float maxZ) {
    const float k = 0.999999f;
    if (maxZ > 1.0f) return k / (1.0f + std::log2(maxZ));
    if (maxZ > 0.0f) return k / maxZ;
    return k;
}

// The low byte is a signed exponent, the high byte a mantissa with 7 fraction bits: 0x8000 gives
// 128 / 128 = 1.0.
float FogDensity(uint32_t fogDensity) {
    int32_t e = static_cast<int8_t>(fogDensity & 0xFF);
    uint32_t m = (fogDensity >> 8) & 0xFF;
    return static_cast<float>(m * std::pow(2.0, e - 7));
}

void ColourOf(uint32_t argb, float rgba[4], bool forceAlpha) {
    rgba[0] = float((argb >> 16) & 0xFF) / 255.0f;
    rgba[1] = float((argb >> 8) & 0xFF) / 255.0f;
    rgba[2] = float(argb & 0xFF) / 255.0f;
    rgba[3] = forceAlpha ? 1.0f : float(argb >> 24) / 255.0f;
}

// Returns false and leaves out untouched for formats 4 to 7.
bool PackPixel(uint32_t argb, uint32_t fbWCtrl, uint16_t* out) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    switch (fbWCtrl & 7) {
        case 0:
            *out = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | (fbWCtrl & 0x8000));
            return true;
        case 1:
            *out = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
            return true;
        case 2:
            *out = uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
            return true;
        case 3:
            *out = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3) | (a >= ((fbWCtrl >> 16) & 0xFF) ? 0x8000 : 0));
            return true;
        default:
            return false;
    }
}

int32_t PixelShaderKey(const uint32_t* params) {
    static const int32_t kFog[4] = {0x80, 0x100, 0, 0x180};
    uint32_t pcw = params[0], tsp = params[2], tcw = params[3];
    int32_t key = kFog[(tsp >> 22) & 3] | ((tsp & 0x200000) ? 0x200 : 0);
    // Without a texture the remaining bits stay clear, so such headers differ only in fog and bit
    // 9.
    if (!(pcw & 8)) return key;
    uint32_t format = (tcw >> 27) & 7;
    bool palette = format == 5 || format == 6;
    key |= 4 | static_cast<int32_t>((tsp >> 6) & 3);
    if (palette) key |= 0x20;
    if (palette && ((tsp >> 13) & 3)) key |= 0x40;
    if (pcw & 4) key |= 0x10;
    if (tsp & 0x80000) key |= 8;
    return key;
}

int32_t SortTranslucent(const DisplayList& list, int32_t headerCount, SortEntry* out, int32_t max) {
    const int32_t type = 2;
    int32_t n = 0;
    if (headerCount > MAX_HEADERS) headerCount = MAX_HEADERS;
    for (int32_t set = 0; set < LIST_SET_COUNT; ++set) {
        int32_t first = list.setFirstHeader[type][set];
        int32_t count = list.setHeaderCount[type][set];
        if (count <= 0 || first < 0) break;
        // A set being refilled may claim more headers than the frame saw.
        int32_t end = first + count < headerCount ? first + count : headerCount;
        for (int32_t i = first; i < end && n < max; ++i) {
            const PolygonHeader& h = list.headers[i];
            // No strip has ended yet, and the division below would be by zero.
            if (h.stripLength == 0) continue;
            out[n++] = {i, h.zSum * (1.0f / float(h.stripLength))};
        }
    }
    // NaN (from an overflowing sum) orders after every number, so the
    // comparison stays a strict weak order.
    std::stable_sort(out, out + n, [](const SortEntry& a, const SortEntry& b) {
        if (std::isnan(a.depth)) return false;
        return std::isnan(b.depth) || a.depth < b.depth;
    });
    return n;
}

}  // namespace HOLLY::PVR

namespace PS {

int32_t SlotOfKey(int32_t key) {
    int32_t t = 0;
    // A textured key gives 1 to 24, so each of the eight groups takes 25 slots: 0x96 gives 1 + 4 +
    // 2 + 25 = 32.
    if (key & 4) t = 1 + ((key & 0x10) ? 4 : 0) + (key & 3) + ((key & 0x20) ? ((key & 0x40) ? 16 : 8) : 0);
    return t + 25 * ((key >> 7) & 7);
}

// Fills at most eight entries and returns their number; no null follows the last one. 0x96 yields
// PS_TEKSTURA, PS_POLYSK, PS_OPER2 and PS_MGLA0.
int32_t MacroNames(int32_t key, const char* names[8]) {
    static const char* const kOper[4] = {"PS_OPER0", "PS_OPER1", "PS_OPER2", "PS_OPER3"};
    static const char* const kFog[4] = {nullptr, "PS_MGLA0", "PS_MGLA1", "PS_MGLA3"};
    int32_t n = 0;
    if (key == 0) return 0;
    if (key & 4) names[n++] = "PS_TEKSTURA";
    if (key & 0x10) names[n++] = "PS_POLYSK";
    if (key & 8) names[n++] = "PS_BLOKADA";
    if (key & 0x20) {
        names[n++] = "PS_PALETA";
        if (key & 0x40) names[n++] = "PS_FILTR";
    }
    names[n++] = kOper[key & 3];
    if (const char* fog = kFog[(key >> 7) & 3]) names[n++] = fog;
    if (key & 0x200) names[n++] = "PS_OGRANICZ";
    return n;
}

}  // namespace PS
