// Screenshots: the BMP file the writer makes from a picture, its name and
// folder, and the frame-buffer pixel formats widened to 32 bits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "video/screenshot.h"

namespace {

namespace fs = std::filesystem;

// Each test runs in a fresh working directory without "Zrzuty".
class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("zk_shot_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }
    static std::string TodaysFile() {
        return std::string("Zrzuty/") + Text::FormatDate(time(nullptr)).CStr() + ".bmp";
    }
    static std::vector<uint8_t> Read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    static uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
        return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
    }
    static uint32_t U16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

    // A picture whose every pixel tells its position: blue x, green y, red a tag.
    static std::vector<uint32_t> Picture(int w, int h, uint32_t tag) {
        std::vector<uint32_t> p((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) p[(size_t)y * w + x] = 0xAA000000u | tag << 16 | (y & 0xFF) << 8 | (x & 0xFF);
        return p;
    }

    fs::path old, dir;
};

TEST_F(ScreenshotTest, PictureIsWrittenBottomUpAsA24BitFileNamedByTheDate) {
    std::vector<uint32_t> p = Picture(640, 480, 0x11);
    ASSERT_EQ(HOLLY::ZrzutEkranu(p.data(), 640 * 4, 640, 480), 0);
    std::vector<uint8_t> b = Read(TodaysFile());
    ASSERT_EQ(b.size(), 921654u);
    EXPECT_EQ(U16(b, 0), 0x4D42u);
    EXPECT_EQ(U32(b, 2), 921654u);
    EXPECT_EQ(U32(b, 6), 0u);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U32(b, 14), 40u);
    EXPECT_EQ(U32(b, 18), 640u);
    EXPECT_EQ(U32(b, 22), 480u);
    EXPECT_EQ(U16(b, 26), 1u);
    EXPECT_EQ(U16(b, 28), 24u);
    EXPECT_EQ(U32(b, 30), 0u);
    EXPECT_EQ(U32(b, 34), 480u * 1920);
    EXPECT_EQ(U32(b, 38), 72u);
    EXPECT_EQ(U32(b, 42), 72u);
    EXPECT_EQ(U32(b, 46), 0u);
    EXPECT_EQ(U32(b, 50), 0u);
    // The first row of the file is the bottom row of the picture.
    for (int row : {0, 1, 479}) {
        int y = 479 - row;
        for (int x : {0, 1, 255, 639}) {
            size_t at = 54 + (size_t)row * 1920 + (size_t)x * 3;
            EXPECT_EQ(b[at], x & 0xFF) << row << "," << x;
            EXPECT_EQ(b[at + 1], y & 0xFF) << row << "," << x;
            EXPECT_EQ(b[at + 2], 0x11) << row << "," << x;
        }
    }
}

TEST_F(ScreenshotTest, RowsArePaddedWithZerosAndThePitchIsHonoured) {
    // 642 pixels: 1926 bytes of pixels, stride 1928. The source rows are
    // further apart than the picture is wide.
    const int w = 642, h = 3, pitch = 1024 * 4;
    std::vector<uint32_t> src((size_t)pitch / 4 * h, 0xFFFFFFFFu);
    std::vector<uint32_t> p = Picture(w, h, 0x22);
    for (int y = 0; y < h; ++y) memcpy(&src[(size_t)y * pitch / 4], &p[(size_t)y * w], w * 4);
    ASSERT_EQ(HOLLY::ZrzutEkranu(src.data(), pitch, w, h), 0);
    std::vector<uint8_t> b = Read(TodaysFile());
    ASSERT_EQ(b.size(), 54u + 3 * 1928);
    EXPECT_EQ(U32(b, 34), 3u * 1928);
    for (int row = 0; row < h; ++row) {
        size_t end = 54 + (size_t)row * 1928;
        EXPECT_EQ(b[end + 1926], 0) << row;
        EXPECT_EQ(b[end + 1927], 0) << row;
        EXPECT_EQ(b[end + 641 * 3], 641 & 0xFF);
        EXPECT_EQ(b[end + 641 * 3 + 1], h - 1 - row);
    }
}

TEST_F(ScreenshotTest, SecondShotOfTheDayReplacesTheFirst) {
    std::vector<uint32_t> a = Picture(320, 240, 0x33), c = Picture(16, 8, 0x44);
    ASSERT_EQ(HOLLY::ZrzutEkranu(a.data(), 320 * 4, 320, 240), 0);
    ASSERT_EQ(HOLLY::ZrzutEkranu(c.data(), 16 * 4, 16, 8), 0);
    int files = 0;
    for (auto& e : fs::directory_iterator("Zrzuty")) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    std::vector<uint8_t> b = Read(TodaysFile());
    ASSERT_EQ(b.size(), 54u + 8 * 48);
    EXPECT_EQ(U32(b, 18), 16u);
    EXPECT_EQ(b[56], 0x44);
}

TEST_F(ScreenshotTest, MissingFolderIsCreatedAndAnUnwritableFileIsReportedNotFatal) {
    std::vector<uint32_t> p = Picture(4, 2, 0x55);
    ASSERT_FALSE(fs::exists("Zrzuty"));
    EXPECT_EQ(HOLLY::ZrzutEkranu(p.data(), 16, 4, 2), 0);
    EXPECT_TRUE(fs::is_regular_file(TodaysFile()));
    // A folder in the file's place cannot be opened for writing: the writer
    // answers -1011 and returns, the program goes on.
    fs::remove(TodaysFile());
    fs::create_directory(TodaysFile());
    EXPECT_EQ(HOLLY::ZrzutEkranu(p.data(), 16, 4, 2), -1011);
    EXPECT_TRUE(fs::is_directory(TodaysFile()));
}

TEST(PixelsTo32, EachFrameBufferFormatWidensToFullIntensity) {
    struct Case {
        int32_t mode;
        std::vector<uint8_t> bytes;  // one pixel as it lies in video memory
        uint32_t expected;
    };
    const Case cases[] = {
        {0, {0xFF, 0x7F}, 0xFFFFFFFF},         // 555 white
        {0, {0x00, 0x7C}, 0xFFFF0000},         // 555 red
        {0, {0x1F, 0x00}, 0xFF0000FF},         // 555 blue
        {0, {0x10, 0x42}, 0xFF848484},         // 555 mid grey 16/31 each
        {1, {0xFF, 0xFF}, 0xFFFFFFFF},         // 565 white
        {1, {0xE0, 0x07}, 0xFF00FF00},         // 565 green
        {1, {0x00, 0xF8}, 0xFFFF0000},         // 565 red
        {2, {0x12, 0x34, 0x56}, 0xFF563412},   // 888 packed: blue, green, red
        {3, {0x12, 0x34, 0x56, 0x78}, 0xFF563412},
    };
    for (const Case& c : cases) {
        // Two pixels in a row, the second one the same, to check the stride.
        std::vector<uint8_t> row(c.bytes);
        row.insert(row.end(), c.bytes.begin(), c.bytes.end());
        uint32_t out[2] = {};
        HOLLY::PixelsTo32(c.mode, row.data(), (int32_t)row.size(), 2, 1, out);
        EXPECT_EQ(out[0], c.expected) << "mode " << c.mode;
        EXPECT_EQ(out[1], c.expected) << "mode " << c.mode;
    }
}

}  // namespace
