// Every translator of the recompiler against the interpreter's handler of
// the same form: one table of edge values per form group, with the
// operands in memory, in host registers and as translation-time constants,
// under each setting of the recompiler option word.
#include <cmath>
#include <cstring>

#include "translator_fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

// Forms on Rn and Rm: arithmetic, logic, compare, multiply, divide set-up
// and step, shifts by register, moves and rearrangements.
TEST_F(Translators, RegisterRegisterForms) {
    const uint16_t forms[] = {0x300C, 0x300E, 0x300F, 0x3008, 0x300A, 0x300B, 0x2009, 0x200B, 0x200A, 0x2008,
                              0x3000, 0x3002, 0x3003, 0x3006, 0x3007, 0x200C, 0x0007, 0x200E, 0x200F, 0x3005,
                              0x300D, 0x2007, 0x3004, 0x400C, 0x400D, 0x200D, 0x6003, 0x6007, 0x600B, 0x600A,
                              0x6008, 0x6009, 0x600C, 0x600D, 0x600E, 0x600F};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : forms)
            for (auto [n, m] : {std::pair{1u, 2u}, {4u, 4u}, {0u, 15u}})
                EXPECT_EQ(Check("reg-reg", {uint16_t(f | n << 8 | m << 4)}, PairCases(n, m), {n, m}), 0);
    }
}

// Forms on Rn alone or R0 with an immediate, and the flag instructions.
TEST_F(Translators, SingleRegisterAndImmediateForms) {
    const uint16_t forms[] = {0x4010, 0x4011, 0x4015, 0x4000, 0x4020, 0x4001, 0x4021, 0x4004, 0x4005, 0x4024,
                              0x4025, 0x4008, 0x4018, 0x4028, 0x4009, 0x4019, 0x4029, 0x0029, 0x7080, 0x707F,
                              0xE080, 0xE07F};
    const uint16_t r0Forms[] = {0xC980, 0xC97F, 0xCB80, 0xCA81, 0xC801, 0xC8FF, 0x8880, 0x887F, 0x8800};
    const uint16_t flags[] = {0x0008, 0x0018, 0x0048, 0x0058, 0x0019, 0x0028, 0x0009, 0x0000};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : forms)
            for (uint32_t n : {3u, 0u})
                EXPECT_EQ(Check("one register", {uint16_t(f | n << 8)}, PairCases(n, n), {n}), 0);
        for (uint16_t f : r0Forms) EXPECT_EQ(Check("R0 immediate", {f}, PairCases(0, 0), {0}), 0);
        // A flag instruction between two users of T, so that T is live in the block.
        for (uint16_t f : flags) EXPECT_EQ(Check("flags", {0x0129, f, 0x0229, 0x0A0A}, PairCases(1, 1), {1}), 0);
    }
}

// Every MOV.B/W/L addressing mode on RAM (also its last bytes, an odd and a
// P2 address), the BIOS and a mirror of RAM, and the moves of the system
// registers through the stack.
TEST_F(Translators, DataMovesOverAddresses) {
    const uint32_t addresses[] = {0x8C100010, 0xAC100021, 0x8CFFFFFC, 0x8CFFFFFE, 0x0C100040, 0xA0000100,
                                  0x8D100080};
    const uint16_t loads[] = {0x6000, 0x6001, 0x6002, 0x6004, 0x6005, 0x6006, 0x000C, 0x000D, 0x000E,
                              0x5003, 0x8403, 0x8502, 0xC404, 0xC504, 0xC604, 0x9002, 0xD002, 0xC702};
    const uint16_t stores[] = {0x2000, 0x2001, 0x2002, 0x2004, 0x2005, 0x2006, 0x0004, 0x0005, 0x0006,
                               0x1003, 0x8003, 0x8102, 0xC004, 0xC104, 0xC204};
    const uint16_t system[] = {0x400A, 0x401A, 0x402A, 0x401E, 0x000A, 0x001A, 0x002A, 0x0012,
                               0x4002, 0x4012, 0x4022, 0x4013, 0x4006, 0x4016, 0x4026, 0x4017,
                               0x0002, 0x4003, 0x0022, 0x402E, 0x0032, 0x0042, 0x003A, 0x00FA,
                               0x0082, 0x00F2, 0x4023, 0x4033, 0x4043, 0x4032, 0x40F2, 0x40B3,
                               0x403E, 0x404E, 0x40FA, 0x409E, 0x4027, 0x4037, 0x4047, 0x40F6,
                               0x40E7};
    std::vector<std::pair<uint32_t, uint32_t>> memory;
    for (uint32_t i = 0; i < 0x80; ++i) memory.push_back({0x8C100000 + 4 * i, 0x9E3779B9u * (i + 1)});
    for (uint32_t i = 0; i < 4; ++i) memory.push_back({0x8CFFFFF0 + 4 * i, 0x80FF7F01u + i});
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        auto cases = [&](uint32_t n, uint32_t m) {
            std::vector<Case> out;
            for (uint32_t a : addresses)
                for (uint32_t v : {0x80u, 0xFFFF8001u}) {
                    Case c{};
                    for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                    c.regs[0] = 8;
                    c.regs[m] = a;
                    if (n != m) c.regs[n] = n == 0 ? 8 : v;
                    out.push_back(c);
                }
            return out;
        };
        for (uint16_t f : loads)
            for (auto [n, m] : {std::pair{1u, 2u}, {2u, 2u}})
                EXPECT_EQ(Check("load", {Encode(f, n, m, false)}, cases(n, m), {0, n, m}, 0x8C100000, 0x200,
                                memory),
                          0);
        for (uint16_t f : stores)
            for (auto [n, m] : {std::pair{2u, 1u}, {2u, 2u}})
                EXPECT_EQ(Check("store", {Encode(f, n, m, true)}, cases(m, n), {0, n, m}, 0x8C100000, 0x200,
                                memory),
                          0);
        for (uint16_t f : system)
            EXPECT_EQ(Check("system register", {uint16_t(f | 1u << 8)}, cases(3, 1), {1}, 0x8C100000, 0x200,
                            memory),
                      0);
    }
}

