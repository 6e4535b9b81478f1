// Writes GDI and CDI disc images (and bare track files) whose sectors follow
// tools/mkdisc/pattern.h, for tests and for trying the drive by hand.
//
//   mkdisc gdi LIST.gdi TRACK...          one file per track beside the list
//        TRACK = audio|mode1:SECTORSIZE:START:SECTORS
//   mkdisc cdi 2|3|3.5 IMAGE.cdi SESSION...
//        SESSION = TRACK[,TRACK...], TRACK = audio|mode1|mode2:SECTORSIZE:PREGAP:LENGTH
//   mkdisc raw FILE audio|mode1|mode2:SECTORSIZE:FIRSTFAD:SECTORS
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/mkdisc/pattern.h"

namespace {

// Turns command-line track descriptions into image files: main picks Gdi, Cdi or Raw by the first
// argument, each parses its tracks with ParseTrack, and WriteSectors streams the sectors out. What
// `a` and `b` mean depends on the mode, so each caller works out the first frame address and the
// zero count itself. Cdi alone also gathers a descriptor in memory, appended once the sectors are
// written. Bad arguments, failed opens and short writes all end in Usage, which leaves the
// process.
struct Track {
    int kind;
    int sectorSize;
    int32_t a;  // GDI: start; CDI: pregap; raw: first frame address
    int32_t b;  // sectors (GDI, raw) or length (CDI)
};

// Exits with status 2, so callers go on as if the check had passed. Output already written stays
// on disk.
[[noreturn]] void Usage(const char* why) {
    std::fprintf(stderr, "mkdisc: %s\n", why);
    std::exit(2);
}

Track ParseTrack(const std::string& s) {
    Track t{};
    char kind[16];
    // The width 15 leaves room for the terminator in kind[16].
    if (std::sscanf(s.c_str(), "%15[a-z0-9]:%d:%d:%d", kind, &t.sectorSize, &t.a, &t.b) != 4) Usage("bad track");
    std::string k = kind;
    t.kind = k == "audio" ? DiscPattern::AUDIO : k == "mode1" ? DiscPattern::MODE1 : k == "mode2" ? DiscPattern::MODE2 : -1;
    if (t.kind < 0) Usage("bad track kind");
    if (t.sectorSize != 2048 && t.sectorSize != 2336 && t.sectorSize != 2352) Usage("bad sector size");
    return t;
}

// Sectors of frame addresses first .. first + count - 1; zero sectors
// (pregap) for the first `zeros` of them.
void WriteSectors(std::FILE* f, const Track& t, int32_t first, int32_t count, int32_t zeros) {
    // One buffer serves the whole run. A zero sector still uses up its frame address: with first
    // 0, count 450 and zeros 150, the pattern begins at address 150.
    std::vector<uint8_t> sector(t.sectorSize);
    for (int32_t i = 0; i < count; ++i) {
        if (i < zeros) std::memset(sector.data(), 0, sector.size());
        else DiscPattern::Sector(t.kind, t.sectorSize, first + i, sector.data());
        if (std::fwrite(sector.data(), 1, sector.size(), f) != sector.size()) Usage("write failed");
    }
}

// Low byte first whatever the host order: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& d, uint32_t v) {
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& d, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(uint8_t(v >> (8 * i)));
}
void Zeros(std::vector<uint8_t>& d, int n) { d.insert(d.end(), size_t(n), 0); }

int Gdi(int argc, char** argv) {
    if (argc < 4) Usage("gdi needs a list and tracks");
    std::string list = argv[2];
    // "out/disc.gdi" gives folder "out/" and stem "disc". The last four characters go without a
    // look at what they are, and a name of four or fewer is kept whole.
    std::string folder, stem = list;
    size_t cut = list.find_last_of('/');
    if (cut != std::string::npos) {
        folder = list.substr(0, cut + 1);
        stem = list.substr(cut + 1);
    }
    if (stem.size() > 4) stem.resize(stem.size() - 4);
    std::FILE* l = std::fopen(list.c_str(), "wb");
    if (!l) Usage("cannot create the list");
    std::fprintf(l, "%d\n", argc - 3);
    int prevKind = -1;
    for (int i = 3; i < argc; ++i) {
        Track t = ParseTrack(argv[i]);
        int n = i - 2;
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d.%s", stem.c_str(), n, t.kind == DiscPattern::AUDIO ? "raw" : "bin");
        // The drive puts 150 sectors before the first track and before every
        // change between audio and data.
        bool audio = t.kind == DiscPattern::AUDIO;
        // Mode1 and mode2 both count as data. Audio at 0 followed by mode1 at 600 gives first
        // addresses 150 and 750; another mode1 track after that gets no shift.
        int32_t pregap = (prevKind < 0 || audio != (prevKind == DiscPattern::AUDIO)) ? 150 : 0;
        prevKind = t.kind;
        std::FILE* f = std::fopen((folder + name).c_str(), "wb");
        if (!f) Usage("cannot create a track file");
        // The pregap only shifts the addresses in the pattern: no extra sectors are written, and
        // the list keeps the start as given.
        WriteSectors(f, t, t.a + pregap, t.b, 0);
        std::fclose(f);
        std::fprintf(l, "%d %d %d %d %s 0\n", n, t.a, audio ? 0 : 4, t.sectorSize, name);
    }
    std::fclose(l);
    return 0;
}

