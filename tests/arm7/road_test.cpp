// The road of a sound program: the SH-4 writes it into wave RAM through its
// page handlers and releases ARMRST, the sound block's service call runs the
// ARM7 for the time passed, and the SH-4 reads the results back.
#include "arm7_fixture.h"

#include "base/clock.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"

namespace {

using namespace arm7test;

TEST(Arm7Road, Sh4LoadsReleasesAndReadsTheSoundProgramsResults) {
    FreshMachine();
    MMAP::ResetPageHandlers();
    MMAP::InstallSoundPages();
    PerfClock::frequency = 10000000;
    PerfClock::now = 1000;
    g_MainConfig.arm7Clock = -1;
    ASSERT_EQ(AICA::ARM::Przygotuj(), 0);

    std::vector<uint8_t> image = ReadGuest("cond");
    ASSERT_FALSE(image.empty());
    for (uint32_t i = 0; i < image.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, image.data() + i, 4);
        MMAP::Write32(0xA0800000 + i, w);
    }
    // Held: the service call runs nothing however much time passes.
    PerfClock::now += 1000000;
    AICA::ARM::Run();
    EXPECT_EQ(MMAP::Read32(0xA0810000), 0u);

    MMAP::Write32(0xA0702C00, 0);  // ARMRST released
    for (int32_t i = 0; i < 400 && !Halted(); ++i) {
        PerfClock::now += 1000;  // 0.1 ms a pass: 564 units, 500 granted
        AICA::ARM::Run();
    }
    ASSERT_TRUE(Halted());
    // Flags 0000 and 0110 as the guest program test computes them.
    EXPECT_EQ(MMAP::Read32(0xA0810000), 0x0002u | 0x0008 | 0x0020 | 0x0080 | 0x0200 | 0x0400 | 0x1000 | 0x4000);
    EXPECT_EQ(MMAP::Read32(0x00810000 + 4 * 3 * 6),
              0x0001u | 0x0004 | 0x0020 | 0x0080 | 0x0200 | 0x0400 | 0x2000 | 0x4000);

    // Held again, then released: the processor starts over at 0.
    MMAP::Write32(0xA0702C00, 1);
    EXPECT_EQ(AICA::ARM::Held(), 1);
    MMAP::Write32(0xA0810000, 0);
    MMAP::Write32(0xA0702C00, 0);
    EXPECT_EQ(g_Arm7State.R[15], 0u);
    for (int32_t i = 0; i < 400 && !Halted(); ++i) {
        PerfClock::now += 1000;
        AICA::ARM::Run();
    }
    EXPECT_NE(MMAP::Read32(0xA0810000), 0u);
}

}  // namespace
