// Register window and wave RAM: access widths, wrap-around, the monitor
// registers, the write dispatcher's side effects, the ARM7's view and the
// real-time clock.
#include <ctime>

#include "aica_fixture.h"

namespace {

using namespace AICA;
namespace AM = AICA::MMAP;

class AicaMmapTest : public AicaTest {};

TEST_F(AicaMmapTest, RegisterSlotsKeepSixteenBitsAndRepeatEvery32K) {
    // A long write keeps only the low half, so the upper bytes read back as zero until a byte
    // write sets one.
    W(0x2808, 0x12345678);
    EXPECT_EQ(R(0x2808), 0x5678u);
    EXPECT_EQ(AM::ReadRegisterByte(0x2808), 0x78u);
    EXPECT_EQ(AM::ReadRegisterByte(0x2809), 0x56u);
    EXPECT_EQ(AM::ReadRegisterByte(0x280A), 0u);
    // The window repeats within its 64 KB page.
    EXPECT_EQ(R(0x8000 + 0x2808), 0x5678u);
    // A byte write replaces one byte of the slot, upper half included.
    AM::WriteRegisterByte(0x280B, 0xAB);
    // Offset 3 is the top byte of the little-endian slot, so 0xAB lands in bits 24-31. The word
    // write that follows replaces bits 0-15 only and leaves it there.
    EXPECT_EQ(R(0x2808), 0xAB005678u);
    AM::WriteRegisterWord(0x2808, 0x1111);
    EXPECT_EQ(R(0x2808), 0xAB001111u);
    EXPECT_EQ(AM::ReadRegisterWord(0x280A), 0xAB00u);
}

TEST_F(AicaMmapTest, DefaultsAfterPreparation) {
    EXPECT_EQ(Reg(MVOL_REG), 0x00F0u);
    EXPECT_EQ(Reg(ARMRST), 0x301u);  // composite cable, ARM7 held
    EXPECT_EQ(Reg(SCIPD), 0x200u);
    EXPECT_EQ(Reg(MCIPD), 0x200u);
    // The three registers each hold one bit of a source's level. Timer A, bit 6, has 0, 1, 0 from
    // SCILV0 up, which is level 2; DMA end, bit 4, has 1, 1, 0, which is level 3.
    EXPECT_EQ(Reg(SCILV0), 0x18u);
    EXPECT_EQ(Reg(SCILV1), 0x50u);
    EXPECT_EQ(Reg(SCILV2), 0x08u);
}

TEST_F(AicaMmapTest, WaveRamWidthsAndWrapAtTheEnd) {
    // The byte at 0x104 stays zero, and the unaligned read below takes it as its top byte.
    AM::WriteWaveLong(0x100, 0x11223344);
    EXPECT_EQ(AM::ReadWaveByte(0x100), 0x44u);
    EXPECT_EQ(AM::ReadWaveWord(0x102), 0x1122u);
    // Unaligned accesses take consecutive bytes.
    EXPECT_EQ(AM::ReadWaveLong(0x101), 0x00112233u);
    // Addresses are masked into the 2 MB, and bytes past the end wrap to 0.
    EXPECT_EQ(AM::ReadWaveLong(0x00800100), 0x11223344u);
    AM::WriteWaveLong(0x1FFFFE, 0xAABBCCDD);
    EXPECT_EQ(g_WaveRam[0x1FFFFE], 0xDD);
    EXPECT_EQ(g_WaveRam[0x1FFFFF], 0xCC);
    EXPECT_EQ(g_WaveRam[0], 0xBB);
    EXPECT_EQ(g_WaveRam[1], 0xAA);
    // Mask and wrap together: 0x3FFFFE becomes 0x1FFFFE, then the last two bytes come from
    // addresses 0 and 1.
    EXPECT_EQ(AM::ReadWaveLong(0x3FFFFE), 0xAABBCCDDu);
    AM::WriteWaveWord(0x1FFFFF, 0x5566);
    EXPECT_EQ(g_WaveRam[0x1FFFFF], 0x66);
    EXPECT_EQ(g_WaveRam[0], 0x55);
    uint32_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 16 bytes fit before the end, so values 1 to 4 go there and 5 to 8 continue from address 0.
    AM::WriteWaveBlock(0x1FFFF0, block);
    EXPECT_EQ(AM::ReadWaveLong(0x1FFFFC), 4u);
    EXPECT_EQ(AM::ReadWaveLong(0), 5u);
    EXPECT_EQ(AM::ReadWaveLong(0xC), 8u);
}

TEST_F(AicaMmapTest, Sh4SeesTheSoundPagesInEveryRegion) {
    ::MMAP::Write32(0xA0800010, 0xCAFEBABE);
    EXPECT_EQ(AM::ReadWaveLong(0x10), 0xCAFEBABEu);
    EXPECT_EQ(::MMAP::Read16(0x00800012), 0xCAFEu);
    EXPECT_EQ(::MMAP::Read8(0x809FFFFF), 0u);
    ::MMAP::Write8(0xA09FFFFF, 0x5A);
    EXPECT_EQ(g_WaveRam[0x1FFFFF], 0x5A);
    ::MMAP::Write32(0xA0702808, 0x1234);
    EXPECT_EQ(Reg(0x2808), 0x1234u);
    EXPECT_EQ(::MMAP::Read32(0x80702808), 0x1234u);
    EXPECT_EQ(::MMAP::Read8(0x00702809), 0x12u);
    // Only the last long differs, so finding 7 at 0x20 + 28 = 0x3C shows the block arrived whole
    // and in order.
    uint32_t block[8] = {9, 9, 9, 9, 9, 9, 9, 7};
    ::MMAP::WriteBlock32(0xA0800020, block);
    EXPECT_EQ(AM::ReadWaveLong(0x3C), 7u);
}

TEST_F(AicaMmapTest, ArmSeesWaveRamBelowAndRegistersFromBit23) {
    AM::ArmWriteLong(0x000040, 0x01020304);
    EXPECT_EQ(AM::ReadWaveLong(0x40), 0x01020304u);
    EXPECT_EQ(AM::ArmReadByte(0x000041), 0x03u);
    AM::ArmWriteLong(0x802808, 0xFFFF1234);
    EXPECT_EQ(Reg(0x2808), 0x1234u);
    AM::ArmWriteByte(0x802809, 0x99);
    EXPECT_EQ(AM::ArmReadLong(0x802808), 0x9934u);
    EXPECT_EQ(AM::ArmReadByte(0x802809), 0x99u);
    // The highest address below bit 23 still reaches wave RAM, masked to its last byte.
    AM::ArmWriteByte(0x7FFFFF, 0x42);
    EXPECT_EQ(g_WaveRam[0x1FFFFF], 0x42);

    // The position monitor through the register window, wave RAM below.
    AM::WriteWaveLong(0x2814, 0x77777777);
    Ch(5).flags = CH_PLAYING;
    // Positions are 24.8 fixed point; the monitor shows the whole samples only.
    Ch(5).position = 300 << 8;
    W(MSLC_REG, 5 << 8);
    EXPECT_EQ(AM::ArmReadLong(0x800000 + 0x2814), 300u);
    EXPECT_EQ(AM::ArmReadLong(0x002814), 0x77777777u);
}

TEST_F(AicaMmapTest, MonitorShowsTheSelectedChannelAndClearsLoopEndOnce) {
    W(MSLC_REG, 9 << 8);
    AicaChannelState& ch = Ch(9);
    ch.flags = CH_PLAYING | CH_SOUNDING | CH_LOOP_END;
    ch.envelopeLevel = 0x155;
    ch.envelopeState = ENV_DECAY2;
    ch.position = (1234 << 8) | 0x80;
    // Bit 15 reports the loop end and the read clears it, so the same read repeated lacks 0x8000.
    // The envelope state sits in bits 13-14, the level below.
    EXPECT_EQ(R(MONITOR_EG), 0x8000u | (2u << 13) | 0x155u);
    EXPECT_EQ(R(MONITOR_EG), (2u << 13) | 0x155u);
    EXPECT_EQ(R(MONITOR_CA), 1234u);
    // Silent and stopped: level reads 0x1FFF and position 0.
    ch.flags = 0;
    ch.envelopeState = ENV_RELEASE;
    // The stored level is still 0x155 and the position still 1234, so these values come from the
    // channel's state. The high byte of 0x7FFF is 0x7F.
    EXPECT_EQ(AM::ReadRegisterByte(MONITOR_EG + 1), ((3u << 13) | 0x1FFFu) >> 8);
    EXPECT_EQ(R(MONITOR_CA), 0u);
}

TEST_F(AicaMmapTest, KeyOnExecuteClearsItsBitAndKeysEveryChannel) {
    ChannelReg(2, 0x00, 0x4000);  // KYONB of channel 2, no KYONEX yet
    EXPECT_EQ(Ch(2).flags & CH_KEYED, 0u);
    ChannelReg(1, 0x00, 0x8000);  // KYONEX written through channel 1
    // Channel registers are 0x80 apart, so this is channel 1's register 0. KYONEX has dropped out,
    // and without KYONB that channel stays unkeyed.
    EXPECT_EQ(Reg(0x0080), 0u);
    EXPECT_NE(Ch(2).flags & CH_KEYED, 0u);
    EXPECT_EQ(Ch(1).flags & CH_KEYED, 0u);
}

TEST_F(AicaMmapTest, PendingRegistersOnlyTakeTheSoftwareRequest) {
    // Bits 0 and 6 are ignored; only bit 5 (0x20) can be set by writing here.
    W(SCIPD, 0x0041);
    EXPECT_EQ(Reg(SCIPD), 0x200u);
    W(SCIPD, 0x0020);
    EXPECT_EQ(Reg(SCIPD), 0x220u);
    W(MCIPD, 0x00C1);
    EXPECT_EQ(Reg(MCIPD), 0x200u);
    W(MCIPD, 0x0020);
    EXPECT_EQ(Reg(MCIPD), 0x220u);
    W(SCIRE, 0xFFFF);
    EXPECT_EQ(Reg(SCIPD), 0x200u);
    W(MCIRE, 0xFFFF);
    EXPECT_EQ(Reg(MCIPD), 0x200u);
}

TEST_F(AicaMmapTest, ReleasingTheArmRewritesABranchBelowZero) {
    AM::WriteWaveLong(0, 0xEAFFFFF8);
    W(ARMRST, 0x301);  // bit 0 unchanged: nothing happens
    EXPECT_EQ(AM::ReadWaveLong(0), 0xEAFFFFF8u);
    // Clearing bit 0 releases the ARM7. The branch offset of -8 words aims at 0 + 8 - 32 = -24;
    // the rewritten -2 words gives 0 + 8 - 8 = 0, a branch to itself.
    W(ARMRST, 0x300);
    EXPECT_EQ(AM::ReadWaveLong(0), 0xEAFFFFFEu);
    // This word is a MOV, not a branch, so release must leave it alone. Bit 0 has to be set again
    // first, since only its change from 1 to 0 acts.
    AM::WriteWaveLong(0, 0xE3A00000);
    W(ARMRST, 0x301);
    W(ARMRST, 0x300);
    EXPECT_EQ(AM::ReadWaveLong(0), 0xE3A00000u);
}

TEST_F(AicaMmapTest, ClockReadsLocalTimeFrom1950AndIgnoresWrites) {
    tzset();
    // timezone, filled in by tzset, counts seconds west of UTC. The constant is 1950 to 1970: 7305
    // days of 86400 seconds.
    int64_t expect = int64_t(std::time(nullptr)) - int64_t(timezone) + 631152000;
    uint32_t high = ::MMAP::Read32(0xA0710000);
    uint32_t low = ::MMAP::Read32(0xA0710004);
    int64_t got = int64_t(high) << 16 | low;
    // The clock is read after the expected time was taken, so it may be up to 2 seconds ahead but
    // not behind.
    EXPECT_LE(got - expect, 2);
    EXPECT_GE(got - expect, 0);
    EXPECT_EQ(::MMAP::Read32(0xA0710008), 0u);
    ::MMAP::Write32(0xA0710000, 0);
    ::MMAP::Write32(0xA0710004, 0);
    uint32_t high2 = ::MMAP::Read32(0xA0710000);
    // The high half changes only every 65536 seconds, so a stored zero would show here.
    EXPECT_EQ(high2, high);
}

}  // namespace
