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
constexpr uint32_t VIDEO = 0x05000000;  // 4 KB of video RAM, through the page handlers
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
        for (uint32_t a = 0; a < DATA_SIZE; a += 4) MMAP::Write32(VIDEO + a, 0x001B0000u + a);
    }

    // Registers inside the data (some not longword-aligned), or for one state
    // in four some in video RAM; privileged in seven states of eight; any FP
    // values.
    uint32_t RandomState(std::mt19937& rng, uint16_t op) {
        bool user = (rng() & 7) == 0;
        uint32_t base = user ? DATA & 0x1FFFFFFF : DATA;
        // SR and FPSCR first: a bank switch would replace R0-R7 or the FP
        // registers. The FPU is disabled in one state of eight.
        SH4::WriteSR((rng() & 0x000073F3u) | ((rng() & 7) == 0 ? SR_FD : 0) | (user ? 0 : SR_MD));
        SH4::WriteFPSCR(rng() & (FPSCR_PR | FPSCR_SZ | FPSCR_FR | FPSCR_DN | 1));
        for (uint32_t& f : g_Sh4Registers.FR) f = rng();
        for (uint32_t& f : g_Sh4Registers.XF) f = rng();
        g_Sh4Registers.FPUL = rng();
        // Core 1 does not check fetch addresses: jumps stay inside RAM.
        bool video = (rng() & 3) == 0 && !(SH4::g_OpcodeProperties[op] & SH4::OP_DYNAMIC_TARGET);
        uint32_t videoBase = user ? VIDEO : VIDEO | 0xA0000000u;
        // Even, for the jumps' sake.
        auto value = [&] {
            return ((video && (rng() & 1) ? videoBase : base) + (rng() & (DATA_SIZE / 2 - 1))) & ~1u;
        };
        for (uint32_t& r : g_Sh4Registers.R) r = value();
        g_Sh4Registers.R[0] = rng() & 0x3FC;
        g_Sh4Registers.GBR = base + (rng() & 0x3F);
        g_Sh4Registers.PR = DATA + (rng() & (DATA_SIZE - 2));
        // Every register an exception writes, so that no run sees what the
        // one before left.
        for (uint32_t& r : g_Sh4Registers.Bank) r = rng();
        g_Sh4Registers.SPC = rng();
        g_Sh4Registers.SSR = rng();
        g_Sh4Registers.SGR = rng();
        g_Sh4Registers.DBR = rng();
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
        for (uint32_t a = 0; a < DATA_SIZE; a += 4)
            for (uint32_t w = MMAP::Read32(VIDEO + a), i = 0; i < 4; ++i) s.ram.push_back(uint8_t(w >> 8 * i));
        return s;
    }
};

TEST_F(PassedFields, EveryOpcodeWithAPassedEntryAgreesWithTheInterpreter) {
    int32_t tested = 0;
    for (uint32_t op = 0; op < 65536; ++op) {
        SH4::Handler h = SH4::g_HandlerTable[op];
        if (!SH4::PassedEntryOf(h).call) continue;
        // A new SR may leave privileged mode with PC in P1, where only core 0
        // checks the fetch address; the guest programs cover these forms.
        if (h == SH4::OpLdcSr || h == SH4::OpLdcLSr || h == SH4::OpRte) continue;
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
