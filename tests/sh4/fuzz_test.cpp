// Guest input cannot reach host memory: every opcode value executes or
// raises the illegal-instruction exception from random register states, and
// random opcode streams run with addresses anywhere in the 4 GB space.
#include <random>

#include "harness.h"

using namespace sh4test;

namespace {

class GuestFuzz : public Sh4Fixture {
protected:
    void RandomState(std::mt19937& rng) {
        for (uint32_t& r : g_Sh4Registers.R) r = rng();
        for (uint32_t& r : g_Sh4Registers.Bank) r = rng();
        g_Sh4Registers.GBR = rng();
        g_Sh4Registers.PR = rng();
        g_Sh4Registers.SPC = rng();
        g_Sh4Registers.SSR = rng();
        g_Sh4Registers.MACH = rng();
        g_Sh4Registers.MACL = rng();
        SH4::WriteSR((rng() & 0x700083F3u));
    }
};
class GuestStreamFuzz : public OnEveryCore<GuestFuzz> {};
SH4_TEST_ON_EVERY_CORE(GuestStreamFuzz);

TEST_F(GuestFuzz, EveryOpcodeExecutesOrRaisesIllegalInstruction) {
    std::mt19937 rng(1234);
    for (uint32_t op = 0; op < 65536; ++op) {
        RandomState(rng);
        g_Sh4Registers.VBR = 0x8C020000;
        // Stores may have switched translation on or changed the cache mode.
        g_Sh4OnChip.ccn[CCN_MMUCR] = 0;
        g_Sh4OnChip.ccn[CCN_CCR] = 0;
        // User mode fetches only from U0.
        StartAt((g_Sh4Registers.SR & SR_MD) ? LOAD_ADDRESS : LOAD_ADDRESS & 0x1FFFFFFF);
        bool slot = (op & 7) == 0;
        if (slot) {
            Poke16(LOAD_ADDRESS, 0xA0FE);  // BRA with op in its slot
            Poke16(LOAD_ADDRESS + 2, uint16_t(op));
            SH4::Step();
        } else {
            Poke16(LOAD_ADDRESS, uint16_t(op));
        }
        g_Sh4OnChip.ccn[CCN_EXPEVT] = 0xFFFF;
        SH4::Step();
        if (SH4::g_HandlerTable[op] == SH4::OpIllegal) {
            ASSERT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], slot ? 0x1A0u : 0x180u) << std::hex << op;
            ASSERT_EQ(g_Sh4Registers.PC, 0x8C020100u) << std::hex << op;
        }
    }
}

TEST_P(GuestStreamFuzz, RandomOpcodeStreamsStayInsideEmulatedMemory) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SetUp();
        std::mt19937 rng(seed);
        for (uint32_t i = 0; i < 0x20000; i += 2) Poke16(LOAD_ADDRESS + i, uint16_t(rng()));
        RandomState(rng);
        g_Sh4Registers.VBR = LOAD_ADDRESS + (rng() & 0xFFFC);
        StartAt(LOAD_ADDRESS + (rng() & 0xFFFE));
        int64_t done = 0;
        for (int i = 0; i < 40; ++i) {
            done += Run(5000);
            ClearRunFlags(RUN_SLEEP | RUN_STANDBY);
            // Restart in the random code now and then: wild jumps end in
            // zero-filled (NOP) memory.
            if (i % 8 == 7) {
                RandomState(rng);
                StartAt(LOAD_ADDRESS + (rng() & 0x1FFFE));
            }
        }
        EXPECT_GT(done, 0);
    }
}

}  // namespace
