// DIV0U/DIV0S/DIV1 step division: the manual's routines against quotients
// computed here, and single DIV1 steps against the manual's case analysis.
#include <array>

#include "guest_inputs.h"

using namespace sh4test;

namespace {

// One DIV1 step as the architecture manual writes it, case by case.
void Div1Ref(uint32_t& rn, uint32_t rm, uint32_t& q, uint32_t m, uint32_t& t) {
    // Q from the previous step decides between adding and subtracting, so it is saved before the
    // bit shifted out of rn replaces it.
    uint32_t oldQ = q;
    q = rn >> 31;
    uint32_t divisor = rm;
    rn = (rn << 1) | t;
    uint32_t before = rn;
    uint32_t tmp1;
    if (oldQ == 0 && m == 0) {
        rn -= divisor;
        // A difference larger than the value before it means a borrow. With rn=0x80000000, rm=1
        // and Q, M, T all 0, q takes the 1 shifted out, rn becomes 0 and wraps to 0xFFFFFFFF, so
        // tmp1 is 1, Q ends as 0 and T as 1.
        tmp1 = rn > before;
        q = q == 0 ? tmp1 : (tmp1 == 0);
    } else if (oldQ == 0 && m == 1) {
        rn += divisor;
        tmp1 = rn < before;
        q = q == 0 ? (tmp1 == 0) : tmp1;
    } else if (oldQ == 1 && m == 0) {
        rn += divisor;
        tmp1 = rn < before;
        q = q == 0 ? tmp1 : (tmp1 == 0);
    } else {
        rn -= divisor;
        tmp1 = rn > before;
        q = q == 0 ? (tmp1 == 0) : tmp1;
    }
    t = q == m;
}

class Division : public OnEveryCore<> {};
SH4_TEST_ON_EVERY_CORE(Division);

TEST_P(Division, RoutinesMatchReferenceQuotients) {
    LoadGuest("div");
    const DivCases cases = MakeDivCases();
    cases.Input().Store();
    ASSERT_GT(RunUntilSleep(), 0);

    // Results are read in the order of the input groups: one word per division, then Rn and SR per
    // step, first with two registers and then with rn as its own divisor.
    uint32_t out = 0;
    for (auto& c : cases.unsignedCases)
        EXPECT_EQ(Output(out++), uint32_t(c[0] / c[1])) << std::hex << "0x" << c[0] << " / 0x" << c[1];
    for (auto& c : cases.signedCases)  // truncates toward zero
        EXPECT_EQ(Output(out++), uint32_t(int32_t(int64_t(c[0]) / c[1]))) << c[0] << " / " << c[1];
    for (auto& s : cases.steps) {
        for (int same = 0; same < 2; ++same) {
            uint32_t rn = s[0], q = (s[2] >> 8) & 1, m = (s[2] >> 9) & 1, t = s[2] & 1;
            // rm is passed by value, so with same=1 the divisor is rn as it was before the shift.
            Div1Ref(rn, same ? s[0] : s[1], q, m, t);
            uint32_t sr = Output(out + 1);
            EXPECT_EQ(Output(out), rn) << std::hex << "rn=0x" << s[0] << " rm=0x" << s[1] << " sr=0x" << s[2] << " same=" << same;
            EXPECT_EQ(sr & 0x301, (q << 8) | (m << 9) | t) << std::hex << "rn=0x" << s[0] << " rm=0x" << s[1] << " sr=0x" << s[2];
            out += 2;
        }
    }
}

}  // namespace