// The forms that read (and write back) memory themselves: multiply-
// accumulate from two streams, also from one register (m = n), with and
// without saturation, at the end of RAM, odd, P2 and BIOS addresses.
TEST_F(Translators, MultiplyAccumulateOverAddresses) {
    const uint32_t addresses[] = {0x8C100010, 0xAC100022, 0x8CFFFFFC, 0x8CFFFFFE, 0x8C100041, 0xA0000100};
    std::vector<std::pair<uint32_t, uint32_t>> memory;
    for (uint32_t i = 0; i < 0x80; ++i) memory.push_back({0x8C100000 + 4 * i, 0x9E3779B9u * (i + 1)});
    for (uint32_t i = 0; i < 4; ++i) memory.push_back({0x8CFFFFF0 + 4 * i, 0x80FF7F01u + 0x10203 * i});
    // MACH:MACL near both 48-bit limits, near both 32-bit limits, and zero.
    const std::pair<uint32_t, uint32_t> accumulators[] = {
        {0x00007FFF, 0xFFFFFFF0}, {0x00008000, 0x00000010}, {0x0000FFFF, 0xFFFFFFFF},
        {0x00000000, 0x7FFFFFF0}, {0xFFFFFFFF, 0x80000010}, {0x12345678, 0}};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        auto cases = [&](uint32_t n, uint32_t m) {
            std::vector<Case> out;
            for (uint32_t a : addresses)
                for (size_t k = 0; k < std::size(accumulators); ++k)
                    for (uint32_t s : {0u, SR_S}) {
                        Case c{};
                        for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                        c.regs[m] = a;
                        if (n != m) c.regs[n] = addresses[(k + 2) % std::size(addresses)] + 0x30;
                        c.srExtra = s;
                        c.t = uint32_t(k) & 1;
                        c.mach = accumulators[k].first;
                        c.macl = accumulators[k].second;
                        out.push_back(c);
                    }
            return out;
        };
        for (uint16_t f : {0x000F, 0x400F})
            for (auto [n, m] : {std::pair{1u, 2u}, {4u, 4u}})
                EXPECT_EQ(Check("mac", {uint16_t(f | n << 8 | m << 4)}, cases(n, m), {n, m}, 0x8C100000, 0x200,
                                memory),
                          0);
    }
}

// TAS.B and the byte forms at GBR + R0 over the same kinds of address;
// R0 reaches the last byte of RAM from GBR.
TEST_F(Translators, ByteTestAndSetOverAddresses) {
    const uint32_t addresses[] = {0x8C100010, 0xAC100023, 0x8CFFFFFF, 0x0C100041, 0xA0000100, 0x8D100080};
    std::vector<std::pair<uint32_t, uint32_t>> memory;
    for (uint32_t i = 0; i < 0x80; ++i) memory.push_back({0x8C100000 + 4 * i, 0x00FF8001u * (i & 7)});
    for (uint32_t i = 0; i < 4; ++i) memory.push_back({0x8CFFFFF0 + 4 * i, 0x00807F01u << (i * 2)});
    memory.push_back({0x8C000000, 0});  // what the bytes after the end of RAM reach
    const uint16_t gbrForms[] = {0xCC80, 0xCC01, 0xCCFF, 0xCD0F, 0xCDFF, 0xCE81, 0xCEFF, 0xCF80, 0xCF00};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        auto cases = [&](uint32_t x, uint32_t bias) {
            std::vector<Case> out;
            for (uint32_t a : addresses)
                for (uint32_t k = 0; k < 4; ++k) {
                    Case c{};
                    for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                    c.regs[x] = a + k - bias;
                    c.t = k & 1;
                    out.push_back(c);
                }
            return out;
        };
        for (uint32_t n : {3u, 0u})
            EXPECT_EQ(Check("tas", {uint16_t(0x401B | n << 8)}, cases(n, 0), {n}, 0x8C100000, 0x200, memory), 0);
        // GBR is 0x8C100100 in every case.
        for (uint16_t f : gbrForms)
            EXPECT_EQ(Check("gbr byte", {f}, cases(0, 0x8C100100), {0}, 0x8C100000, 0x200, memory), 0);
    }
}

