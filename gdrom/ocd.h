// Disc images (ISO, CDI, GDI) as sessions and tracks of sectors, and the
// CD-audio source that plays their audio tracks. Sector numbers are frame
// addresses (FAD = LBA + 150). The drive calls all of it under its lock.
#pragma once
#include <cstdint>

class RefString;

namespace OCD {

// Image kinds: 0 none, 1 ISO, 2 CDI v2, 3 CDI v3, 4 CDI v3.5, 5 GDI.
enum : int32_t { IMAGE_NONE = 0, IMAGE_ISO = 1, IMAGE_CDI2 = 2, IMAGE_CDI3 = 3, IMAGE_CDI35 = 4, IMAGE_GDI = 5 };
// Track kinds.
enum : int32_t { TRACK_AUDIO = 0, TRACK_MODE1 = 1, TRACK_MODE2 = 2 };

struct DiscTrack {
    int32_t fd;          // all tracks of a CDI image share one file
    int32_t kind;        // TRACK_AUDIO, TRACK_MODE1, TRACK_MODE2
    int32_t sectorSize;  // 2048, 2336 or 2352 bytes in the file
    int32_t pregap;      // sectors before the first data sector
    int32_t start;       // FAD of the first sector, pregap included
    int32_t length;      // sectors after the pregap
    int32_t total;       // sectors covered from start
    int64_t fileOffset;  // byte offset of the first stored sector
};

struct DiscSession {
    int32_t firstTrack;  // 0-based index into the tracks
    int32_t trackCount;
};

// Data-select flags of a read: bits 1-3 the expected sector type, then the
// parts of the sector wanted.
constexpr uint32_t SELECT_RAW = 0x10, SELECT_DATA = 0x20, SELECT_SUBHEADER = 0x40, SELECT_HEADER = 0x80;

// 0 (also for a path with an unknown ending: no disc), or a negative code.
int32_t OtworzObraz(const RefString& path);
void CloseImage();
int32_t GetImageKind();
// 0 no image, 2 ISO or single-session CDI, 3 multi-session CDI, 5 GDI.
int32_t GetDiscType();
int32_t GetSessionCount();
int32_t GetTrackCount();
// n = 0: session count and lead-out; n = 1..count: first track number and
// its first data sector; otherwise 0 and 0.
void GetSessionInfo(int32_t n, int32_t* first, int32_t* fad);
// Track n (1-based): control 0x40 data / 0 audio, first data sector, total.
void GetTrackInfo(int32_t n, int32_t* control, int32_t* fad, int32_t* sectors);
// 0, or 1 when no track covers fad.
int32_t FindTrack(int32_t fad, int32_t* control, int32_t* trackNumber, int32_t* inData, int32_t* offset);
// 0 read, 1 no such sector, 2 wrong sector type or selection, negative error.
// count: sectors wanted in, read out; bytes: buffer size in, delivered out.
int32_t CzytajDane(uint32_t flags, int32_t fad, int32_t* count, uint8_t* buffer, int32_t* bytes);

// Track records (index 0-based) and the byte position of a sector in its
// track's file, for the CD-audio source.
const DiscTrack* TrackAt(int32_t index);
const DiscTrack* TrackCovering(int32_t fad);
int64_t SectorFilePosition(const DiscTrack* track, int32_t fad);

// CD audio: 16-bit stereo samples at 44100 Hz from the audio tracks.
// 0 started, 1 no track covers start, -1006 start not below end.
int32_t PLAY(int32_t start, int32_t end, int32_t repeat);
int32_t PauseAudio();
int32_t StopAudio();
int32_t IsPlaying();
int32_t GetPlayPosition();
// The sound mixer's pull: bytes delivered, 0, or -1013. Takes the drive lock.
int32_t CzytajAudio(void* destination, int32_t bytes);
// Audio FIFO of the image: sized when an image opens, emptied when it closes.
int32_t PrepareAudio();
void ResetAudio();

}  // namespace OCD
