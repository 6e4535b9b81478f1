// Input records of the guest test programs, shared by the in-process tests
// and the boot-image runs of the real program: each generator gives the
// cases it encodes and the bytes the program finds from INPUT onwards.
#pragma once
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "harness.h"

namespace sh4test {

// Bytes from INPUT onwards, little-endian as in RAM.
struct GuestInput {
    std::vector<uint8_t> bytes;

    void Put(uint32_t address, const void* data, uint32_t size) {
        uint32_t at = address - INPUT;
        if (bytes.size() < at + size) bytes.resize(at + size, 0);
        std::memcpy(bytes.data() + at, data, size);
    }
    void Put8(uint32_t address, uint8_t v) { Put(address, &v, 1); }
    void Put16(uint32_t address, uint16_t v) { Put(address, &v, 2); }
    void Put32(uint32_t address, uint32_t v) { Put(address, &v, 4); }
    void Words(const std::vector<uint32_t>& w) {
        for (size_t i = 0; i < w.size(); ++i) Put32(INPUT + uint32_t(4 * i), w[i]);
    }
    // Writes the bytes into RAM at INPUT.
    void Store() const {
        if (!bytes.empty()) std::memcpy(MMAP::g_Ram + RamOffset(INPUT), bytes.data(), bytes.size());
    }
};

// int_arith: every pair of a table of edge values, with T clear and set.
inline const std::vector<uint32_t>& IntArithValues() {
    static const std::vector<uint32_t> v = {
        0,          1,          2,          0x7F,       0x80,       0xFF,       0x7FFF,     0x8000,     0xFFFF,
        0x10000,    0x12345678, 0x40000000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFF8000,
        31,         32,         33,         0xFFFFFFE0, 0xFFFFFFE1, 0xFFFFFFDF, 0x00FF00FF, 0xA5A5A5A5, 0x5AA5C3A5};
    return v;
}
// Records {a, b, t}.
inline std::vector<std::array<uint32_t, 3>> IntArithRecords() {
    std::vector<std::array<uint32_t, 3>> records;
    for (uint32_t a : IntArithValues())
        for (uint32_t b : IntArithValues())
            for (uint32_t t = 0; t < 2; ++t) records.push_back({a, b, t});
    return records;
}
// The record count, then the records.
inline GuestInput IntArithInput(const std::vector<std::array<uint32_t, 3>>& records) {
    std::vector<uint32_t> words = {uint32_t(records.size())};
    for (auto& r : records) words.insert(words.end(), r.begin(), r.end());
    GuestInput in;
    in.Words(words);
    return in;
}

// div: unsigned 64/32 divisions whose quotient fits 32 bits, signed 32/32
// divisions, and single DIV1 steps {rn, rm, SR with Q, M, T}.
struct DivCases {
    std::vector<std::array<uint64_t, 2>> unsignedCases;  // dividend, divisor
    std::vector<std::array<int32_t, 2>> signedCases;
    std::vector<std::array<uint32_t, 3>> steps;

