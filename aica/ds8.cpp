// The sound device: DirectSound 8 on the default playback device with a
// primary buffer in the mixer's format.
#include "aica/ds8.h"

#include <dsound.h>

#include "aica/aica.h"
#include "aica/ds_error.h"

namespace {

// Opens the default playback device, gives its primary buffer the mixer's format and keeps that
// buffer running. One static record holds the device, the buffer, the window and the last result,
// and the start, release and volume functions work on it. A failed call goes through Fail, which
// feeds the error chain and yields the code to return.
struct Ds8State {
    IDirectSound8* device;
    IDirectSoundBuffer* primary;
    HWND window;
    HRESULT last;
} ds;

int32_t Fail(const char* step, HRESULT hr) {
    ds.last = hr;
    AICA::AddDirectSoundError("DS8", step, hr);
    return ERR_DIRECTSOUND;
}

}  // namespace

namespace AICA {

WAVEFORMATEX SoundFormat() {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = SAMPLE_RATE;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = SAMPLE_RATE * 4;
    return f;
}

void AddDirectSoundError(const char* module, const char* step, HRESULT hr) {
    RefString text = RefString(step) + ": " + DXGetErrorString9A(hr) + " (" + DXGetErrorDescription9A(hr) + ")";
    ErrorChain::Add(module, text);
}

}  // namespace AICA

namespace DS8 {

// Drops the pointers without releasing them, so Release has to come first if a device is open.
void Reset() { ds = {}; }

// Objects made before a failing step stay in ds, so Release is still needed after an error return.
int32_t Uruchom(HWND window) {
    ds.window = window;
    HRESULT hr = DirectSoundCreate8(&DSDEVID_DefaultPlayback, &ds.device, nullptr);
    if (FAILED(hr)) return Fail("Uruchom/DirectSoundCreate8", hr);
    // The priority level has to be set before SetFormat, which DirectSound refuses on the primary
    // buffer at the normal level.
    hr = ds.device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (FAILED(hr)) return Fail("Uruchom/SetCooperativeLevel", hr);
    DSBUFFERDESC d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    hr = ds.device->CreateSoundBuffer(&d, &ds.primary, nullptr);
    if (FAILED(hr)) return Fail("Uruchom/CreateSoundBuffer", hr);
    WAVEFORMATEX f = AICA::SoundFormat();
    hr = ds.primary->SetFormat(&f);
    if (FAILED(hr)) return Fail("Uruchom/SetFormat", hr);
    hr = ds.primary->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(hr)) return Fail("Uruchom/Play", hr);
    ds.last = hr;
    return 0;
}

// The buffer goes before the device that made it. The null checks let this undo a half-finished
// start and do nothing when called again.
void Release() {
    if (ds.primary) {
        ds.primary->Stop();
        ds.primary->Release();
        ds.primary = nullptr;
    }
    if (ds.device) {
        ds.device->Release();
        ds.device = nullptr;
    }
    ds.window = nullptr;
}

IDirectSound8* GetDevice() { return ds.device; }

int32_t UstawGlosnosc(LONG volume) {
    if (!ds.primary) return Fail("UstawGlosnosc/SetVolume", DSERR_INVALIDCALL);
    HRESULT hr = ds.primary->SetVolume(volume);
    if (FAILED(hr)) return Fail("UstawGlosnosc/SetVolume", hr);
    return 0;
}

}  // namespace DS8
