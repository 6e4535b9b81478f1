// ARM7 test machine: wave RAM, a fresh processor released from reset at 0,
// and one call to run either engine: the interpreter or the block translator.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "aica/arm7.h"
#include "aica/intc.h"
#include "aica/mmap.h"
#include "x86/emitter.h"

namespace arm7test {

// The interpreter, the block translator and the call-threaded engine.
enum Engine { INTERPRETER, TRANSLATOR, THREADED };
inline const char* EngineName(Engine e) {
    return e == INTERPRETER ? "interpreter" : e == TRANSLATOR ? "translator" : "callthreaded";
}

constexpr uint32_t OP_HALT = 0xEAFFFFFE;  // b .
constexpr uint32_t RESULTS = 0x10000;

inline uint32_t Peek(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, g_WaveRam + (a & WAVE_RAM_MASK), 4);
    return v;
}
inline void Poke(uint32_t a, uint32_t v) { std::memcpy(g_WaveRam + (a & WAVE_RAM_MASK), &v, 4); }

// Wave RAM cleared, the sound block's registers at their defaults, the
// processor's registers zero, power-on reset, then the release from ARMRST:
// supervisor mode with I and F set, PC 0, no translations.
inline void FreshMachine() {
    X86::Init();
    std::memset(g_WaveRam, 0, WAVE_RAM_SIZE);
    std::memset(g_AicaRegisters, 0, sizeof g_AicaRegisters);
    AicaIntc::Reset();
    AICA::MMAP::Prepare();
    std::memset(&g_Arm7State, 0, sizeof g_Arm7State);
    ARM7::PowerOnReset();
    ARM7::Reset();
}

inline int32_t RunEngine(Engine e, int32_t budget) {
    return e == INTERPRETER  ? ARM7::i::Run(budget)
           : e == TRANSLATOR ? ARM7::r::Run(budget)
                             : ARM7::r::RunCallThreaded(budget);
}

// At a `b .` with no interrupt waiting to be taken.
inline bool Halted() { return Peek(g_Arm7State.R[15] & ~3u) == OP_HALT && g_Arm7State.pending == 0; }

// Runs in small slices until PC is `pc`, or with pc ~0 until a `b .` other
// than the one at `notHalt`.
inline bool RunUntil(Engine e, uint32_t pc, uint32_t notHalt = ~0u, int64_t limit = 5000000) {
    for (int64_t done = 0; done < limit;) {
        if (pc == ~0u ? Halted() && g_Arm7State.R[15] != notHalt : g_Arm7State.R[15] == pc) return true;
        done += RunEngine(e, 64);
    }
    return false;
}

inline std::vector<uint8_t> ReadGuest(const char* name) {
    std::string path = std::string(ZK_GUEST_DIR) + "/arm_" + name + ".bin";
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// Architectural state that both engines must agree on.
struct Snapshot {
    Arm7State cpu;
    uint32_t from;  // first wave RAM byte kept
    std::vector<uint8_t> wave;
};

inline Snapshot Take(uint32_t from = 0, uint32_t to = WAVE_RAM_SIZE) {
    return {g_Arm7State, from, std::vector<uint8_t>(g_WaveRam + from, g_WaveRam + to)};
}

// Lists every difference of registers, banks and memory (the first few bytes).
inline std::string Differences(const Snapshot& a, const Snapshot& b) {
    std::string out;
    char line[128];
    auto cmp = [&](const char* name, int32_t index, uint32_t x, uint32_t y) {
        if (x == y) return;
        std::snprintf(line, sizeof line, "%s[%d]: 0x%08x vs 0x%08x\n", name, index, x, y);
        out += line;
    };
    for (int32_t i = 0; i < 16; ++i) cmp("R", i, a.cpu.R[i], b.cpu.R[i]);
    cmp("CPSR", 0, a.cpu.CPSR, b.cpu.CPSR);
    cmp("SPSR", 0, a.cpu.SPSR, b.cpu.SPSR);
    for (int32_t i = 0; i < 5; ++i) cmp("userR8", i, a.cpu.userR8[i], b.cpu.userR8[i]);
    for (int32_t i = 0; i < 5; ++i) cmp("fiqR8", i, a.cpu.fiqR8[i], b.cpu.fiqR8[i]);
    for (int32_t i = 0; i < 18; ++i) cmp("bank", i, a.cpu.bank[i / 3][i % 3], b.cpu.bank[i / 3][i % 3]);
    cmp("fiqLine", 0, uint32_t(a.cpu.fiqLine), uint32_t(b.cpu.fiqLine));
    cmp("pending", 0, a.cpu.pending, b.cpu.pending);
    int32_t shown = 0;
    for (size_t i = 0; i < a.wave.size() && shown < 8; ++i) {
        if (a.wave[i] != b.wave[i]) {
            cmp("wave", int32_t(a.from + i), a.wave[i], b.wave[i]);
            ++shown;
        }
    }
    return out;
}

}  // namespace arm7test
