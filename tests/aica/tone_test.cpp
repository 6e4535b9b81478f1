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

// A quarter of a second of tone: a square wave of amplitude 8000 (full
// level) on both sides whose rising edges come every 100 frames (441 Hz).
// A main-loop stall longer than the 46 ms the sound ring holds, or longer than
// any before, moves the mix past the cursors and leaves a stretch of older
// ring content; on a loaded host the test looks for one clean stretch.
struct Window {
    size_t levelled = 0, rises = 0, exact = 0, median = 0;
};

Window Measure(const std::vector<int16_t>& s, size_t first, size_t span) {
    Window w;
    std::vector<size_t> periods;
    size_t lastRise = 0;
    for (size_t i = first; i < first + span; ++i) {
        int16_t l = s[2 * i], r = s[2 * i + 1];
        if (l == r && (l == 8000 || l == -8000)) ++w.levelled;
        if (s[2 * (i - 1)] < 0 && l > 0) {
            if (lastRise) periods.push_back(i - lastRise);
            lastRise = i;
        }
    }
    w.rises = periods.size();
    if (!periods.empty()) {
        std::sort(periods.begin(), periods.end());
        w.median = periods[periods.size() / 2];
        w.exact = size_t(std::count(periods.begin(), periods.end(), size_t(100)));
    }
    return w;
}

constexpr size_t kSpan = 11025;

// Frame of the first sound, and whether a clean window follows it; *best is
// the window with the most frames at level.
bool FindCleanWindow(const std::vector<int16_t>& s, size_t* firstOut, Window* best) {
    const size_t frames = s.size() / 2;
    size_t first = 1;
    while (first < frames && s[2 * first] == 0) ++first;
    if (firstOut) *firstOut = first;
    for (size_t start = first; start + kSpan < frames; start += 1024) {
        Window w = Measure(s, start, kSpan);
        if (w.levelled > best->levelled) *best = w;
        if (w.levelled >= kSpan * 95 / 100 && w.median == 100 && w.exact >= w.rises * 9 / 10 && w.rises >= 100)
            return true;
    }
    return false;
}

std::vector<int16_t> ReadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(bytes.size() / 4 * 2);
    if (!s.empty()) std::copy(bytes.begin(), bytes.begin() + std::ptrdiff_t(s.size() * 2), reinterpret_cast<char*>(s.data()));
    return s;
}

// Runs the program on a boot image with SDL's disk audio driver; returns the
// captured 16-bit stereo frames and the serial output.
std::vector<int16_t> Capture(const std::string& bootImage, std::string* scif, RunProgramResult* result) {
    char dir[] = "/tmp/zk-tone-XXXXXX";
    if (!mkdtemp(dir)) return {};
    std::string capture = std::string(dir) + "/out.raw";
    RunProgramOptions options;
    options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture}};
    // Short passes: the sanitizer build's sleeping SH-4 takes longer over a
    // full pass than the 46 ms the sound ring holds.
    options.extraSettings = "SH4K=1000\r\n";
    // The device's thread writes the capture at the sound clock's pace, and
    // on a loaded host both it and the main loop are scheduled late: the run
    // lasts until a second of output is there and it holds a clean window
    // (looked at after each further quarter second), 20 s at the most.
    uintmax_t looked = 0;
    options.stopWhen = [capture, &looked] {
        std::error_code ec;
        uintmax_t size = std::filesystem::file_size(capture, ec);
        if (ec || size < 44100u * 4u || size < looked + 11025u * 4u) return false;
        looked = size;
        Window best;
        return FindCleanWindow(ReadCapture(capture), nullptr, &best);
    };
    *scif = RunProgramGetScif(bootImage, 20000, "", result, options);
    std::vector<int16_t> s = ReadCapture(capture);
    std::filesystem::remove_all(dir);
    return s;
}

void ExpectTone(const std::vector<int16_t>& s, const RunProgramResult& result) {
    const size_t frames = s.size() / 2;
    ASSERT_GT(frames, 44100u / 2) << "less than half a second captured\n" << result.log;
    size_t first = 0;
    Window best;
    bool clean = FindCleanWindow(s, &first, &best);
    ASSERT_LT(first + kSpan, frames) << "no tone\n" << result.log;
    if (clean) return;
    ADD_FAILURE() << "no clean quarter second of 441 Hz at level 8000: best window " << best.levelled
                  << " frames at level, " << best.rises << " periods, median " << best.median << ", "
                  << best.exact << " of 100 frames\n" << result.log;
}

TEST(AicaTone, GuestToneReachesTheSoundDevice) {
    std::string scif;
    RunProgramResult result;
    std::vector<int16_t> s = Capture(std::string(ZK_GUEST_DIR) + "/aica_tone.bin", &scif, &result);
    EXPECT_EQ(scif, "tone\n") << result.log;
    ExpectTone(s, result);
}

// The same tone set up by a sound program on the ARM7: the SH-4 copies it
// into wave RAM and releases ARMRST.
TEST(AicaTone, SoundProgramOnTheArmPlaysTheTone) {
    std::ifstream boot(std::string(ZK_GUEST_DIR) + "/aica_arm_boot.bin", std::ios::binary);
    std::ifstream arm(std::string(ZK_GUEST_DIR) + "/arm_aica_tone.bin", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(boot)), std::istreambuf_iterator<char>());
    std::string program((std::istreambuf_iterator<char>(arm)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.empty());
    ASSERT_FALSE(program.empty());
    ASSERT_LE(image.size(), 0x10000u);
    ASSERT_LE(program.size(), 1024u);
    image.resize(0x10000, '\0');
    image += program;
    char path[] = "/tmp/zk-armboot-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path, std::ios::binary) << image;
    std::string scif;
    RunProgramResult result;
    std::vector<int16_t> s = Capture(path, &scif, &result);
    std::remove(path);
    EXPECT_EQ(scif, "arm\n") << result.log;
    ExpectTone(s, result);
}

}  // namespace
