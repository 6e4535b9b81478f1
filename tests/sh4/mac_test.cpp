// MAC.L and MAC.W with and without saturation, against accumulations
// computed here with wide integers.
#include <array>

#include "guest_inputs.h"

using namespace sh4test;

namespace {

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
    const std::vector<MacCase> cases = MacCases();
    const MacInput input = MakeMacInput(cases);
    const auto& pointers = input.pointers;
    const uint32_t data = input.sameRegister;
    input.input.Store();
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
    EXPECT_EQ(Output(o + 1), 42u) << "MAC.L @Rn+,@Rn+ reads the longs at A and A + 4 (6 * 7)";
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
