// End to end: an SH-4 boot program keys a looping square wave on a channel;
// the program's sound output, captured by SDL's disk audio driver, carries
// that tone at its frequency and level on both sides.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "tests/support/run_program.h"

namespace {

TEST(AicaTone, GuestToneReachesTheSoundDevice) {
    char dir[] = "/tmp/zk-tone-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string capture = std::string(dir) + "/out.raw";
    RunProgramOptions options;
    options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture}};
    RunProgramResult result;
    std::string scif = RunProgramGetScif(std::string(ZK_GUEST_DIR) + "/aica_tone.bin", 4000, "", &result, options);
    EXPECT_EQ(scif, "tone\n") << result.log;

    std::ifstream in(capture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    std::vector<int16_t> s(bytes.size() / 2);
    if (!s.empty()) std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(s.size() * 2), reinterpret_cast<char*>(s.data()));
    const size_t frames = s.size() / 2;
    ASSERT_GT(frames, 44100u / 2) << "less than half a second captured\n" << result.log;

    // Half a second of tone, once the mixer has settled behind the first
    // sound: a square wave of amplitude 8000 (full level) on both sides whose
    // rising edges come every 100 frames (441 Hz). A main-loop stall longer
    // than any before moves the mix past the cursors and leaves a short
    // stretch of older ring content (the same tone at another phase), so the
    // checks take the typical period.
    size_t first = 0;
    while (first < frames && s[2 * first] == 0) ++first;
    first += 4096;
    const size_t span = 22050;
    ASSERT_LT(first + span, frames) << "the tone started too late or not at all\n" << result.log;
    size_t levelled = 0;
    std::vector<size_t> periods;
    size_t lastRise = 0;
    for (size_t i = first; i < first + span; ++i) {
        int16_t l = s[2 * i], r = s[2 * i + 1];
        if (l == r && (l == 8000 || l == -8000)) ++levelled;
        if (s[2 * (i - 1)] < 0 && l > 0) {
            if (lastRise) periods.push_back(i - lastRise);
            lastRise = i;
        }
    }
    EXPECT_GE(levelled, span * 9 / 10);
    ASSERT_GT(periods.size(), 150u);
    std::sort(periods.begin(), periods.end());
    EXPECT_EQ(periods[periods.size() / 2], 100u);
    size_t exact = size_t(std::count(periods.begin(), periods.end(), size_t(100)));
    EXPECT_GE(exact, periods.size() * 8 / 10);
}

}  // namespace