// The privileged control-register moves in user mode raise the illegal-
// instruction exception (also with registers cached and in a delay slot,
// where it is the slot-illegal one); in privileged mode they move.
TEST_F(Translators, PrivilegedMovesCheckTheMode) {
    const uint16_t privileged[] = {0x0002, 0x0022, 0x0032, 0x0042, 0x003A, 0x00FA, 0x0092, 0x4003, 0x4023,
                                   0x4033, 0x4043, 0x4032, 0x40F2, 0x40C3, 0x402E, 0x403E, 0x404E, 0x40FA,
                                   0x40AE, 0x4027, 0x4037, 0x4047, 0x40F6, 0x40D7};
    for (uint32_t w : {0x00000u, 0x15C00u}) {
        Prepare(w);
        std::vector<Case> cases;
        for (uint32_t base : {0x000000F0u, 0x400000F0u, 0x600000F0u}) {
            Case c{};
            for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
            c.regs[1] = 0x8C100040;
            c.regs[2] = 0x8C1000F0;
            c.srBase = base;
            if (!(base & SR_MD)) c.codeAt = LOAD_ADDRESS & 0x1FFFFFFF;
            c.t = 1;
            cases.push_back(c);
        }
        for (uint16_t f : privileged) {
            uint16_t op = uint16_t(f | 1u << 8);
            // Before, inside and after a few uses of R1 and R2, so that they are cached.
            EXPECT_EQ(Check("privileged", {op, 0x7201, 0x6113, op}, cases, {1, 2}), 0);
            EXPECT_EQ(Check("privileged slot", {0x7201, 0xA000, op, 0x7101}, cases, {1, 2}), 0);
        }
    }
}

// PREF writes a store queue (filled by the MOV.L before it) to the area of
// its QACR; outside the queues' area it, and the cache forms, do nothing.
// In user mode (from P0) the accesses the handlers check raise their
// address errors.
TEST_F(Translators, PrefetchAndCacheForms) {
    const uint32_t addresses[] = {0xE0100020, 0xE0100000, 0xE3FFFFE4, 0xDFFFFFE0, 0x8C100040, 0x0C100080};
    const uint16_t forms[] = {0x0283, 0x0293, 0x02A3, 0x02B3};
    // Where the queues and MOVCA.L write, cleared before each run.
    std::vector<std::pair<uint32_t, uint32_t>> memory;
    for (uint32_t i = 0; i < 0x80; ++i) memory.push_back({0x8C100000 + 4 * i, 0});
    for (uint32_t i = 0; i < 8; ++i) memory.push_back({0x8CFFFFE0 + 4 * i, 0});
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        g_Sh4OnChip.ccn[CCN_QACR0] = 0x0C000000;  // area 3: the queues land in RAM
        g_Sh4OnChip.ccn[CCN_QACR1] = 0x0C000000;
        std::vector<Case> cases;
        for (uint32_t a : addresses)
            for (uint32_t base : {0x400000F0u, 0x000000F0u}) {
                Case c{};
                for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                c.regs[2] = a;
                c.regs[3] = a ^ 0x5A5A5A5A;
                c.srBase = base;
                if (!(base & SR_MD)) c.codeAt = LOAD_ADDRESS & 0x1FFFFFFF;
                cases.push_back(c);
            }
        // The store that fills the queue: in user mode only where it may go.
        std::vector<Case> storable;
        for (const Case& c : cases)
            if ((c.srBase & SR_MD) || c.regs[2] < 0x80000000u || (c.regs[2] & 0xFC000000u) == 0xE0000000u)
                storable.push_back(c);
        // MOV.L R3,@R2; PREF @R2; ADD #1,R3; PREF @R2
        EXPECT_EQ(Check("pref", {0x2232, 0x0283, 0x7301, 0x0283}, storable, {2, 3}, 0x8C100000, 0x200, memory), 0);
        for (uint16_t f : forms) EXPECT_EQ(Check("cache", {f, 0x7301, f}, cases, {2, 3}, 0x8C100000, 0x200, memory), 0);
        std::vector<Case> privileged;
        for (const Case& c : cases)
            if (c.srBase & SR_MD) privileged.push_back(c);
        EXPECT_EQ(Check("movca", {0x02C3, 0x7301, 0x02C3}, privileged, {0, 2, 3}, 0x8C100000, 0x200, memory), 0);
    }
}

