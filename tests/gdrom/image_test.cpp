// Disc images: opening ISO, GDI and CDI files, their track and session
// tables, and sector reads by data-select flags, including damaged images.
#include <cstring>

#include "base/errors.h"
#include "disc_fixture.h"
#include "gdrom/ocd.h"

using namespace DiscPattern;

namespace {

class ImageTest : public ::testing::Test {
 protected:
    void TearDown() override { OCD::CloseImage(); }

    // Reads `count` sectors at fad into a buffer of `size` bytes; the bytes
    // delivered are returned.
    int32_t Read(uint32_t flags, int32_t fad, int32_t count, int32_t size, std::vector<uint8_t>* out,
                 int32_t* countOut = nullptr) {
        out->assign(size_t(size), 0xCD);
        int32_t bytes = size;
        int32_t r = OCD::CzytajDane(flags, fad, &count, out->data(), &bytes);
        if (r == 0) out->resize(size_t(bytes));
        if (countOut) *countOut = count;
        return r;
    }

    TempDir dir;
};

TEST_F(ImageTest, IsoFromGenisoimage) {
    std::vector<uint8_t> content;
    ASSERT_TRUE(MakeIso(dir, "game.iso", 100000, &content));
    std::vector<uint8_t> file = ReadBytes(dir / "game.iso");
    ASSERT_EQ(OCD::OtworzObraz((dir / "game.iso").c_str()), 0);
    EXPECT_EQ(OCD::GetImageKind(), OCD::IMAGE_ISO);
    EXPECT_EQ(OCD::GetDiscType(), 2);
    EXPECT_EQ(OCD::GetSessionCount(), 1);
    ASSERT_EQ(OCD::GetTrackCount(), 1);
    int32_t control, fad, sectors;
    OCD::GetTrackInfo(1, &control, &fad, &sectors);
    EXPECT_EQ(control, 0x40);
    EXPECT_EQ(fad, 150);
    EXPECT_EQ(sectors, int32_t(file.size() / 2048) + 150);
    int32_t first, leadOut;
    OCD::GetSessionInfo(0, &first, &leadOut);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(leadOut, int32_t(file.size() / 2048) + 150);

    // The primary volume descriptor sits at logical block 16.
    std::vector<uint8_t> s;
    ASSERT_EQ(Read(0x20, 150 + 16, 1, 2048, &s), 0);
    EXPECT_EQ(std::memcmp(s.data() + 1, "CD001", 5), 0);
    // Every sector of the image reads back as stored, in one call.
    int32_t count = 0;
    int32_t all = int32_t(file.size() / 2048);
    ASSERT_EQ(Read(0x24, 150, all, 0x80000, &s, &count), 0);
    EXPECT_EQ(count, all);
    EXPECT_EQ(s, file);
    // Raw sectors and headers are not stored in an ISO image.
    EXPECT_EQ(Read(0x30, 150, 1, 2352, &s), ERR_DATA);
    EXPECT_EQ(Read(0xA0, 150, 1, 2352, &s), ERR_DATA);
    // The pregap and the space after the last sector hold no sector.
    EXPECT_EQ(Read(0x20, 149, 1, 2048, &s), 1);
    EXPECT_EQ(Read(0x20, 150 + all, 1, 2048, &s), 1);
    // An ISO track is Mode 1 data.
    EXPECT_EQ(Read(0x22, 150, 1, 2352, &s), 2);
    EXPECT_EQ(Read(0x26, 150, 1, 2352, &s), 2);
}

TEST_F(ImageTest, IsoSizes) {
    std::vector<uint8_t> one(2048, 0x5A);
    ASSERT_TRUE(WriteBytes(dir / "one.iso", one));
    ASSERT_EQ(OCD::OtworzObraz((dir / "one.iso").c_str()), 0);
    std::vector<uint8_t> s;
    ASSERT_EQ(Read(0x20, 150, 5, 0x10000, &s), 0);
    EXPECT_EQ(s, one);
    OCD::CloseImage();
    ASSERT_TRUE(WriteBytes(dir / "short.iso", std::vector<uint8_t>(2047)));
    EXPECT_EQ(OCD::OtworzObraz((dir / "short.iso").c_str()), ERR_DATA);
    EXPECT_EQ(OCD::GetImageKind(), 0);
    EXPECT_EQ(OCD::GetTrackCount(), 0);
    ASSERT_TRUE(WriteBytes(dir / "odd.iso", std::vector<uint8_t>(4097)));
    EXPECT_EQ(OCD::OtworzObraz((dir / "odd.iso").c_str()), ERR_DATA);
}

TEST_F(ImageTest, PathEndings) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "disc.Gdi") + " mode1:2352:0:10 audio:2352:1000:4 mode1:2352:45000:20"));
    // The ending is compared without regard to case.
    EXPECT_EQ(OCD::OtworzObraz((dir / "disc.Gdi").c_str()), 0);
    EXPECT_EQ(OCD::GetImageKind(), OCD::IMAGE_GDI);
    // Unknown endings and paths shorter than an ending open nothing.
    for (const char* path : {"disc.img", "is", "", "x.IS0"}) {
        SCOPED_TRACE(path);
        int32_t r = OCD::OtworzObraz(path);
        EXPECT_EQ(r, *path ? 0 : ERR_DATA);
        EXPECT_EQ(OCD::GetImageKind(), 0);
        EXPECT_EQ(OCD::GetDiscType(), 0);
    }
    EXPECT_EQ(OCD::OtworzObraz((dir / "missing.iso").c_str()), ERR_FILE_OPEN);
}

