/*
 * Compiles the pixel-shader variants at start and binds one by feature key. Przygotuj picks the
 * profile and the mask of usable key bits from the device's caps, loads the source text and has
 * Wygeneruj compile one group of variants at a time through Skompiluj, which fills a slot with a
 * shader and its constant table. The setters just store colours, density and texture size; Wybierz
 * passes them on to the shader, so they must run before it.
 */
#include "pvr/ps.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>
#include <vector>

#include "base/text.h"
#include "pvr/framemath.h"
#include "pvr/palette.h"
#include "pvr/shadertext.h"
#include "video/d3d9.h"
#include "base/errors.h"

namespace PS {

namespace {

constexpr int32_t KEY_TEKSTURA = 0x04, KEY_BLOKADA = 0x08, KEY_PALETA = 0x20, KEY_FILTR = 0x40,
                  KEY_FOG = 0x180, KEY_OGRANICZ = 0x200;
// Without ps_2_0 the filtered palette, the fog modes and the clamp are left
// out of the variants.
constexpr uint32_t kMaskPs14 = 0x3FF & ~0x3C0u;

struct State {
    IDirect3DPixelShader9* shaders[SLOT_COUNT];
    ID3DXConstantTable* tables[SLOT_COUNT];
    int8_t slotOfKey[1024];
    uint32_t mask;
    const char* profile;
    int32_t bound;
    float density;
    float tableFog[4], vertexFog[4], minimum[4], maximum[4], size[4];
    IDirect3DDevice9* device;
    HRESULT result;
};
State s{};

template <class T>
void ReleaseSlot(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

void SetVector(ID3DXConstantTable* t, const char* name, const float v[4]) {
    D3DXVECTOR4 x = {v[0], v[1], v[2], v[3]};
    t->SetVector(s.device, name, &x);
}

}  // namespace

// Clears the pointers without releasing them, so it belongs before Przygotuj; ReleaseSlots is the
// one for live shaders.
void ResetSlots() {
    for (auto& p : s.shaders) p = nullptr;
    for (auto& t : s.tables) t = nullptr;
    s.bound = -1;
}

const char* Profile() { return s.profile; }
uint32_t CapabilityMask() { return s.mask; }

int32_t Przygotuj() {
    for (int32_t k = 0; k < 1024; ++k) s.slotOfKey[k] = static_cast<int8_t>(SlotOfKey(k));
    s.device = D3D9::GetDevice();
    D3DCAPS9 caps{};
    s.device->GetDeviceCaps(&caps);
    // The low word holds the major and minor version in a byte each, so ps_1_4 reads as 0x104 and
    // ps_3_0 as 0x300.
    uint32_t version = caps.PixelShaderVersion & 0xFFFF;
    s.mask = 0x3FF;
    if (version >= 0x300) {
        s.profile = "ps_3_0";
    } else if (version < 0x200) {
        s.profile = "ps_1_4";
        s.mask = kMaskPs14;
    } else if (!(caps.PS20Caps.Caps & D3DPS20CAPS_NOTEXINSTRUCTIONLIMIT)) {
        s.profile = "ps_2_0";
    } else {
        s.profile = (caps.PS20Caps.Caps & D3DPS20CAPS_ARBITRARYSWIZZLE) ? "ps_2_a" : "ps_2_b";
    }
    s.bound = -1;
    std::vector<uint8_t> text;
    int32_t r = ShaderText::Wczytaj("PS", text);
    const char* src = reinterpret_cast<const char*>(text.data());
    uint32_t len = static_cast<uint32_t>(text.size());
    // From here r gates each step, so the first error skips the rest and is the one returned.
    if (!r) r = Wygeneruj(0, src, len);
    if (!r && (s.mask & KEY_FOG))
        for (int32_t b : {0x80, 0x100, 0x180})
            if (!r) r = Wygeneruj(b, src, len);
    if (!r && (s.mask & KEY_OGRANICZ)) {
        r = Wygeneruj(0x200, src, len);
        if (s.mask & KEY_FOG)
            for (int32_t b : {0x280, 0x300, 0x380})
                if (!r) r = Wygeneruj(b, src, len);
    }
    if (r) ErrorChain::Add("PS", "Przygotuj");
    return r;
}

// A full group is the untextured key, 4 x 4 textured ones and 2 x 4 with the filtered palette: 25,
// as many as keys holds. Without KEY_FILTR in the mask it is 17.
int32_t Wygeneruj(int32_t base, const char* source, uint32_t length) {
    int32_t keys[25];
    int32_t n = 0;
    keys[n++] = base;
    for (int32_t extra : {0x04, 0x14, 0x24, 0x34})
        for (int32_t op = 0; op < 4; ++op) keys[n++] = base | extra | op;
    if (s.mask & KEY_FILTR)
        for (int32_t extra : {0x64, 0x74})
            for (int32_t op = 0; op < 4; ++op) keys[n++] = base | extra | op;
    for (int32_t i = 0; i < n; ++i)
        if (int32_t r = Skompiluj(SlotOfKey(keys[i]), keys[i], source, length)) {
            ErrorChain::Add("PS", "Wygeneruj");
            return r;
        }
    return 0;
}

int32_t Skompiluj(int32_t slot, int32_t key, const char* source, uint32_t length) {
    const char* names[8];
    int32_t n = MacroNames(key, names);
    D3DXMACRO macros[9];
    for (int32_t i = 0; i < n; ++i) macros[i] = {names[i], ""};
    // The null pair ends the list for D3DX, hence nine places for at most eight names.
    macros[n] = {nullptr, nullptr};
    ID3DXBuffer* code = nullptr;
    // Emptying the slot first lets it be compiled again without leaking the old pair.
    ReleaseSlot(s.tables[slot]);
    ReleaseSlot(s.shaders[slot]);
    s.result = D3DXCompileShader(source, length, macros, nullptr, "ProgramPS", s.profile, 0, &code, nullptr,
                                 &s.tables[slot]);
    if (FAILED(s.result))
        return D3D9::Fail("PS", RefString("Skompiluj->D3DXCompileShader #") + Text::FormatInt(slot, 1, ' '),
                                  s.result);
    s.result = s.device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &s.shaders[slot]);
    // The device has its own copy of the byte code by now, so the buffer goes before the result is
    // checked and neither path leaks it.
    code->Release();
    if (FAILED(s.result))
        return D3D9::Fail("PS", RefString("Skompiluj->CreatePixelShader #") + Text::FormatInt(slot, 1, ' '),
                                  s.result);
    return 0;
}

int32_t Wybierz(int32_t key) {
    if (key < 0) {
        s.device->SetPixelShader(nullptr);
        s.bound = -1;
        return 0;
    }
    // Bits the profile cannot serve are dropped: key 0x1E4 under the ps_1_4 mask 0x3F becomes
    // 0x24, the plain palette variant.
    key &= static_cast<int32_t>(s.mask) & 0x3FF;
    int32_t slot = s.slotOfKey[key];
    ID3DXConstantTable* t = s.tables[slot];
    // These constants can differ between polygons that share a shader, so they are sent before the
    // early return for an already bound slot.
    if (t && (key & KEY_TEKSTURA)) {
        t->SetFloat(s.device, "g_blokada", (key & KEY_BLOKADA) ? 1.0f : 0.0f);
        if (key & KEY_PALETA) {
            t->SetFloat(s.device, "g_numer", PAL::GetSelector());
            if (key & KEY_FILTR) SetVector(t, "g_wielkosc", s.size);
        }
    }
    // Fog and clamp constants go out only when the slot changes. Values stored meanwhile by the
    // setters reach a bound shader after a switch or an unbind with a negative key.
    if (slot == s.bound) return 0;
    if (t) {
        switch ((key >> 7) & 3) {
            case 2: SetVector(t, "g_mgkolw", s.vertexFog); break;
            case 1:
            case 3:
                t->SetFloat(s.device, "g_mggest", s.density);
                SetVector(t, "g_mgkolt", s.tableFog);
                break;
        }
        if (key & KEY_OGRANICZ) {
            SetVector(t, "g_minkol", s.minimum);
            SetVector(t, "g_maxkol", s.maximum);
        }
    }
    s.bound = slot;
    s.result = s.device->SetPixelShader(s.shaders[slot]);
    if (FAILED(s.result)) return D3D9::Fail("PS", "Wybierz/SetPixelShader", s.result);
    return 0;
}

void SetClampColours(float density, const float minimum[4], const float maximum[4]) {
    s.density = density;
    std::memcpy(s.minimum, minimum, sizeof s.minimum);
    std::memcpy(s.maximum, maximum, sizeof s.maximum);
}

void SetFogColours(const float table[4], const float vertex[4]) {
    std::memcpy(s.tableFog, table, sizeof s.tableFog);
    std::memcpy(s.vertexFog, vertex, sizeof s.vertexFog);
}

// Neither side may be zero; 256 x 128 stores 256, 128, 1/256 and 1/128.
void SetTextureSize(int32_t width, int32_t height) {
    s.size[0] = float(width);
    s.size[1] = float(height);
    s.size[2] = 1.0f / float(width);
    s.size[3] = 1.0f / float(height);
}

void ReleaseSlots() {
    for (auto& p : s.shaders) ReleaseSlot(p);
    for (auto& t : s.tables) ReleaseSlot(t);
    s.bound = -1;
}

}  // namespace PS
