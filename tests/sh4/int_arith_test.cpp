// Integer arithmetic, logic, compare, shift and multiply forms, run by the
// guest program int_arith over every pair of a table of edge values, checked
// against reference definitions written here from the architecture manual.
#include <cstdint>
#include <array>
#include <functional>
#include <string>

#include "guest_inputs.h"

using namespace sh4test;

namespace {

// Holds the two words expected from one instruction form: a result and a flag word, or MACH and
// MACL for the multiplies. The table in Forms maps each form to a function of a, b and the
// incoming T that computes this pair with plain C++ arithmetic. The test stores one set of records
// as guest input, runs the guest to SLEEP, then walks the same records and the same table to
// compare the guest's output words in sequence. Record order, table order and two words per form
// must therefore all agree with the guest program.
struct Result {
    uint32_t value;
    uint32_t t;  // T, or SR & 0x301 for the division set-up
};
using Ref = std::function<Result(uint32_t a, uint32_t b, uint32_t t)>;

// Reinterprets the bits as two's complement, so 0xFFFFFFFF becomes -1; the signed compares and
// overflow checks depend on it.
int32_t S(uint32_t v) { return int32_t(v); }
// Keeps the low 32 bits of a wide signed result, so -2 becomes 0xFFFFFFFE.
uint32_t U(int64_t v) { return uint32_t(uint64_t(v)); }

// Dynamic shifts: count = b as a signed number; a negative count shifts right
// by 32 - (b & 31), which is 32 (sign fill or zero) when b & 31 is 0.
uint32_t ShadRef(uint32_t a, uint32_t b) {
    // Only the low five bits of a non-negative count matter, so b = 33 shifts left by 1.
    if (S(b) >= 0) return uint32_t(uint64_t(a) << (b & 31));
    // b = 0xFFFFFFFF has low bits 31 and shifts right by 1; b = 0xFFFFFFE0 has low bits 0 and
    // shifts by 32.
    int amount = (b & 31) == 0 ? 32 : 32 - int(b & 31);
    // The shift is done in 64 bits because shifting a 32-bit value by 32 is undefined in C++. Sign
    // extension first makes a = 0x80000000 shifted by 32 come out as 0xFFFFFFFF.
    return U(int64_t(S(a)) >> amount);
}
uint32_t ShldRef(uint32_t a, uint32_t b) {
    if (S(b) >= 0) return uint32_t(uint64_t(a) << (b & 31));
    int amount = (b & 31) == 0 ? 32 : 32 - int(b & 31);
    // Zero extension makes this the logical counterpart of ShadRef: an amount of 32 leaves 0
    // whatever a holds.
    return uint32_t(uint64_t(a) >> amount);
}

// The guest program's sequence of forms, in order, with their meaning.
const std::vector<std::pair<const char*, Ref>>& Forms() {
    // Entries carry no index, so a form added, removed or moved here needs the same change in the
    // guest program; otherwise all later outputs are compared with the wrong form.
    static const std::vector<std::pair<const char*, Ref>> forms = {
        {"add", [](uint32_t a, uint32_t b, uint32_t t) { return Result{a + b, t}; }},
        {"addc", [](uint32_t a, uint32_t b, uint32_t t) {
             // The 33rd bit of the sum is the carry: a = 0xFFFFFFFF, b = 0, t = 1 gives value 0
             // and T = 1.
             uint64_t wide = uint64_t(a) + uint64_t(b) + t;
             return Result{uint32_t(wide), wide > 0xFFFFFFFFull ? 1u : 0u};
         }},
        {"addv", [](uint32_t a, uint32_t b, uint32_t) {
             // T reports signed overflow, not carry: 0x7FFFFFFF + 1 yields 0x80000000 with T = 1,
             // while 0xFFFFFFFF + 1 yields 0 with T = 0.
             int64_t wide = int64_t(S(a)) + S(b);
             return Result{a + b, (wide > INT32_MAX || wide < INT32_MIN) ? 1u : 0u};
         }},
        {"sub", [](uint32_t a, uint32_t b, uint32_t t) { return Result{a - b, t}; }},
        {"subc", [](uint32_t a, uint32_t b, uint32_t t) {
             // b + t is widened so it cannot wrap. With b = 0xFFFFFFFF and t = 1 the sum is
             // 0x100000000, which borrows for every a; in 32 bits it would be 0 and the borrow
             // would be lost.
             return Result{a - b - t, (uint64_t(b) + t > a) ? 1u : 0u};
         }},
        {"subv", [](uint32_t a, uint32_t b, uint32_t) {
             // Signed underflow example: 0x80000000 - 1 yields 0x7FFFFFFF with T = 1.
             int64_t wide = int64_t(S(a)) - S(b);
             return Result{a - b, (wide > INT32_MAX || wide < INT32_MIN) ? 1u : 0u};
         }},
        {"neg", [](uint32_t, uint32_t b, uint32_t t) { return Result{U(-int64_t(b)), t}; }},
        {"negc", [](uint32_t, uint32_t b, uint32_t t) {
             // Borrow of 0 - b - t.
             return Result{U(-int64_t(b) - t), (uint64_t(b) + t > 0) ? 1u : 0u};
         }},
        {"and", [](uint32_t a, uint32_t b, uint32_t t) { return Result{a & b, t}; }},
        {"or", [](uint32_t a, uint32_t b, uint32_t t) { return Result{a | b, t}; }},
        {"xor", [](uint32_t a, uint32_t b, uint32_t t) { return Result{a ^ b, t}; }},
        {"not", [](uint32_t, uint32_t b, uint32_t t) { return Result{~b, t}; }},
        {"tst", [](uint32_t a, uint32_t b, uint32_t) { return Result{a, (a & b) ? 0u : 1u}; }},
        {"cmp/eq", [](uint32_t a, uint32_t b, uint32_t) { return Result{a, a == b}; }},
        {"cmp/hs", [](uint32_t a, uint32_t b, uint32_t) { return Result{a, a >= b}; }},
        {"cmp/ge", [](uint32_t a, uint32_t b, uint32_t) { return Result{a, S(a) >= S(b)}; }},
        {"cmp/hi", [](uint32_t a, uint32_t b, uint32_t) { return Result{a, a > b}; }},
        {"cmp/gt", [](uint32_t a, uint32_t b, uint32_t) { return Result{a, S(a) > S(b)}; }},
        {"cmp/str", [](uint32_t a, uint32_t b, uint32_t) {
             uint32_t t = 0;
             // T is set when at least one byte position matches: 0x11223344 and 0x55226677 share
             // 0x22 at i = 2. Equal bytes at different positions do not count.
             for (int i = 0; i < 4; ++i) t |= ((a >> (8 * i)) & 0xFF) == ((b >> (8 * i)) & 0xFF);
             return Result{a, t};
         }},
        {"shad", [](uint32_t a, uint32_t b, uint32_t t) { return Result{ShadRef(a, b), t}; }},
        {"shld", [](uint32_t a, uint32_t b, uint32_t t) { return Result{ShldRef(a, b), t}; }},
        {"xtrct", [](uint32_t a, uint32_t b, uint32_t t) {
             // With b = 0x11112222 and a = 0x33334444 the result is 0x22223333.
             uint64_t both = (uint64_t(b) << 32) | a;  // Rm:Rn, middle 32 bits
             return Result{uint32_t(both >> 16), t};
         }},
        {"swap.b", [](uint32_t, uint32_t b, uint32_t t) {
             // Only the lower two bytes trade places: 0x11223344 becomes 0x11224433.
             return Result{(b & 0xFFFF0000u) | ((b << 8) & 0xFF00) | ((b >> 8) & 0xFF), t};
         }},
        {"swap.w", [](uint32_t, uint32_t b, uint32_t t) { return Result{(b >> 16) | (b << 16), t}; }},
        {"exts.b", [](uint32_t, uint32_t b, uint32_t t) { return Result{U(int8_t(b & 0xFF)), t}; }},
        {"exts.w", [](uint32_t, uint32_t b, uint32_t t) { return Result{U(int16_t(b & 0xFFFF)), t}; }},
        {"extu.b", [](uint32_t, uint32_t b, uint32_t t) { return Result{b % 256, t}; }},
        {"extu.w", [](uint32_t, uint32_t b, uint32_t t) { return Result{b % 65536, t}; }},
        {"mov", [](uint32_t, uint32_t b, uint32_t t) { return Result{b, t}; }},
        {"div0s", [](uint32_t a, uint32_t b, uint32_t) {
             uint32_t q = S(a) < 0, m = S(b) < 0;
             // Q goes to bit 8, M to bit 9 and T to bit 0, the bits of mask 0x301. A negative a
             // with a non-negative b gives 0x101.
             return Result{a, (q << 8) | (m << 9) | (q != m)};
         }},
        {"shll", [](uint32_t a, uint32_t, uint32_t) { return Result{a * 2, a >> 31}; }},
        {"shal", [](uint32_t a, uint32_t, uint32_t) { return Result{a * 2, a >> 31}; }},
        {"shlr", [](uint32_t a, uint32_t, uint32_t) { return Result{a / 2, a & 1}; }},
        {"shar", [](uint32_t a, uint32_t, uint32_t) { return Result{U(int64_t(S(a)) >> 1), a & 1}; }},
        {"rotl", [](uint32_t a, uint32_t, uint32_t) { return Result{(a << 1) | (a >> 31), a >> 31}; }},
        {"rotr", [](uint32_t a, uint32_t, uint32_t) { return Result{(a >> 1) | (a << 31), a & 1}; }},
        {"rotcl", [](uint32_t a, uint32_t, uint32_t t) { return Result{(a << 1) | t, a >> 31}; }},
        {"rotcr", [](uint32_t a, uint32_t, uint32_t t) { return Result{(a >> 1) | (t << 31), a & 1}; }},
        {"shll2", [](uint32_t a, uint32_t, uint32_t t) { return Result{a * 4, t}; }},
        {"shll8", [](uint32_t a, uint32_t, uint32_t t) { return Result{a * 256, t}; }},
        {"shll16", [](uint32_t a, uint32_t, uint32_t t) { return Result{a * 65536, t}; }},
        {"shlr2", [](uint32_t a, uint32_t, uint32_t t) { return Result{a / 4, t}; }},
        {"shlr8", [](uint32_t a, uint32_t, uint32_t t) { return Result{a / 256, t}; }},
        {"shlr16", [](uint32_t a, uint32_t, uint32_t t) { return Result{a / 65536, t}; }},
        {"dt", [](uint32_t a, uint32_t, uint32_t) { return Result{a - 1, a == 1}; }},
        {"cmp/pz", [](uint32_t a, uint32_t, uint32_t) { return Result{a, S(a) >= 0}; }},
        {"cmp/pl", [](uint32_t a, uint32_t, uint32_t) { return Result{a, S(a) > 0}; }},
        {"movt", [](uint32_t, uint32_t, uint32_t t) { return Result{t, t}; }},
        {"add #127", [](uint32_t a, uint32_t, uint32_t t) { return Result{a + 127, t}; }},
        {"add #-128", [](uint32_t a, uint32_t, uint32_t t) { return Result{a - 128, t}; }},
        {"cmp/eq #-1", [](uint32_t a, uint32_t, uint32_t) { return Result{a, a == 0xFFFFFFFFu}; }},
        {"cmp/eq #127", [](uint32_t a, uint32_t, uint32_t) { return Result{a, a == 127}; }},
        {"and #0xa5", [](uint32_t a, uint32_t, uint32_t t) { return Result{a & 0xA5, t}; }},
        {"or #0x81", [](uint32_t a, uint32_t, uint32_t t) { return Result{a | 0x81, t}; }},
        {"xor #0xff", [](uint32_t a, uint32_t, uint32_t t) { return Result{a ^ 0xFF, t}; }},
        {"tst #0x80", [](uint32_t a, uint32_t, uint32_t) { return Result{a, (a & 0x80) == 0}; }},
        {"mov #-2", [](uint32_t, uint32_t, uint32_t t) { return Result{0xFFFFFFFEu, t}; }},
        // Multiplies report {MACH, MACL}; MACH holds b and MACL a before.
        {"mul.l", [](uint32_t a, uint32_t b, uint32_t) { return Result{b, uint32_t(uint64_t(a) * b)}; }},
        {"muls.w", [](uint32_t a, uint32_t b, uint32_t) {
             // Only the low halves take part, sign-extended: a = 0xFFFF and b = 2 give MACL
             // 0xFFFFFFFE. MACH is expected to keep b.
             return Result{b, U(int64_t(int16_t(a & 0xFFFF)) * int16_t(b & 0xFFFF))};
         }},
        {"mulu.w", [](uint32_t a, uint32_t b, uint32_t) { return Result{b, (a % 65536) * (b % 65536)}; }},
        {"dmuls.l", [](uint32_t a, uint32_t b, uint32_t) {
             // For a = 0xFFFFFFFF and b = 2 the signed product is -2, so MACH is 0xFFFFFFFF; the
             // unsigned form below gets MACH 1 from the same inputs, with the same MACL.
             int64_t p = int64_t(S(a)) * S(b);
             return Result{U(p >> 32), U(p)};
         }},
        {"dmulu.l", [](uint32_t a, uint32_t b, uint32_t) {
             uint64_t p = uint64_t(a) * b;
             return Result{uint32_t(p >> 32), uint32_t(p)};
         }},
    };
    return forms;
}

class IntArith : public OnEveryCore<> {};
SH4_TEST_ON_EVERY_CORE(IntArith);

TEST_P(IntArith, EveryFormOverEdgeValuePairs) {
    LoadGuest("int_arith");
    // Kept in a variable because the same records, in the same order, feed both the guest and the
    // reference functions.
    const std::vector<std::array<uint32_t, 3>> records = IntArithRecords();
    IntArithInput(records).Store();
    // A run that hits the instruction limit returns -1 and ends the test here, before incomplete
    // output is compared.
    ASSERT_GT(RunUntilSleep(), 0);

    const auto& forms = Forms();
    // Counts output words over all records without a reset, so form f of record r starts at word 2
    // * (r * forms.size() + f).
    uint32_t out = 0;
    int failures = 0;
    for (auto& r : records) {
        for (auto& [name, ref] : forms) {
            Result want = ref(r[0], r[1], r[2]);
            // The declarators are evaluated left to right, so the value is read before the flag
            // word.
            uint32_t value = Output(out++), flag = Output(out++);
            // Compares text through std::string, since name is a plain char pointer.
            bool sr = std::string(name) == "div0s";
            // For div0s the flag word holds further SR bits that the reference does not model, so
            // they are masked off.
            uint32_t gotFlag = sr ? (flag & 0x301) : flag;
            if (value != want.value || gotFlag != want.t) {
                // Limits the messages to 20, while the counter goes on to give the full total
                // below.
                if (++failures <= 20)
                    ADD_FAILURE() << name << " a=0x" << std::hex << r[0] << " b=0x" << r[1] << " t=" << r[2]
                                  << ": got 0x" << value << "/" << gotFlag << " want 0x" << want.value << "/"
                                  << want.t;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // R14 must end just past the last word read, which catches a guest that wrote more or fewer
    // results than the table expects.
    EXPECT_EQ(g_Sh4Registers.R[14], OUTPUT + 4 * out);
}

}  // namespace
