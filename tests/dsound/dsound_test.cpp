// DirectSound on SDL audio: buffer cursors, looping and one-shot play, Stop
// keeping the position, locks with two regions at the wrap, rate and format
// conversion, volume, mixing of several buffers and the failure codes.
#include <dsound.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Derives the dependent fields so that they agree: 2 channels of 16 bits give 4 bytes a frame and,
// at 44,100 Hz, 176,400 bytes a second. Tests that want a bad format change only the arguments.
WAVEFORMATEX Format(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = WORD(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// With manual rendering a buffer advances only when a test calls Render, so cursors and samples
// can be compared exactly, without timing.
class DsoundTest : public ::testing::Test {
 protected:
    void SetUp() override {
        zp::sound::SetManualRender(true);
        ASSERT_EQ(DirectSoundCreate8(&DSDEVID_DefaultPlayback, &device, nullptr), DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        // Buffers go before the device that made them. Whatever is put in this list must not be
        // released by the test as well.
        for (IDirectSoundBuffer* b : buffers) b->Release();
        device->Release();
    }
    // The buffer is handed to the fixture's list, so callers use it without releasing it. Volume
    // control is on by default; pass other flags to test a buffer without it.
    IDirectSoundBuffer* Create(DWORD bytes, WAVEFORMATEX f, DWORD flags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME) {
        DSBUFFERDESC d = {};
        d.dwSize = sizeof d;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (b) buffers.push_back(b);
        return b;
    }
    // Fills a 16-bit stereo buffer with frame i = (i, -i).
    static void FillRamp(IDirectSoundBuffer* b, DWORD bytes) {
        void* p1;
        void* p2;
        DWORD n1, n2;
        // With DSBLOCK_ENTIREBUFFER the size of 0 is ignored and the whole buffer comes back as
        // one region, which the next check confirms.
        ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        ASSERT_EQ(n1, bytes);
        int16_t* s = static_cast<int16_t*>(p1);
        for (DWORD i = 0; i < bytes / 4; ++i) {
            s[2 * i] = int16_t(i);
            s[2 * i + 1] = int16_t(-int32_t(i));
        }
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }
    static std::vector<int16_t> Render(int frames) {
        // Two samples a frame, interleaved: out[2 * i] is the left sample of frame i and out[2 * i
        // + 1] the right one.
        std::vector<int16_t> out(size_t(frames) * 2);
        zp::sound::Render(out.data(), frames);
        return out;
    }
    IDirectSound8* device = nullptr;
    std::vector<IDirectSoundBuffer*> buffers;
};

TEST_F(DsoundTest, LoopingBufferCursorsAndContent) {
    IDirectSoundBuffer* b = Create(8192, Format(2, 44100, 16));
    FillRamp(b, 8192);
    // Started at 1 so that the zeros below can only come from the call.
    DWORD play = 1, write = 1;
    ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 0u);  // stopped: both at the position
    std::vector<int16_t> silent = Render(10);
    for (int16_t v : silent) EXPECT_EQ(v, 0);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    b->GetStatus(&status);
    EXPECT_EQ(status, DWORD(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    // 2000 frames of 4 bytes move the play cursor to 8000, 192 bytes short of the end.
    std::vector<int16_t> out = Render(2000);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(out[2 * i], int16_t(i)) << i;
        ASSERT_EQ(out[2 * i + 1], int16_t(-i)) << i;
    }
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 8000u);
    // 10 ms are 441 frames or 1764 bytes, so the write cursor has already wrapped, to 1572.
    EXPECT_EQ(write, (8000u + 1764u) % 8192u);  // 10 ms ahead
    out = Render(100);
    // The buffer holds 2048 frames and 2000 are played, so index 47 is the last frame, 2047, and
    // index 48 is frame 0 again, with no gap between them.
    EXPECT_EQ(out[2 * 47], 2047);
    EXPECT_EQ(out[2 * 48], 0);  // wrapped to the start
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, (8000u + 400u) % 8192u);
}

TEST_F(DsoundTest, LockAcrossTheEndGivesTwoRegions) {
    IDirectSoundBuffer* b = Create(8192, Format(2, 44100, 16));
    void* p1;
    void* p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(8000, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
    // From 8000 to the end at 8192 are 192 bytes; the other 208 of the 400 continue at offset 0.
    EXPECT_EQ(n1, 192u);
    EXPECT_EQ(n2, 208u);
    ASSERT_NE(p2, nullptr);
    std::memset(p1, 0x11, n1);
    std::memset(p2, 0x22, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // Without a second pointer only the first region is given.
    ASSERT_EQ(b->Lock(8000, 400, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 192u);
    ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), DS_OK);
    // Nothing locked reaches the ring until Unlock; then the card plays it.
    ASSERT_EQ(b->SetCurrentPosition(8000), DS_OK);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // 100 frames are exactly the 400 bytes locked: 192 bytes are frames 0 to 47, filled with 0x11,
    // and 208 bytes are frames 48 to 99, filled with 0x22.
    std::vector<int16_t> out = Render(100);
    EXPECT_EQ(out[0], 0x1111);
    EXPECT_EQ(out[2 * 47 + 1], 0x1111);
    EXPECT_EQ(out[2 * 48], 0x2222);
    EXPECT_EQ(out[2 * 99 + 1], 0x2222);
    // Lock from the write cursor.
    DWORD play, write;
    b->GetCurrentPosition(&play, &write);
    ASSERT_EQ(b->Lock(write, 16, &p1, &n1, &p2, &n2, 0), DS_OK);
    void* atWrite = p1;
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // The offset of 0 is ignored with this flag. Nothing is rendered between the two locks, so the
    // write cursor has not moved and both must return the same pointer.
    ASSERT_EQ(b->Lock(0, 16, &p1, &n1, &p2, &n2, DSBLOCK_FROMWRITECURSOR), DS_OK);
    EXPECT_EQ(p1, atWrite);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
}

TEST_F(DsoundTest, OneShotStopsAtTheEndAndStopKeepsThePosition) {
    // 400 bytes are 100 frames, so rendering 150 runs past the end: frame 99 is the last with
    // sound and the rest is silence.
    IDirectSoundBuffer* b = Create(400, Format(2, 44100, 16));
    FillRamp(b, 400);
    b->Play(0, 0, 0);
    std::vector<int16_t> out = Render(150);
    EXPECT_EQ(out[2 * 99], 99);
    EXPECT_EQ(out[2 * 100], 0);
    DWORD status = 1, play = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->GetCurrentPosition(&play, nullptr);
    // Running out puts the position back to 0, unlike Stop, which keeps it in the second half of
    // this test.
    EXPECT_EQ(play, 0u);

    b->Play(0, 0, DSBPLAY_LOOPING);
    Render(30);
    b->Stop();
    b->GetCurrentPosition(&play, nullptr);
    // 30 frames of 4 bytes. The next Play must go on from there, so its first sample is the ramp's
    // value 30.
    EXPECT_EQ(play, 120u);
    out = Render(10);
    EXPECT_EQ(out[0], 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    out = Render(1);
    EXPECT_EQ(out[0], 30);
}

TEST_F(DsoundTest, EightBitMonoAtAnotherRate) {
    // The memory card's beeper format: 20,000 Hz, 8 bits, mono.
    IDirectSoundBuffer* b = Create(10000, Format(1, 20000, 8));
    void* p1;
    void* p2;
    DWORD n1, n2;
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    uint8_t* s = static_cast<uint8_t*>(p1);
    // Ten samples at each level make a period of 20, or 1 kHz at this rate.
    for (DWORD i = 0; i < n1; ++i) s[i] = (i / 10) % 2 ? 192 : 64;  // 1 kHz square
    b->Unlock(p1, n1, p2, n2);
    b->Play(0, 0, 0);
    std::vector<int16_t> out = Render(23000);
    int32_t high = 0, low = 0, transitions = 0;
    for (int i = 0; i < 22050; ++i) {
        ASSERT_EQ(out[2 * i], out[2 * i + 1]);
        // Eight-bit samples are unsigned with silence at 128, so 192 becomes 64 << 8 = 16384 and
        // 64 becomes -16384.
        if (out[2 * i] == 64 << 8) ++high;
        if (out[2 * i] == -64 << 8) ++low;
        if (i > 0 && out[2 * i] != out[2 * i - 2]) ++transitions;
    }
    // Each output sample is one of the two levels, so the rate conversion must repeat source
    // samples and not blend neighbours.
    EXPECT_EQ(high + low, 22050);
    EXPECT_NEAR(high, low, 50);
    // 10,000 samples in runs of ten are 1000 runs, with 999 changes between them.
    EXPECT_NEAR(transitions, 999, 2);  // half a second of 1 kHz
    EXPECT_EQ(out[2 * 22060], 0);       // one pass only
}

TEST_F(DsoundTest, VolumeAndMixingOfSeveralBuffers) {
    IDirectSoundBuffer* a = Create(4000, Format(2, 44100, 16));
    IDirectSoundBuffer* b = Create(4000, Format(2, 44100, 16));
    for (IDirectSoundBuffer* x : {a, b}) {
        void* p1;
        void* p2;
        DWORD n1, n2;
        x->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER);
        int16_t* s = static_cast<int16_t*>(p1);
        for (DWORD i = 0; i < n1 / 2; ++i) s[i] = 20000;
        x->Unlock(p1, n1, p2, n2);
        x->Play(0, 0, DSBPLAY_LOOPING);
    }
    // 20000 + 20000 = 40000 does not fit 16 bits and must stop at the maximum, not wrap to a
    // negative value.
    EXPECT_EQ(Render(1)[0], 32767);  // clamped sum
    ASSERT_EQ(b->SetVolume(DSBVOLUME_MIN), DS_OK);
    ASSERT_EQ(a->SetVolume(-600), DS_OK);  // -6 dB
    // Volume counts in hundredths of a decibel: 10^(-6/20) = 0.5012, and 20000 times that is about
    // 10024. b is at the minimum and adds nothing.
    EXPECT_NEAR(Render(1)[0], 10024, 2);
    LONG v = 0;
    a->GetVolume(&v);
    EXPECT_EQ(v, -600);
    // 0 is full volume, and DirectSound does not amplify.
    EXPECT_EQ(a->SetVolume(1), DSERR_INVALIDPARAM);
    IDirectSoundBuffer* plain = Create(400, Format(2, 44100, 16), DSBCAPS_STATIC);
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
}

TEST_F(DsoundTest, PrimaryBufferAndFailureCodes) {
    DSBUFFERDESC d = {};
    d.dwSize = sizeof d;
    // A primary buffer is described without a size or format, which stay zero here; the format is
    // set afterwards with SetFormat.
    d.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
    buffers.push_back(primary);
    WAVEFORMATEX f = Format(2, 44100, 16);
    EXPECT_EQ(primary->SetFormat(&f), DS_OK);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    void* p1;
    DWORD n1;
    // Writing to the primary buffer needs the write-primary level, and SetUp asked only for
    // priority.
    EXPECT_EQ(primary->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_PRIOLEVELNEEDED);
    WAVEFORMATEX bad = Format(3, 44100, 16);
    EXPECT_EQ(primary->SetFormat(&bad), DSERR_INVALIDPARAM);

    IDirectSoundBuffer* b = nullptr;
    // The description is reused with one thing wrong at a time: the format, then the size, then
    // dwSize. Each earlier fault is put right before the next case.
    d.dwFlags = 0;
    d.dwBufferBytes = 4096;
    d.lpwfxFormat = &bad;
    EXPECT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
    f = Format(2, 44100, 16);
    d.lpwfxFormat = &f;
    // 4098 leaves 2 bytes over after 1024 frames of 4.
    d.dwBufferBytes = 4098;  // not whole frames
    EXPECT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
    d.dwSize = 8;
    d.dwBufferBytes = 4096;
    EXPECT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);

    IDirectSoundBuffer* s = Create(4096, Format(2, 44100, 16));
    // 4096 is one past the last byte, so it is refused as an offset and not wrapped to 0.
    EXPECT_EQ(s->Lock(4096, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(s->Lock(0, 5000, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
    // Memory that did not come from Lock must be refused by Unlock.
    int16_t foreign[8];
    EXPECT_EQ(s->Unlock(foreign, sizeof foreign, nullptr, 0), DSERR_INVALIDPARAM);
    // Only a primary buffer can change its format; a secondary one keeps the one it was created
    // with.
    EXPECT_EQ(s->SetFormat(&f), DSERR_INVALIDCALL);
    EXPECT_STREQ(DXGetErrorString9A(DSERR_PRIOLEVELNEEDED), "DSERR_PRIOLEVELNEEDED");
    EXPECT_STRNE(DXGetErrorDescription9A(DSERR_NODRIVER), "n/a");

    // A second device call gives the same device; a foreign device id none.
    IDirectSound8* again = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &again, nullptr), DS_OK);
    EXPECT_EQ(again, device);
    // Drops just the reference from the second create call; TearDown releases the fixture's own.
    again->Release();
}

// Does not use the fixture, which turns manual rendering on, so it creates and releases its own
// device and buffer.
TEST(DsoundHostDevice, PlayCursorFollowsTheHostDevice) {
    // The host device (SDL's dummy driver in CI) consumes the buffer in real time.
    zp::sound::SetManualRender(false);
    IDirectSound8* device = nullptr;
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = Format(2, 44100, 16);
    DSBUFFERDESC d = {};
    d.dwSize = sizeof d;
    d.dwFlags = DSBCAPS_STATIC;
    d.dwBufferBytes = 8192;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD first = 0, later = 0;
    b->GetCurrentPosition(&first, nullptr);
    // Polls for up to 100 times 20 ms, about two seconds, and ends at the first movement, so a
    // slow host start does not fail the test.
    for (int i = 0; i < 100 && later == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        b->GetCurrentPosition(&later, nullptr);
    }
    EXPECT_NE(later, first);
    // The cursor moves by whole frames of 4 bytes, whatever block size the host asks for.
    EXPECT_EQ(later % 4, 0u);
    b->Release();
    device->Release();
    // Puts the process-wide mode back so that the host does not consume buffers in tests run
    // later.
    zp::sound::SetManualRender(true);
}

}  // namespace
