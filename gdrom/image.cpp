// Disc images: ISO (2048-byte user data), CDI versions 2, 3 and 3.5 (a
// descriptor block at the end of one file) and GDI (a text list of track
// files), read as tracks of frame-addressed sectors.
#include "gdrom/ocd.h"

#include <io.h>

#include <climits>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/ptrarray.h"
#include "base/refstring.h"
#include "base/text.h"
#include "core/shell/zelkora.h"

namespace OCD {

namespace {

// State of the one image that can be open at a time, filled by the Otworz functions and emptied by
// CloseImage. The arrays hold raw pointers made with new, so the records are deleted by hand
// before the arrays are cleared. The stage buffer is shared as well, so two reads must not
// overlap.
struct DiscImage {
    int32_t kind = IMAGE_NONE;
    PtrArray tracks;    // DiscTrack*, in disc order
    PtrArray sessions;  // DiscSession*
    RefString path;
    // Raw sectors staged for reads that pick parts of each sector.
    uint8_t stage[32 * 2352];
};
DiscImage image;

constexpr int OPEN_READ = _O_RDONLY | _O_BINARY;
constexpr int32_t RAW = 2352;
// The table of contents has room for 99 tracks.
constexpr int32_t MAX_GDI_TRACKS = 99;
// Highest frame address a track may reach: sector arithmetic stays in int32.
constexpr int64_t MAX_FAD = INT32_MAX;
// Track offsets of a CDI file add up track by track; far below the int64
// limit so that no sum can wrap.
constexpr int64_t MAX_FILE_OFFSET = int64_t(1) << 48;

const uint8_t kCdiTrackMark[10] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

// Adds the function name to the error chain and hands the code back, so a failing step can record
// itself and return in one statement. As callers do the same on the way out, the chain grows from
// the innermost function outward.
int32_t Fail(const char* function, int32_t code) {
    ErrorChain::Add("OCD", function);
    return code;
}
int32_t Fail(const RefString& function, int32_t code) {
    ErrorChain::Add("OCD", function);
    return code;
}

void Log(const char* text) { Zelkora::LogMessage("OCD", text, 0); }

// The cast holds because AddTrack is what pushes into this array. There is no range check here, so
// callers keep i below the track count.
DiscTrack* Track(int32_t i) { return static_cast<DiscTrack*>(image.tracks.At(i)); }
DiscSession* Session(int32_t i) { return static_cast<DiscSession*>(image.sessions.At(i)); }

// Appends a placeholder record that the array then owns. Its fd of -1 means "no file yet", which
// lets CloseImage clean up an image that failed halfway through opening. The record is deleted
// here if the array cannot grow.
DiscTrack* AddTrack() {
    DiscTrack* t = new (std::nothrow) DiscTrack{-1, TRACK_MODE1, 2048, 0, 0, 0, 0, 0};
    if (!t) return nullptr;
    if (image.tracks.Push(t) < 0) {
        delete t;
        return nullptr;
    }
    return t;
}

// Records a run of tracks by 0-based first index and count. The indexes are not checked against
// the track array, which is why GetSessionInfo tests them again before use.
int32_t AddSession(int32_t first, int32_t count) {
    DiscSession* s = new (std::nothrow) DiscSession{first, count};
    if (!s) return ERR_OUT_OF_MEMORY;
    if (image.sessions.Push(s) < 0) {
        delete s;
        return ERR_OUT_OF_MEMORY;
    }
    return 0;
}

// Leaves the file position at the end, so a caller that goes on to read must seek first. A failed
// seek gives -1.
int64_t FileSize(int fd) {
    int64_t size = _lseeki64(fd, 0, SEEK_END);
    return size;
}

// Reads exactly n bytes at the current position: 0, or -1013.
int32_t ReadExact(int fd, void* destination, int64_t n) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    // _read may deliver less than asked, so the loop goes on until n bytes have arrived. Chunks
    // are capped at 1 GiB because one _read call cannot take more than INT_MAX bytes. End of file
    // before n bytes is an error, while n = 0 succeeds without reading.
    while (n > 0) {
        unsigned int chunk = n > 0x40000000 ? 0x40000000u : static_cast<unsigned int>(n);
        int got = _read(fd, d, chunk);
        if (got <= 0) return ERR_READ;
        d += got;
        n -= got;
    }
    return 0;
}

// Compares the last three characters, without the dot. Callers check first that the path has at
// least three.
bool EndsWith(const RefString& path, const char* ext) {
    return path.Right(3).CompareCStr(ext, 0) == 0;
}

// ---- ISO -------------------------------------------------------------

int32_t OtworzISO(const RefString& path) {
    int fd = _open(path.CStr(), OPEN_READ);
    if (fd < 0) return Fail(RefString("OtworzISO (") + path + ")", ERR_FILE_OPEN);
    image.kind = IMAGE_ISO;
    DiscTrack* t = AddTrack();
    if (!t) {
        _close(fd);
        return Fail("OtworzISO", ERR_OUT_OF_MEMORY);
    }
    // Stored right away so that the error returns below need no _close: OtworzObraz calls
    // CloseImage, which closes the file through this track.
    t->fd = fd;
    int64_t size = FileSize(fd);
    if (size < 0) return Fail("OtworzISO", ERR_SEEK);
    // An ISO holds user data alone, so its size must be a whole number of sectors. The 150 added
    // are the pregap frames, which the file does not contain. A file of 4096000 bytes gives 2000
    // sectors: the track starts at FAD 0, its data at FAD 150, and it covers 2150 frames.
    if (size < 2048 || size % 2048 != 0 || size / 2048 + 150 > MAX_FAD) return Fail("OtworzISO", ERR_DATA);
    int32_t sectors = static_cast<int32_t>(size / 2048);
    *t = DiscTrack{fd, TRACK_MODE1, 2048, 150, 0, sectors, sectors + 150, 0};
    if (AddSession(0, 1) != 0) return Fail("OtworzISO", ERR_OUT_OF_MEMORY);
    return 0;
}

// ---- CDI -------------------------------------------------------------

struct CdiReader {
    // Sequential little-endian reader over the descriptor block. It borrows the descriptor and
    // keeps no position of its own: it moves the file's position, so nothing else may seek while
    // the block is parsed.
    int fd;
    // Seeking past the end of a file succeeds, so a truncated block is noticed by the next read
    // rather than here.
    int32_t Skip(int64_t n) { return _lseeki64(fd, n, SEEK_CUR) < 0 ? ERR_SEEK : 0; }
    int32_t U8(uint32_t* v) {
        uint8_t b;
        if (ReadExact(fd, &b, 1) != 0) return ERR_READ;
        *v = b;
        return 0;
    }
    int32_t U16(uint32_t* v) {
        uint8_t b[2];
        if (ReadExact(fd, b, 2) != 0) return ERR_READ;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8;
        return 0;
    }
    // Low byte first, whatever the host order: the bytes 04 00 00 80 give 0x80000004.
    int32_t U32(uint32_t* v) {
        uint8_t b[4];
        if (ReadExact(fd, b, 4) != 0) return ERR_READ;
        *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return 0;
    }
};

// One track record of a CDI session: 0 or a negative code, with the error
// chain item of the step that failed.
int32_t SciezkaCDI(CdiReader& r, int32_t version) {
// Runs one step and leaves the function with its code if it failed. The do/while makes it a single
// statement, so it also works as the body of an if without braces, as just below.
#define CDI_TRY(x)                                  \
    do {                                            \
        int32_t e_ = (x);                           \
        if (e_ != 0) return Fail("SciezkiCDI", e_); \
    } while (0)
    uint32_t v;
    CDI_TRY(r.U32(&v));
    // A nonzero word announces eight more bytes before the marks. The fields have no offsets of
    // their own, so one wrong skip shifts everything after it.
    if (v != 0) CDI_TRY(r.Skip(8));
    // The mark must appear twice in a row. It is the one fixed pattern in the record, so a
    // mismatch shows that the parser has lost its place or the file is damaged.
    for (int k = 0; k < 2; ++k) {
        uint8_t mark[10];
        CDI_TRY(ReadExact(r.fd, mark, 10));
        if (std::memcmp(mark, kCdiTrackMark, 10) != 0) return Fail("SciezkiCDI", ERR_DATA);
    }
    CDI_TRY(r.Skip(4));
    uint32_t nameLength;
    CDI_TRY(r.U8(&nameLength));
    // The name has a variable length of 0 to 255 bytes and is not used, so it is skipped together
    // with the 19 bytes after it.
    CDI_TRY(r.Skip(int64_t(nameLength) + 19));
    CDI_TRY(r.U32(&v));
    if (v == 0x80000000u) CDI_TRY(r.Skip(8));
    CDI_TRY(r.Skip(2));
    uint32_t pregap, length, mode, start, total, sectorType;
    CDI_TRY(r.U32(&pregap));
    CDI_TRY(r.U32(&length));
    CDI_TRY(r.Skip(6));
    CDI_TRY(r.U32(&mode));
    // The mode numbers match TRACK_AUDIO, TRACK_MODE1 and TRACK_MODE2, so an accepted value is
    // stored as the track kind without translation.
    if (mode > 2) return Fail("SciezkiCDI: Nieznana \x9C" "cie\xBFka", ERR_DATA);
    CDI_TRY(r.Skip(12));
    CDI_TRY(r.U32(&start));
    CDI_TRY(r.U32(&total));
    CDI_TRY(r.Skip(16));
    CDI_TRY(r.U32(&sectorType));
    int32_t sectorSize;
    switch (sectorType) {
    case 0: sectorSize = 2048; break;
    case 1: sectorSize = 2336; break;
    case 2: sectorSize = RAW; break;
    default: return Fail("SciezkiCDI: Nieznany sektor", ERR_DATA);
    }
    // Leaves the combinations the sector readers can handle: audio with 2352 bytes, mode 1 with
    // 2048 or 2352, mode 2 with 2336 or 2352.
    if (mode == TRACK_AUDIO && sectorSize != RAW) return Fail("SciezkiCDI: Niekompletne DA", ERR_DATA);
    if (mode == TRACK_MODE1 && sectorSize == 2336) return Fail("SciezkiCDI: Niekompletne M1", ERR_DATA);
    if (mode == TRACK_MODE2 && sectorSize == 2048) return Fail("SciezkiCDI: Niekompletne M2F1", ERR_DATA);
    // Sector numbers stay within int32 frame addresses and every track lies
    // inside the file: a descriptor that says otherwise is damaged.
    if (pregap > total || int64_t(start) + int64_t(total) > MAX_FAD) return Fail("SciezkiCDI", ERR_DATA);
    // Tracks lie back to back in the file with their pregaps stored, so a track begins where the
    // previous one ends. After a track at offset 0 with 300 sectors of 2352 bytes, the next begins
    // at byte 705600.
    int64_t offset = 0;
    int32_t n = image.tracks.Count();
    if (n > 0) {
        const DiscTrack* p = Track(n - 1);
        offset = p->fileOffset + int64_t(p->sectorSize) * p->total;
    }
    if (offset > MAX_FILE_OFFSET) return Fail("SciezkiCDI", ERR_DATA);
    // Added only once the fields have been checked, so a refused record leaves no placeholder
    // behind. From the first track on, the file belongs to the track list, which the Guard in
    // OtworzCDI relies on.
    DiscTrack* t = AddTrack();
    if (!t) return Fail("SciezkiCDI", ERR_OUT_OF_MEMORY);
    *t = DiscTrack{r.fd, int32_t(mode), sectorSize, int32_t(pregap), int32_t(start),
                   int32_t(length), int32_t(total), offset};
    // The rest of the record has to be passed over exactly, since the next track or the end of the
    // session follows directly. Versions 3 and 3.5 have a longer tail than version 2, with 78
    // further bytes when its word is all ones.
    CDI_TRY(r.Skip(29));
    if (version != IMAGE_CDI2) {
        CDI_TRY(r.Skip(5));
        CDI_TRY(r.U32(&v));
        if (v == 0xFFFFFFFFu) CDI_TRY(r.Skip(78));
    }
    return 0;
#undef CDI_TRY
}

// Walks the sessions in file order, reading for each a track count, that many track records and a
// short trailer. Track records go into one list across sessions; a session just notes which
// stretch of it is its own.
int32_t SesjeCDI(CdiReader& r, int32_t version) {
    uint32_t sessions;
    int32_t e = r.U16(&sessions);
    // Fail returns the code it was given, so the calls nest: the inner name enters the chain
    // first, then the outer one.
    if (e != 0) return Fail("SesjeCDI", Fail("SciezkiCDI", e));
    if (sessions < 1 || sessions > 128) return Fail("SesjeCDI", ERR_DATA);
    for (uint32_t s = 0; s < sessions; ++s) {
        uint32_t tracks;
        e = r.U16(&tracks);
        if (e != 0) return Fail("SesjeCDI", Fail("SciezkiCDI", e));
        // A session without tracks ends the list early. That is a normal end after at least one
        // session, but an error in the first, as the image would have no tracks.
        if (tracks == 0) {
            if (s > 0) return 0;
            return Fail("SesjeCDI", ERR_DATA);
        }
        // Taken before the loop adds tracks. If the first session has 2 tracks, the second one
        // starts at index 2.
        int32_t first = image.tracks.Count();
        for (uint32_t t = 0; t < tracks; ++t) {
            e = SciezkaCDI(r, version);
            if (e != 0) return Fail("SesjeCDI", e);
        }
        if (AddSession(first, int32_t(tracks)) != 0) return Fail("SesjeCDI", ERR_OUT_OF_MEMORY);
        // The trailer is one byte longer from version 3 on, and the next session's track count
        // follows it.
        e = r.Skip(version == IMAGE_CDI2 ? 12 : 13);
        if (e != 0) return Fail("SesjeCDI", e);
    }
    return 0;
}

int32_t OtworzCDI(const RefString& path) {
    int fd = _open(path.CStr(), OPEN_READ);
    if (fd < 0) return Fail(RefString("OtworzCDI (") + path + ")", ERR_FILE_OPEN);
    // The one file every track shares; closed with the tracks, or here when
    // no track was read.
    struct Guard {
        // Covers every return below. The file is closed here while the track list is empty; once
        // the first track holds the descriptor, CloseImage is responsible, and closing it here too
        // would be a double close.
        int fd;
        ~Guard() {
            if (fd >= 0 && (image.tracks.Count() == 0 || Track(0)->fd != fd)) _close(fd);
        }
    } guard{fd};
    int64_t size = FileSize(fd);
    if (size < 0) return Fail("OtworzCDI", ERR_SEEK);
    // The last eight bytes hold the version and the position of the descriptor block, so a shorter
    // file cannot be a CDI image.
    if (size <= 7) return Fail("OtworzCDI", ERR_DATA);
    if (_lseeki64(fd, size - 8, SEEK_SET) != size - 8) return Fail("OtworzCDI", ERR_SEEK);
    CdiReader r{fd};
    uint32_t version, header;
    if (r.U32(&version) != 0) return Fail("OtworzCDI", ERR_READ);
    // The kind is set before the block is parsed because SesjeCDI and SciezkaCDI choose their
    // record lengths by it.
    switch (version) {
    case 0x80000004u: image.kind = IMAGE_CDI2; Log("CDIv2"); break;
    case 0x80000005u: image.kind = IMAGE_CDI3; Log("CDIv3"); break;
    case 0x80000006u: image.kind = IMAGE_CDI35; Log("CDIv3.5"); break;
    default: Log("CDI?"); return Fail("OtworzCDI", ERR_DATA);
    }
    if (r.U32(&header) != 0) return Fail("OtworzCDI", ERR_READ);
    // Version 3.5 counts the block's position back from the end of the file, the others from the
    // start. With a size of 1000000 and a header of 5000 the block begins at 995000 or at 5000.
    int64_t at = image.kind == IMAGE_CDI35 ? size - int64_t(header) : int64_t(header);
    if (at < 0 || _lseeki64(fd, at, SEEK_SET) != at) return Fail("OtworzCDI", ERR_SEEK);
    int32_t e = SesjeCDI(r, image.kind);
    if (e != 0) return Fail("OtworzCDI", e);
    return 0;
}

// ---- GDI -------------------------------------------------------------

// Runs of bytes above 0x20; any byte 0x00-0x20 separates them.
bool ReadGdiToken(const char* text, int32_t length, int32_t* pos, RefString* token) {
    // Skips separators, then takes the run that follows. The casts to uint8_t matter where char is
    // signed: bytes from 0x80 up would be negative there and count as separators, splitting file
    // names with accented letters.
    int32_t i = *pos;
    while (i < length && uint8_t(text[i]) <= 0x20) ++i;
    int32_t s = i;
    while (i < length && uint8_t(text[i]) > 0x20) ++i;
    *pos = i;
    // Nothing but separators was left. The token keeps its old value and pos stands at the end.
    if (i == s) return false;
    *token = RefString::FromBytes(text + s, i - s);
    return true;
}

// The number must fill the whole token, so "12x" is refused rather than read as 12.
bool ParseWhole(const RefString& token, int32_t* value) {
    int32_t end = 0;
    return Text::ParseInt(token, value, &end) == 0 && end == token.Length();
}

// A track file must sit in the list's own folder.
bool SafeTrackName(const RefString& name) {
    // These two name folders, not files, and contain none of the characters tested below.
    if (name == "." || name == "..") return false;
    for (int32_t i = 0; i < name.Length(); ++i) {
        char c = char(name.CharAt(i));
        // Separators would lead to another folder, and a colon would introduce a drive or a named
        // stream.
        if (c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

// Works in two passes. The first reads the lines, which may come in any order, and opens the
// files; the second sizes the tracks, since a track's pregap depends on the kind of the track
// before it. Files opened before a failure stay in the list for CloseImage.
int32_t SciezkiGDI(const char* text, int32_t length, const RefString& folder) {
    int32_t pos = 0;
    RefString token;
    int32_t count;
    if (!ReadGdiToken(text, length, &pos, &token) || !ParseWhole(token, &count) || count < 3 ||
        count > MAX_GDI_TRACKS)
        return Fail("SciezkiGDI", ERR_DATA);
    // The slots exist before the lines are read, so that a line can fill the slot of its own track
    // number. Slots not reached yet keep fd -1.
    for (int32_t i = 0; i < count; ++i) {
        if (!AddTrack()) return Fail("SciezkiGDI", ERR_OUT_OF_MEMORY);
    }
    // The session covers tracks 1 and 2. The minimum of three tracks above ensures that both
    // exist, along with the track 3 at which GetToc starts its second area.
    if (AddSession(0, 2) != 0) return Fail("SciezkiGDI", ERR_OUT_OF_MEMORY);
    // Indexed by track number, hence the extra element. With count lines, numbers from 1 to count
    // and no repeats, each slot is filled exactly once.
    bool seen[MAX_GDI_TRACKS + 1] = {};
    for (int32_t line = 0; line < count; ++line) {
        RefString tok[6];
        for (int k = 0; k < 6; ++k) {
            if (!ReadGdiToken(text, length, &pos, &tok[k])) return Fail("SciezkiGDI", ERR_DATA);
        }
        int32_t number, start, type, sectorSize;
        // The order of the tests matters: number has to be in range before it indexes seen. The
        // short circuit also keeps a value that failed to parse from being compared.
        if (!ParseWhole(tok[0], &number) || number < 1 || number > count || seen[number] ||
            !ParseWhole(tok[1], &start) || start < 0 || start > 549299 || !ParseWhole(tok[2], &type) ||
            (type != 0 && type != 4) || !ParseWhole(tok[3], &sectorSize) ||
            (sectorSize != 2048 && sectorSize != RAW) || !SafeTrackName(tok[4]))
            return Fail("SciezkiGDI", ERR_DATA);
        seen[number] = true;
        DiscTrack* t = Track(number - 1);
        t->kind = type == 0 ? TRACK_AUDIO : TRACK_MODE1;
        t->sectorSize = sectorSize;
        t->start = start;
        RefString file = folder + tok[4];
        t->fd = _open(file.CStr(), OPEN_READ);
        if (t->fd < 0) return Fail(RefString("SciezkiGDI (") + file + ")", ERR_FILE_OPEN);
    }
    for (int32_t i = 0; i < count; ++i) {
        DiscTrack* t = Track(i);
        t->fileOffset = 0;
        // The track's size comes from its file, not from the list. A partial sector at the end is
        // dropped by the division.
        int64_t size = FileSize(t->fd);
        if (size < 0) return Fail("SciezkiGDI", ERR_SEEK);
        int64_t sectors = size / t->sectorSize;
        // The first track and a track that changes between audio and data get 150 pregap frames,
        // the others none. A data track listed at 45000 after an audio track has its first data
        // sector at FAD 45150.
        t->pregap = (i == 0 || (t->kind == TRACK_AUDIO) != (Track(i - 1)->kind == TRACK_AUDIO)) ? 150 : 0;
        // An empty track file is refused. The sum is done in 64 bits because sectors is, so a huge
        // file is caught before its count is narrowed below.
        if (sectors == 0 || t->start + t->pregap + sectors > MAX_FAD) {
            t->length = 0;
            t->total = 0;
            return Fail("SciezkiGDI", ERR_DATA);
        }
        t->length = int32_t(sectors);
        t->total = t->length + t->pregap;
    }
    return 0;
}

int32_t OtworzGDI(const RefString& path) {
    int fd = _open(path.CStr(), OPEN_READ);
    if (fd < 0) return Fail(RefString("OtworzGDI (") + path + ")", ERR_FILE_OPEN);
    image.kind = IMAGE_GDI;
    // Finds the last separator of either kind. For "D:\g\a.gdi" cut is 4 and the folder is
    // "D:\g\", separator included. Without a separator cut stays -1, the folder is empty and the
    // track files are looked up relative to the current directory.
    int32_t cut = -1;
    for (int32_t i = 0; i < path.Length(); ++i) {
        char c = char(path.CharAt(i));
        if (c == '\\' || c == '/') cut = i;
    }
    RefString folder = path.Left(cut + 1);
    // The list is a few lines; a larger file is no track list.
    int64_t size = FileSize(fd);
    int32_t e = 0;
    char* text = nullptr;
    if (size < 0 || _lseeki64(fd, 0, SEEK_SET) != 0) {
        e = Fail("SciezkiGDI", ERR_SEEK);
    } else if (size > 0x100000) {
        e = Fail("SciezkiGDI", ERR_DATA);
    } else {
        // No terminator is written, so the text must be handled by its length, as ReadGdiToken
        // does.
        text = new (std::nothrow) char[size_t(size) + 1];
        if (!text) e = Fail("SciezkiGDI", ERR_OUT_OF_MEMORY);
        else if (ReadExact(fd, text, size) != 0) e = Fail("SciezkiGDI", ERR_READ);
        else e = SciezkiGDI(text, int32_t(size), folder);
    }
    // Success and failure both come through here: the list is needed only while parsing, and the
    // track files have descriptors of their own.
    delete[] text;
    _close(fd);
    if (e != 0) return Fail("OtworzGDI", e);
    return 0;
}

// ---- Sector readers --------------------------------------------------

// Whole raw sectors: n = min(count, bytes / 2352).
int32_t CzytajDA(int fd, int32_t* count, uint8_t* buffer, int32_t* bytes, const char* name) {
    // The buffer limits the read as much as the request does: with 10000 bytes and 8 sectors
    // wanted, 4 sectors or 9408 bytes are delivered. Reading starts at the current position, which
    // CzytajDane has set.
    int32_t n = *bytes / RAW;
    if (n > *count) n = *count;
    *count = n;
    if (ReadExact(fd, buffer, int64_t(n) * RAW) != 0) return Fail(name, ERR_READ);
    *bytes = n * RAW;
    return 0;
}

// Picks parts of whole raw (or 2336-byte) sectors: {offset, length} pieces
// of each stored sector go one after the other into the buffer.
struct Piece {
    int32_t offset, length;
};
// Delivers n = min(count, bytes / c) sectors, where c is the sum of the piece lengths. A header of
// 16 and data of 2048 bytes make c = 2064, so a buffer of 8192 bytes takes 3 sectors, or 6192
// bytes. Pieces must be given in sector order to come out in that order.
int32_t PickParts(int fd, int32_t sectorSize, const Piece* pieces, int32_t pieceCount, int32_t* count,
                  uint8_t* buffer, int32_t* bytes, const char* name) {
    int32_t c = 0;
    for (int32_t k = 0; k < pieceCount; ++k) c += pieces[k].length;
    // No stored part was selected. This answer for a wrong selection also keeps the next line from
    // dividing by zero.
    if (c == 0) return 2;
    int32_t n = *bytes / c;
    if (n > *count) n = *count;
    if (pieceCount == 1 && c == sectorSize) {
        // Whole stored sectors go straight into the buffer.
        if (ReadExact(fd, buffer, int64_t(n) * c) != 0) return Fail(name, ERR_READ);
        *count = n;
        *bytes = n * c;
        return 0;
    }
    // The stage holds 32 sectors of 2352 or of 2336 bytes, so a long read costs one file access
    // per 32 sectors instead of one per sector.
    const int32_t batch = int32_t(sizeof(image.stage)) / sectorSize;
    uint8_t* out = buffer;
    // The last batch may be smaller. A failed read returns before count and bytes are updated,
    // though earlier batches are already in the buffer.
    for (int32_t done = 0; done < n;) {
        int32_t m = n - done < batch ? n - done : batch;
        if (ReadExact(fd, image.stage, int64_t(m) * sectorSize) != 0) return Fail(name, ERR_READ);
        for (int32_t s = 0; s < m; ++s) {
            const uint8_t* sector = image.stage + s * sectorSize;
            for (int32_t k = 0; k < pieceCount; ++k) {
                std::memcpy(out, sector + pieces[k].offset, size_t(pieces[k].length));
                out += pieces[k].length;
            }
        }
        done += m;
    }
    *count = n;
    *bytes = n * c;
    return 0;
}

int32_t CzytajM1(const DiscTrack* t, uint32_t flags, int32_t* count, uint8_t* buffer, int32_t* bytes) {
    // Below 0x10 none of the part flags is set, and mode 1 sectors have no subheader to deliver.
    if (flags < 0x10 || (flags & SELECT_SUBHEADER)) return 2;
    if (t->sectorSize == 2048) {
        // A 2048-byte track stores user data alone, so a header or a raw sector cannot be supplied
        // from it.
        if (flags & (SELECT_RAW | SELECT_HEADER)) return Fail("CzytajM1", ERR_DATA);
        Piece data{0, 2048};
        return PickParts(t->fd, 2048, &data, 1, count, buffer, bytes, "CzytajM1");
    }
    if (t->sectorSize != RAW) return Fail("CzytajM1", ERR_DATA);
    if (flags & SELECT_RAW) return CzytajDA(t->fd, count, buffer, bytes, "CzytajM1");
    // A raw mode 1 sector begins with 12 sync and 4 header bytes, followed by 2048 bytes of data.
    // The header piece includes the sync bytes.
    Piece pieces[2];
    int32_t k = 0;
    if (flags & SELECT_HEADER) pieces[k++] = {0, 16};
    if (flags & SELECT_DATA) pieces[k++] = {16, 2048};
    return PickParts(t->fd, RAW, pieces, k, count, buffer, bytes, "CzytajM1");
}

// Like CzytajM1, but mode 2 form 1 has an 8-byte subheader before the data. In a 2336-byte track
// the first 16 bytes of the raw sector are not stored, so subheader and data lie at 0 and 8
// instead of 16 and 24.
int32_t CzytajM2F1(const DiscTrack* t, uint32_t flags, int32_t* count, uint8_t* buffer, int32_t* bytes) {
    if (flags < 0x10) return 2;
    Piece pieces[3];
    int32_t k = 0;
    if (t->sectorSize == 2336) {
        if (flags & (SELECT_RAW | SELECT_HEADER)) return Fail("CzytajM2F1", ERR_DATA);
        if (flags & SELECT_SUBHEADER) pieces[k++] = {0, 8};
        if (flags & SELECT_DATA) pieces[k++] = {8, 2048};
        return PickParts(t->fd, 2336, pieces, k, count, buffer, bytes, "CzytajM2F1");
    }
    if (t->sectorSize != RAW) return Fail("CzytajM2F1", ERR_DATA);
    if (flags & SELECT_RAW) return CzytajDA(t->fd, count, buffer, bytes, "CzytajM2F1");
    if (flags & SELECT_HEADER) pieces[k++] = {0, 16};
    if (flags & SELECT_SUBHEADER) pieces[k++] = {16, 8};
    if (flags & SELECT_DATA) pieces[k++] = {24, 2048};
    return PickParts(t->fd, RAW, pieces, k, count, buffer, bytes, "CzytajM2F1");
}

}  // namespace

int32_t OtworzObraz(const RefString& path) {
    // The old image has to go first, since the openers append to the track list and index it from
    // 0.
    if (image.kind != IMAGE_NONE || image.tracks.Count() != 0) CloseImage();
    int32_t e = PrepareAudio();
    if (e != 0) return Fail("OtworzObraz", e);
    if (path.IsEmpty()) return Fail("Brak obrazu p\xB3yty", ERR_DATA);
    const char* kinds[3] = {"ISO", "CDI", "GDI"};
    int32_t which = -1;
    if (path.Length() >= 3) {
        for (int32_t k = 0; k < 3 && which < 0; ++k) {
            if (EndsWith(path, kinds[k])) which = k;
        }
    }
    // An unknown ending counts as an empty drive. The kind stays IMAGE_NONE, so GetDiscType gives
    // 0 and the drive timer settles on STATE_NODISC.
    if (which < 0) return 0;
    Log(which == 0 ? "Obraz ISO" : which == 1 ? "Obraz CDI" : "Obraz GDI");
    image.path = path;
    e = which == 0 ? OtworzISO(path) : which == 1 ? OtworzCDI(path) : OtworzGDI(path);
    if (e != 0) {
        // Nothing half-built stays behind to be read or closed later.
        CloseImage();
        return Fail("OtworzObraz", e);
    }
    return 0;
}

void CloseImage() {
    // Remembers the last descriptor closed so that a shared one is closed once. Comparing with the
    // previous one is enough because sharing occurs only in CDI images, where all tracks have the
    // same descriptor.
    int lastFd = -1;
    for (int32_t i = 0; i < image.tracks.Count(); ++i) {
        DiscTrack* t = Track(i);
        if (t->fd >= 0 && t->fd != lastFd) _close(t->fd);
        // CDI tracks share one descriptor, met in a row.
        if (t->fd >= 0) lastFd = t->fd;
        delete t;
    }
    image.tracks.Clear();
    for (int32_t i = 0; i < image.sessions.Count(); ++i) delete Session(i);
    image.sessions.Clear();
    image.kind = IMAGE_NONE;
    image.path = RefString();
    ResetAudio();
}

int32_t GetImageKind() { return image.kind; }

int32_t GetDiscType() {
    switch (image.kind) {
    case IMAGE_NONE: return 0;
    case IMAGE_ISO: return 2;
    case IMAGE_GDI: return 5;
    default: return image.sessions.Count() > 1 ? 3 : 2;
    }
}

int32_t GetSessionCount() { return image.sessions.Count(); }
int32_t GetTrackCount() { return image.tracks.Count(); }

// The first output has two meanings: the session count for n = 0, a track number otherwise. The
// lead-out is the frame just after the last session's last track. An ISO of 2000 sectors gives 1
// and 2150 for n = 0, and 1 and 150 for n = 1.
void GetSessionInfo(int32_t n, int32_t* first, int32_t* fad) {
    int32_t count = image.sessions.Count();
    if (n == 0) {
        *first = count;
        *fad = 0;
        if (count > 0) {
            const DiscSession* s = Session(count - 1);
            int32_t last = s->firstTrack + s->trackCount - 1;
            if (last >= 0 && last < image.tracks.Count()) *fad = Track(last)->start + Track(last)->total;
        }
        return;
    }
    *first = 0;
    *fad = 0;
    if (n < 0 || n > count) return;
    const DiscSession* s = Session(n - 1);
    if (s->firstTrack < 0 || s->firstTrack >= image.tracks.Count()) return;
    *first = s->firstTrack + 1;
    *fad = Track(s->firstTrack)->start + Track(s->firstTrack)->pregap;
}

// An unknown track gets FAD -1, which PutBe24 turns into FF FF FF in a reply.
void GetTrackInfo(int32_t n, int32_t* control, int32_t* fad, int32_t* sectors) {
    if (n < 1 || n > image.tracks.Count()) {
        *control = 0;
        *fad = -1;
        *sectors = 0;
        return;
    }
    const DiscTrack* t = Track(n - 1);
    *control = t->kind == TRACK_AUDIO ? 0 : 0x40;
    *fad = t->start + t->pregap;
    *sectors = t->total;
}

const DiscTrack* TrackAt(int32_t index) {
    return index >= 0 && index < image.tracks.Count() ? Track(index) : nullptr;
}

// The range is half open and includes the pregap, so finding a track does not mean that the frame
// holds data. The end is summed in 64 bits to avoid overflow, and the first match wins.
const DiscTrack* TrackCovering(int32_t fad) {
    for (int32_t i = 0; i < image.tracks.Count(); ++i) {
        const DiscTrack* t = Track(i);
        if (t->start <= fad && int64_t(fad) < int64_t(t->start) + t->total) return t;
    }
    return nullptr;
}

// Within the pregap inData is 0 and the offset is negative: with 150 pregap frames from FAD 0, FAD
// 100 gives -50 and FAD 160 gives 10. When no track matches, the outputs are left untouched, so
// callers set them beforehand.
int32_t FindTrack(int32_t fad, int32_t* control, int32_t* trackNumber, int32_t* inData, int32_t* offset) {
    for (int32_t i = 0; i < image.tracks.Count(); ++i) {
        const DiscTrack* t = Track(i);
        if (t->start <= fad && int64_t(fad) < int64_t(t->start) + t->total) {
            *control = t->kind == TRACK_AUDIO ? 0 : 0x40;
            *trackNumber = i + 1;
            *inData = fad - t->start >= t->pregap ? 1 : 0;
            *offset = fad - t->start - t->pregap;
            return 0;
        }
    }
    return 1;
}

// CDI files store the pregap, ISO and GDI files do not, so for those it is subtracted. In a GDI
// track starting at 45000 with pregap 150, FAD 45150 is byte 0; in a CDI track starting at 0 with
// 2352-byte sectors, FAD 150 is byte 352800. A pregap frame of an ISO or GDI track would give a
// position before the data.
int64_t SectorFilePosition(const DiscTrack* t, int32_t fad) {
    int64_t a = int64_t(fad) - t->start;
    int64_t sector = image.kind == IMAGE_ISO ? a - 150 : image.kind == IMAGE_GDI ? a - t->pregap : a;
    return t->fileOffset + sector * t->sectorSize;
}

int32_t CzytajDane(uint32_t flags, int32_t fad, int32_t* count, uint8_t* buffer, int32_t* bytes) {
    const DiscTrack* t = TrackCovering(fad);
    if (!t) return 1;
    if (*bytes < t->sectorSize) {
        *count = 0;
        *bytes = 0;
        return 0;
    }
    int32_t a = fad - t->start;
    // Pregap frames count as missing sectors here, whether or not the file stores them.
    if (a < t->pregap) return 1;
    // A read stops at the end of its track: at frame 290 of 300, a request for 20 sectors becomes
    // 10. The caller has to ask again for the next track.
    if (*count > t->total - a) *count = t->total - a;
    if (*count < 0) *count = 0;
    // The readers below go on from the current file position, so this seek must come before them.
    int64_t at = SectorFilePosition(t, fad);
    if (_lseeki64(t->fd, at, SEEK_SET) != at) return Fail("CzytajDane", ERR_SEEK);
    int32_t r;
    // Bits 1 to 3 name the sector type expected. With 0 the track's own kind picks the reader; the
    // other types must match the track or the result is 2. Flags of 0x24 ask for the data of a
    // mode 1 sector, 0x28 for that of a mode 2 sector.
    switch ((flags >> 1) & 7) {
    case 0:
        switch (t->kind) {
        case TRACK_AUDIO: r = CzytajDA(t->fd, count, buffer, bytes, "CzytajDA"); break;
        case TRACK_MODE1: r = CzytajM1(t, flags, count, buffer, bytes); break;
        case TRACK_MODE2: r = CzytajM2F1(t, flags, count, buffer, bytes); break;
        default: r = ERR_INTERNAL; break;
        }
        break;
    case 1: r = t->kind == TRACK_AUDIO ? CzytajDA(t->fd, count, buffer, bytes, "CzytajDA") : 2; break;
    case 2: r = t->kind == TRACK_MODE1 ? CzytajM1(t, flags, count, buffer, bytes) : 2; break;
    case 3:
    case 4: r = t->kind == TRACK_MODE2 ? CzytajM2F1(t, flags, count, buffer, bytes) : 2; break;
    case 5:
    case 6: r = 2; break;
    default: r = ERR_INTERNAL; break;
    }
    // Results 1 and 2 are ordinary answers for the drive, so only negative codes enter the error
    // chain.
    if (r < 0) Fail("CzytajDane", r);
    return r;
}

}  // namespace OCD
