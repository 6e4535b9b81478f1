// DirectSound 8 on SDL2 audio: one device per process mixing every playing
// secondary buffer (any PCM rate, 8 or 16 bits, mono or stereo) into 44,100 Hz
// 16-bit stereo at the host's default output.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "dsound.h"

// Plays sound buffers through one SDL audio device. DirectSoundCreate8 opens the device, or hands
// out the existing one with another reference, and CreateSoundBuffer then adds buffers to the list
// in Dev(). Samples go through Lock and Unlock into a buffer's ring; Callback, or Render in manual
// mode, calls RenderLocked, which lets MixInto add the playing buffers to 32-bit sums, applies the
// master gain and clamps to 16 bits. The lock in DeviceState guards the list, the cursors and the
// samples against the audio thread. A cooperative level must be set before a buffer can be
// created.
struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
const struct _GUID DSDEVID_DefaultPlayback = {0xDEF00001, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

namespace {

constexpr int kPeriodFrames = 256;  // frames the host device takes per callback
constexpr DWORD kWriteAheadMs = 10;  // write cursor distance ahead of the play cursor

class SoundBuffer;

// Volume in hundredths of a decibel to a 16.16 gain.
int32_t GainOf(LONG volume) {
    if (volume >= 0) return 65536;
    // The formula would still give 1 at -10,000, so the minimum needs its own case to be truly
    // silent.
    if (volume <= DSBVOLUME_MIN) return 0;
    // 2,000 hundredths of a decibel are a factor of ten in amplitude: -2000 gives 0.1 * 65536 +
    // 0.5, cut to 6554.
    return int32_t(std::pow(10.0, double(volume) / 2000.0) * 65536.0 + 0.5);
}

// The list holds plain pointers without references, so a buffer must leave it before it is freed.
// An sdl of 0 means that no host device is open, and manual keeps DirectSoundCreate8 from opening
// one. The mutex is recursive because Lock calls GetCurrentPosition while holding it.
struct DeviceState {
    std::recursive_mutex lock;  // buffers and their cursors, against the callback
    std::vector<SoundBuffer*> buffers;
    SDL_AudioDeviceID sdl = 0;
    bool manual = false;
    int32_t masterGain = 65536;
};

// The state is allocated once and never freed, so a callback still running at process exit finds a
// live mutex.
DeviceState& Dev() {
    static DeviceState* d = new DeviceState;
    return *d;
}

// Serves both kinds of buffer. A primary buffer has no samples, so Size() is 0 and the methods
// that would divide by the size or touch the ring turn it away first; its volume is the master
// gain. The object starts with one reference, owned by the caller of CreateSoundBuffer.
class SoundBuffer final : public IDirectSoundBuffer {
 public:
    SoundBuffer(bool primary, DWORD flags) : primary_(primary), flags_(flags) {}

    HRESULT Init(const DSBUFFERDESC& d) {
        const WAVEFORMATEX& f = *d.lpwfxFormat;
        format_ = f;
        format_.cbSize = 0;
        // Silence is 0x80 for unsigned 8-bit samples and 0 for signed 16-bit ones.
        data_.assign(d.dwBufferBytes, f.wBitsPerSample == 8 ? 0x80 : 0);
        stage_.assign(d.dwBufferBytes, 0);
        return DS_OK;
    }

    ULONG AddRef() override {
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        return ++refs_;
    }
    ULONG Release() override {
        DeviceState& dev = Dev();
        std::lock_guard<std::recursive_mutex> hold(dev.lock);
        ULONG r = --refs_;
        if (r == 0) {
            // Leaving the list and being deleted under the same lock keeps the callback from
            // mixing a freed buffer. The mutex lives in Dev(), so it outlasts this object.
            dev.buffers.erase(std::remove(dev.buffers.begin(), dev.buffers.end(), this), dev.buffers.end());
            delete this;
        }
        return r;
    }

    HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        if (primary_) {
            if (play) *play = 0;
            if (write) *write = 0;
            return DS_OK;
        }
        if (play) *play = pos_;
        // With a size of 4096, a play cursor of 3000 and a lead of 1764 bytes, the write cursor
        // wraps to 668. On a stopped buffer both cursors agree.
        if (write) *write = playing_ ? (pos_ + WriteAhead()) % Size() : pos_;
        return DS_OK;
    }

    HRESULT GetStatus(LPDWORD status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        *status = (playing_ ? DSBSTATUS_PLAYING : 0) | (playing_ && looping_ ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT GetVolume(LPLONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (!volume) return DSERR_INVALIDPARAM;
        *volume = volume_;
        return DS_OK;
    }

    HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
        if (!format && !written) return DSERR_INVALIDPARAM;
        if (written) *written = sizeof(WAVEFORMATEX);
        if (format) {
            if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
            *format = format_;
        }
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* a1, LPDWORD n1, LPVOID* a2, LPDWORD n2, DWORD flags) override {
        if (primary_) return DSERR_PRIOLEVELNEEDED;
        if (!a1 || !n1) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        DWORD size = Size();
        if (flags & DSBLOCK_FROMWRITECURSOR) GetCurrentPosition(nullptr, &offset);
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        // A region that runs past the end continues at the start: size 1000, offset 800 and 300
        // bytes give 200 and then 100. Without a2 the caller gets just the first part.
        DWORD first = std::min(bytes, size - offset);
        DWORD second = a2 ? bytes - first : 0;
        // The caller writes into a copy; Unlock puts it into the ring, so the
        // mixing thread never reads a half-written region.
        std::memcpy(stage_.data() + offset, data_.data() + offset, first);
        if (second) std::memcpy(stage_.data(), data_.data(), second);
        *a1 = stage_.data() + offset;
        *n1 = first;
        if (a2) *a2 = second ? stage_.data() : nullptr;
        if (n2) *n2 = second;
        return DS_OK;
    }

    HRESULT Unlock(LPVOID a1, DWORD n1, LPVOID a2, DWORD n2) override {
        if (primary_) return DSERR_INVALIDCALL;
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        if (!Commit(a1, n1) || !Commit(a2, n2)) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD, DWORD flags) override {
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        playing_ = true;
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        playing_ = false;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        if (primary_) return DSERR_INVALIDCALL;
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        if (position >= Size()) return DSERR_INVALIDPARAM;
        // Rounds down to a whole frame: with 4-byte frames 1003 becomes 1000. MixInto relies on
        // this to keep the channels apart and to meet the end of the ring exactly.
        pos_ = position - position % format_.nBlockAlign;
        phase_ = 0;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        if (!primary_) return DSERR_INVALIDCALL;
        if (!ValidFormat(format)) return DSERR_INVALIDPARAM;
        format_ = *format;
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        volume_ = volume;
        gain_ = GainOf(volume);
        if (primary_) Dev().masterGain = gain_;
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

    static bool ValidFormat(LPCWAVEFORMATEX f) {
        if (!f || f->wFormatTag != WAVE_FORMAT_PCM) return false;
        if (f->nChannels < 1 || f->nChannels > 2) return false;
        if (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) return false;
        if (f->nSamplesPerSec < 100 || f->nSamplesPerSec > 200000) return false;
        // A matching block size also rules out zero, which the divisions by nBlockAlign need, and
        // leaves 1, 2 or 4 bytes per frame.
        return f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
    }

    // With the device lock held: adds this buffer's next `frames` output
    // frames to the accumulators and moves its play cursor.
    void MixInto(int32_t* acc, int frames) {
        if (primary_ || !playing_) return;
        const DWORD size = Size(), block = format_.nBlockAlign, rate = format_.nSamplesPerSec;
        const bool stereo = format_.nChannels == 2, wide = format_.wBitsPerSample == 16;
        for (int i = 0; i < frames && playing_; ++i) {
            const uint8_t* p = data_.data() + pos_;
            int32_t l, r;
            if (wide) {
                int16_t s[2];
                std::memcpy(s, p, stereo ? 4 : 2);
                l = s[0];
                r = stereo ? s[1] : l;
            } else {
                l = (int32_t(p[0]) - 128) << 8;
                r = stereo ? (int32_t(p[1]) - 128) << 8 : l;
            }
            acc[2 * i] += int32_t(int64_t(l) * gain_ >> 16);
            acc[2 * i + 1] += int32_t(int64_t(r) * gain_ >> 16);
            // Source frames per output frame: rate / 44,100.
            phase_ += rate;
            // Frames are repeated or skipped, not interpolated. At 22,050 Hz the phase reaches
            // 44,100 on every second output frame, so each source frame is heard twice; at 88,200
            // Hz the loop steps two frames each time.
            while (phase_ >= DWORD(zp::sound::kRate)) {
                phase_ -= zp::sound::kRate;
                pos_ += block;
                // The size is a whole number of frames, so the cursor lands exactly on it and
                // restarting at 0 drops nothing.
                if (pos_ >= size) {
                    pos_ = 0;
                    if (!looping_) {
                        playing_ = false;
                        phase_ = 0;
                        break;
                    }
                }
            }
        }
    }

    bool primary() const { return primary_; }

 private:
    ~SoundBuffer() override = default;
    DWORD Size() const { return DWORD(data_.size()); }
    DWORD WriteAhead() const {
        DWORD ahead = format_.nAvgBytesPerSec * kWriteAheadMs / 1000;
        ahead -= ahead % format_.nBlockAlign;
        // Staying at least one frame short of a full turn keeps the write cursor from landing on
        // the play cursor in a small buffer.
        return std::min(ahead, Size() - format_.nBlockAlign);
    }
    // Copies a staged region to the same offset in the ring. The distance from the start of stage_
    // gives that offset, so the pointer must come from Lock. An empty region counts as success,
    // which lets callers with one region pass null and 0 for the other.
    bool Commit(LPVOID a, DWORD n) {
        if (!a || n == 0) return true;
        uint8_t* p = static_cast<uint8_t*>(a);
        if (p < stage_.data() || p + n > stage_.data() + stage_.size()) return false;
        size_t o = size_t(p - stage_.data());
        std::memcpy(data_.data() + o, p, n);
        return true;
    }

    bool primary_;
    DWORD flags_;
    ULONG refs_ = 1;
    WAVEFORMATEX format_ = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    std::vector<uint8_t> data_, stage_;
    DWORD pos_ = 0;    // play cursor, bytes
    DWORD phase_ = 0;  // resampling phase, 0..44,099
    bool playing_ = false, looping_ = false;
    LONG volume_ = 0;
    int32_t gain_ = 65536;
};

// The caller must hold the device lock, which also protects the static accumulator. Reusing that
// vector saves the audio thread an allocation once it has grown to the period's size.
void RenderLocked(int16_t* out, int frames) {
    DeviceState& dev = Dev();
    static std::vector<int32_t> acc;
    acc.assign(size_t(frames) * 2, 0);
    for (SoundBuffer* b : dev.buffers) b->MixInto(acc.data(), frames);
    for (size_t i = 0; i < acc.size(); ++i) {
        // The sum can exceed 16 bits, so the product needs 64. Clamping comes last: 30000 + 10000
        // at full gain gives 40000 and is cut to 32767.
        int32_t v = int32_t(int64_t(acc[i]) * dev.masterGain >> 16);
        out[i] = int16_t(std::clamp(v, -32768, 32767));
    }
}

void SDLCALL Callback(void*, Uint8* stream, int len) {
    DeviceState& dev = Dev();
    std::lock_guard<std::recursive_mutex> hold(dev.lock);
    RenderLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

class SoundDevice final : public IDirectSound8 {
 public:
    ULONG AddRef() override {
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        return ++refs_;
    }
    ULONG Release() override;

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER* out, LPUNKNOWN outer) override {
        if (!out || !d || d->dwSize != sizeof(DSBUFFERDESC) || outer) return DSERR_INVALIDPARAM;
        *out = nullptr;
        // Any accepted level will do; 0 means SetCooperativeLevel has not succeeded yet.
        if (level_ == 0) return DSERR_PRIOLEVELNEEDED;
        SoundBuffer* b;
        if (d->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (d->dwBufferBytes != 0 || d->lpwfxFormat) return DSERR_INVALIDPARAM;
            b = new SoundBuffer(true, d->dwFlags);
        } else {
            if (!SoundBuffer::ValidFormat(d->lpwfxFormat)) return DSERR_INVALIDPARAM;
            if (d->dwBufferBytes < DSBSIZE_MIN || d->dwBufferBytes > DSBSIZE_MAX ||
                d->dwBufferBytes % d->lpwfxFormat->nBlockAlign)
                return DSERR_INVALIDPARAM;
            b = new SoundBuffer(false, d->dwFlags);
            b->Init(*d);
        }
        // The buffer is added last, once it is filled in, because the callback may mix it as soon
        // as the lock is free.
        std::lock_guard<std::recursive_mutex> hold(Dev().lock);
        Dev().buffers.push_back(b);
        *out = b;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

    ULONG refs_ = 1;
    DWORD level_ = 0;
};

SoundDevice* g_Device = nullptr;

ULONG SoundDevice::Release() {
    DeviceState& dev = Dev();
    SDL_AudioDeviceID sdl = 0;
    ULONG r;
    {
        // The state is detached under the lock, so a later create starts afresh at full master
        // gain. The handle is copied out because the callback takes this same lock, and closing
        // while holding it would deadlock.
        std::lock_guard<std::recursive_mutex> hold(dev.lock);
        r = --refs_;
        if (r != 0) return r;
        g_Device = nullptr;
        sdl = dev.sdl;
        dev.sdl = 0;
        dev.masterGain = 65536;
    }
    // Outside the lock: closing waits for a callback in progress.
    if (sdl) {
        SDL_CloseAudioDevice(sdl);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    delete this;
    return 0;
}

}  // namespace

HRESULT WINAPI DirectSoundCreate8(LPCGUID guid, LPDIRECTSOUND8* out, LPUNKNOWN outer) {
    if (!out || outer) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (guid && guid != &DSDEVID_DefaultPlayback &&
        std::memcmp(guid, &DSDEVID_DefaultPlayback, sizeof(DSDEVID_DefaultPlayback)) != 0)
        return DSERR_NODRIVER;
    DeviceState& dev = Dev();
    {
        std::lock_guard<std::recursive_mutex> hold(dev.lock);
        if (g_Device) {
            ++g_Device->refs_;
            *out = g_Device;
            return DS_OK;
        }
    }
    if (!dev.manual) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return DSERR_NODRIVER;
        SDL_AudioSpec want = {}, have = {};
        want.freq = zp::sound::kRate;
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = kPeriodFrames;
        want.callback = Callback;
        // No format changes are allowed, so SDL converts for the host and Callback can rely on
        // 16-bit stereo at the requested rate.
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return DSERR_NODRIVER;
        }
        dev.sdl = id;
        SDL_PauseAudioDevice(id, 0);
    }
    std::lock_guard<std::recursive_mutex> hold(dev.lock);
    g_Device = new SoundDevice;
    *out = g_Device;
    return DS_OK;
}

namespace zp::sound {

// Must be set before the device is created, since DirectSoundCreate8 looks at it only when it
// makes one.
void SetManualRender(bool manual) { Dev().manual = manual; }

void Render(int16_t* out, int frames) {
    std::lock_guard<std::recursive_mutex> hold(Dev().lock);
    RenderLocked(out, frames);
}

}  // namespace zp::sound
