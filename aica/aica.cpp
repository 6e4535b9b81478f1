// The sound module's life cycle and its service call: the looping 2048-frame
// DirectSound buffer the mixer follows, the timers and the ARM7's run.
#include "aica/aica.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "aica/arm7.h"
#include "aica/channel.h"
#include "aica/ds8.h"
#include "aica/ds_error.h"
#include "aica/dsp.h"
#include "aica/intc.h"
#include "aica/mixer_internal.h"
#include "aica/mmap.h"

namespace {

// Frames granted below this are not worth a mix.
constexpr int32_t kMinimumMix = 4;

// Stores the HRESULT where it can be inspected later and returns the single code ERR_DIRECTSOUND,
// so callers can return this call's result directly.
int32_t Fail(const char* step, HRESULT hr) {
    g_Mixer.lastResult = hr;
    AICA::AddDirectSoundError("AICA", step, hr);
    return ERR_DIRECTSOUND;
}

// Nulling the pointer makes a second call do nothing, so Release may follow Stop. It also makes
// Obsluz skip the mix.
void ReleaseBuffer() {
    if (g_Mixer.buffer) {
        g_Mixer.buffer->Stop();
        g_Mixer.buffer->Release();
        g_Mixer.buffer = nullptr;
    }
}

inline int16_t Clamp16(int64_t v) { return int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

}  // namespace

namespace AICA {

// Forgets the pointers without freeing them, so it belongs before Przygotuj and Uruchom; memory or
// a buffer still held would be lost.
void Reset() {
    g_Mixer.left = nullptr;
    g_Mixer.right = nullptr;
    g_Mixer.cd = nullptr;
    g_Mixer.buffer = nullptr;
    DS8::Reset();
    MMAP::Reset();
    ARM::Reset();
}

int32_t Przygotuj() {
    BuildChannelTables();
    MixerState& m = g_Mixer;
    m.master = 0;
    m.stereo = 1;
    for (Timer& t : g_Timers) t = {0, 256};
    std::memset(m.effect, 0, sizeof m.effect);
    m.writePosition = 0;
    m.lastPlay = 0;
    m.lastResult = 0;
    // Freeing first lets Przygotuj run again without leaking the earlier accumulators. If an
    // allocation below fails, the others stay in g_Mixer for Release or the next Przygotuj to
    // free.
    std::free(m.left);
    std::free(m.right);
    std::free(m.cd);
    m.left = static_cast<int32_t*>(std::calloc(FRAMES, sizeof(int32_t)));
    m.right = static_cast<int32_t*>(std::calloc(FRAMES, sizeof(int32_t)));
    m.cd = static_cast<int16_t*>(std::calloc(FRAMES * 2, sizeof(int16_t)));
    if (!m.left || !m.right || !m.cd) {
        ErrorChain::Add("AICA", "Przygotuj");
        return ERR_OUT_OF_MEMORY;
    }
    g_MixPacer.SetRate(SAMPLE_RATE, 1, FRAMES);
    g_TimerPacer.SetRate(SAMPLE_RATE, 1, SAMPLE_RATE);
    AicaIntc::Reset();
    MMAP::Prepare();
    AicaDsp::Reset();
    int32_t r = ARM::Przygotuj();
    if (r != 0) {
        ErrorChain::Add("AICA", "Przygotuj");
        return r;
    }
    return 0;
}

// Needs the accumulators from Przygotuj, because it clears them and copies them into the new
// buffer.
int32_t Uruchom(HWND window) {
    ResetChannels();
    int32_t r = DS8::Uruchom(window);
    if (r != 0) {
        ErrorChain::Add("AICA", "Uruchom");
        return r;
    }
    IDirectSound8* device = DS8::GetDevice();
    WAVEFORMATEX f = SoundFormat();
    DSBUFFERDESC d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    // A frame is two 16-bit samples, so the ring is 2048 * 4 = 8192 bytes, about 46 ms of sound.
    d.dwBufferBytes = FRAMES * 4;
    d.lpwfxFormat = &f;
    HRESULT hr = device->CreateSoundBuffer(&d, &g_Mixer.buffer, nullptr);
    if (FAILED(hr)) return Fail("Uruchom/CreateSoundBuffer", hr);
    // Zeroed accumulators turn the full-length fill below into silence, so looping playback does
    // not begin with undefined buffer contents.
    std::memset(g_Mixer.left, 0, FRAMES * sizeof(int32_t));
    std::memset(g_Mixer.right, 0, FRAMES * sizeof(int32_t));
    g_Mixer.writePosition = 0;
    r = UzupelnijBufor(FRAMES);
    if (r != 0) {
        ErrorChain::Add("AICA", "Uruchom");
        return r;
    }
    hr = g_Mixer.buffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(hr)) return Fail("Uruchom/Play", hr);
    DWORD play = 0, write = 0;
    hr = g_Mixer.buffer->GetCurrentPosition(&play, &write);
    if (FAILED(hr)) return Fail("Uruchom/GetCurrentPosition", hr);
    // Mixing continues from the card's write cursor, converted from bytes to frames.
    g_Mixer.writePosition = int32_t(write / 4);
    g_MixPacer.Restart();
    g_TimerPacer.Restart();
    return 0;
}

int32_t UzupelnijBufor(int32_t n) {
    MixerState& m = g_Mixer;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The locked range may wrap at the end of the ring and then comes back as two regions: from
    // position 2000, 100 frames split into 48 and 52.
    HRESULT hr = m.buffer->Lock(DWORD(m.writePosition) * 4, DWORD(n) * 4, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) return Fail("UzupelnijBufor/Lock", hr);
    // The accumulator index runs on from the first region into the second.
    int32_t j = 0;
    const int64_t master = m.master;
    for (int region = 0; region < 2; ++region) {
        int16_t* out = static_cast<int16_t*>(region == 0 ? p1 : p2);
        DWORD frames = (region == 0 ? n1 : n2) / 4;
        if (!out) continue;
        for (DWORD f = 0; f < frames && j < n; ++f, ++j) {
            // Master volume is a fraction of 256: at 256 a sample passes unchanged, at 128 it is
            // halved. The 64-bit product cannot overflow before the clamp.
            out[2 * f] = Clamp16(m.left[j] * master >> 8);
            out[2 * f + 1] = Clamp16(m.right[j] * master >> 8);
        }
    }
    hr = m.buffer->Unlock(p1, n1, p2, n2);
    if (FAILED(hr)) return Fail("UzupelnijBufor/Unlock", hr);
    m.writePosition = (m.writePosition + n) % FRAMES;
    return 0;
}

int32_t Obsluz() {
    MixerState& m = g_Mixer;
    int32_t r = 0;
    g_MixPacer.Poll(1);
    if (g_MixPacer.granted >= kMinimumMix && m.buffer) {
        DWORD playBytes = 0, writeBytes = 0;
        HRESULT hr = m.buffer->GetCurrentPosition(&playBytes, &writeBytes);
        if (FAILED(hr)) {
            r = Fail("ObsluzKanaly/GetCurrentPosition", hr);
            goto failed;
        }
        int32_t play = int32_t(playBytes / 4), write = int32_t(writeBytes / 4);
        // Frames played since the last call, modulo the ring: from 2000 to 52 gives -1948 + 2048 =
        // 100. Calls must therefore come less than one ring length apart.
        int32_t n = play - m.lastPlay;
        if (play < m.lastPlay) n += FRAMES;
        if (n != 0) {
            g_MixPacer.Restart();
            m.lastPlay = (m.lastPlay + n) % FRAMES;
            // The mix never lands between the cursors, where the card may read.
            int32_t toWrite = (m.writePosition - play + FRAMES) % FRAMES;
            // With play 100, write 500 and our position 300, toWrite is 200 and ahead is 400, so
            // the position moves up to 500.
            int32_t ahead = (write - play + FRAMES) % FRAMES;
            if (toWrite < ahead) m.writePosition = write;
            // The channels must be mixed first, because UzupelnijBufor copies the same n frames
            // out of the accumulators.
            ObsluzKanaly(n);
            r = UzupelnijBufor(n);
            if (r != 0) {
                ErrorChain::Add("AICA", "ObsluzKanaly");
                goto failed;
            }
        }
    }
    {
        // The timers have their own pacer, so they advance even when no buffer exists or no mix is
        // due.
        g_TimerPacer.Poll(1);
        int32_t k = g_TimerPacer.granted;
        if (k > 0) g_TimerPacer.Consume(k);
        uint32_t mask = StepTimers(k);
        // Both processors' interrupt controllers get the same timer bits, and they get them before
        // ARM::Run, so the ARM7 code run below can already see them.
        AicaIntc::RaiseArm(mask);
        AicaIntc::RaiseSh4(mask);
    }
    r = ARM::Run();
    if (r == 0) return 0;
// A mixer failure jumps here past the timers and the ARM7, so neither advances in that call.
failed:
    ErrorChain::Add("AICA", "Obsluz");
    return r;
}

// Keeps the accumulators, so Uruchom can follow without another Przygotuj.
void Stop() {
    ReleaseBuffer();
    DS8::Release();
}

void Release() {
    ReleaseBuffer();
    DS8::Release();
    ARM::Release();
    std::free(g_Mixer.cd);
    std::free(g_Mixer.right);
    std::free(g_Mixer.left);
    g_Mixer.cd = nullptr;
    g_Mixer.right = nullptr;
    g_Mixer.left = nullptr;
}

}  // namespace AICA
