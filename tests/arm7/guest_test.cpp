// Guest ARM programs for every instruction class run to their halt loop on
// the interpreter, the block translator and the call-threaded engine: all
// must leave the same registers, banks and memory, and a few results are
// checked by hand.
#include "arm7_fixture.h"

#include <functional>

namespace {

using namespace arm7test;

struct GuestProgram {
    const char* name;
    uint32_t fiqAt;  // PC at which the test raises the FIQ line (0: never)
    std::function<void()> check;
};

uint32_t Result(uint32_t i) { return Peek(RESULTS + 4 * i); }

Snapshot RunProgram(const GuestProgram& p, Engine e) {
    FreshMachine();
    std::vector<uint8_t> image = ReadGuest(p.name);
    EXPECT_FALSE(image.empty()) << "guest image " << p.name;
    std::memcpy(g_WaveRam, image.data(), image.size());
    if (p.fiqAt) {
        EXPECT_TRUE(RunUntil(e, p.fiqAt)) << p.name << " on the " << EngineName(e);
        ARM7::SetFiqLine(1);
    }
    EXPECT_TRUE(RunUntil(e, ~0u, p.fiqAt ? p.fiqAt : ~0u)) << p.name << " did not halt on the " << EngineName(e);
    return Take();
}

const GuestProgram kPrograms[] = {
    {"dp", 0,
     [] {
         // i = j = 0: ANDS of zeros sets Z only; the CPSR is supervisor 0xD3.
         EXPECT_EQ(Result(0), 0u);
         EXPECT_EQ(Result(1), 0x400000D3u);
     }},
    {"mulswp", 0,
     [] {
         // values[0] * values[3]: 0; MLAS keeps C and V set, sets Z.
         EXPECT_EQ(Result(0), 0u);
         EXPECT_EQ(Result(2), 0x700000D3u);
         // The swaps: old word, new word; unaligned read rotated by 8, aligned write.
         uint32_t s = RESULTS + 8 * 5 * 4;
         EXPECT_EQ(Peek(s + 0), 0x11223344u);
         EXPECT_EQ(Peek(s + 4), 0x55667788u);
         EXPECT_EQ(Peek(s + 8), 0xAADDCCBBu);
         EXPECT_EQ(Peek(s + 12), 0x99AABBCCu);
         EXPECT_EQ(Peek(s + 16), 0xBBu);
         EXPECT_EQ(Peek(s + 20), 0x99AAEECCu);
     }},
    {"mem", 0,
     [] {
         EXPECT_EQ(Result(0), 0x44332211u);
         EXPECT_EQ(Result(1), 0x88776655u);
         EXPECT_EQ(Result(2), 0xF00DF00Du);
         // Unaligned loads rotate the aligned word; bytes are zero-extended.
         EXPECT_EQ(Result(13), 0x11443322u);
         EXPECT_EQ(Result(14), 0x22114433u);
         EXPECT_EQ(Result(15), 0x33221144u);
         EXPECT_EQ(Result(16), 0x66u);
         EXPECT_EQ(Result(17), 0xF0u);
         EXPECT_EQ(Result(18), 0x44u);
     }},
    {"block", 0,
     [] {
         // LDMIA, LDMIB, LDMDA, LDMDB around data + 0x20.
         EXPECT_EQ(Result(0), 0x18u);
         EXPECT_EQ(Result(4), 0x19u);
         EXPECT_EQ(Result(8), 0x15u);
         EXPECT_EQ(Result(12), 0x14u);
     }},
    {"psr", 0,
     [] {
         EXPECT_EQ(Result(0), 0xD3u);
         EXPECT_EQ(Result(1), 0xA00000D3u);
         EXPECT_EQ(Result(3), 0x500000DFu);
         // The f field takes bits 28-31 and clears 24-27.
         EXPECT_EQ(Result(5), 0xF0FFFF11u);
         EXPECT_EQ(Result(6), 0xF0FFFF10u);
         // System mode: SPSR keeps its value but for bit 4.
         EXPECT_EQ(Result(10), Result(9) | 0x10);
         // Reserved modes 0x14 and 0x1C bank with user registers; FIQ and
         // supervisor banks come back intact.
         EXPECT_EQ(Result(11), 0x500000D4u);
         EXPECT_EQ(Result(12), 0x10u);
         EXPECT_EQ(Result(13), 0x500000DCu);
         EXPECT_EQ(Result(14), 0x44u);
         EXPECT_EQ(Result(15), 0x81u);
         EXPECT_EQ(Result(16), 0x11u);
         EXPECT_EQ(Result(17), 0x13u);
         EXPECT_EQ(Result(18), 0x14u);
     }},
    {"exc", 0x400,
     [] {
         // SWI 0x123456 from supervisor mode with Z and C set.
         EXPECT_EQ(Result(0), 0x123456u);
         EXPECT_EQ(Result(1), 0x600000D3u);
         EXPECT_EQ(Result(2), 0x600000D3u);
         // The undefined instruction: undefined mode, I set, F kept.
         EXPECT_EQ(Result(4), 0x600000D3u);
         EXPECT_EQ(Result(5), 0x600000DBu);
         // FIQ entries: count, saved status, return address.
         EXPECT_EQ(Peek(0x18000), 1u);
         EXPECT_EQ(Peek(0x18000 + 8), 0x400u + 4);
         EXPECT_EQ(Peek(0x18000 + 12), 2u);
         EXPECT_EQ(Peek(0x18000 + 16), 0x13u);
         EXPECT_EQ(g_Arm7State.CPSR & 0xFF, 0x53u);
     }},
    {"fiq_intc", 0,
     [] {
         // First entry: from the loop after the raise, SCIPD bit 5 pending.
         EXPECT_EQ(Peek(0x18000) & 0xFF, 0x93u);
         EXPECT_EQ(Peek(0x18004), 1u);
         EXPECT_EQ(Peek(0x18008) & 0x20, 0x20u);
         // The request made in FIQ mode left SCIPD clear ...
         EXPECT_EQ(Peek(0x18010) & 0x20, 0u);
         // ... and came in with the next raise outside FIQ mode.
         EXPECT_EQ(Peek(0x18018), 2u);
         EXPECT_EQ(Peek(0x1801C) & 0x20, 0x20u);
         EXPECT_EQ(Result(0) & 0xFF, 0x93u);
         EXPECT_EQ(Result(1) & 0x20, 0u);
         EXPECT_EQ(g_Arm7State.fiqLine, 0);
     }},
    {"cond", 0,
     [] {
         // Flags 0000: NE, CC, PL, VC, LS, GE, GT, AL.
         EXPECT_EQ(Result(0), 0x0002u | 0x0008 | 0x0020 | 0x0080 | 0x0200 | 0x0400 | 0x1000 | 0x4000);
         // Z and C set (0110): EQ, CS, PL, VC, LS, GE, LE, AL.
         EXPECT_EQ(Result(3 * 6), 0x0001u | 0x0004 | 0x0020 | 0x0080 | 0x0200 | 0x0400 | 0x2000 | 0x4000);
     }},
};

class GuestPrograms : public ::testing::TestWithParam<GuestProgram> {};

TEST_P(GuestPrograms, InterpreterAndTranslatorAgree) {
    const GuestProgram& p = GetParam();
    Snapshot interpreted = RunProgram(p, INTERPRETER);
    p.check();
    Snapshot translated = RunProgram(p, TRANSLATOR);
    p.check();
    EXPECT_EQ(Differences(interpreted, translated), "") << p.name;
    Snapshot threaded = RunProgram(p, THREADED);
    EXPECT_EQ(Differences(interpreted, threaded), "") << p.name << " call-threaded";
}

INSTANTIATE_TEST_SUITE_P(Arm7, GuestPrograms, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<GuestProgram>& info) { return std::string(info.param.name); });

}  // namespace
