// CD audio: the audio tracks of the image, 2352-byte sectors of 588 stereo
// 16-bit sample frames at 44100 Hz, buffered eight sectors ahead for the
// sound mixer's pulls.
#include <io.h>

#include <cstring>

#include "base/errors.h"
#include "base/ringbuffer.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

namespace OCD {

namespace {

// Keeps a small FIFO of raw sectors between the disc image and the sound mixer. PLAY sets a sector
// range and the track that holds its start; a CzytajAudio pull tops up the FIFO through
// WypelnijBufor when a whole sector fits, then copies bytes out. All state sits in the one audio
// object, and PrepareAudio must size its FIFO before the first pull. CzytajAudio takes the drive
// lock itself; the other routines here do not.
constexpr int32_t RAW = 2352;
constexpr uint32_t FIFO_SIZE = 8 * RAW;

struct AudioState {
    RingBuffer fifo;
    int32_t paused = 0;
    const DiscTrack* current = nullptr;  // none while stopped
    int32_t playStart = 0;
    int32_t playEnd = 0;  // exclusive
    int32_t repeat = 0;   // -1 forever
    int32_t position = 0;  // next sector into the FIFO
};
AudioState audio;

struct DriveLock {
    DriveLock() { GDROM::Lock(); }
    ~DriveLock() { GDROM::Unlock(); }
};

int32_t Fail(const char* function, int32_t code) {
    ErrorChain::Add("OCD", function);
    return code;
}

// Reads n sectors from `at` into the FIFO's free space (one or two pieces).
// The file is shared with the drive's data reads, so every read seeks first.
int32_t ReadIntoFifo(int fd, int64_t at, uint32_t n) {
    uint8_t *first, *second;
    uint32_t firstLen, secondLen;
    audio.fifo.PeekWrite(n, &first, &firstLen, &second, &secondLen);
    if (_lseeki64(fd, at, SEEK_SET) != at) return ERR_READ;
    // A short read, as at the end of the file, is an error too. Nothing has been committed by
    // then, so the FIFO does not expose a half-filled piece.
    if (firstLen && _read(fd, first, firstLen) != int(firstLen)) return ERR_READ;
    if (secondLen && _read(fd, second, secondLen) != int(secondLen)) return ERR_READ;
    audio.fifo.CommitWrite(n);
    return 0;
}

void ZerosIntoFifo(uint32_t n) {
    uint8_t *first, *second;
    uint32_t firstLen, secondLen;
    audio.fifo.PeekWrite(n, &first, &firstLen, &second, &secondLen);
    if (firstLen) std::memset(first, 0, firstLen);
    if (secondLen) std::memset(second, 0, secondLen);
    audio.fifo.CommitWrite(n);
}

// Adds one run of sectors: the smallest of what is left in the track, in the range and in the
// FIFO, cut where the pregap ends. With pregap 150, d = 148 and room for 8, n is 2 and both
// sectors are zeros; the next call starts at d = 150 and reads the file.
int32_t WypelnijBufor() {
    const DiscTrack* t = audio.current;
    int32_t d = audio.position - t->start;
    int32_t n = t->total - d;
    if (audio.playEnd - audio.position < n) n = audio.playEnd - audio.position;
    int32_t room = int32_t(audio.fifo.free / RAW);
    if (room < n) n = room;
    if (d < t->pregap && t->pregap - d < n) n = t->pregap - d;
    if (n <= 0) return 0;
    uint32_t length = uint32_t(n) * RAW;
    if (t->kind != TRACK_AUDIO || d < t->pregap) {
        ZerosIntoFifo(length);
    } else if (ReadIntoFifo(t->fd, SectorFilePosition(t, audio.position), length) != 0) {
        return Fail("WypelnijBufor", ERR_READ);
    }
    // A failed read returns before this, so the next pull tries the same sectors again.
    audio.position += n;
    if (audio.position < audio.playEnd) {
        if (int64_t(audio.position) >= int64_t(t->start) + t->total) audio.current = TrackCovering(audio.position);
    } else if (audio.repeat != 0) {
        audio.position = audio.playStart;
        // A count of 2 gives three passes in all; a negative count is not lowered and repeats
        // until PLAY, a stop or a reset.
        if (audio.repeat > 0) --audio.repeat;
        audio.current = TrackCovering(audio.playStart);
    } else {
        audio.current = nullptr;
    }
    return 0;
}

}  // namespace

int32_t PrepareAudio() {
    if (audio.fifo.capacity == FIFO_SIZE) return 0;
    return audio.fifo.Resize(FIFO_SIZE);
}

void ResetAudio() {
    audio.fifo.Reset();
    audio.current = nullptr;
    audio.paused = 0;
}

int32_t PLAY(int32_t start, int32_t end, int32_t repeat) {
    audio.paused = 0;
    if (start == 0 && end == 0) return 0;
    // On a GDI image a start of 20000 becomes 45000; an end of 44000 then fails the next test.
    if (GetImageKind() == IMAGE_GDI && start >= 18000 && start < 45000) start = 45000;
    if (start >= end) return Fail("PLAY", ERR_DATA);
    audio.playStart = start;
    audio.playEnd = end;
    audio.repeat = repeat;
    audio.position = start;
    audio.current = TrackCovering(start);
    return audio.current ? 0 : 1;
}

int32_t PauseAudio() {
    audio.paused = 1;
    return 0;
}

int32_t StopAudio() {
    audio.fifo.Reset();
    audio.current = nullptr;
    return 0;
}

// Playing until the last buffered sector of the range has been delivered.
int32_t IsPlaying() {
    // A paused disc still counts as playing, since paused is not looked at.
    return __atomic_load_n(&audio.current, __ATOMIC_ACQUIRE) || __atomic_load_n(&audio.fifo.used, __ATOMIC_ACQUIRE)
               ? 1
               : 0;
}

// This is the next sector to buffer, up to eight sectors ahead of what the mixer has taken.
int32_t GetPlayPosition() { return audio.position; }

int32_t CzytajAudio(void* destination, int32_t bytes) {
    DriveLock lock;
    if (!audio.current && audio.fifo.used == 0) return 0;
    if (audio.current && audio.fifo.free >= uint32_t(RAW)) {
        int32_t e = WypelnijBufor();
        if (e != 0) return Fail("CzytajAudio", e);
    }
    if (audio.paused || bytes <= 0) return 0;
    return int32_t(audio.fifo.Read(destination, uint32_t(bytes)));
}

}  // namespace OCD
