// Integer data-transfer forms: loads with sign extension, post-increment and
// pre-decrement including Rn = Rm, indexed, displacement, GBR and
// PC-relative addressing, and the byte read-modify-write forms.
#include "harness.h"

using namespace sh4test;

namespace {

uint8_t Pattern(uint32_t i) { return uint8_t(i * 37 + 0x85); }
uint32_t PatternWord(uint32_t i) { return Pattern(i) | (Pattern(i + 1) << 8); }
uint32_t PatternLong(uint32_t i) { return PatternWord(i) | (PatternWord(i + 2) << 16); }
uint32_t SignByte(uint32_t v) { return uint32_t(int32_t(int8_t(v))); }
uint32_t SignWord(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }
uint8_t Byte(uint32_t a) { return MMAP::g_Ram[RamOffset(a)]; }
uint32_t Word(uint32_t a) { return Byte(a) | (Byte(a + 1) << 8); }

class DataTransfer : public Sh4Fixture {};

TEST_F(DataTransfer, EveryFormOnAKnownPattern) {
    LoadGuest("mem");
    for (uint32_t i = 0; i < 0x200; ++i) MMAP::g_Ram[RamOffset(INPUT + i)] = Pattern(i);
    ASSERT_GT(RunUntilSleep(), 0);

    const uint32_t in = INPUT, st = INPUT + 0x100;
    uint32_t expect[] = {
        SignByte(Pattern(0)), SignWord(PatternWord(0)), PatternLong(0),
        SignByte(Pattern(0)), in + 1, SignWord(PatternWord(0)), in + 2, PatternLong(0), in + 4,
        PatternLong(0),  // MOV.L @R1+,R1 keeps the loaded value
        SignByte(Pattern(5)), SignWord(PatternWord(6)), PatternLong(8), PatternLong(12),
        SignByte(Pattern(3)), SignWord(PatternWord(6)),
        SignByte(Pattern(9)), SignWord(PatternWord(10)), PatternLong(16),
        0xFFFF8765u, 0x11223344u, 0 /* MOVA, checked below */, 0xCAFEF00Du,
        st + 0x13, st + 0x10, st + 0x1C, st + 0x38,
        1, 0, 1, 0};
    for (uint32_t i = 0; i < sizeof(expect) / 4; ++i) {
        if (i == 21) {
            EXPECT_EQ(Peek32(Output(i)), 0x11223344u) << "MOVA points at the literal";
            EXPECT_EQ(Output(i) & 3, 0u);
            continue;
        }
        EXPECT_EQ(Output(i), expect[i]) << "output " << i;
    }
    EXPECT_EQ(Byte(st), 0x44);
    EXPECT_EQ(Word(st + 4), 0x3344u);
    EXPECT_EQ(Peek32(st + 8), 0x11223344u);
    EXPECT_EQ(Byte(st + 0x13), 0x44);
    EXPECT_EQ(Word(st + 0x10), 0x3344u);
    EXPECT_EQ(Peek32(st + 0x1C), 0x11223344u);
    EXPECT_EQ(Byte(st + 0x24), 0x44);
    EXPECT_EQ(Word(st + 0x26), 0x3344u);
    EXPECT_EQ(Peek32(st + 0x28), 0x11223344u);
    EXPECT_EQ(Peek32(st + 0x2C), 0x11223344u);
    EXPECT_EQ(Byte(st + 0x0F), 0x44);
    EXPECT_EQ(Word(st + 0x1A), 0x3344u);
    EXPECT_EQ(Byte(st + 0x30), 0x44);
    EXPECT_EQ(Word(st + 0x32), 0x3344u);
    EXPECT_EQ(Peek32(st + 0x34), 0x11223344u);
    EXPECT_EQ(Peek32(st + 0x38), st + 0x38) << "MOV.L R1,@-R1 stores R1 - 4";
    EXPECT_EQ(Peek32(st + 0x40), 0xCAFEF00Du);
    EXPECT_EQ(Byte(st + 0x50), 0x0F);
    EXPECT_EQ(Byte(st + 0x51), 0xC3);
    EXPECT_EQ(Byte(st + 0x52), 0x81);
    EXPECT_EQ(Byte(st + 0x53), 0xFF);
    EXPECT_EQ(Byte(st + 0x54), 0x80);
}

}  // namespace
