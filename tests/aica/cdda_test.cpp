// CD audio from the drive's image into the mix: the two inputs through their
// effect-output levels and pans, and the DSP's EXTS inputs.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "aica_fixture.h"
#include "base/refstring.h"
#include "gdrom/gdrom.h"
#include "gdrom/ocd.h"

namespace {

using namespace AICA;

constexpr int32_t kSector = 2352, kFrames = kSector / 4;

int16_t Left(int32_t i) { return int16_t(1000 + i % 5000); }
int16_t Right(int32_t i) { return int16_t(-1000 - i % 3000); }

class AicaCddaTest : public AicaTest {
 protected:
    void SetUp() override {
        AicaTest::SetUp();
        g_MainConfig.dsp = 0;
        ASSERT_EQ(Przygotuj(), 0);
        ResetChannels();
        W(MVOL_REG, 0x000F);
        char pattern[] = "/tmp/zk-cdda-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // A GD-ROM layout: data track, audio track (40 sectors at FAD 450),
        // high-density data track.
        Write("t1.bin", std::vector<int16_t>(10 * kSector / 2, 0));
        std::vector<int16_t> audio;
        for (int32_t i = 0; i < 40 * kFrames; ++i) {
            audio.push_back(Left(i));
            audio.push_back(Right(i));
        }
        Write("t2.raw", audio);
        Write("t3.bin", std::vector<int16_t>(20 * kSector / 2, 0));
        std::ofstream(dir + "/a.gdi") << "3\n1 0 4 2352 t1.bin 0\n2 300 0 2352 t2.raw 0\n3 45000 4 2352 t3.bin 0\n";
        GDROM::Initialize();
        ASSERT_EQ(OCD::OtworzObraz(RefString((dir + "/a.gdi").c_str())), 0);
    }
    void TearDown() override {
        OCD::CloseImage();
        Release();
        std::filesystem::remove_all(dir);
    }
    void Write(const char* name, const std::vector<int16_t>& data) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size() * 2));
    }
    std::string dir;
};

TEST_F(AicaCddaTest, CdInputsAreMixedThroughTheirEffectOutputs) {
    W(EFFECT_OUT + 16 * 4, 0x0F00 | 0x1F);  // EXTS0 (left input): full level, left only
    W(EFFECT_OUT + 17 * 4, 0x0D00 | 0x0F);  // EXTS1 (right input): -6 dB, right only
    ASSERT_EQ(OCD::PLAY(450, 460, 0), 0);
    ASSERT_EQ(GDROM::IsCddaPlaying(), 1);
    // Frames without CD data stay silent (no channel plays): collect the
    // frames the drive delivered, in order.
    std::vector<int32_t> left, right;
    for (int call = 0; call < 200 && GDROM::IsCddaPlaying(); ++call) {
        ObsluzKanaly(300);
        for (int32_t i = 0; i < 300; ++i) {
            if (AccumulatorLeft()[i] == 0 && AccumulatorRight()[i] == 0) continue;
            left.push_back(AccumulatorLeft()[i]);
            right.push_back(AccumulatorRight()[i]);
        }
    }
    ASSERT_EQ(left.size(), size_t(10 * kFrames));
    for (int32_t i = 0; i < 10 * kFrames; ++i) {
        ASSERT_EQ(left[size_t(i)], Left(i)) << i;
        ASSERT_EQ(right[size_t(i)], Right(i) * 128 >> 8) << i;
    }
    // The DSP inputs keep the last delivered frame.
    EXPECT_EQ(int32_t(Reg(DSP_EXTS)), Left(10 * kFrames - 1) * 256);
    EXPECT_EQ(int32_t(Reg(DSP_EXTS + 4)), Right(10 * kFrames - 1) * 256);
}

}  // namespace
