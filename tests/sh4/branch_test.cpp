// Delay slots of every branch kind, branch targets and PR, a branch inside
// a delay slot, RTE into user mode with the bank switch before the slot,
// and TRAPA from user mode.
#include "harness.h"

using namespace sh4test;

namespace {

class Branches : public OnEveryCore<> {};
SH4_TEST_ON_EVERY_CORE(Branches);

TEST_P(Branches, DelaySlotsTargetsAndReturn) {
    LoadGuest("branch");
    ASSERT_GT(RunUntilSleep(), 0);
    const uint32_t expect[] = {
        0, 1, 1, 2,     // BT taken, BT not taken, BF taken, BF not taken
        1, 0x11,        // BT/S taken, not taken (slot, then the next instruction)
        1, 0x11,        // BF/S taken, not taken
        1,              // BRA
        1, 2,           // BSR: PR, count (BSR slot and RTS slot)
        1,              // BRAF
        1, 2,           // BSRF: PR, count
        1, 1,           // JMP, JSR with the register cleared in its slot
        1,              // BRA in the slot of BRA
        0x55,           // RTE slot sees the user bank's R2
    };
    for (uint32_t i = 0; i < sizeof(expect) / 4; ++i) EXPECT_EQ(Output(i), expect[i]) << "output " << i;
    // TRAPA #0x20 from user mode.
    uint32_t n = sizeof(expect) / 4;
    uint32_t trapaSpc = Output(n);
    EXPECT_EQ(MMAP::Read16(trapaSpc - 2), 0xC320u) << "SPC is the address after the TRAPA";
    EXPECT_EQ(Output(n + 1) & ~1u, 0x000000F0u) << "SSR holds the user-mode SR";
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_TRA], 0x80u);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x160u);
    EXPECT_EQ(g_Sh4Registers.SR & (SR_MD | SR_RB | SR_BL), SR_MD | SR_RB | SR_BL);
}

}  // namespace
