// Image baselines of rendered frames: 24-bit BMP files under
// tests/pvrdraw/baselines/, made by this program and looked at by a person.
// A frame matches when every channel is within a small tolerance of the
// baseline. ZK_RECORD_BASELINES=1 writes the frames as new baselines; every
// run also leaves the frame beside the test as "<name>.bmp".
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace baseline {

inline bool WriteBmp(const std::string& path, const std::vector<uint32_t>& argb, int width, int height, int stride) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t size = 54u + uint32_t(rowBytes) * uint32_t(height);
    uint8_t h[54] = {'B', 'M'};
    auto put32 = [&](int o, uint32_t v) { for (int i = 0; i < 4; ++i) h[o + i] = uint8_t(v >> (8 * i)); };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    h[26] = 1;
    h[28] = 24;
    put32(34, uint32_t(rowBytes) * uint32_t(height));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fwrite(h, 1, 54, f);
    std::vector<uint8_t> row(size_t(rowBytes), 0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            uint32_t p = argb[size_t(y) * stride + x];
            row[size_t(x) * 3] = uint8_t(p);
            row[size_t(x) * 3 + 1] = uint8_t(p >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(p >> 16);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

// Pixels as 0x00RRGGBB, rows top first; empty when the file is not a 24-bit BMP.
inline std::vector<uint32_t> ReadBmp(const std::string& path, int* width, int* height) {
    std::vector<uint32_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t h[54];
    if (std::fread(h, 1, 54, f) == 54 && h[0] == 'B' && h[1] == 'M' && h[28] == 24) {
        auto get32 = [&](int o) { return uint32_t(h[o]) | uint32_t(h[o + 1]) << 8 | uint32_t(h[o + 2]) << 16 | uint32_t(h[o + 3]) << 24; };
        int w = int(get32(18)), hh = int(get32(22));
        int rowBytes = (w * 3 + 3) & ~3;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        out.assign(size_t(w) * hh, 0);
        std::fseek(f, long(get32(10)), SEEK_SET);
        for (int y = hh - 1; y >= 0; --y) {
            if (std::fread(row.data(), 1, row.size(), f) != row.size()) {
                out.clear();
                break;
            }
            for (int x = 0; x < w; ++x)
                out[size_t(y) * w + x] = uint32_t(row[size_t(x) * 3]) | uint32_t(row[size_t(x) * 3 + 1]) << 8 |
                                         uint32_t(row[size_t(x) * 3 + 2]) << 16;
        }
        *width = w;
        *height = hh;
    }
    std::fclose(f);
    return out;
}

// Compares the top-left width x height pixels of a frame with the baseline
// `name`, or records it.
inline void Check(const std::string& name, const std::vector<uint32_t>& argb, int width, int height, int stride) {
    std::string dir = std::string(ZK_SOURCE_DIR) + "/tests/pvrdraw/baselines/";
    ASSERT_TRUE(WriteBmp(name + ".bmp", argb, width, height, stride));
    const char* record = std::getenv("ZK_RECORD_BASELINES");
    if (record && record[0] == '1') {
        ASSERT_TRUE(WriteBmp(dir + name + ".bmp", argb, width, height, stride));
        return;
    }
    int bw = 0, bh = 0;
    std::vector<uint32_t> base = ReadBmp(dir + name + ".bmp", &bw, &bh);
    ASSERT_FALSE(base.empty()) << "no baseline " << name << ".bmp; record with ZK_RECORD_BASELINES=1";
    ASSERT_EQ(bw, width);
    ASSERT_EQ(bh, height);
    int64_t off = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t a = argb[size_t(y) * stride + x], b = base[size_t(y) * width + x];
            for (int c = 0; c < 24; c += 8) {
                int d = int((a >> c) & 0xFF) - int((b >> c) & 0xFF);
                if (d > 2 || d < -2) ++off;
            }
        }
    EXPECT_EQ(off, 0) << name << ": channels off the baseline";
}

}  // namespace baseline