TEST_F(ImageTest, GdiTracksAndPregaps) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "a.gdi") + " mode1:2352:0:300 audio:2352:450:50 mode1:2352:45000:400"));
    ASSERT_EQ(OCD::OtworzObraz((dir / "a.gdi").c_str()), 0);
    EXPECT_EQ(OCD::GetDiscType(), 5);
    ASSERT_EQ(OCD::GetTrackCount(), 3);
    // Data, audio, data: every change of kind gets a pregap.
    const int32_t pregaps[3] = {150, 150, 150};
    const int32_t starts[3] = {0, 450, 45000};
    const int32_t lengths[3] = {300, 50, 400};
    for (int i = 0; i < 3; ++i) {
        const OCD::DiscTrack* t = OCD::TrackAt(i);
        EXPECT_EQ(t->pregap, pregaps[i]) << i;
        EXPECT_EQ(t->start, starts[i]) << i;
        EXPECT_EQ(t->length, lengths[i]) << i;
        EXPECT_EQ(t->total, lengths[i] + pregaps[i]) << i;
    }
    int32_t first, fad;
    OCD::GetSessionInfo(0, &first, &fad);
    // One session of the first two tracks, whatever the list says: the
    // lead-out is the end of track 2.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(fad, 450 + 150 + 50);
    OCD::GetSessionInfo(1, &first, &fad);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(fad, 150);
    OCD::GetSessionInfo(2, &first, &fad);
    EXPECT_EQ(first, 0);
    int32_t control, number, inData, offset;
    ASSERT_EQ(OCD::FindTrack(45149, &control, &number, &inData, &offset), 0);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(inData, 0);
    EXPECT_EQ(offset, -1);
    EXPECT_EQ(OCD::FindTrack(45549, &control, &number, &inData, &offset), 0);
    EXPECT_EQ(OCD::FindTrack(45550, &control, &number, &inData, &offset), 1);
    OCD::CloseImage();

    // Data after data continues without a pregap.
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "b.gdi") + " mode1:2048:0:10 mode1:2352:160:10 audio:2352:500:10"));
    ASSERT_EQ(OCD::OtworzObraz((dir / "b.gdi").c_str()), 0);
    EXPECT_EQ(OCD::TrackAt(0)->pregap, 150);
    EXPECT_EQ(OCD::TrackAt(1)->pregap, 0);
    EXPECT_EQ(OCD::TrackAt(2)->pregap, 150);
}

