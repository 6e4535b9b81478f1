// Core 1 calls the handlers that have a passed-field entry with the fields in
// registers and without storing the opcode, and decides the branches with a
// fixed target in its own code: every such opcode, from random register
// states, leaves the state the interpreter leaves (a field a form takes but
// is not given shows up as a wrong register).
#include <random>

#include "fixture.h"
#include "sh4/interp.h"
#include "sh4/opcodes.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint32_t DATA = 0x8C100000;  // 4 KB the registers point into
constexpr uint32_t DATA_SIZE = 0x1000;
constexpr uint16_t SLEEP = 0x001B;

class PassedFields : public CoreFixture {
protected:
    // SLEEP around the code (every branch displacement lands on one), in
    // the data and at the exception vectors; the instruction under test
    // followed by a NOP for a delay slot.
    void Place(uint32_t start, uint16_t op) {
        std::vector<uint16_t> words(0x2000, SLEEP);
        words[0x1000] = op;
        words[0x1001] = 0x0009;
        MMAP::CopyToBus(start - 0x2000, words.data(), uint32_t(words.size() * 2));
        std::vector<uint16_t> data(DATA_SIZE / 2, SLEEP);
        MMAP::CopyToBus(DATA, data.data(), DATA_SIZE);
    }

    // Registers inside the data (some not longword-aligned), or anywhere for
    // one state in four; privileged in seven states of eight.
    uint32_t RandomState(std::mt19937& rng, uint16_t op) {
        bool user = (rng() & 7) == 0;
        uint32_t base = user ? DATA & 0x1FFFFFFF : DATA;
        // SR first: a bank switch would replace R0-R7.
        SH4::WriteSR((rng() & 0x0000F3F3u) | (user ? 0 : SR_MD));
        // Core 1 does not check fetch addresses: jumps stay inside RAM.
        bool wild = (rng() & 3) == 0 && !(SH4::g_OpcodeProperties[op] & SH4::OP_DYNAMIC_TARGET);
        // Even, for the jumps' sake.
        auto value = [&] {
            return (wild && (rng() & 1) ? uint32_t(rng()) : base + (rng() & (DATA_SIZE / 2 - 1))) & ~1u;
        };
        for (uint32_t& r : g_Sh4Registers.R) r = value();
        g_Sh4Registers.R[0] = rng() & 0x3FC;
        g_Sh4Registers.GBR = base + (rng() & 0x3F);
        g_Sh4Registers.PR = DATA + (rng() & (DATA_SIZE - 2));
        g_Sh4Registers.MACH = rng();
        g_Sh4Registers.MACL = rng();
        g_Sh4Registers.VBR = DATA;
        g_Sh4OnChip.ccn[CCN_EXPEVT] = 0;
        uint32_t start = user ? LOAD_ADDRESS & 0x1FFFFFFF : LOAD_ADDRESS;
        StartAt(start);
        return start;
    }

    Snapshot RunOn(RunFn core, uint32_t seed, uint16_t op) {
        std::mt19937 rng(seed);
        uint32_t start = RandomState(rng, op);
        Place(start, op);
        int64_t n = RunUntilSleepOn(core, 100000);
        Snapshot s = Take(DATA, DATA_SIZE, n);
        return s;
    }
};

TEST_F(PassedFields, EveryOpcodeWithAPassedEntryAgreesWithTheInterpreter) {
    int32_t tested = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        if (!SH4::PassedEntryOf(SH4::g_HandlerTable[op]).call) continue;
        ++tested;
        for (uint32_t seed = op * 4; seed < op * 4 + 2; ++seed) {
            Snapshot want = RunOn(kCore0.run, seed, uint16_t(op));
            // A jump into wild memory may never reach a SLEEP.
            if (want.count < 0) continue;
            Snapshot got = RunOn(kCore1.run, seed, uint16_t(op));
            ASSERT_EQ(Compare(want, got), "") << "opcode 0x" << std::hex << op << " seed " << std::dec << seed;
        }
    }
    EXPECT_GT(tested, 30000);
}

}  // namespace
