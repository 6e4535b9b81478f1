// CD audio from the image's audio tracks through CD_PLAY and CD_SEEK, pulled
// as the sound mixer pulls it (and by the mixer itself): pregaps, data
// tracks, repeats, pause and resume, and reads of other tracks of the same
// file in between.
#include <cstring>

#include "aica/aica.h"
#include "aica/channel.h"
#include "aica/dsp.h"
#include "aica/intc.h"
#include "aica/mmap.h"
#include "drive_fixture.h"
#include "x86/emitter.h"

using namespace DiscPattern;

namespace {

class Cdda : public DriveTest {
 protected:
    void Play(int32_t start, int32_t end, int repeat, uint8_t type = 1) {
        Packet({0x20, type, uint8_t(start >> 16), uint8_t(start >> 8), uint8_t(start), 0, uint8_t(repeat),
                0, uint8_t(end >> 16), uint8_t(end >> 8), uint8_t(end)});
    }
    // What the mixer gets in `pulls` pulls of 735 frames, while it plays.
    std::vector<uint8_t> Pull(int pulls) {
        std::vector<uint8_t> out;
        uint8_t buffer[735 * 4];
        for (int i = 0; i < pulls && GDROM::IsCddaPlaying(); ++i) {
            int32_t n = OCD::CzytajAudio(buffer, int32_t(sizeof buffer));
            EXPECT_GE(n, 0);
            if (n > 0) out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    static std::vector<uint8_t> Audio(int32_t fad, int32_t count) {
        std::vector<uint8_t> out;
        for (int32_t k = 0; k < count; ++k) {
            std::vector<uint8_t> s = RawSector(AUDIO, fad + k);
            out.insert(out.end(), s.begin(), s.end());
        }
        return out;
    }
    void OpenGdi() {
        ASSERT_TRUE(Mkdisc("gdi " + (dir / "a.gdi") + " mode1:2352:0:10 audio:2352:300:40 mode1:2352:45000:20"));
        Start(Ini(-1, dir / "a.gdi").c_str());
    }
};

TEST_F(Cdda, PlaysARangeOfAnAudioTrack) {
    OpenGdi();
    Play(450, 470, 0);
    EXPECT_EQ(R8(STATUS), 0x40u);
    EXPECT_EQ(R8(SECTNUM), 0x83u);  // playing
    EXPECT_EQ(GDROM::IsCddaPlaying(), 1);
    std::vector<uint8_t> got = Pull(1000);
    EXPECT_TRUE(got == Audio(450, 20));
    EXPECT_EQ(GDROM::IsCddaPlaying(), 0);
    EXPECT_EQ(OCD::CzytajAudio(got.data(), 4), 0);
    // The drive timer sees the end of play.
    Poll();
    EXPECT_EQ(R8(SECTNUM), 0x82u);
    EXPECT_EQ(Reply({0x40, 0, 0, 0, 2}), (std::vector<uint8_t>{0, 0x13}));
}

TEST_F(Cdda, PregapAndDataTrackAreSilence) {
    OpenGdi();
    // From inside the pregap: zeros for the rest of it, then the track.
    Play(440, 452, 0);
    std::vector<uint8_t> expect(10 * 2352, 0);
    std::vector<uint8_t> music = Audio(450, 2);
    expect.insert(expect.end(), music.begin(), music.end());
    EXPECT_TRUE(Pull(1000) == expect);
    // Over a data track.
    Play(45150, 45153, 0);
    EXPECT_TRUE(Pull(1000) == std::vector<uint8_t>(3 * 2352, 0));
}

TEST_F(Cdda, RepeatsPauseAndResume) {
    OpenGdi();
    // Repeat 2 plays the range three times.
    Play(460, 462, 2);
    std::vector<uint8_t> once = Audio(460, 2), three;
    for (int k = 0; k < 3; ++k) three.insert(three.end(), once.begin(), once.end());
    EXPECT_TRUE(Pull(1000) == three);
    // Repeat nibble 0x0F: until stopped.
    Play(460, 462, 0x0F);
    std::vector<uint8_t> got = Pull(200);
    EXPECT_EQ(GDROM::IsCddaPlaying(), 1);
    ASSERT_GE(got.size(), 10 * once.size());
    for (size_t k = 0; k < 10; ++k) EXPECT_TRUE(Slice(got, k * once.size(), once.size()) == once) << k;
    Packet({0x21, 3});  // stop
    EXPECT_EQ(GDROM::IsCddaPlaying(), 0);
    EXPECT_EQ(R8(SECTNUM), 0x82u);
    // Pause keeps the buffered audio; type 7 resumes where it stopped.
    Play(450, 480, 0);
    std::vector<uint8_t> first = Pull(3);
    Packet({0x21, 4});  // pause
    EXPECT_EQ(R8(SECTNUM), 0x81u);
    uint8_t buffer[64];
    EXPECT_EQ(OCD::CzytajAudio(buffer, sizeof buffer), 0);
    EXPECT_EQ(Reply({0x40, 0, 0, 0, 2}), (std::vector<uint8_t>{0, 0x12}));
    Play(0, 0, 0, 7);
    EXPECT_EQ(R8(SECTNUM), 0x83u);
    std::vector<uint8_t> rest = Pull(1000);
    first.insert(first.end(), rest.begin(), rest.end());
    EXPECT_TRUE(first == Audio(450, 30));
}

TEST_F(Cdda, PlayParameters) {
    OpenGdi();
    // The GD-ROM's low-density gap starts play at the high-density area.
    Play(20000, 45010, 0);
    EXPECT_EQ(R8(STATUS), 0x40u);
    Pull(1);
    Poll();
    EXPECT_GT(OCD::GetPlayPosition(), 45000);
    EXPECT_EQ(Slice(Reply({0x10, 0, 0, 0, 10}), 5, 3).at(1), 0xAF);  // position 45000 + a few sectors
    Packet({0x21, 3});
    struct Case {
        const char* what;
        int32_t start, end;
        uint8_t type;
        std::vector<uint8_t> sense;
    } cases[] = {
        {"start not below end", 460, 460, 1, {5, 0x24, 0}},
        {"unknown type", 450, 460, 3, {5, 0x24, 0}},
        {"no track at the start", 400000, 400010, 1, {5, 0x21, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play(c.start, c.end, 0, c.type);
        EXPECT_EQ(R8(STATUS), 0x01u);
        EXPECT_EQ(Sense(), c.sense);
    }
    // MSF: 00:06:00 to 00:06:02 = FAD 450 to 452.
    Packet({0x20, 2, 0, 6, 0, 0, 0, 0, 0, 6, 2});
    EXPECT_TRUE(Pull(1000) == Audio(450, 2));
}

// The sound mixer pulls the playing track into its two CD inputs.
TEST_F(Cdda, TheSoundMixerPullsTheTrack) {
    OpenGdi();
    X86::Init();
    std::memset(g_WaveRam, 0, sizeof g_WaveRam);
    std::memset(g_AicaRegisters, 0, sizeof g_AicaRegisters);
    ::MMAP::InstallSoundPages();
    AICA::BuildChannelTables();
    AICA::ResetChannels();
    AicaIntc::Reset();
    AICA::MMAP::Prepare();
    AicaDsp::Reset();
    g_MainConfig.dsp = 0;
    ASSERT_EQ(AICA::Przygotuj(), 0);
    AICA::ResetChannels();
    AICA::MMAP::WriteRegisterLong(AICA::MVOL_REG, 0x000F);
    // CD left on the left side only, CD right on the right side only, both
    // at full level.
    AICA::MMAP::WriteRegisterLong(AICA::EFFECT_OUT + 16 * 4, 0x0F1F);
    AICA::MMAP::WriteRegisterLong(AICA::EFFECT_OUT + 17 * 4, 0x0F0F);
    Play(450, 452, 0);
    AICA::ObsluzKanaly(2 * 588);
    std::vector<uint8_t> pcm = Audio(450, 2);
    const int32_t* left = AICA::AccumulatorLeft();
    const int32_t* right = AICA::AccumulatorRight();
    int mismatches = 0;
    for (int f = 0; f < 2 * 588; ++f) {
        int32_t l = int16_t(pcm[4 * f] | pcm[4 * f + 1] << 8), r = int16_t(pcm[4 * f + 2] | pcm[4 * f + 3] << 8);
        if (left[f] != l || right[f] != r) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0);
    AICA::Release();
}

// The audio track shares its file with a data track: a data read between two
// audio fills must not move the audio.
TEST_F(Cdda, DataReadsBetweenAudioFills) {
    ASSERT_TRUE(Mkdisc("cdi 3 " + (dir / "m.cdi") + " audio:2352:150:40,mode1:2352:150:40"));
    Start(Ini(-1, dir / "m.cdi").c_str());
    Play(150, 180, 0);
    uint8_t buffer[2352];
    std::vector<uint8_t> got;
    for (int i = 0; i < 40 && GDROM::IsCddaPlaying(); ++i) {
        int32_t n = OCD::CzytajAudio(buffer, 2352);
        got.insert(got.end(), buffer, buffer + n);
        // A sector of the data track, as the drive reads it.
        uint8_t data[2352];
        int32_t count = 1, bytes = 2352;
        GDROM::Lock();
        ASSERT_EQ(OCD::CzytajDane(0x20, 190 + 150 + i % 40, &count, data, &bytes), 0);
        GDROM::Unlock();
    }
    EXPECT_TRUE(got == Audio(150, 30));
}

}  // namespace