// One raw Mode 1 sector read with each data selection.
TEST_F(ImageTest, RawMode1SectorByDataSelect) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "d.gdi") + " mode1:2352:0:10 audio:2352:300:10 mode1:2352:45000:10"));
    ASSERT_EQ(OCD::OtworzObraz((dir / "d.gdi").c_str()), 0);
    const int32_t fad = 45152;
    std::vector<uint8_t> raw = RawSector(MODE1, fad);
    struct Case {
        uint32_t flags;
        int32_t result;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0x10, 0, raw},
        {0x20, 0, Slice(raw, 16, 2048)},
        {0x24, 0, Slice(raw, 16, 2048)},  // expected type Mode 1
        {0x80, 0, Slice(raw, 0, 16)},
        {0xA0, 0, Slice(raw, 0, 2064)},
        {0x40, 2, {}},  // Mode 1 has no subheader
        {0x60, 2, {}},
        {0x08, 2, {}},  // nothing selected
        {0x22, 2, {}},  // expected CD-DA
        {0x26, 2, {}},  // expected Mode 2 form 1
        {0x28, 2, {}},  // expected Mode 2 form 2
        {0x2A, 2, {}},  // types 5 and 6 accept nothing
        {0x2C, 2, {}},
        {0x2E, ERR_INTERNAL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<uint8_t> s;
        int32_t count = 0;
        ASSERT_EQ(Read(c.flags, fad, 1, 2352, &s, &count), c.result);
        if (c.result == 0) {
            EXPECT_EQ(count, 1);
            EXPECT_EQ(s, c.bytes);
        }
    }
    // Several sectors with header and data: 2064 bytes each, in order.
    std::vector<uint8_t> s;
    int32_t count = 0;
    ASSERT_EQ(Read(0xA0, fad, 3, 0x10000, &s, &count), 0);
    ASSERT_EQ(count, 3);
    ASSERT_EQ(s.size(), 3u * 2064);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Slice(s, k * 2064, 2064), Slice(RawSector(MODE1, fad + k), 0, 2064));
    // Audio sectors are read whole whatever the selection.
    ASSERT_EQ(Read(0x20, 455, 1, 2352, &s), 0);
    EXPECT_EQ(s, RawSector(AUDIO, 455));
    ASSERT_EQ(Read(0x02, 455, 1, 2352, &s), 0);
    EXPECT_EQ(Read(0x24, 455, 1, 2352, &s), 2);
    // The audio track's pregap holds no sector to read.
    EXPECT_EQ(Read(0x20, 310, 1, 2352, &s), 1);
    // A buffer smaller than a stored sector reads nothing.
    ASSERT_EQ(Read(0x20, fad, 1, 2000, &s, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(s.empty());
}

// A read count near the 24-bit limit of CD_READ: the size is the buffer's,
// never a product that wraps to a negative value.
TEST_F(ImageTest, HugeCountsAreBoundedByTheBuffer) {
    ASSERT_TRUE(Mkdisc("gdi " + (dir / "h.gdi") + " mode1:2352:0:10 audio:2352:300:40 mode1:2352:45000:40"));
    ASSERT_EQ(OCD::OtworzObraz((dir / "h.gdi").c_str()), 0);
    struct Case {
        uint32_t flags;
        int32_t fad, size, per;
    } cases[] = {
        {0x10, 45150, 5 * 2352 + 100, 2352},
        {0x20, 45150, 7 * 2048 + 5, 2048},
        {0xA0, 45150, 3 * 2064, 2064},
        {0x00, 460, 4 * 2352, 2352},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        for (int32_t count : {0x00FFFFFF, 0x7FFFFFFF}) {
            std::vector<uint8_t> s;
            int32_t got = 0;
            ASSERT_EQ(Read(c.flags, c.fad, count, c.size, &s, &got), 0);
            EXPECT_EQ(got, c.size / c.per);
            EXPECT_EQ(int32_t(s.size()), got * c.per);
        }
    }
    // The count never reaches past the end of the track.
    std::vector<uint8_t> s;
    int32_t got = 0;
    ASSERT_EQ(Read(0x20, 45185, 0x00FFFFFF, 0x80000, &s, &got), 0);
    EXPECT_EQ(got, 5);
}

// Damaged track lists are refused and leave no image behind.
TEST_F(ImageTest, GdiListsThatAreRefused) {
    ASSERT_TRUE(Mkdisc("raw " + (dir / "t1.bin") + " mode1:2352:150:4"));
    ASSERT_TRUE(Mkdisc("raw " + (dir / "t2.raw") + " audio:2352:600:4"));
    ASSERT_TRUE(Mkdisc("raw " + (dir / "t3.bin") + " mode1:2352:45150:4"));
    std::filesystem::create_directories(dir / "sub");
    ASSERT_TRUE(Mkdisc("raw " + (dir / "sub/t3.bin") + " mode1:2352:45150:4"));
    ASSERT_TRUE(WriteBytes(dir / "empty.bin", {}));
    const std::string t1 = "1 0 4 2352 t1.bin 0\n", t2 = "2 450 0 2352 t2.raw 0\n", t3 = "3 45000 4 2352 t3.bin 0\n";
    ASSERT_TRUE(WriteText(dir / "good.gdi", "3\n" + t1 + t2 + t3));
    ASSERT_EQ(OCD::OtworzObraz((dir / "good.gdi").c_str()), 0);
    OCD::CloseImage();
    struct Case {
        const char* what;
        std::string text;
        int32_t result;
    } cases[] = {
        {"two tracks", "2\n" + t1 + t2, ERR_DATA},
        {"count not a number", "three\n" + t1 + t2 + t3, ERR_DATA},
        {"count with junk", "3x\n" + t1 + t2 + t3, ERR_DATA},
        {"more tracks than a disc holds", "100\n" + t1 + t2 + t3, ERR_DATA},
        {"huge count", "2147483647\n" + t1 + t2 + t3, ERR_DATA},
        {"duplicate track", "3\n" + t1 + t2 + t1, ERR_DATA},
        {"missing line", "3\n" + t1 + t3, ERR_DATA},
        {"track number 0", "3\n0 0 4 2352 t1.bin 0\n" + t2 + t3, ERR_DATA},
        {"track number above count", "3\n" + t1 + t2 + "4 45000 4 2352 t3.bin 0\n", ERR_DATA},
        {"start out of range", "3\n" + t1 + t2 + "3 549300 4 2352 t3.bin 0\n", ERR_DATA},
        {"unknown type", "3\n" + t1 + t2 + "3 45000 1 2352 t3.bin 0\n", ERR_DATA},
        {"unknown sector size", "3\n" + t1 + t2 + "3 45000 4 2336 t3.bin 0\n", ERR_DATA},
        {"sixth token missing", "3\n" + t1 + t2 + "3 45000 4 2352 t3.bin", ERR_DATA},
        {"parent folder", "3\n" + t1 + t2 + "3 45000 4 2352 ../t3.bin 0\n", ERR_DATA},
        {"dot dot", "3\n" + t1 + t2 + "3 45000 4 2352 .. 0\n", ERR_DATA},
        {"sub-folder", "3\n" + t1 + t2 + "3 45000 4 2352 sub/t3.bin 0\n", ERR_DATA},
        {"backslash", "3\n" + t1 + t2 + "3 45000 4 2352 sub\\t3.bin 0\n", ERR_DATA},
        {"drive letter", "3\n" + t1 + t2 + "3 45000 4 2352 C:t3.bin 0\n", ERR_DATA},
        {"absolute path", "3\n" + t1 + t2 + "3 45000 4 2352 " + (dir / "t3.bin") + " 0\n", ERR_DATA},
        {"empty track file", "3\n" + t1 + t2 + "3 45000 4 2352 empty.bin 0\n", ERR_DATA},
        {"missing track file", "3\n" + t1 + t2 + "3 45000 4 2352 none.bin 0\n", ERR_FILE_OPEN},
        {"empty list", "", ERR_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteText(dir / "bad.gdi", c.text));
        EXPECT_EQ(OCD::OtworzObraz((dir / "bad.gdi").c_str()), c.result);
        EXPECT_EQ(OCD::GetImageKind(), 0);
        EXPECT_EQ(OCD::GetTrackCount(), 0);
        EXPECT_EQ(OCD::GetSessionCount(), 0);
        int32_t count = 1, bytes = 2352;
        uint8_t s[2352];
        EXPECT_EQ(OCD::CzytajDane(0x20, 45150, &count, s, &bytes), 1);
    }
}

// Tracks of one CDI file, each version, each sector size.
TEST_F(ImageTest, CdiVersionsAndSectorSizes) {
    for (const char* version : {"2", "3", "3.5"}) {
        SCOPED_TRACE(version);
        std::string path = dir / (std::string("v") + version + ".cdi");
        ASSERT_TRUE(Mkdisc(std::string("cdi ") + version + " " + path +
                           " audio:2352:150:20,mode1:2048:150:10,mode2:2336:150:10,mode2:2352:150:10,mode1:2352:2:10"));
        ASSERT_EQ(OCD::OtworzObraz(path.c_str()), 0);
        EXPECT_EQ(OCD::GetImageKind(), version[0] == '2' ? 2 : version[1] ? 4 : 3);
        EXPECT_EQ(OCD::GetDiscType(), 2);
        ASSERT_EQ(OCD::GetTrackCount(), 5);
        const int32_t sizes[5] = {2352, 2048, 2336, 2352, 2352};
        int32_t start = 0;
        for (int i = 0; i < 5; ++i) {
            const OCD::DiscTrack* t = OCD::TrackAt(i);
            EXPECT_EQ(t->sectorSize, sizes[i]);
            EXPECT_EQ(t->start, start);
            start += t->total;
        }
        std::vector<uint8_t> s;
        // Track 1: audio at 150.
        ASSERT_EQ(Read(0x00, 150, 1, 2352, &s), 0);
        EXPECT_EQ(s, RawSector(AUDIO, 150));
        // Track 2: Mode 1, 2048 bytes stored.
        int32_t fad2 = OCD::TrackAt(1)->start + 150;
        ASSERT_EQ(Read(0x24, fad2 + 3, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(RawSector(MODE1, fad2 + 3), 16, 2048));
        EXPECT_EQ(Read(0x30, fad2, 1, 2352, &s), ERR_DATA);
        // Track 3: Mode 2, 2336 bytes stored (no sync or header).
        int32_t fad3 = OCD::TrackAt(2)->start + 150;
        std::vector<uint8_t> m2 = RawSector(MODE2, fad3 + 1);
        ASSERT_EQ(Read(0x60, fad3 + 1, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(m2, 16, 2056));
        ASSERT_EQ(Read(0x26, fad3 + 1, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(m2, 24, 2048));
        EXPECT_EQ(Read(0xA0, fad3, 1, 2352, &s), ERR_DATA);
        EXPECT_EQ(Read(0x10, fad3, 1, 2352, &s), ERR_DATA);
        EXPECT_EQ(Read(0x24, fad3, 1, 2352, &s), 2);
        // Track 4: Mode 2 raw, every part.
        int32_t fad4 = OCD::TrackAt(3)->start + 150;
        m2 = RawSector(MODE2, fad4 + 9);
        ASSERT_EQ(Read(0x10, fad4 + 9, 1, 2352, &s), 0);
        EXPECT_EQ(s, m2);
        ASSERT_EQ(Read(0x40, fad4 + 9, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(m2, 16, 8));
        ASSERT_EQ(Read(0xC0, fad4 + 9, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(m2, 0, 24));
        ASSERT_EQ(Read(0xE0, fad4 + 9, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(m2, 0, 2072));
        ASSERT_EQ(Read(0x28, fad4 + 9, 1, 2352, &s), 0);  // form 2 expected: a Mode 2 track
        EXPECT_EQ(s, Slice(m2, 24, 2048));
        // Track 5: a pregap of 2 stored in the file.
        int32_t fad5 = OCD::TrackAt(4)->start;
        EXPECT_EQ(Read(0x20, fad5 + 1, 1, 2352, &s), 1);
        ASSERT_EQ(Read(0x20, fad5 + 2, 1, 2352, &s), 0);
        EXPECT_EQ(s, Slice(RawSector(MODE1, fad5 + 2), 16, 2048));
        OCD::CloseImage();
    }
}

TEST_F(ImageTest, CdiSessions) {
    std::string path = dir / "multi.cdi";
    ASSERT_TRUE(Mkdisc("cdi 3 " + path + " audio:2352:150:30,audio:2352:0:20 mode2:2352:150:40"));
    ASSERT_EQ(OCD::OtworzObraz(path.c_str()), 0);
    EXPECT_EQ(OCD::GetDiscType(), 3);
    ASSERT_EQ(OCD::GetSessionCount(), 2);
    int32_t first, fad;
    OCD::GetSessionInfo(0, &first, &fad);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(fad, 180 + 20 + 190);
    OCD::GetSessionInfo(2, &first, &fad);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(fad, 200 + 150);
    int32_t control, sectors;
    OCD::GetTrackInfo(3, &control, &fad, &sectors);
    EXPECT_EQ(control, 0x40);
    OCD::GetTrackInfo(4, &control, &fad, &sectors);
    EXPECT_EQ(fad, -1);
}

class CdiDamage : public ImageTest {
 protected:
    // A version 2 image of `tracks` one-sector Mode 1 tracks in one session;
    // the descriptor's offset in the file is returned.
    size_t Make(int tracks, std::vector<uint8_t>* file) {
        std::string trackList;
        for (int i = 0; i < tracks; ++i) trackList += std::string(i ? "," : "") + "mode1:2048:0:1";
        EXPECT_TRUE(Mkdisc("cdi 2 " + (dir / "d.cdi") + " " + trackList));
        *file = ReadBytes(dir / "d.cdi");
        size_t n = file->size();
        return size_t((*file)[n - 4]) | size_t((*file)[n - 3]) << 8 | size_t((*file)[n - 2]) << 16 |
               size_t((*file)[n - 1]) << 24;
    }
    static void Put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    }
    int32_t Open(const std::vector<uint8_t>& file) {
        EXPECT_TRUE(WriteBytes(dir / "x.cdi", file));
        return OCD::OtworzObraz((dir / "x.cdi").c_str());
    }
    // Version 2 track records: 146 bytes after the session and track counts.
    static constexpr size_t kRecord = 146, kStart = 89, kTotal = 93, kMode = 73, kSectorType = 113;
};

TEST_F(CdiDamage, DescriptorFaults) {
    std::vector<uint8_t> good;
    size_t d = Make(2, &good);
    ASSERT_EQ(Open(good), 0);
    OCD::CloseImage();
    size_t track0 = d + 4, track1 = d + 4 + kRecord;
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int bytes;
        int32_t result;
    } cases[] = {
        {"no sessions", d, 0, 2, ERR_DATA},
        {"129 sessions", d, 129, 2, ERR_DATA},
        {"no tracks", d + 2, 0, 2, ERR_DATA},
        {"unknown mode", track0 + kMode, 3, 4, ERR_DATA},
        {"unknown sector type", track0 + kSectorType, 3, 4, ERR_DATA},
        {"audio of 2048 bytes", track0 + kMode, 0, 4, ERR_DATA},
        {"damaged track mark", track0 + 5, 7, 1, ERR_DATA},
        {"track past the last frame address", track1 + kTotal, 0x7FFFFFFF, 4, ERR_DATA},
        {"negative start", track1 + kStart, 0x80000000u, 4, ERR_DATA},
        {"header offset past the end", good.size() - 4, 0x7FFFFFF0, 4, ERR_READ},
        {"unknown version", good.size() - 8, 0x80000007u, 4, ERR_DATA},
        {"more tracks than written", d + 2, 3, 2, ERR_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = good;
        for (int i = 0; i < c.bytes; ++i) f[c.at + i] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(Open(f), c.result);
        EXPECT_EQ(OCD::GetImageKind(), 0);
        EXPECT_EQ(OCD::GetTrackCount(), 0);
    }
    // Files too short for the trailer.
    EXPECT_EQ(Open(std::vector<uint8_t>(7)), ERR_DATA);
    EXPECT_EQ(Open(std::vector<uint8_t>(good.end() - 8, good.end())), ERR_READ);
    // A descriptor cut short inside a track record.
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(track1 + 40));
    std::vector<uint8_t> trailer(good.end() - 8, good.end());
    cut.insert(cut.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(Open(cut), ERR_READ);
}

// Track offsets add up over the tracks; sums that would overflow are refused
// rather than wrapped.
TEST_F(CdiDamage, TrackOffsetsThatOverflow) {
    std::vector<uint8_t> f;
    const int tracks = 80;
    size_t d = Make(tracks, &f);
    for (int i = 0; i < tracks; ++i) {
        size_t r = d + 4 + size_t(i) * kRecord;
        Put32(f, r + kSectorType, 2);  // 2352-byte sectors
        Put32(f, r + kStart, 0);
        Put32(f, r + kTotal, 0x7FFFFFFF);
    }
    EXPECT_EQ(Open(f), ERR_DATA);
    EXPECT_EQ(OCD::GetTrackCount(), 0);
    // A few such tracks still fit the 64-bit offsets; sectors that are not
    // in the file fail as short reads.
    std::vector<uint8_t> g;
    d = Make(3, &g);
    for (int i = 0; i < 2; ++i) {
        size_t r = d + 4 + size_t(i) * kRecord;
        Put32(g, r + kSectorType, 2);
        Put32(g, r + kStart, 0);
        Put32(g, r + kTotal, 0x7FFFFFFF);
    }
    ASSERT_EQ(Open(g), 0);
    EXPECT_EQ(OCD::TrackAt(2)->fileOffset, int64_t(2) * 2352 * 0x7FFFFFFF);
    uint8_t s[2352];
    int32_t count = 1, bytes = 2352;
    EXPECT_EQ(OCD::CzytajDane(0x20, 2, &count, s, &bytes), ERR_READ);
}

}  // namespace
