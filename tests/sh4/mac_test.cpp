// MAC.L and MAC.W with and without saturation, against accumulations
// computed here with wide integers.
#include <array>

#include "harness.h"

using namespace sh4test;

namespace {

struct MacCase {
    uint32_t kind;  // 0 MAC.L, 1 MAC.W
    uint32_t s;
    uint32_t mach, macl;
    std::vector<int32_t> a, b;
};

// Reference: S = 0 accumulates in 64 bits. S = 1: MAC.L keeps a 48-bit
// signed accumulator (MACH's low 16 bits, unsigned, above MACL) clamped after
// every step to [-2^47, 2^47 - 1] as MACH 0x8000/MACL 0 or MACH 0x7FFF/MACL
// all ones; MAC.W clamps MACL to 32 bits and leaves MACH alone.
std::array<uint32_t, 2> Reference(const MacCase& c) {
    uint32_t mach = c.mach, macl = c.macl;
    for (size_t i = 0; i < c.a.size(); ++i) {
        int64_t p = c.kind == 0 ? int64_t(c.a[i]) * c.b[i] : int64_t(int16_t(c.a[i])) * int16_t(c.b[i]);
        if (!c.s) {
            uint64_t acc = (uint64_t(mach) << 32 | macl) + uint64_t(p);
            mach = uint32_t(acc >> 32);
            macl = uint32_t(acc);
        } else if (c.kind == 0) {
            int64_t acc = int64_t(uint64_t(mach & 0xFFFF) << 32 | macl) + p;
            const int64_t lo = -(int64_t(1) << 47), hi = (int64_t(1) << 47) - 1;
            if (acc < lo) {
                mach = 0x8000;
                macl = 0;
            } else if (acc > hi) {
                mach = 0x7FFF;
                macl = 0xFFFFFFFF;
            } else {
                mach = uint32_t(int32_t(int64_t(acc) >> 32));
                macl = uint32_t(int64_t(acc));
            }
        } else {
            int64_t acc = int64_t(int32_t(macl)) + p;
            acc = acc < INT32_MIN ? INT32_MIN : acc > INT32_MAX ? INT32_MAX : acc;
            macl = uint32_t(int32_t(acc));
        }
    }
    return {mach, macl};
}

class MultiplyAccumulate : public OnEveryCore<> {};
SH4_TEST_ON_EVERY_CORE(MultiplyAccumulate);

TEST_P(MultiplyAccumulate, SaturatingAndWrappingAccumulation) {
    LoadGuest("mac");
    const int32_t big = 0x7FFFFFFF, small = INT32_MIN;
    std::vector<MacCase> cases = {
        {0, 0, 0, 0, {3, -4, 100000, big}, {5, 6, 300000, big}},
        {0, 0, 0xFFFFFFFF, 0xFFFFFFFF, {small, small}, {small, 1}},
        // High word 0x7FFF plus one more positive product saturates.
        {0, 1, 0x00007FFF, 0x00000000, {0x10000}, {0x10000}},
        {0, 1, 0x00007FFF, 0xFFFFFFFF, {1}, {1}},
        // MACH 0x8000 enters as +2^47, so one negative product brings it back in range.
        {0, 1, 0x00008000, 0x00000000, {-1}, {1}},
        {0, 1, 0, 0, {big, big, big, big}, {big, big, big, big}},
        {0, 1, 0, 0, {small, small, small}, {big, big, big}},
        // A negative high word left by an earlier MAC.L enters as its low 16 bits.
        {0, 1, 0xFFFF8000, 0x00000000, {1}, {1}},
        {0, 1, 0xFFFFFFFF, 0xFFFFFFF0, {2}, {3}},
        {0, 1, 0, 0, {-7, 5}, {9, -3}},
        {1, 0, 0, 0, {-32768, 32767, 1234}, {-32768, -32768, -5}},
        {1, 0, 0xFFFFFFFF, 0xFFFFFFFF, {1}, {1}},
        {1, 1, 0x12345678, 0x7FFFFFF0, {100}, {100}},
        {1, 1, 0xABCDEF01, 0x80000010, {-100}, {100}},
        {1, 1, 0, 0x40000000, {-32768, -32768, -32768}, {-32768, -32768, -32768}},
        {1, 1, 0, 0, {-300, 20}, {7, 11}},
    };
    std::vector<uint32_t> in = {uint32_t(cases.size())};
    uint32_t data = INPUT + 0x4000;
    std::vector<std::array<uint32_t, 2>> pointers;
    for (auto& c : cases) {
        uint32_t size = c.kind == 0 ? 4 : 2;
        uint32_t pa = data, pb = data + 0x100;
        for (size_t i = 0; i < c.a.size(); ++i) {
            if (size == 4) {
                Poke32(pa + 4 * uint32_t(i), uint32_t(c.a[i]));
                Poke32(pb + 4 * uint32_t(i), uint32_t(c.b[i]));
            } else {
                Poke16(pa + 2 * uint32_t(i), uint16_t(c.a[i]));
                Poke16(pb + 2 * uint32_t(i), uint16_t(c.b[i]));
            }
        }
        in.insert(in.end(), {c.kind, c.s, c.mach, c.macl, uint32_t(c.a.size()), pa, pb});
        pointers.push_back({pa + size * uint32_t(c.a.size()), pb + size * uint32_t(c.b.size())});
        data += 0x200;
    }
    // MAC.L @Rn+,@Rn+ reads the longs at A and A + 4 (6 * 7), and Rn
    // advances by 8.
    Poke32(data, 6);
    Poke32(data + 4, 7);
    in.push_back(data);
    for (size_t i = 0; i < in.size(); ++i) Poke32(INPUT + 4 * uint32_t(i), in[i]);
    ASSERT_GT(RunUntilSleep(), 0);

    for (size_t i = 0; i < cases.size(); ++i) {
        auto want = Reference(cases[i]);
        EXPECT_EQ(Output(4 * uint32_t(i)), want[0]) << "MACH, case " << i;
        EXPECT_EQ(Output(4 * uint32_t(i) + 1), want[1]) << "MACL, case " << i;
        EXPECT_EQ(Output(4 * uint32_t(i) + 2), pointers[i][0]) << "Rm, case " << i;
        EXPECT_EQ(Output(4 * uint32_t(i) + 3), pointers[i][1]) << "Rn, case " << i;
    }
    uint32_t o = 4 * uint32_t(cases.size());
    EXPECT_EQ(Output(o), 0u);
    EXPECT_EQ(Output(o + 1), 42u);
    EXPECT_EQ(Output(o + 2), data + 8) << "Rn advances by 8 when m = n";
    // The saturation limits of the 48-bit accumulator.
    EXPECT_EQ(Output(8), 0x7FFFu);
    EXPECT_EQ(Output(9), 0xFFFFFFFFu);
    EXPECT_EQ(Output(16), 0x7FFFu);
    EXPECT_EQ(Output(17), 0xFFFFFFFFu);
    // Negative overflow gives MACH 0x8000, MACL 0.
    EXPECT_EQ(Output(24), 0x8000u);
    EXPECT_EQ(Output(25), 0u);
}

}  // namespace
