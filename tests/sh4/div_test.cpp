// DIV0U/DIV0S/DIV1 step division: the manual's routines against quotients
// computed here, and single DIV1 steps against the manual's case analysis.
#include <array>

#include "harness.h"

using namespace sh4test;

namespace {

// One DIV1 step as the architecture manual writes it, case by case.
void Div1Ref(uint32_t& rn, uint32_t rm, uint32_t& q, uint32_t m, uint32_t& t) {
    uint32_t oldQ = q;
    q = rn >> 31;
    uint32_t divisor = rm;
    rn = (rn << 1) | t;
    uint32_t before = rn;
    uint32_t tmp1;
    if (oldQ == 0 && m == 0) {
        rn -= divisor;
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
    const uint32_t divisors[] = {1, 2, 3, 7, 10, 0x7F, 0xFFFF, 0x10000, 0x12345, 0x7FFFFFFF, 0x80000000,
                                 0xFFFFFFFE, 0xFFFFFFFF};
    const uint64_t dividends[] = {0, 1, 5, 100, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCull,
                                  0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xDEADBEEFCAFEull};
    std::vector<uint32_t> in;
    std::vector<uint32_t> wantU;
    std::vector<std::array<uint64_t, 2>> unsignedCases;
    for (uint32_t d : divisors)
        for (uint64_t n : dividends)
            if ((n >> 32) < d) unsignedCases.push_back({n, d});  // quotient fits 32 bits
    in.push_back(uint32_t(unsignedCases.size()));
    for (auto& c : unsignedCases) {
        in.push_back(uint32_t(c[0] >> 32));
        in.push_back(uint32_t(c[0]));
        in.push_back(uint32_t(c[1]));
        wantU.push_back(uint32_t(c[0] / c[1]));
    }
    const int32_t sdivs[] = {1, -1, 2, -2, 3, -3, 7, -7, 1000, -1000, 0x7FFFFFFF, INT32_MIN, 0x10000, -0x10000};
    const int32_t snums[] = {0, 1, -1, 6, -6, 7, -7, 100, -100, 12345678, -12345678, INT32_MAX, INT32_MIN,
                             INT32_MIN + 1};
    std::vector<uint32_t> wantS;
    std::vector<std::array<int32_t, 2>> signedCases;
    for (int32_t d : sdivs)
        for (int32_t n : snums)
            if (!(n == INT32_MIN && d == -1)) signedCases.push_back({n, d});
    in.push_back(uint32_t(signedCases.size()));
    for (auto& c : signedCases) {
        in.push_back(uint32_t(c[0]));
        in.push_back(uint32_t(c[1]));
        wantS.push_back(uint32_t(int32_t(int64_t(c[0]) / c[1])));  // truncates toward zero
    }
    const uint32_t stepValues[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xC0000001};
    std::vector<std::array<uint32_t, 3>> steps;
    for (uint32_t rn : stepValues)
        for (uint32_t rm : stepValues)
            for (uint32_t qmt = 0; qmt < 8; ++qmt)
                steps.push_back({rn, rm, 0x700000F0u | (qmt & 1) | ((qmt & 2) << 7) | ((qmt & 4) << 7)});
    in.push_back(uint32_t(steps.size()));
    for (auto& s : steps) in.insert(in.end(), s.begin(), s.end());
    WriteInput(in);
    ASSERT_GT(RunUntilSleep(), 0);

    uint32_t out = 0;
    for (size_t i = 0; i < unsignedCases.size(); ++i, ++out)
        EXPECT_EQ(Output(out), wantU[i]) << std::hex << "0x" << unsignedCases[i][0] << " / 0x" << unsignedCases[i][1];
    for (size_t i = 0; i < signedCases.size(); ++i, ++out)
        EXPECT_EQ(Output(out), wantS[i]) << signedCases[i][0] << " / " << signedCases[i][1];
    for (auto& s : steps) {
        for (int same = 0; same < 2; ++same) {
            uint32_t rn = s[0], q = (s[2] >> 8) & 1, m = (s[2] >> 9) & 1, t = s[2] & 1;
            Div1Ref(rn, same ? s[0] : s[1], q, m, t);
            uint32_t sr = Output(out + 1);
            EXPECT_EQ(Output(out), rn) << std::hex << "rn=0x" << s[0] << " rm=0x" << s[1] << " sr=0x" << s[2] << " same=" << same;
            EXPECT_EQ(sr & 0x301, (q << 8) | (m << 9) | t) << std::hex << "rn=0x" << s[0] << " rm=0x" << s[1] << " sr=0x" << s[2];
            out += 2;
        }
    }
}

}  // namespace