    GuestInput Input() const {
        std::vector<uint32_t> w = {uint32_t(unsignedCases.size())};
        for (auto& c : unsignedCases) w.insert(w.end(), {uint32_t(c[0] >> 32), uint32_t(c[0]), uint32_t(c[1])});
        w.push_back(uint32_t(signedCases.size()));
        for (auto& c : signedCases) w.insert(w.end(), {uint32_t(c[0]), uint32_t(c[1])});
        w.push_back(uint32_t(steps.size()));
        for (auto& s : steps) w.insert(w.end(), s.begin(), s.end());
        GuestInput in;
        in.Words(w);
        return in;
    }
};
inline DivCases MakeDivCases() {
    DivCases d;
    const uint32_t divisors[] = {1, 2, 3, 7, 10, 0x7F, 0xFFFF, 0x10000, 0x12345, 0x7FFFFFFF, 0x80000000,
                                 0xFFFFFFFE, 0xFFFFFFFF};
    const uint64_t dividends[] = {0, 1, 5, 100, 0xFFFFFFFFull, 0x100000000ull, 0x123456789ABCull,
                                  0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0xDEADBEEFCAFEull};
    for (uint32_t v : divisors)
        for (uint64_t n : dividends)
            if ((n >> 32) < v) d.unsignedCases.push_back({n, v});
    const int32_t sdivs[] = {1, -1, 2, -2, 3, -3, 7, -7, 1000, -1000, 0x7FFFFFFF, INT32_MIN, 0x10000, -0x10000};
    const int32_t snums[] = {0, 1, -1, 6, -6, 7, -7, 100, -100, 12345678, -12345678, INT32_MAX, INT32_MIN,
                             INT32_MIN + 1};
    for (int32_t v : sdivs)
        for (int32_t n : snums)
            if (!(n == INT32_MIN && v == -1)) d.signedCases.push_back({n, v});
    const uint32_t stepValues[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678, 0xC0000001};
    for (uint32_t rn : stepValues)
        for (uint32_t rm : stepValues)
            for (uint32_t qmt = 0; qmt < 8; ++qmt)
                d.steps.push_back({rn, rm, 0x700000F0u | (qmt & 1) | ((qmt & 2) << 7) | ((qmt & 4) << 7)});
    return d;
}

// mac: runs of MAC.L or MAC.W from a starting MACH:MACL, with and without
// saturation.
struct MacCase {
    uint32_t kind;  // 0 MAC.L, 1 MAC.W
    uint32_t s;
    uint32_t mach, macl;
    std::vector<int32_t> a, b;
};
inline std::vector<MacCase> MacCases() {
    const int32_t big = 0x7FFFFFFF, small = INT32_MIN;
    return {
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
}
// Input: the case count, then {kind, s, mach, macl, n, a, b} per case with
// the operands at 0x200-byte slots from INPUT + 0x4000, then the address of
// the pair {6, 7} for MAC.L @Rn+,@Rn+ with m = n.
struct MacInput {
    GuestInput input;
    std::vector<std::array<uint32_t, 2>> pointers;  // Rm and Rn after each case
    uint32_t sameRegister = 0;                      // the pair for m = n
};
inline MacInput MakeMacInput(const std::vector<MacCase>& cases) {
    MacInput m;
    std::vector<uint32_t> in = {uint32_t(cases.size())};
    uint32_t data = INPUT + 0x4000;
    for (auto& c : cases) {
        uint32_t size = c.kind == 0 ? 4 : 2;
        uint32_t pa = data, pb = data + 0x100;
        for (size_t i = 0; i < c.a.size(); ++i) {
            if (size == 4) {
                m.input.Put32(pa + 4 * uint32_t(i), uint32_t(c.a[i]));
                m.input.Put32(pb + 4 * uint32_t(i), uint32_t(c.b[i]));
            } else {
                m.input.Put16(pa + 2 * uint32_t(i), uint16_t(c.a[i]));
                m.input.Put16(pb + 2 * uint32_t(i), uint16_t(c.b[i]));
            }
        }
        in.insert(in.end(), {c.kind, c.s, c.mach, c.macl, uint32_t(c.a.size()), pa, pb});
        m.pointers.push_back({pa + size * uint32_t(c.a.size()), pb + size * uint32_t(c.b.size())});
        data += 0x200;
    }
    m.input.Put32(data, 6);
    m.input.Put32(data + 4, 7);
    m.sameRegister = data;
    in.push_back(data);
    m.input.Words(in);
    return m;
}

// mem: a byte pattern over the first 0x200 bytes.
inline uint8_t MemPattern(uint32_t i) { return uint8_t(i * 37 + 0x85); }
inline GuestInput MemInput() {
    GuestInput in;
    for (uint32_t i = 0; i < 0x200; ++i) in.Put8(INPUT + i, MemPattern(i));
    return in;
}

// sysreg: a register-form and a memory-form value for each register.
inline std::vector<uint32_t> SysregWords() {
    std::vector<uint32_t> in;
    for (uint32_t i = 0; i < 20; ++i) in.push_back(0x10000001u * (i + 1) + 0x0100u * i);
    return in;
}
inline GuestInput SysregInput() {
    GuestInput in;
    in.Words(SysregWords());
    return in;
}

// fpu_single: records {a, b, c} over every pair of a table of singles.
inline const std::vector<float>& FpuSingleValues() {
    const float inf = std::numeric_limits<float>::infinity();
    static const std::vector<float> v = {
        0.0f, -0.0f, 1.0f, -1.0f, 2.5f, -2.5f, 3.0f, 0.1f, 1.0f / 3.0f, -7.75f, 1e-40f, -1e-40f,
        3.4028235e38f, 3.0e9f, -3.0e9f, 2147483648.0f, -2147483648.0f, 2147483520.0f, 16777217.0f,
        1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 123456.789f,
    };
    return v;
}
struct FpuSingleRecords {
    std::vector<float> a, b, c;

    GuestInput Input() const {
        std::vector<uint32_t> w = {uint32_t(a.size())};
        for (size_t k = 0; k < a.size(); ++k)
            for (float f : {a[k], b[k], c[k]}) w.push_back(std::bit_cast<uint32_t>(f));
        GuestInput in;
        in.Words(w);
        return in;
    }
};
inline FpuSingleRecords MakeFpuSingleRecords() {
    const std::vector<float>& vals = FpuSingleValues();
    FpuSingleRecords r;
    for (size_t i = 0; i < vals.size(); ++i)
        for (size_t j = 0; j < vals.size(); ++j) {
            r.a.push_back(vals[i]);
            r.b.push_back(vals[j]);
            r.c.push_back(vals[(i + j + 3) % vals.size()]);
        }
    return r;
}

// fpu_double: records {a, b} (high word first) over every pair of a table.
inline const std::vector<double>& FpuDoubleValues() {
    const double inf = std::numeric_limits<double>::infinity();
    static const std::vector<double> v = {
        0.0, -0.0, 1.0, -1.0, 2.5, -2.5, 3.0, 0.1, 1.0 / 3.0, 1e300, -1e300, 2147483647.5,
        2147483648.0, -2147483648.5, -2147483649.0, 3.0e9, 1e-30, 3.4028235677973366e38,
        3.5e38, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 12345.6789,
    };
    return v;
}
inline GuestInput FpuDoubleInput() {
    const std::vector<double>& vals = FpuDoubleValues();
    std::vector<uint32_t> w = {uint32_t(vals.size() * vals.size())};
    for (double x : vals)
        for (double y : vals)
            for (double d : {x, y}) {
                w.push_back(uint32_t(std::bit_cast<uint64_t>(d) >> 32));
                w.push_back(uint32_t(std::bit_cast<uint64_t>(d)));
            }
    GuestInput in;
    in.Words(w);
    return in;
}

// fpu_misc: FSCA angles, XMTRX, three vectors for FIPR/FTRV, a pair and a
// single for the pair and bank moves.
struct FpuMiscInput {
    std::vector<uint32_t> angles = {0x0000, 0x0001, 0x1000, 0x3FFF, 0x4000, 0x4001, 0x7FFF,
                                    0x8000, 0xC000, 0xFFFF, 0x12345, 0xABCD, 0x2000};
    float xf[16], fv0[4], fv4[4], fv8[4];

    FpuMiscInput() {
        for (int i = 0; i < 16; ++i) xf[i] = float(i + 1) * (i % 3 == 0 ? -0.5f : 1.25f);
        for (int i = 0; i < 4; ++i)
            fv0[i] = 0.1f * float(i + 1), fv4[i] = 3.5f - float(i), fv8[i] = float(i * i) + 0.3f;
    }
    GuestInput Input() const {
        std::vector<uint32_t> w = {uint32_t(angles.size())};
        for (uint32_t a : angles) w.push_back(a);
        for (float f : xf) w.push_back(std::bit_cast<uint32_t>(f));
        for (const float* v : {fv0, fv4, fv8})
            for (int i = 0; i < 4; ++i) w.push_back(std::bit_cast<uint32_t>(v[i]));
        w.push_back(0x11111111);  // pair: FR0 (lower address), FR1
        w.push_back(0x22222222);
        w.push_back(0x33333333);  // single into FR7
        GuestInput in;
        in.Words(w);
        return in;
    }
};

}  // namespace sh4test
