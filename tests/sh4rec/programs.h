// The guest test programs of the translating cores and the input each one
// reads: one list for the tests with translation off and on.
#pragma once
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "fixture.h"

namespace sh4rectest {

using namespace sh4test;

// Copies the bit pattern instead of converting the value: 1.5f gives 0x3FC00000.
inline uint32_t Bits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

// Values at the sign and width limits of bytes, words and longwords, and 31, 32, -32 and -31
// around the limits of a shift count.
inline const uint32_t kGuestValues[] = {0,          1,          2,          0x7F,       0x80,       0xFF,       0x7FFF,
                            0x8000,     0xFFFF,     0x10000,    0x12345678, 0x7FFFFFFF, 0x80000000, 0x80000001,
                            0xFFFFFFFF, 0xFFFFFFFE, 31,         32,         0xFFFFFFE0, 0xFFFFFFE1, 0xA5A5A5A5};

struct Program {
    const char* name;
    // Call it after resetting the registers and before the run: besides memory it may set a
    // register, as "sysreg" does with SGR.
    std::function<void()> input;  // writes the program's input
};

inline void Words(const std::vector<uint32_t>& w) {
    for (size_t i = 0; i < w.size(); ++i) Poke32(INPUT + uint32_t(4 * i), w[i]);
}

// The guest programs every translating core runs, each with its input.
inline std::vector<Program> Programs() {
    return {
        {"int_arith",
         [] {
             std::vector<uint32_t> in{0};
             for (uint32_t a : kGuestValues)
                 for (uint32_t b : kGuestValues) in.insert(in.end(), {a, b, (a ^ b) & 1});
             // The leading 0 held the place of the record count. 21 values paired with each other
             // give 441 records of three words, so (1324 - 1) / 3 = 441.
             in[0] = uint32_t((in.size() - 1) / 3);
             Words(in);
         }},
        {"branch", [] {}},
        {"mem",
         [] {
             // The step 37 is odd, so each run of 256 bytes holds every byte value once, starting
             // 0x85, 0xAA.
             for (uint32_t i = 0; i < 0x200; ++i) MMAP::g_Ram[RamOffset(INPUT + i)] = uint8_t(i * 37 + 0x85);
         }},
        {"sysreg",
         [] {
             std::vector<uint32_t> in;
             // The sum wraps at 32 bits: i = 15 gives 0x10 + 0xF00 = 0xF10.
             for (uint32_t i = 0; i < 20; ++i) in.push_back(0x10000001u * (i + 1) + 0x0100u * i);
             Words(in);
             g_Sh4Registers.SGR = 0x5A5A1234;
         }},
        {"div",
         [] {
             // Three groups, each led by its count: three triples, three pairs, then four triples
             // whose last words differ in bits 0, 8 and 9.
             Words({3, 0, 100, 7, 0x1234, 0x56789ABC, 0xFFFF0001, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                    3, 100, 7, 0xFFFFFF9C, 7, 0x80000000, 1,
                    4, 0x80000000, 1, 0x700000F0, 0x7FFFFFFF, 0x80000000, 0x700003F1, 5, 5, 0x700001F0,
                    0xFFFFFFFF, 3, 0x700002F1});
         }},
        {"mac",
         [] {
             // Two operand tables of 16 longwords, placed clear of the 30-word list at INPUT,
             // which passes their addresses to the program.
             uint32_t a = INPUT + 0x400, b = INPUT + 0x500;
             for (uint32_t i = 0; i < 16; ++i) {
                 Poke32(a + 4 * i, 0x7FFF0000u * i + 0x1234567u * (i + 1));
                 Poke32(b + 4 * i, 0x89ABCDEFu ^ (i * 0x10101u));
             }
             // After the count 4 come seven-word records whose first two words run through 0/0,
             // 0/1, 1/0 and 1/1; a final table address follows them.
             Words({4, 0, 0, 0x7FFF, 0xFFFFFFF0, 4, a, b, 0, 1, 0x7FFF, 0xFFFFFFF0, 4, a, b, 1, 0, 0, 0x7FFFFF00, 6,
                    a, b, 1, 1, 0, 0x7FFFFF00, 6, a, b, a});
         }},
        {"fpu_single",
         [] {
             const float v[] = {1.5f, -2.25f, 0.0f, -0.0f, 3e9f, -3.7f, INFINITY, NAN, 1e-40f, 65536.5f};
             std::vector<uint32_t> in{0};
             for (float x : v)
                 for (float y : v) in.insert(in.end(), {Bits(x), Bits(y), Bits(x * 0.5f + 1.0f)});
             in[0] = uint32_t((in.size() - 1) / 3);
             Words(in);
         }},
        {"fpu_double",
         [] {
             const double v[] = {1.5, -2.25, 0.0, 3e9, -3.7, 1e300, -1e-310};
             std::vector<uint32_t> in{0};
             for (double x : v)
                 for (double y : v) {
                     uint64_t bx, by;
                     std::memcpy(&bx, &x, 8);
                     std::memcpy(&by, &y, 8);
                     // The upper word goes first whatever the host's byte order: 1.5 becomes
                     // 0x3FF80000, 0. The 49 pairs take four words each.
                     in.insert(in.end(), {uint32_t(bx >> 32), uint32_t(bx), uint32_t(by >> 32), uint32_t(by)});
                 }
             in[0] = uint32_t((in.size() - 1) / 4);
             Words(in);
         }},
        {"fpu_misc",
         [] {
             std::vector<uint32_t> in{5, 0, 0x4000, 0x8000, 0x1234, 0xFFFF};
             // Every third value is negative, from the first on: -0.5, 2.5, 3.75, -2.0.
             for (int i = 0; i < 28; ++i) in.push_back(Bits(float(i + 1) * (i % 3 == 0 ? -0.5f : 1.25f)));
             in.insert(in.end(), {0x11111111, 0x22222222, 0x33333333});
             Words(in);
         }},
    };
}

}  // namespace sh4rectest