// Branches with their slots, taken and not taken, to static and run-time
// targets; the slot and the target both count.
TEST_F(Translators, BranchesAndTheirSlots) {
    // Code: [setup] branch; ADD #1,R5 (slot); ADD #2,R5; SLEEP; ... target: ADD #4,R5; SLEEP
    const uint16_t forms[] = {0x8902, 0x8B02, 0x8D02, 0x8F02, 0xA002, 0xB002, 0x0123, 0x0103, 0x412B, 0x410B, 0x000B};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : forms) {
            std::vector<Case> cases;
            for (uint32_t t = 0; t < 2; ++t) {
                Case c{};
                for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                c.t = t;
                c.regs[5] = 0;
                cases.push_back(c);
            }
            // The body's offset inside the built code depends on the set-up;
            // register targets are computed for each kind below.
            for (Operands kind : kOperandKinds) {
                for (Case c : cases) {
                    std::vector<uint16_t> probe = Build({f}, kind, c, {1});
                    uint32_t at = LOAD_ADDRESS + 2 * uint32_t(probe.size() - 2);  // the branch
                    uint32_t target = at + 8;                                      // ADD #4,R5
                    c.regs[1] = f == 0x412B || f == 0x410B ? target : target - (at + 4);
                    std::vector<uint16_t> body = {f, 0x7501, 0x7502, SLEEP, 0x7504, SLEEP};
                    std::vector<uint16_t> code = Build(body, kind, c, {1});
                    SH4::FlushBlocks();
                    Snapshot want = RunOn(SH4::RunInterpreter, code, c, 0x8C100000, 0x10, {});
                    SH4::FlushBlocks();
                    Snapshot got = RunOn(SH4::RunRecompiler, code, c, 0x8C100000, 0x10, {});
                    EXPECT_EQ(Compare(want, got), "")
                        << "branch 0x" << std::hex << f << " options 0x" << w << " T " << c.t;
                }
            }
        }
    }
}

// The floating-point forms over single and double edge values (zeros,
// infinities, NaN, a denormal, values that round), in every PR/SZ mode
// (blocks built under one mode meet the others), with SR.FD set as well.
TEST_F(Translators, FloatingPointForms) {
    const float singles[] = {1.5f, -2.25f, 0.0f, -0.0f, INFINITY, NAN, 1e-40f, 3e9f, 1.0f / 3.0f};
    const uint16_t arithmetic[] = {0xF240, 0xF241, 0xF242, 0xF243, 0xF244, 0xF245, 0xF24E, 0xF24C,
                                   0xF26D, 0xF24D, 0xF25D, 0xF28D, 0xF29D, 0xF20D, 0xF21D, 0xF22D};
    const uint16_t memory[] = {0xF218, 0xF219, 0xF216, 0xF12A, 0xF12B, 0xF127, 0xF318, 0xF13A};
    std::vector<std::pair<uint32_t, uint32_t>> ram;
    for (uint32_t i = 0; i < 0x40; ++i) ram.push_back({0x8C100000 + 4 * i, 0x3F800000u + 0x00123456u * i});
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        std::vector<Case> cases;
        for (uint32_t mode : {0u, FPSCR_PR, FPSCR_SZ, FPSCR_PR | FPSCR_SZ, SR_FD})
            for (size_t i = 0; i < std::size(singles); ++i) {
                Case c{};
                for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
                c.regs[0] = 8;
                c.regs[1] = 0x8C100010 + 8 * uint32_t(i);
                c.t = uint32_t(i) & 1;
                if (mode == SR_FD) c.srExtra = SR_FD;
                else c.fpscr = mode;
                for (uint32_t k = 0; k < 16; ++k) {
                    float a = singles[(i + k) % std::size(singles)];
                    std::memcpy(&c.fr[k], &a, 4);
                    c.xf[k] = 0x40000000u + k;
                }
                c.fpul = uint32_t(int32_t(-7 * int32_t(i) + 3));
                cases.push_back(c);
            }
        for (uint16_t f : arithmetic) EXPECT_EQ(Check("float", {f}, cases, {1}, 0x8C100000, 0x100, ram), 0);
        for (uint16_t f : memory) EXPECT_EQ(Check("float memory", {f}, cases, {0, 1}, 0x8C100000, 0x100, ram), 0);
    }
}

}  // namespace