int Cdi(int argc, char** argv) {
    if (argc < 5) Usage("cdi needs a version, an image and sessions");
    std::string v = argv[2];
    int version = v == "2" ? 2 : v == "3" ? 3 : v == "3.5" ? 35 : 0;
    if (!version) Usage("bad CDI version");
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) Usage("cannot create the image");
    std::vector<uint8_t> d;
    Put16(d, uint32_t(argc - 4));
    // Runs on across tracks and sessions, so no two sectors of the image share a frame address.
    int32_t start = 0;
    int64_t dataBytes = 0;
    const uint8_t mark[10] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int s = 4; s < argc; ++s) {
        std::vector<Track> tracks;
        std::string list = argv[s];
        size_t p = 0;
        // With <=, an empty piece after a trailing comma still reaches ParseTrack, which rejects
        // it. After the last piece p is size + 1, which ends the loop.
        while (p <= list.size()) {
            size_t q = list.find(',', p);
            if (q == std::string::npos) q = list.size();
            tracks.push_back(ParseTrack(list.substr(p, q - p)));
            p = q + 1;
        }
        Put16(d, uint32_t(tracks.size()));
        for (const Track& t : tracks) {
            // Pregap 150 and length 300 make 450 sectors in the file, the first 150 of them zero.
            int32_t total = t.a + t.b;
            WriteSectors(f, t, start, total, t.a);
            // Widened before multiplying: 1000000 sectors of 2352 bytes are already past the
            // 32-bit signed range.
            dataBytes += int64_t(total) * t.sectorSize;
            Put32(d, 0);
            d.insert(d.end(), mark, mark + 10);
            d.insert(d.end(), mark, mark + 10);
            Zeros(d, 4);
            const char name[] = "track";
            // The length byte is 5: the terminator is neither counted nor written.
            d.push_back(uint8_t(sizeof(name) - 1));
            d.insert(d.end(), name, name + sizeof(name) - 1);
            Zeros(d, 19);
            Put32(d, 0);
            Zeros(d, 2);
            Put32(d, uint32_t(t.a));
            Put32(d, uint32_t(t.b));
            Zeros(d, 6);
            Put32(d, uint32_t(t.kind));
            Zeros(d, 12);
            Put32(d, uint32_t(start));
            Put32(d, uint32_t(total));
            Zeros(d, 16);
            // ParseTrack lets only three sizes through, so 2 here means 2352.
            Put32(d, t.sectorSize == 2048 ? 0 : t.sectorSize == 2336 ? 1 : 2);
            Zeros(d, 29);
            if (version != 2) {
                Zeros(d, 5);
                // Version 3.5 images carry the 78-byte extension block.
                Put32(d, version == 35 ? 0xFFFFFFFFu : 0);
                if (version == 35) Zeros(d, 78);
            }
            start += total;
        }
        Zeros(d, version == 2 ? 12 : 13);
    }
    int64_t descriptor = dataBytes;
    // Taken before the last two words are added, hence the 8 for them. With 20480 data bytes and
    // 300 descriptor bytes so far, versions 2 and 3 store 20480, the descriptor's offset from the
    // start; 3.5 stores 308, its distance from the end.
    int64_t size = descriptor + int64_t(d.size()) + 8;
    Put32(d, version == 2 ? 0x80000004u : version == 3 ? 0x80000005u : 0x80000006u);
    Put32(d, uint32_t(version == 35 ? size - descriptor : descriptor));
    if (std::fwrite(d.data(), 1, d.size(), f) != d.size()) Usage("write failed");
    std::fclose(f);
    return 0;
}

// Here `a` is the frame address itself, with no pregap added or zeroed.
int Raw(int argc, char** argv) {
    if (argc != 4) Usage("raw needs a file and a track");
    Track t = ParseTrack(argv[3]);
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) Usage("cannot create the file");
    WriteSectors(f, t, t.a, t.b, 0);
    std::fclose(f);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) Usage("mkdisc gdi|cdi|raw ...");
    std::string what = argv[1];
    if (what == "gdi") return Gdi(argc, argv);
    if (what == "cdi") return Cdi(argc, argv);
    if (what == "raw") return Raw(argc, argv);
    Usage("mkdisc gdi|cdi|raw ...");
}
