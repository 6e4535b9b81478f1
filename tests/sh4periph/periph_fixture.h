// Fixture for the SH-4 peripheral tests, built on the SH-4 core's fixture.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/memory/mmap.h"
#include "sh4/sh4.h"
#include "tests/sh4/harness.h"

namespace periph {

using sh4test::INPUT;
using sh4test::LOAD_ADDRESS;
using sh4test::OUTPUT;
using sh4test::Peek32;
using sh4test::Poke16;
using sh4test::Poke32;

inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
inline float Float(uint32_t u) {
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline uint64_t Bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}
inline double Double(uint64_t u) {
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// The SH-4 core fixture with the x87 unit in the program's mode, a clock the
// test drives, and small code sequences poked into RAM.
class PeriphFixture : public sh4test::Sh4Fixture {
protected:
    void SetUp() override {
        // The program runs the x87 unit at 53 bits, round to nearest.
        uint16_t cw = 0x027F;
        asm volatile("fldcw %0" : : "m"(cw));
        PerfClock::frequency = 10000000;
        PerfClock::now = 1000000;
        Sh4Fixture::SetUp();
    }

    // Places the opcodes at LOAD_ADDRESS followed by SLEEP.
    void LoadCode(const std::vector<uint16_t>& ops) {
        uint32_t a = LOAD_ADDRESS;
        for (uint16_t op : ops) Poke16(a, op), a += 2;
        Poke16(a, 0x001B);
    }
};

// Test processes run in parallel in one working directory: a test that
// writes files the others also read ("ROM\FSCA.bin", "SCIF.txt") works in a
// directory of its own for its lifetime.
class PrivateDirectory {
public:
    PrivateDirectory() {
        char templ[] = "private-XXXXXX";
        if (mkdtemp(templ) && chdir(templ) == 0) name_ = templ;
    }
    ~PrivateDirectory() {
        if (name_.empty() || chdir("..") != 0) return;
        std::string cmd = "rm -rf '" + name_ + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    bool ok() const { return !name_.empty(); }

private:
    std::string name_;
};

}  // namespace periph
