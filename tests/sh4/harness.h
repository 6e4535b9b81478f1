// Test fixture for the SH-4 core: fresh address space and CPU, guest images
// loaded from ZK_GUEST_DIR, runs until the guest executes SLEEP on one of the
// SH-4 cores. A guest-program test runs on every core by deriving its fixture
// from OnEveryCore<> and closing with SH4_TEST_ON_EVERY_CORE(Fixture).
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/memory/mmap.h"
#include "sh4/blocks.h"
#include "sh4/sh4.h"

namespace sh4test {

constexpr uint32_t LOAD_ADDRESS = 0x8C010000;
constexpr uint32_t INPUT = 0x8C080000;
constexpr uint32_t OUTPUT = 0x8C100000;

inline uint32_t RamOffset(uint32_t a) { return a & 0xFFFFFF; }

inline uint32_t Peek32(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, MMAP::g_Ram + RamOffset(a), 4);
    return v;
}
inline void Poke32(uint32_t a, uint32_t v) { std::memcpy(MMAP::g_Ram + RamOffset(a), &v, 4); }
inline void Poke16(uint32_t a, uint16_t v) { std::memcpy(MMAP::g_Ram + RamOffset(a), &v, 2); }

// An SH-4 core as the main loop runs it: its "SH4core" kind and its run loop
// (instructions executed for a budget).
struct Core {
    int32_t kind;
    const char* name;
    int32_t (*run)(int32_t budget);
};

// The cores every guest-program test runs on; a core joins with one line.
inline constexpr Core kCores[] = {
    {0, "Interpreter", SH4::RunInterpreter},
    {1, "Translator", SH4::RunTranslator},
    {2, "Recompiler", SH4::RunRecompiler},
};

inline std::string CoreName(const ::testing::TestParamInfo<Core>& info) { return info.param.name; }
inline void PrintTo(const Core& core, std::ostream* out) { *out << core.name; }

class Sh4Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        MMAP::ResetPageHandlers();
        std::memset(MMAP::g_Ram, 0, MMAP::RAM_SIZE);
        std::memset(&g_Sh4Registers, 0, sizeof(g_Sh4Registers));
        ASSERT_EQ(SH4::Przygotuj(0), 0);
        StartAt(LOAD_ADDRESS);
    }

    // Privileged, bank 1, interrupts blocked, no branch pending.
    void StartAt(uint32_t pc) {
        g_Sh4Registers.PC = pc;
        g_Sh4RunState.delayCountdown = 0;
        g_Sh4RunState.rteSlotSr = 0;
        ClearRunFlags(0xFFFFFFFF);
    }

    std::vector<uint8_t> ReadGuest(const char* name) {
        std::string path = std::string(ZK_GUEST_DIR) + "/" + name + ".bin";
        std::vector<uint8_t> data;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return data;
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        std::fclose(f);
        return data;
    }

    // Copies the image into RAM at its link address.
    void LoadGuest(const char* name, uint32_t address = LOAD_ADDRESS) {
        std::vector<uint8_t> image = ReadGuest(name);
        ASSERT_FALSE(image.empty()) << "guest image " << name;
        MMAP::CopyToBus(address, image.data(), uint32_t(image.size()));
    }

    // One call of the core's run loop.
    int32_t Run(int32_t budget) { return core.run(budget); }

    // Runs until SLEEP (or standby); returns the instructions executed, or
    // -1 when the limit passes first.
    int64_t RunUntilSleep(int64_t limit = 50000000) {
        int64_t total = 0;
        while (total < limit) {
            total += Run(10000);
            if (GetRunFlags() & (RUN_SLEEP | RUN_STANDBY)) return total;
        }
        return -1;
    }

    void WriteInput(const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) Poke32(INPUT + uint32_t(4 * i), words[i]);
    }
    uint32_t Output(uint32_t index) { return Peek32(OUTPUT + 4 * index); }

    // The core that Run and RunUntilSleep drive; OnEveryCore sets it per test.
    Core core = kCores[0];
};

// A fixture whose TEST_P tests run once on every core of kCores.
template <class Base = Sh4Fixture>
class OnEveryCore : public Base, public ::testing::WithParamInterface<Core> {
protected:
    void SetUp() override {
        this->core = this->GetParam();
        Base::SetUp();
    }
};

}  // namespace sh4test

#define SH4_TEST_ON_EVERY_CORE(Fixture) \
    INSTANTIATE_TEST_SUITE_P(Core, Fixture, ::testing::ValuesIn(::sh4test::kCores), ::sh4test::CoreName)
