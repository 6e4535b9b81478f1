// Disc images made by the tests: a temporary folder, the repo's mkdisc tool
// for GDI and CDI images, genisoimage for ISO images, and the sector pattern
// mkdisc writes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/refstring.h"
#include "tools/mkdisc/pattern.h"

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/zk-gdrom-XXXXXX";
        char* p = mkdtemp(tmpl);
        path = p ? p : "";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline bool Mkdisc(const std::string& args) {
    std::string cmd = std::string(ZK_BINARY_DIR "/mkdisc ") + args;
    return std::system(cmd.c_str()) == 0;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return n == bytes.size();
}
inline bool WriteText(const std::string& path, const std::string& text) {
    return WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// A raw 2352-byte sector as mkdisc stores it.
inline std::vector<uint8_t> RawSector(int kind, int32_t fad) {
    std::vector<uint8_t> s(2352);
    DiscPattern::Sector(kind, 2352, fad, s.data());
    return s;
}
inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
    return std::vector<uint8_t>(v.begin() + long(at), v.begin() + long(at + n));
}

// An ISO image of one file (`size` bytes of a counting pattern) made with
// genisoimage; the file's bytes are returned in *content.
inline bool MakeIso(const TempDir& dir, const std::string& name, size_t size, std::vector<uint8_t>* content) {
    std::string tree = dir / "isotree";
    std::filesystem::create_directories(tree);
    content->resize(size);
    for (size_t i = 0; i < size; ++i) (*content)[i] = uint8_t(i * 11 + (i >> 11));
    if (!WriteBytes(tree + "/DATA.BIN", *content)) return false;
    std::string cmd = "genisoimage -quiet -o '" + (dir / name) + "' '" + tree + "'";
    return std::system(cmd.c_str()) == 0;
}
