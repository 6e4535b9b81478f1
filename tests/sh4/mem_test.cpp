// Integer data-transfer forms: loads with sign extension, post-increment and
// pre-decrement including Rn = Rm, indexed, displacement, GBR and
// PC-relative addressing, and the byte read-modify-write forms.
#include "guest_inputs.h"

using namespace sh4test;

namespace {

uint8_t Pattern(uint32_t i) { return MemPattern(i); }
uint32_t PatternWord(uint32_t i) { return Pattern(i) | (Pattern(i + 1) << 8); }
uint32_t PatternLong(uint32_t i) { return PatternWord(i) | (PatternWord(i + 2) << 16); }
uint32_t SignByte(uint32_t v) { return uint32_t(int32_t(int8_t(v))); }
uint32_t SignWord(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }
uint8_t Byte(uint32_t a) { return MMAP::g_Ram[RamOffset(a)]; }
uint32_t Word(uint32_t a) { return Byte(a) | (Byte(a + 1) << 8); }

class DataTransfer : public OnEveryCore<> {};
SH4_TEST_ON_EVERY_CORE(DataTransfer);

TEST_P(DataTransfer, EveryFormOnAKnownPattern) {
    LoadGuest("mem");
    MemInput().Store();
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

// Single instructions at the edges of RAM: the last bytes, the 16 MB mirror,
// misaligned addresses and the P0 alias all reach the same RAM bytes as the
// page handlers do; stores to a piece holding translated code run the write
// watch; user-mode accesses to P1 raise an address error.
class RamEdges : public Sh4Fixture {
protected:
    static constexpr uint32_t CODE = 0x8C020000;

    void Run(uint16_t opcode) {
        Poke16(CODE, opcode);
        StartAt(CODE);
        SH4::Step();
    }
    // Bytes at both ends of RAM, where the edge cases land.
    std::vector<uint8_t> Edges() {
        std::vector<uint8_t> v(MMAP::g_Ram, MMAP::g_Ram + 16);
        v.insert(v.end(), MMAP::g_Ram + MMAP::RAM_SIZE - 16, MMAP::g_Ram + MMAP::RAM_SIZE);
        return v;
    }
    void FillEdges() {
        for (uint32_t i = 0; i < 16; ++i) {
            MMAP::g_Ram[i] = Pattern(i);
            MMAP::g_Ram[MMAP::RAM_SIZE - 16 + i] = Pattern(100 + i);
        }
    }
};

const uint32_t kEdgeAddresses[] = {0x8CFFFFFC, 0x8CFFFFFD, 0x8CFFFFFE, 0x8CFFFFFF, 0x8D000000, 0x8D000002,
                                   0x8DFFFFFF, 0x8FFFFFFC, 0xACFFFFFE, 0x0CFFFFFC, 0x0F000001, 0x0DFFFFFF};

TEST_F(RamEdges, LoadsMatchThePageHandlers) {
    struct Form {
        uint16_t opcode;  // @R1 -> R0
        int size;
    } forms[] = {{0x6010, 1}, {0x6011, 2}, {0x6012, 4}, {0x6016, 4}};
    for (const Form& f : forms)
        for (uint32_t a : kEdgeAddresses) {
            FillEdges();
            uint32_t expect = f.size == 1   ? SignByte(MMAP::Read8(a))
                              : f.size == 2 ? SignWord(MMAP::Read16(a))
                                            : MMAP::Read32(a);
            g_Sh4Registers.R[1] = a;
            g_Sh4Registers.R[0] = 0x5A5A5A5A;
            Run(f.opcode);
            EXPECT_EQ(g_Sh4Registers.R[0], expect) << std::hex << "opcode " << f.opcode << " at " << a;
            EXPECT_EQ(g_Sh4Registers.R[1], f.opcode == 0x6016 ? a + 4 : a) << std::hex << "at " << a;
        }
}

TEST_F(RamEdges, StoresMatchThePageHandlers) {
    struct Form {
        uint16_t opcode;  // R0 -> @R1 or @-R1
        int size;
        uint32_t decrement;
    } forms[] = {{0x2100, 1, 0}, {0x2101, 2, 0}, {0x2102, 4, 0}, {0x2106, 4, 4}};
    for (const Form& f : forms)
        for (uint32_t a : kEdgeAddresses) {
            const uint32_t value = 0xC3A5F00F;
            FillEdges();
            uint32_t target = a - f.decrement;
            if (f.size == 1) MMAP::Write8(target, value & 0xFF);
            else if (f.size == 2) MMAP::Write16(target, value & 0xFFFF);
            else MMAP::Write32(target, value);
            std::vector<uint8_t> expect = Edges();
            FillEdges();
            g_Sh4Registers.R[0] = value;
            g_Sh4Registers.R[1] = a;
            Run(f.opcode);
            EXPECT_EQ(Edges(), expect) << std::hex << "opcode " << f.opcode << " at " << a;
            EXPECT_EQ(g_Sh4Registers.R[1], target);
        }
}

// FMOV with SZ = 1 moves a pair; at the last long of RAM the second word
// lies in the mirror, at offset 0.
TEST_F(RamEdges, FloatingPairWrapsIntoTheMirror) {
    FillEdges();
    SH4::WriteFPSCR(0x00100000);  // SZ
    g_Sh4Registers.R[1] = 0x8CFFFFFC;
    Run(0xF018);  // FMOV @R1,DR0
    EXPECT_EQ(g_Sh4Registers.FR[1], MMAP::Read32(0x8CFFFFFC)) << "FR0 from the lower address";
    EXPECT_EQ(g_Sh4Registers.FR[0], MMAP::Read32(0x8D000000)) << "FR1 from the mirror";
    g_Sh4Registers.FR[1] = 0x11111111;
    g_Sh4Registers.FR[0] = 0x22222222;
    Run(0xF10A);  // FMOV DR0,@R1
    EXPECT_EQ(Peek32(0x8CFFFFFC), 0x11111111u);
    EXPECT_EQ(Peek32(0x8C000000), 0x22222222u);
    SH4::WriteFPSCR(0);
    g_Sh4Registers.R[1] = 0x8DFFFFFF;
    Run(0xF018);  // FMOV.S @R1,FR0: aligned down as the long handler does
    EXPECT_EQ(g_Sh4Registers.FR[1], 0x11111111u);
}

TEST_F(RamEdges, StoreOverTranslatedCodeRunsTheWriteWatch) {
    const uint32_t a = 0x8C0F0010, o = RamOffset(a);
    MMAP::MarkCode(int32_t(o), 8);
    Poke32(a, 0x12345678);
    g_Sh4Registers.R[1] = a;
    g_Sh4Registers.R[0] = 0x12345678;
    Run(0x2102);  // the same value: the watch keeps the block
    EXPECT_EQ(MMAP::g_CodeMarks[o], 1);
    g_Sh4Registers.R[0] = 0x9ABCDEF0;
    Run(0x2102);
    EXPECT_EQ(Peek32(a), 0x9ABCDEF0u);
    EXPECT_EQ(MMAP::g_CodeMarks[o], 0) << "the block's marks are gone";
    EXPECT_EQ(MMAP::g_CodePageMap[o >> 10].flags & 1, 0u);
}

TEST_F(RamEdges, UserModeAccessToP1RaisesAddressError) {
    Poke32(0x8C100000, 0xDEADBEEF);
    Poke16(0x0C020000, 0x6892);  // MOV.L @R9,R8 (unbanked), fetched through the P0 alias
    StartAt(0x0C020000);
    SH4::WriteSR(0x000000F0);  // user mode
    g_Sh4Registers.R[9] = 0x8C100000;
    g_Sh4Registers.R[8] = 7;
    SH4::Step();
    EXPECT_EQ(g_Sh4Registers.R[8], 7u);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x0E0u);
}

}  // namespace
