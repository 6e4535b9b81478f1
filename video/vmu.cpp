/*
 * Mirrors a memory card's LCD and beeper on the host by polling g_Query and acting only on
 * changes. Uruchom creates the Direct3D and DirectSound objects, and UstawPozycje must then fill
 * the vertex buffer before anything is drawn. Each Obsluga pass compares the card's data with the
 * copies kept in s, rebuilding the tone or the texture when they differ, and Pokaz draws the last
 * texture unless the LCD is blank. Reset only nulls the pointers, so it belongs before Uruchom or
 * after Release, which frees the objects.
 */
#include "video/vmu.h"

#include <windows.h>
#include <d3d9.h>
#include <dsound.h>

#include <cstring>

#include "aica/ds8.h"
#include "aica/ds_error.h"
#include "base/errors.h"
#include "core/shell/config.h"
#include "maple/maple.h"
#include "video/d3d9.h"

namespace VMU {

void* (*g_Query)(int32_t code) = HOLLY::Maple::QueryPluginData;

namespace {

// One bit a pixel: 48 * 32 / 8 = 192 bytes, 6 to a row.
constexpr int32_t kLcdWidth = 48, kLcdHeight = 32, kLcdBytes = 192;
constexpr uint32_t kBeeperRate = 20000, kBeeperBytes = 10000;  // half a second of 8-bit mono

// The field order is the one D3DFVF_XYZRHW | D3DFVF_TEX1 prescribes: a position already in screen
// space, then one texture coordinate pair. The size check guards the stride given to
// SetStreamSource.
struct QuadVertex {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(QuadVertex) == 24);

// Alpha of a clear and of a dark pixel by the "LCD" level.
constexpr uint32_t kClearAlpha[4] = {0, 64, 160, 255};
constexpr uint32_t kDarkAlpha[4] = {0, 128, 192, 255};

// The last* copies are what the change tests compare against; last and lastSound hold the newest
// result codes for the error helpers. The interface pointers are owned here and freed by Release,
// except device, which is only borrowed from D3D9.
struct VmuState {
    uint8_t lastBitmap[kLcdBytes];
    int32_t lastLevel;
    int32_t blank;
    uint8_t lastBeeper[4];
    int32_t amplitude;
    IDirect3DDevice9* device;
    IDirect3DTexture9* systemTexture;
    IDirect3DTexture9* texture;
    IDirect3DVertexBuffer9* quad;
    IDirect3DStateBlock9* stateBlock;
    IDirectSoundBuffer* sound;
    HRESULT last;
    HRESULT lastSound;
};
VmuState s;

template <class T>
void ReleaseNull(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Reports s.last, so a caller has to store the failing HRESULT there first.
int32_t Failed(const char* step) { return D3D9::Fail("VMU", step, s.last); }

int32_t SoundFailed(const char* step) {
    AICA::AddDirectSoundError("VMU", step, s.lastSound);
    return ERR_DIRECTSOUND;
}

// State calls between BeginStateBlock and EndStateBlock are recorded instead of applied, so this
// leaves the device's current states alone. Pokaz replays them with one Apply.
int32_t RecordStateBlock() {
    IDirect3DDevice9* d = s.device;
    s.last = d->BeginStateBlock();
    if (FAILED(s.last)) return Failed("Uruchom/BeginStateBlock");
    D3D9::SetOverlayStates(d, D3DSHADE_FLAT, 1, D3DTA_TEXTURE);
    D3D9::SetPointSampling(d);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    s.last = d->EndStateBlock(&s.stateBlock);
    if (FAILED(s.last)) return Failed("Uruchom/EndStateBlock");
    return 0;
}

int32_t ClearTextures() {
    D3DLOCKED_RECT lr;
    s.last = s.systemTexture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
    if (FAILED(s.last)) return Failed("Uruchom/LockRect");
    // Clears the full 64-texel width, not just the 48 visible columns. It goes row by row because
    // Pitch may be larger than 256 bytes.
    for (int32_t y = 0; y < kLcdHeight; ++y) memset((uint8_t*)lr.pBits + (intptr_t)y * lr.Pitch, 0, 64 * 4);
    s.last = s.systemTexture->UnlockRect(0);
    if (FAILED(s.last)) return Failed("Uruchom/UnlockRect");
    s.last = s.device->UpdateTexture(s.systemTexture, s.texture);
    if (FAILED(s.last)) return Failed("Uruchom/UpdateTexture");
    return 0;
}

// The beeper word: byte 0 the period value, byte 1 the on-time value.
int32_t Alarm() {
    const uint8_t* w = (const uint8_t*)g_Query(2);
    // After Reset the stored word is zero, so a card that reports zero from the start causes no
    // work.
    if (!w || !s.sound || memcmp(w, s.lastBeeper, 4) == 0) return 0;
    memcpy(s.lastBeeper, w, 4);
    // Stopped before the checks below, so a word that describes no tone also silences the previous
    // one.
    s.sound->Stop();
    int32_t m = w[0], t = w[1];
    // FillSquareWave moves 100 units a sample and adds the period back at most once, so a period
    // under 100 could leave its counter negative. An on-time above the period is no valid wave and
    // stays silent.
    if (m <= 0 || t <= 0 || m < t || m < 100) return 0;
    void* a1 = nullptr;
    void* a2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    // The whole buffer is locked from offset 0, so nothing wraps round and the second region stays
    // empty; only a1 needs filling.
    s.lastSound = s.sound->Lock(0, 0, &a1, &b1, &a2, &b2, DSBLOCK_ENTIREBUFFER);
    if (FAILED(s.lastSound)) return SoundFailed("Alarm/Lock");
    FillSquareWave((uint8_t*)a1, b1, m, t, s.amplitude);
    s.lastSound = s.sound->Unlock(a1, b1, a2, b2);
    if (FAILED(s.lastSound)) return SoundFailed("Alarm/Unlock");
    s.lastSound = s.sound->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(s.lastSound)) return SoundFailed("Alarm/Play");
    return 0;
}

// LCD bitmap: stored from the end, pixel (x, y) is bit x & 7 of byte
// 191 - (6y + x / 8); a set bit is a dark pixel.
int32_t Konwersja() {
    const uint8_t* b = (const uint8_t*)g_Query(1);
    if (!b) return 0;
    int32_t level = g_MainConfig.lcd;
    // The level is compared too, because changing the setting alters the alphas even when the
    // bitmap stays the same.
    if (level == s.lastLevel && memcmp(b, s.lastBitmap, kLcdBytes) == 0) return 0;
    memcpy(s.lastBitmap, b, kLcdBytes);
    s.lastLevel = level;
    int32_t index = level < 0 ? 0 : level > 3 ? 3 : level;
    // Dark pixels are black and clear ones white, differing in opacity: level 2 gives 0xC0000000
    // and 0xA0FFFFFF.
    uint32_t dark = kDarkAlpha[index] << 24, clear = kClearAlpha[index] << 24 | 0xFFFFFF;
    D3DLOCKED_RECT lr;
    s.last = s.systemTexture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
    if (FAILED(s.last)) return Failed("Konwersja/LockRect");
    uint8_t any = 0;
    for (int32_t i = 0; i < kLcdBytes; ++i) any |= s.lastBitmap[i];
    for (int32_t y = 0; y < kLcdHeight; ++y) {
        uint32_t* row = (uint32_t*)((uint8_t*)lr.pBits + (intptr_t)y * lr.Pitch);
        for (int32_t x = 0; x < kLcdWidth; ++x) {
            // Pixel (10, 2) is bit 2 of byte 191 - (12 + 1) = 178.
            bool set = (s.lastBitmap[kLcdBytes - 1 - (6 * y + x / 8)] >> (x & 7)) & 1;
            row[x] = set ? dark : clear;
        }
    }
    // A picture without a single dark pixel counts as blank, and Pokaz then draws nothing, not
    // even the clear background.
    s.blank = any == 0;
    s.last = s.systemTexture->UnlockRect(0);
    if (FAILED(s.last)) return Failed("Konwersja/UnlockRect");
    s.last = s.device->UpdateTexture(s.systemTexture, s.texture);
    if (FAILED(s.last)) return Failed("Konwersja/UpdateTexture");
    return 0;
}

}  // namespace

// The counter n falls by 100 a sample and wraps by one period. Period 200 with on-time 100 runs
// 200, 100, 0, 100, 0, so the output settles into one high and one low sample, 10,000 Hz at the
// 20,000 Hz rate. The period must be at least 100.
void FillSquareWave(uint8_t* samples, uint32_t count, int32_t period, int32_t onTime, int32_t amplitude) {
    int32_t n = period;
    for (uint32_t i = 0; i < count; ++i) {
        // Unsigned 8-bit silence is 128; amplitude 64 swings between 64 and 192. Amplitudes above
        // 127 would wrap in the cast.
        samples[i] = (uint8_t)(n < onTime ? 128 - amplitude : 128 + amplitude);
        n -= 100;
        if (n < 0) n += period;
    }
}

int32_t IsBlank() { return s.blank; }

void Reset() {
    memset(s.lastBitmap, 0, sizeof(s.lastBitmap));
    memset(s.lastBeeper, 0, sizeof(s.lastBeeper));
    // Differs from the levels 0 to 3, so the first Konwersja converts even when the bitmap equals
    // the zeroed copy.
    s.lastLevel = -1;
    s.blank = 1;
    s.amplitude = 64;
    s.device = nullptr;
    s.systemTexture = s.texture = nullptr;
    s.quad = nullptr;
    s.stateBlock = nullptr;
    s.sound = nullptr;
    s.last = s.lastSound = 0;
}

// Returns at the first failure and leaves what was already made in s for Release to free. Calling
// it twice without Release between would overwrite owned pointers and leak the objects.
int32_t Uruchom() {
    s.device = D3D9::GetDevice();
    if (!s.device) {
        ErrorChain::Add("VMU", "Uruchom");
        return ERR_DIRECT3D;
    }
    // Two textures of equal size: this one in system memory is written by the CPU, and
    // UpdateTexture copies it to the one in the default pool that is drawn.
    s.last = s.device->CreateTexture(64, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                     &s.systemTexture, nullptr);
    if (FAILED(s.last)) return Failed("Uruchom/CreateTexture");
    s.last = s.device->CreateTexture(64, 32, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s.texture,
                                     nullptr);
    if (FAILED(s.last)) return Failed("Uruchom/CreateTexture 2");
    s.last = s.device->CreateVertexBuffer(6 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &s.quad,
                                          nullptr);
    if (FAILED(s.last)) return Failed("Uruchom/CreateVertexBuffer");
    int32_t r = RecordStateBlock();
    if (r) return r;
    s.lastLevel = -1;
    s.blank = 1;
    memset(s.lastBitmap, 0, sizeof(s.lastBitmap));
    // Both textures start fully transparent, so nothing undefined can show before the first
    // conversion.
    if ((r = ClearTextures())) return r;

    IDirectSound8* ds = DS8::GetDevice();
    if (!ds) {
        ErrorChain::Add("VMU", "Uruchom/CreateSoundBuffer");
        return ERR_DIRECTSOUND;
    }
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = kBeeperRate;
    f.wBitsPerSample = 8;
    f.nBlockAlign = 1;
    f.nAvgBytesPerSec = kBeeperRate;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    // Global focus keeps the beeper audible while another window is active.
    desc.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = kBeeperBytes;
    desc.lpwfxFormat = &f;
    s.lastSound = ds->CreateSoundBuffer(&desc, &s.sound, nullptr);
    if (FAILED(s.lastSound)) {
        s.sound = nullptr;
        return SoundFailed("Uruchom/CreateSoundBuffer");
    }
    s.amplitude = 64;
    return 0;
}

int32_t UstawPozycje(int32_t x, int32_t y) {
    // Half a pixel up and left: each pixel centre samples the middle of its
    // texel, so point sampling shows every LCD pixel once.
    float fx = (float)x - 0.5f, fy = (float)y - 0.5f;
    // Two triangles of three corners each, at a fixed depth. The LCD fills 48 of the texture's 64
    // columns, hence u ends at 48 / 64 = 0.75, while v covers all 32 rows.
    const QuadVertex v[6] = {{fx, fy, 0.5f, 1, 0, 0},           {fx + 48, fy + 32, 0.5f, 1, 0.75f, 1},
                             {fx, fy + 32, 0.5f, 1, 0, 1},      {fx, fy, 0.5f, 1, 0, 0},
                             {fx + 48, fy, 0.5f, 1, 0.75f, 0},  {fx + 48, fy + 32, 0.5f, 1, 0.75f, 1}};
    void* data = nullptr;
    s.last = s.quad->Lock(0, 0, &data, D3DLOCK_DISCARD);
    if (FAILED(s.last)) return Failed("UstawPozycje/Lock");
    memcpy(data, v, sizeof(v));
    s.last = s.quad->Unlock();
    if (FAILED(s.last)) return Failed("UstawPozycje/Unlock");
    return 0;
}

// A beeper error skips the LCD for this pass; its bitmap copy stays untouched, so the change is
// still noticed on the next one.
int32_t Obsluga() {
    int32_t r = Alarm();
    if (r == 0) r = Konwersja();
    if (r) ErrorChain::Add("VMU", "Obsluga");
    return r;
}

int32_t Pokaz() {
    // Also covers the time before the first conversion, as Reset and Uruchom both set blank.
    if (s.blank) return 0;
    if (s.stateBlock) s.stateBlock->Apply();
    s.last = s.device->SetStreamSource(0, s.quad, 0, sizeof(QuadVertex));
    if (FAILED(s.last)) return Failed("Pokaz/SetStreamSource");
    s.last = s.device->SetTexture(0, s.texture);
    if (FAILED(s.last)) return Failed("Pokaz/SetTexture");
    s.last = s.device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    if (FAILED(s.last)) return Failed("PokazLCD/DrawPrimitive");
    // Unbinding drops the device's references to the texture and the vertex buffer, so Release can
    // really free them.
    s.device->SetTexture(0, nullptr);
    s.device->SetStreamSource(0, nullptr, 0, 0);
    return 0;
}

void Release() {
    if (s.sound) s.sound->Stop();
    ReleaseNull(s.sound);
    ReleaseNull(s.quad);
    ReleaseNull(s.systemTexture);
    ReleaseNull(s.texture);
    ReleaseNull(s.stateBlock);
    s.device = nullptr;
}

}  // namespace VMU
