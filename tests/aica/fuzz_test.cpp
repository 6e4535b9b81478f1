// Random register writes of every width from both processors, random DMA
// descriptors and channel set-ups, mixed between them: under the sanitizers
// every access stays inside the sound block's memories.
#include <random>

#include "aica/arm7.h"
#include "aica/mixer_internal.h"
#include "aica_fixture.h"

namespace {

using namespace AICA;
namespace AM = AICA::MMAP;

class AicaFuzzTest : public AicaTest {};

TEST_F(AicaFuzzTest, RandomRegisterWritesAndMixing) {
    ASSERT_EQ(Przygotuj(), 0);
    ResetChannels();
    ARM7::PowerOnReset();
    std::mt19937 rng(16);
    for (uint32_t i = 0; i < WAVE_RAM_SIZE; i += 4) AM::WriteWaveLong(i, rng());
    for (int round = 0; round < 400; ++round) {
        for (int k = 0; k < 60; ++k) {
            uint32_t r = rng();
            uint32_t v = rng();
            // Mostly the channel registers and the control block, some anywhere.
            uint32_t a = (r & 3) == 0 ? (r >> 2) & 0xFFFF : (r & 3) == 1 ? 0x2800 + ((r >> 2) & 0x4FC) : (r >> 2) & 0x1FFF;
            if ((a & 0x7FFC) == DMA_CTRL && !(rng() & 7)) v |= 1;
            switch ((r >> 20) & 7) {
            case 0: AM::WriteRegisterByte(a, v); break;
            case 1: AM::WriteRegisterWord(a, v); break;
            case 2: AM::ArmWriteLong(0x800000 | a, v); break;
            case 3: AM::ArmWriteByte(0x800000 | a, v); break;
            case 4: (void)AM::ReadRegisterLong(a); break;
            default: AM::WriteRegisterLong(a, v); break;
            }
        }
        // Key some channels on or off with every format and loop setting.
        uint32_t ch = rng() & 63;
        ChannelReg(int(ch), 0x00, (rng() & 0x7FFF) | 0x8000);
        g_MainConfig.dsp = int32_t(rng() % 3);
        ObsluzKanaly(int32_t(1 + rng() % 64));
        (void)StepTimers(int32_t(rng() % 2000));
    }
    for (int c = 0; c < AICA_CHANNELS; ++c) {
        EXPECT_LT(uint32_t(Ch(c).envelopeLevel), 960u);
        EXPECT_GE(Ch(c).position, 0);
    }
    Release();
}

}  // namespace
