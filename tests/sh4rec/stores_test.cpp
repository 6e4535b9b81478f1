// Stores of core 2 under the default option word, where a store into RAM
// goes straight to the array unless its 1 KB page holds translated code:
// code that appears on a page after the storing block was built is still
// watched, and the guest programs leave the interpreter's state.
#include <random>

#include "fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint32_t kDefaultOptions = 0x15C00;

class InlineStores : public CoreFixture {
protected:
    void Prepare() {
        SetUp();
        ASSERT_EQ(SH4::Przygotuj(kDefaultOptions), 0);
        StartAt(LOAD_ADDRESS);
    }
};

// The storing block is built while the target page holds no code; then code
// is translated there, and the same block's store must reach the write
// watch and replace it: with the address in a register, and as a
// translation-time constant (MOV #-116,R4; SHLL8 R4; ADD #2,R4; SHLL16 R4).
TEST_F(InlineStores, PageThatGainedCodeIsWatched) {
    struct Case {
        const char* name;
        uint16_t store;  // MOV.x R5,@R4
        uint32_t value;  // turns ADD #1,R1 into ADD #0x40,R1
    } cases[] = {{"byte", 0x2450, 0x40}, {"word", 0x2451, 0x7140}, {"longword", 0x2452, 0x001B7140}};
    const uint32_t target = 0x8C020000;
    for (bool constant : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(constant ? "constant address" : "address in a register");
            Prepare();
            if (constant) Code(LOAD_ADDRESS, {0xE48C, 0x4418, 0x7402, 0x4428, c.store, 0x001B});
            else Code(LOAD_ADDRESS, {c.store, 0x001B});  // the store; SLEEP
            g_Sh4Registers.R[4] = target;
            g_Sh4Registers.R[5] = 0x12345678;
            ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
            EXPECT_NE(Peek32(target), 0u) << "a page without code is written";

            Code(target, {0x7101, 0x001B});  // ADD #1,R1; SLEEP
            StartAt(target);
            ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
            ASSERT_EQ(g_Sh4Registers.R[1], 1u);

            g_Sh4Registers.R[5] = c.value;
            StartAt(LOAD_ADDRESS);
            ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
            g_Sh4Registers.R[1] = 0;
            StartAt(target);
            ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
            EXPECT_EQ(g_Sh4Registers.R[1], 0x40u) << "the rewritten instruction ran";
        }
    }
}

// Stores at the last words of RAM stay inside the array, aligned as the RAM
// handlers align them.
TEST_F(InlineStores, StoresAtTheEndOfRamAreAligned) {
    Prepare();
    // MOV.L R5,@R4; MOV.W R5,@R6; MOV.B R5,@R7; SLEEP
    Code(LOAD_ADDRESS, {0x2452, 0x2651, 0x2750, 0x001B});
    g_Sh4Registers.R[4] = 0x8CFFFFFF;  // longword at 0xFFFFFC
    g_Sh4Registers.R[5] = 0xA1B2C3D4;
    g_Sh4Registers.R[6] = 0xACFFFFF9;  // word at 0xFFFFF8
    g_Sh4Registers.R[7] = 0x8CFFFFF3;
    ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
    EXPECT_EQ(Peek32(0x8CFFFFFC), 0xA1B2C3D4u);
    EXPECT_EQ(Peek32(0x8CFFFFF8) & 0xFFFF, 0xC3D4u);
    EXPECT_EQ(MMAP::g_Ram[0xFFFFF3], 0xD4u);
}

// The self-modifying guest and the memory guest with every load and store
// option on.
TEST_F(InlineStores, GuestProgramsLeaveTheInterpretersState) {
    Prepare();
    LoadGuest("smc");
    ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
    EXPECT_EQ(Output(0), 1u) << "first call";
    EXPECT_EQ(Output(1), 3u) << "after a word store";
    EXPECT_EQ(Output(2), 51u) << "after a longword store";
    EXPECT_EQ(Output(3), 115u) << "after a store-queue burst";

    auto run = [&](RunFn core) {
        Prepare();
        LoadGuest("mem");
        for (uint32_t i = 0; i < 0x200; ++i) MMAP::g_Ram[RamOffset(INPUT + i)] = uint8_t(i * 37 + 0x85);
        int64_t n = RunUntilSleepOn(core);
        EXPECT_GT(n, 0);
        return Take(INPUT, 0x90000, n);
    };
    Snapshot want = run(kCore0.run);
    Snapshot got = run(kCore2.run);
    EXPECT_EQ(Compare(want, got), "");
}

// Random opcode streams under the default option word, with registers that
// point into RAM and into the streams themselves: stores reach RAM inline
// and through the code watch, and nothing leaves the emulated memories.
TEST_F(InlineStores, RandomStreamsOverRam) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Prepare();
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < 0x20000; i += 2) Poke16(LOAD_ADDRESS + i, uint16_t(rng()));
        auto randomState = [&] {
            for (uint32_t& r : g_Sh4Registers.R) r = (rng() & 1) ? 0x8C000000u | (rng() & 0xFFFFFF) : rng();
            g_Sh4Registers.GBR = 0x8C010000u | (rng() & 0x1FFFF);
            SH4::WriteSR(rng() & 0x700083F3u);
        };
        randomState();
        g_Sh4Registers.VBR = LOAD_ADDRESS + (rng() & 0xFFFC);
        StartAt(LOAD_ADDRESS + (rng() & 0xFFFE));
        int64_t done = 0;
        for (int i = 0; i < 40; ++i) {
            done += kCore2.run(5000);
            ClearRunFlags(RUN_SLEEP | RUN_STANDBY);
            if (i % 8 == 7) {
                randomState();
                StartAt(LOAD_ADDRESS + (rng() & 0x1FFFE));
            }
        }
        EXPECT_GT(done, 0);
    }
}

}  // namespace
