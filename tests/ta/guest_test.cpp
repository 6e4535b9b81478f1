// A guest program on the SH-4 interpreter sends one frame's lists to the
// Tile Accelerator by FIFO stores, store-queue bursts and channel-2 DMA; the
// slot must match the fixture and every list-end interrupt must reach the
// guest.
#include "ta_fixture.h"

using namespace tatest;

namespace {

constexpr uint32_t INPUT = 0x8C080000, OUTPUT = 0x8C100000, STREAM = 0x8C200000;

uint32_t Peek32(uint32_t a) {
    uint32_t v;
    std::memcpy(&v, ::MMAP::g_Ram + (a & 0xFFFFFF), 4);
    return v;
}
void Poke32(uint32_t a, uint32_t v) { std::memcpy(::MMAP::g_Ram + (a & 0xFFFFFF), &v, 4); }

class TaGuestTest : public TaTest {
protected:
    void SetUp() override {
        TaTest::SetUp();
        std::memset(::MMAP::g_Ram, 0, ::MMAP::RAM_SIZE);
        ASSERT_EQ(SH4::Przygotuj(0), 0);
        std::FILE* f = std::fopen(ZK_GUEST_DIR "/ta_send.bin", "rb");
        ASSERT_NE(f, nullptr);
        size_t n = std::fread(::MMAP::g_Ram + 0x10000, 1, 0x10000, f);
        std::fclose(f);
        ASSERT_GT(n, 0x600u);
    }

    // Runs the guest in main-loop passes until it reports done.
    void Run(uint32_t mode, const std::vector<uint32_t>& stream, uint32_t bits) {
        for (size_t i = 0; i < stream.size(); ++i) Poke32(STREAM + uint32_t(4 * i), stream[i]);
        Poke32(INPUT, mode);
        Poke32(INPUT + 4, uint32_t(stream.size()));
        Poke32(INPUT + 8, bits);
        Poke32(INPUT + 12, STREAM);
        g_Sh4Registers.PC = 0x8C010000;
        g_Sh4RunState.delayCountdown = 0;
        ClearRunFlags(0xFFFFFFFF);
        for (int pass = 0; pass < 2000 && Peek32(OUTPUT + 8) == 0; ++pass) {
            int32_t executed = SH4::RunInterpreter(10000);
            HOLLY::StepTiming(1, executed, 10000);
        }
        ASSERT_EQ(Peek32(OUTPUT + 8), 1u) << "the guest did not finish";
    }
};

TEST_F(TaGuestTest, FifoStoresAndStoreQueuesBuildTheFrame) {
    Stream s = FrameStream();
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        std::memset(::MMAP::g_Ram + 0x100000, 0, 64);
        Run(mode, s.w, kFrameListEndBits);
        DisplayList* d = HOLLY::PVR::FindDisplayList(0x100000, 0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(Dump(*d), FrameFixture());
        EXPECT_EQ(Peek32(OUTPUT), kFrameListEndBits);
        // Each list end was taken on its own.
        EXPECT_EQ(Peek32(OUTPUT + 4), 4u);
        EXPECT_EQ(HOLLY::Reg(HOLLY::SB_ISTNRM) & 0x3FFFFF, 0u);
    }
}

TEST_F(TaGuestTest, ChannelTwoDmaBuildsTheFrame) {
    Stream s = FrameStream();
    Run(2, s.w, kFrameListEndBits | 0x80000);
    DisplayList* d = HOLLY::PVR::FindDisplayList(0x100000, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Dump(*d), FrameFixture());
    EXPECT_EQ(Peek32(OUTPUT), kFrameListEndBits | 0x80000);
    EXPECT_EQ(HOLLY::Reg(HOLLY::SB_C2DST), 0u);
    EXPECT_EQ(HOLLY::Reg(HOLLY::SB_C2DSTAT), 0x10000000u);
    EXPECT_EQ(::MMAP::Read32(0xFFA00028), 0u);
}

}  // namespace
