/*
 * Copies the 1024 entries of palette RAM into two textures, one laid out in rows of 16 colours and
 * one in rows of 256, and binds one of them to stage 1. Zaladuj creates the textures when needed
 * and fills both; Wybierz then binds one and records the mode and row position that the getters
 * return. Reset must come first, since it fetches the device the other calls use.
 */
#include "pvr/palette.h"

#include <d3d9.h>

#include <cstring>

#include "core/holly/holly.h"
#include "video/d3d9.h"
#include "base/errors.h"

namespace PAL {

namespace {

const D3DFORMAT kFormats[4] = {D3DFMT_A1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8};

struct State {
    IDirect3DTexture9* pal4;  // 16 x 64
    IDirect3DTexture9* pal8;  // 256 x 4
    int32_t format;
    int32_t mode;
    float selector;
    IDirect3DDevice9* device;
    HRESULT result;
};
State s{};

void ReleaseBoth() {
    if (s.pal8) s.pal8->Release();
    s.pal8 = nullptr;
    if (s.pal4) s.pal4->Release();
    s.pal4 = nullptr;
}

// Rows of `entries` palette entries, 16 bits or 32 bits each.
void FillRows(uint8_t* bits, int32_t pitch, int32_t rows, int32_t entries) {
    const uint32_t* ram = &HOLLY::Reg(HOLLY::PALETTE_RAM);
    for (int32_t b = 0; b < rows; ++b) {
        uint8_t* row = bits + b * pitch;
        // Both layouts view the same entries: row 3 starts at entry 48 with 16 entries a row, and
        // at 768 with 256.
        const uint32_t* src = ram + b * entries;
        if (s.format == 3) {
            std::memcpy(row, src, entries * 4);
        } else {
            uint16_t* out = reinterpret_cast<uint16_t*>(row);
            // In the 16-bit formats the colour is the low half of each 32-bit register.
            for (int32_t i = 0; i < entries; ++i) out[i] = static_cast<uint16_t>(src[i]);
        }
    }
}

int32_t Fill(IDirect3DTexture9* t, int32_t rows, int32_t entries, const char* lockText, const char* unlockText) {
    D3DLOCKED_RECT lr;
    s.result = t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
    if (FAILED(s.result)) return D3D9::Fail("PAL", lockText, s.result);
    FillRows(static_cast<uint8_t*>(lr.pBits), lr.Pitch, rows, entries);
    s.result = t->UnlockRect(0);
    if (FAILED(s.result)) return D3D9::Fail("PAL", unlockText, s.result);
    return 0;
}

}  // namespace

void Reset() {
    s.device = D3D9::GetDevice();
    // No register value matches -1, so the first Zaladuj creates the textures.
    s.format = -1;
    s.mode = 1;
    s.selector = 0.0f;
}

// Forgets the pointers without releasing them, so it suits the time before any texture exists;
// Release is for live ones.
void ResetTextures() {
    s.pal4 = nullptr;
    s.pal8 = nullptr;
}

int32_t CachedFormat() { return s.format < 0 ? -1 : static_cast<int32_t>(kFormats[s.format]); }

int32_t Zaladuj() {
    int32_t f = static_cast<int32_t>(HOLLY::Reg(HOLLY::PAL_RAM_CTRL) & 3);
    if (f != s.format) {
        ReleaseBoth();
        s.format = f;
    }
    if (!s.pal4 || !s.pal8) {
        ReleaseBoth();
        s.result = s.device->CreateTexture(16, 64, 1, 0, kFormats[f], D3DPOOL_MANAGED, &s.pal4, nullptr);
        if (FAILED(s.result)) {
            D3D9::Fail("PAL", "UtworzPal/CreateTexture", s.result);
            ErrorChain::Add("PAL", "Zaladuj");
            return ERR_DIRECT3D;
        }
        s.result = s.device->CreateTexture(256, 4, 1, 0, kFormats[f], D3DPOOL_MANAGED, &s.pal8, nullptr);
        if (FAILED(s.result)) {
            D3D9::Fail("PAL", "UtworzPal/CreateTexture 2", s.result);
            ErrorChain::Add("PAL", "Zaladuj");
            return ERR_DIRECT3D;
        }
    }
    if (int32_t r = Fill(s.pal4, 64, 16, "Zaladuj/LockRect", "Zaladuj/UnlockRect")) return r;
    return Fill(s.pal8, 4, 256, "Zaladuj/LockRect 2", "Zaladuj/UnlockRect 2");
}

int32_t Wybierz(int32_t mode, int32_t selector) {
    IDirect3DTexture9* t = nullptr;
    if (mode == 1) {
        t = s.pal4;
        s.mode = 1;
        // The bank becomes a fraction of the texture's height: bank 32 of 64 gives 0.5.
        s.selector = float(selector) / 64.0f;
    } else if (mode == 2) {
        t = s.pal8;
        s.mode = 2;
        s.selector = float(selector) / 4.0f;
    }
    // Other modes arrive here with a null texture and leave the last mode and selector as they
    // were.
    s.result = s.device->SetTexture(1, t);
    if (FAILED(s.result)) return D3D9::Fail("PAL", "Wybierz/SetTexture", s.result);
    return 0;
}

float GetSelector() { return s.selector; }
int32_t GetMode() { return s.mode; }
void Release() { ReleaseBoth(); }

}  // namespace PAL
