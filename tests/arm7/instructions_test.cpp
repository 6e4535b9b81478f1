// Single instructions on both engines: a table of edge cases with results
// worked out from the instruction set's rules, and randomly generated
// instructions of every class over edge values, where the translated code
// must leave exactly the state the interpreter leaves.
#include "arm7_fixture.h"

#include <random>

namespace {

using namespace arm7test;

// Code stays well below the data area: the random cases use 0x4000 slots of 8 bytes from here, so
// the last word written is at 0x20FFC.
constexpr uint32_t kCodeAt = 0x1000;

// Runs `op` at `at` followed by `b .`: one interpreter step, or one
// translated block (the instruction and, when it does not jump, the loop).
void RunOne(Engine e, uint32_t at, uint32_t op) {
    // The loop word gives every engine the same resting place: a step stops in front of it, a
    // block may run it, and PC is `at` + 4 either way.
    Poke(at, op);
    Poke(at + 4, OP_HALT);
    // R15 holds the address of the instruction itself here, without the pipeline's + 8.
    g_Arm7State.R[15] = at;
    if (e == INTERPRETER)
        ARM7::i::Step();
    else if (e == TRANSLATOR)
        ARM7::r::Run(1);
    else
        ARM7::r::RunCallThreaded(1);
}

// One row: starting R0-R2 and CPSR, then the R0 and CPSR expected afterwards. Compare instructions
// start with 9 in R0, which must survive.
struct EdgeCase {
    const char* what;
    uint32_t op, r0, r1, r2, cpsr;
    uint32_t r0Out, cpsrOut;
};

// Supervisor mode 0x13 with I (0x80) and F (0x40) set, so expected values need only add the
// condition flags.
constexpr uint32_t SVC = 0xD3;
// Register shifts differ at 32 and beyond: 1 LSL 32 moves bit 0 into C, while LSL 33 clears C.
// With C clear, SBC gives 10 - 3 - 1 = 6 and RSC gives 3 - 10 - 1 = 0xFFFFFFF8.
const EdgeCase kEdges[] = {
    {"MOVS r0, r1, LSL #0 keeps C", 0xE1B00001, 0, 0x80000000, 0, SVC | CPSR_C, 0x80000000, SVC | CPSR_N | CPSR_C},
    {"MOVS r0, r1, LSR #0 is LSR #32", 0xE1B00021, 1, 0x80000000, 0, SVC, 0, SVC | CPSR_Z | CPSR_C},
    {"MOVS r0, r1, ASR #0 is ASR #32", 0xE1B00041, 1, 0x80000000, 0, SVC, 0xFFFFFFFF, SVC | CPSR_N | CPSR_C},
    {"MOVS r0, r1, RRX", 0xE1B00061, 0, 3, 0, SVC | CPSR_C, 0x80000001, SVC | CPSR_N | CPSR_C},
    {"MOVS r0, r1, ROR r2 by 32", 0xE1B00271, 0, 0x80000001, 32, SVC, 0x80000001, SVC | CPSR_N | CPSR_C},
    {"MOVS r0, r1, LSL r2 by 32", 0xE1B00211, 0, 1, 32, SVC, 0, SVC | CPSR_Z | CPSR_C},
    {"MOVS r0, r1, LSL r2 by 33", 0xE1B00211, 0, 1, 33, SVC | CPSR_C, 0, SVC | CPSR_Z},
    {"MOVS r0, r1, LSR r2 by 32", 0xE1B00231, 0, 0x80000000, 32, SVC, 0, SVC | CPSR_Z | CPSR_C},
    {"MOVS r0, r1, LSR r2 by 33", 0xE1B00231, 0, 0x80000000, 33, SVC | CPSR_C, 0, SVC | CPSR_Z},
    {"MOVS r0, r1, ASR r2 by 40", 0xE1B00251, 0, 0x80000000, 40, SVC, 0xFFFFFFFF, SVC | CPSR_N | CPSR_C},
    {"MOVS r0, r1, LSL r2 by 256 (low byte 0)", 0xE1B00211, 0, 5, 0x100, SVC | CPSR_C, 5, SVC | CPSR_C},
    {"MOVS r0, r1, ROR r2 by 4", 0xE1B00271, 0, 0x0000000F, 4, SVC, 0xF0000000, SVC | CPSR_N | CPSR_C},
    {"MOVS r0, #0x80000000 keeps C", 0xE3B00102, 0, 0, 0, SVC, 0x80000000, SVC | CPSR_N},
    {"SUBS r0, r0, r0", 0xE0500000, 5, 0, 0, SVC | CPSR_N | CPSR_V, 0, SVC | CPSR_Z | CPSR_C},
    {"SBC with C clear subtracts one more", 0xE0C10002, 0, 10, 3, SVC, 6, SVC},
    {"RSC with C clear", 0xE0E10002, 0, 10, 3, SVC, 0xFFFFFFF8, SVC},
    {"SBCS 0 - 0 with C clear borrows", 0xE0D10002, 7, 0, 0, SVC, 0xFFFFFFFF, SVC | CPSR_N},
    {"ADDS 0x7FFFFFFF + 1", 0xE0910002, 0, 0x7FFFFFFF, 1, SVC | CPSR_C | CPSR_Z, 0x80000000, SVC | CPSR_N | CPSR_V},
    {"ADCS with C set wraps", 0xE0B10002, 0, 0xFFFFFFFF, 0, SVC | CPSR_C, 0, SVC | CPSR_Z | CPSR_C},
    {"CMN r1, r2 writes no register", 0xE1710002, 9, 0xFFFFFFFF, 1, SVC, 9, SVC | CPSR_Z | CPSR_C},
    {"CMP 0x80000000, 1 overflows", 0xE1510002, 9, 0x80000000, 1, SVC, 9, SVC | CPSR_C | CPSR_V},
    {"ANDS keeps V", 0xE0110002, 0, 0xF0, 0xF0, SVC | CPSR_V, 0xF0, SVC | CPSR_V},
    {"TEQ sets N", 0xE1310002, 9, 0x80000000, 1, SVC, 9, SVC | CPSR_N},
    {"MULS keeps C and V", 0xE0100291, 1, 0x10000, 0x10000, SVC | CPSR_C | CPSR_V, 0, SVC | CPSR_Z | CPSR_C | CPSR_V},
    {"MLA adds Rn", 0xE0200291, 0, 3, 5, SVC, 15 + 0, SVC},
    {"MSR CPSR_c in user mode changes nothing", 0xE321F013, 0, 0, 0, 0x10, 0, 0x10},
    {"MSR CPSR_f in user mode takes the flags", 0xE328F4F0, 0, 0, 0, 0x10, 0, 0xF0000010},
    {"MSR CPSR_fc of a whole operand", 0xE129F001, 0, 0xFFFFFFD3, 0, 0x1F, 0, 0xF00000D3},
    {"a condition NV instruction does nothing", 0xF0810002, 7, 1, 2, SVC, 7, SVC},
    {"ADDNE skipped on Z", 0x10810002, 7, 1, 2, SVC | CPSR_Z, 7, SVC | CPSR_Z},
};

// Each engine is held to the table itself, so a mistake shared by all of them still shows, which
// comparing engines with each other cannot do.
class EdgeCases : public ::testing::TestWithParam<Engine> {};

TEST_P(EdgeCases, GiveTheArchitecturalResult) {
    for (const EdgeCase& c : kEdges) {
        // Every row puts its opcode at the same address, so the translations of the previous row
        // must be gone before the next one runs.
        FreshMachine();
        g_Arm7State.R[0] = c.r0;
        g_Arm7State.R[1] = c.r1;
        g_Arm7State.R[2] = c.r2;
        // R0-R2 are not banked, so the values set above survive the switch even for the user mode
        // rows.
        ARM7::SwitchMode(c.cpsr);
        RunOne(GetParam(), kCodeAt, c.op);
        EXPECT_EQ(g_Arm7State.R[0], c.r0Out) << c.what;
        EXPECT_EQ(g_Arm7State.CPSR, c.cpsrOut) << c.what;
        // Holds for skipped instructions too: a failed condition still moves on to the loop.
        EXPECT_EQ(g_Arm7State.R[15], kCodeAt + 4) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Arm7, EdgeCases, ::testing::Values(INTERPRETER, TRANSLATOR, THREADED),
                         [](const ::testing::TestParamInfo<Engine>& i) { return std::string(EngineName(i.param)); });

// ---- Random instructions of every class ----

constexpr uint32_t kEdgeValues[] = {0,          1,          2,          31,         32,         33,
                                    0x7F,       0x80,       0xFF,       0x100,      0x7FFFFFFF, 0x80000000,
                                    0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0x12345678, 0xFFFF0000, 0x0000FFFF};
constexpr uint32_t kDataAt = 0x100000;  // loads and stores stay in 0x0FE000-0x103000

// Draws opcodes, states and data from one seeded sequence, so adding or removing a draw changes
// all the cases after it.
struct Generator {
    std::mt19937 rng;
    explicit Generator(uint32_t seed) : rng(seed) {}
    uint32_t Next() { return uint32_t(rng()); }
    uint32_t Pick(uint32_t n) { return Next() % n; }

    // A random state: any mode value, any flags, registers from the edge
    // table (or, for memory classes, addresses in the data area and a small
    // index in R0).
    void RandomState(bool memory) {
        // R15 is left out because RunOne sets it. The state is written directly, not through
        // SwitchMode, so live and banked registers are unrelated values.
        Arm7State& s = g_Arm7State;
        for (int32_t i = 0; i < 15; ++i) {
            s.R[i] = memory ? kDataAt + 0x1000 + (Next() & 0xFFF) : kEdgeValues[Pick(std::size(kEdgeValues))];
        }
        // Single transfers use R0 as their index: at most 0xFF, or 0x7F8 after the largest left
        // shift of 3.
        if (memory) s.R[0] = Next() & 0xFF;
        // Distinct values in every bank make a wrong bank choice or a missed save visible in the
        // comparison.
        for (auto& b : s.bank)
            for (auto& v : b) v = Next();
        for (auto& v : s.userR8) v = memory ? kDataAt + 0x1000 + (Next() & 0xFFF) : Next();
        for (auto& v : s.fiqR8) v = memory ? kDataAt + 0x1000 + (Next() & 0xFFF) : Next();
        // The mode bits are random too, so an instruction that copies SPSR to CPSR can switch to
        // any mode value.
        s.SPSR = Next();
        // Bits 8-27 stay clear. Forcing bit 4 in half the draws makes about three quarters of the
        // cases use mode values from 0x10 up.
        s.CPSR = (Next() & 0xF00000FF) | (Pick(2) ? 0 : 0x10);
    }

    // Data processing (with swap, multiply and PSR transfer encodings).
    uint32_t DataProcessing() {
        // Clearing bits 26 and 27 selects this class; condition, opcode, S bit and operand form
        // stay random.
        uint32_t o = Next() & 0xF3FFFFFF;
        if (Pick(4) == 0) o = (o & ~0x0F900090u) | 0x01000000;  // PSR transfer space
        if (Pick(8) == 0) o = (o & ~0x0FC000F0u) | 0x00000090;  // multiply
        // Swaps touch memory: they have their own generator.
        if ((o & 0x0FB00090) == 0x01000090) o &= ~0x80u;
        return o;
    }

    // Loads and stores with addresses in the data area.
    uint32_t SingleTransfer() {
        uint32_t o = (Next() & 0xF1FFFFFF) | 0x04000000;
        // Bases are R1-R14: R0 holds the small index and R15 would address the code. From
        // 0x101000-0x101FFF, a 12-bit offset either way stays inside the data area.
        uint32_t rn = 1 + Pick(14);
        o = (o & ~0x000F0000u) | rn << 16;
        if (Pick(2)) {
            // Register offset: R0, shifted a little.
            uint32_t type = Pick(3), amount = type == 0 ? Pick(4) : 1 + Pick(31);
            // Clearing the low 12 bits makes R0 the index and keeps bit 4 clear, outside the
            // undefined space. LSR and ASR amounts start at 1 because 0 encodes 32.
            o = (o & ~0x00000FFFu) | 0x02000000 | amount << 7 | type << 5;
        }
        return o;
    }

    uint32_t BlockTransfer() {
        // The register list is random; even 16 registers move only 64 bytes, so transfers stay
        // near the base.
        uint32_t o = (Next() & 0xF1FFFFFF) | 0x08000000;
        o = (o & ~0x000F0000u) | (1 + Pick(14)) << 16;
        if (!(o & (1u << 20))) o &= ~0x8000u;  // no stored R15 over the code
        return o;
    }

    uint32_t Swap() {
        // Condition, byte/word bit, Rd and Rm stay random, while the base avoids R0 and R15.
        uint32_t o = (Next() & 0xF040F00F) | 0x01000090 | (1 + Pick(14)) << 16;
        return o;
    }

    uint32_t Other() {
        switch (Pick(3)) {
        case 0: return (Next() & 0xF0FFFFFF) | 0x0A000000 | (Pick(2) << 24);  // B, BL
        case 1: return (Next() & 0xF0FFFFFF) | 0x0F000000;                     // SWI
        // A register-offset transfer encoding with bit 4 set is the undefined instruction.
        default: return (Next() & 0xF1FFFFEF) | 0x06000010;                    // undefined
        }
    }
};

// Refills the whole window that the snapshots cover, so a load from a wrong address is likely to
// return a different value.
void FillData(Generator& g) {
    for (uint32_t a = kDataAt - 0x2000; a < kDataAt + 0x3000; a += 4) Poke(a, g.Next());
}

// The interpreter's result is the reference; both translated engines start from the same saved
// state and must match it.
void CompareRandom(uint32_t seed, int32_t count, bool memory, uint32_t (Generator::*make)()) {
    Generator g(seed);
    FreshMachine();
    for (int32_t k = 0; k < count; ++k) {
        // Each case at its own address: the translator never sees changed code.
        uint32_t slot = uint32_t(k) % 0x4000;
        // Addresses repeat after 0x4000 cases: case 16384 is back at 0x1000, where both engines
        // may still hold a block for case 0.
        if (slot == 0) {
            ARM7::r::DiscardAll();
            ARM7::r::DiscardCallThreaded();
        }
        uint32_t at = kCodeAt + 8 * slot;
        uint32_t op = (g.*make)();
        g.RandomState(memory);
        FillData(g);
        constexpr uint32_t from = kDataAt - 0x2000, to = kDataAt + 0x3000;
        // Taken after the state and data are drawn, so it is the common starting point for all
        // three runs.
        Snapshot before = Take(from, to);
        RunOne(INTERPRETER, at, op);
        Snapshot interpreted = Take(from, to);
        // Undoes the interpreter's changes to registers and data; otherwise the translator would
        // start from its result.
        g_Arm7State = before.cpu;
        std::memcpy(g_WaveRam + from, before.wave.data(), before.wave.size());
        RunOne(TRANSLATOR, at, op);
        Snapshot translated = Take(from, to);
        // A mismatch leaves this function at once, so only the first failing case of a sequence is
        // reported.
        ASSERT_EQ(Differences(interpreted, translated), "") << "opcode 0x" << std::hex << op << " at 0x" << at
                                                            << ", CPSR before 0x" << before.cpu.CPSR << ", case "
                                                            << std::dec << k;
        g_Arm7State = before.cpu;
        std::memcpy(g_WaveRam + from, before.wave.data(), before.wave.size());
        RunOne(THREADED, at, op);
        Snapshot threaded = Take(from, to);
        ASSERT_EQ(Differences(interpreted, threaded), "") << "call-threaded, opcode 0x" << std::hex << op;
    }
}

TEST(RandomInstructions, DataProcessingMultiplyAndPsrTransfer) {
    // Registers come from the edge table, as no memory is addressed. This is the one run long
    // enough to reuse code slots.
    CompareRandom(1, 20000, false, &Generator::DataProcessing);
}

TEST(RandomInstructions, SingleTransfers) { CompareRandom(2, 10000, true, &Generator::SingleTransfer); }

TEST(RandomInstructions, BlockTransfers) { CompareRandom(3, 10000, true, &Generator::BlockTransfer); }

TEST(RandomInstructions, SwapsBranchesAndExceptions) {
    // A failed assertion in the swaps returns only from CompareRandom, so the second sequence
    // still runs.
    CompareRandom(4, 3000, true, &Generator::Swap);
    CompareRandom(5, 3000, false, &Generator::Other);
}

}  // namespace
