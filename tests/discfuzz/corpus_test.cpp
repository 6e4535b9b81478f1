// The fuzz target's inputs replayed in the normal and sanitizer builds: one
// small image of each kind, then a fixed series of mutations of each
// (flipped bytes, set words, cuts), none of which may fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"
#include "../gdrom/disc_fixture.h"

// Defined in disc_fuzz.cpp; the C linkage has to match, as libFuzzer looks for this plain name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Puts the kind byte in front of the image, the layout that the fuzz target takes apart again.
std::vector<uint8_t> Seed(uint8_t kind, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> s{kind};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

std::vector<std::vector<uint8_t>> Seeds(const TempDir& dir) {
    std::vector<std::vector<uint8_t>> seeds;
    seeds.push_back(Seed(0, std::vector<uint8_t>(4096, 0x20)));
    const char* cdis[] = {"cdi 2 %s mode1:2048:0:2", "cdi 3 %s audio:2352:0:2 mode2:2336:1:1",
                          "cdi 3.5 %s mode2:2352:0:2,audio:2352:0:1"};
    for (const char* c : cdis) {
        char args[256];
        std::snprintf(args, sizeof args, c, (dir / "s.cdi").c_str());
        EXPECT_TRUE(Mkdisc(args));
        seeds.push_back(Seed(1, ReadBytes(dir / "s.cdi")));
    }
    std::string list = "3\n1 0 4 2352 t1.bin 0\n2 600 0 2352 t2.bin 0\n3 45000 4 2352 t3.bin 0\n";
    std::vector<uint8_t> gdi(list.begin(), list.end());
    // This NUL ends the track list for the fuzz target, which splits what follows into thirds for
    // t1.bin to t3.bin.
    gdi.push_back(0);
    EXPECT_TRUE(Mkdisc("raw " + (dir / "t.bin") + " mode1:2352:150:3"));
    std::vector<uint8_t> track = ReadBytes(dir / "t.bin");
    gdi.insert(gdi.end(), track.begin(), track.end());
    seeds.push_back(Seed(2, gdi));
    return seeds;
}

TEST(DiscFuzzCorpus, SeedsAndMutationsRunClean) {
    GDROM::Initialize();
    TempDir dir;
    std::vector<std::vector<uint8_t>> seeds = Seeds(dir);
    // One ISO, three CDI versions and one GDI.
    ASSERT_EQ(seeds.size(), 5u);
    // Every seed opens as a disc.
    for (const auto& s : seeds) {
        std::string path = dir / (s[0] == 0 ? "o.iso" : s[0] == 1 ? "o.cdi" : "o.gdi");
        if (s[0] == 2) continue;  // the fuzz target lays out the track files itself
        // Leaves out the kind byte, which is not part of the image.
        ASSERT_TRUE(WriteBytes(path, std::vector<uint8_t>(s.begin() + 1, s.end())));
        EXPECT_EQ(OCD::OtworzObraz(path.c_str()), 0);
        EXPECT_NE(OCD::GetImageKind(), 0);
        OCD::CloseImage();
    }
    // A fixed seed makes each run produce the same mutations, so a failure can be repeated.
    std::mt19937 rng(12);
    const uint32_t words[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 2352, 0x80000006u, 0xFFFF};
    for (const auto& seed : seeds) {
        ASSERT_EQ(LLVMFuzzerTestOneInput(seed.data(), seed.size()), 0);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> m = seed;
            int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits && m.size() > 1; ++e) {
                // Starts at 1 to keep the kind byte, so a mutated CDI still goes to the CDI
                // parser. The loop's size check keeps the modulus above zero.
                size_t at = 1 + rng() % (m.size() - 1);
                switch (rng() % 4) {
                case 0: m[at] ^= uint8_t(1u << (rng() % 8)); break;
                case 1: m[at] = uint8_t(rng()); break;
                case 2: {
                    uint32_t w = words[rng() % 8];
                    // Writes the word in little-endian order and drops the bytes that would pass
                    // the end.
                    for (int i = 0; i < 4 && at + size_t(i) < m.size(); ++i) m[at + size_t(i)] = uint8_t(w >> (8 * i));
                    break;
                }
                // A cut keeps at least the kind byte; if nothing else is left, the remaining edits
                // are skipped.
                default: m.resize(at); break;
                }
            }
            ASSERT_EQ(LLVMFuzzerTestOneInput(m.data(), m.size()), 0);
            // The target has to close its image whatever the input was, or the next round would
            // start with one open.
            EXPECT_EQ(OCD::GetImageKind(), 0);
        }
    }
}

}  // namespace
