// Fixture for the SH-4 peripheral tests: a fresh address space and CPU,
// the x87 unit in the program's mode, guest images from ZK_GUEST_DIR and
// small code sequences poked into RAM.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "core/mmap.h"
#include "sh4/sh4.h"

namespace periph {

constexpr uint32_t LOAD_ADDRESS = 0x8C010000;
constexpr uint32_t INPUT = 0x8C080000;
constexpr uint32_t OUTPUT = 0x8C100000;

inline uint32_t Peek32(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, MMAP::g_Ram + (a & 0xFFFFFF), 4);
    return v;
}
inline void Poke32(uint32_t a, uint32_t v) { std::memcpy(MMAP::g_Ram + (a & 0xFFFFFF), &v, 4); }
inline void Poke16(uint32_t a, uint16_t v) { std::memcpy(MMAP::g_Ram + (a & 0xFFFFFF), &v, 2); }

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

class PeriphFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The program runs the x87 unit at 53 bits, round to nearest.
        uint16_t cw = 0x027F;
        asm volatile("fldcw %0" : : "m"(cw));
        PerfClock::frequency = 10000000;
        PerfClock::now = 1000000;
        MMAP::ResetPageHandlers();
        std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
        std::memset(&g_Sh4Registers, 0, sizeof(g_Sh4Registers));
        ASSERT_EQ(SH4::Przygotuj(0), 0);
        StartAt(LOAD_ADDRESS);
    }

    // Privileged, interrupts blocked, no branch pending.
    void StartAt(uint32_t pc) {
        g_Sh4Registers.PC = pc;
        g_Sh4RunState.delayCountdown = 0;
        g_Sh4RunState.rteSlotSr = 0;
        ClearRunFlags(0xFFFFFFFF);
    }

    void LoadGuest(const char* name, uint32_t address = LOAD_ADDRESS) {
        std::vector<uint8_t> image = ReadFile(std::string(ZK_GUEST_DIR) + "/" + name + ".bin");
        ASSERT_FALSE(image.empty()) << "guest image " << name;
        MMAP::CopyToBus(address, image.data(), uint32_t(image.size()));
    }

    // Places the opcodes at LOAD_ADDRESS followed by SLEEP.
    void LoadCode(const std::vector<uint16_t>& ops) {
        uint32_t a = LOAD_ADDRESS;
        for (uint16_t op : ops) Poke16(a, op), a += 2;
        Poke16(a, 0x001B);
    }

    // Runs until SLEEP; instructions executed, or -1 past the limit.
    int64_t RunUntilSleep(int64_t limit = 20000000) {
        int64_t total = 0;
        while (total < limit) {
            total += SH4::RunInterpreter(10000);
            if (GetRunFlags() & (RUN_SLEEP | RUN_STANDBY)) return total;
        }
        return -1;
    }

    void WriteInput(const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) Poke32(INPUT + uint32_t(4 * i), words[i]);
    }
    uint32_t Output(uint32_t index) { return Peek32(OUTPUT + 4 * index); }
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
