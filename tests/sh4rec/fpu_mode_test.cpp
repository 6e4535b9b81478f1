// Core 2 blocks of floating-point code meet a new FPSCR.PR/SZ: a block
// whose translators chose their code by the mode is built again, any other
// block is kept, and both give the interpreter's results.
#include <cstring>

#include "fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

class FpuModeBlocks : public CoreFixture {
protected:
    // Runs the code at LOAD_ADDRESS from a fixed state under `fpscr`.
    Snapshot RunUnder(RunFn core, uint32_t fpscr) {
        std::memset(&g_Sh4Registers, 0, sizeof g_Sh4Registers);
        g_Sh4Registers.SR = 0x700000F0;
        g_Sh4Registers.FPSCR = fpscr;
        g_Sh4Registers.FPUL = 0x00001234;
        g_Sh4Registers.R[1] = 0x8C100010;
        g_Sh4Registers.R[2] = 0x8C100020;
        for (uint32_t i = 0; i < 16; ++i) {
            g_Sh4Registers.FR[i] = 0x3F800000u + 0x00100000u * i;
            g_Sh4Registers.XF[i] = 0x40000000u + 0x00080000u * i;
        }
        StartAt(LOAD_ADDRESS);
        int64_t n = RunUntilSleepOn(core);
        return Take(0x8C100000, 0x40, n);
    }
};

TEST_F(FpuModeBlocks, OnlyBlocksBuiltByTheModeAreBuiltAgain) {
    struct Form {
        uint16_t op;
        bool readsMode;
    };
    const Form forms[] = {
        // PR: arithmetic, compares, square root, conversions to and from FPUL.
        {0xF120, true}, {0xF122, true}, {0xF124, true}, {0xF26D, true}, {0xF22D, true}, {0xF23D, true},
        // SZ: the FMOV forms.
        {0xF21C, true}, {0xF218, true}, {0xF21A, true},
        // Neither: FNEG, FABS, FLDI0, FLDI1, FSTS, FLDS, FMAC, FSRRA, FIPR,
        // FTRV, FSCA, FCNVSD, FCNVDS, FRCHG.
        {0xF24D, false}, {0xF25D, false}, {0xF38D, false}, {0xF39D, false}, {0xF20D, false}, {0xF21D, false},
        {0xF12E, false}, {0xF27D, false}, {0xF4ED, false}, {0xF5FD, false}, {0xF2FD, false}, {0xF2AD, false},
        {0xF2BD, false}, {0xFBFD, false},
    };
    ASSERT_EQ(SH4::Przygotuj(0x15C00), 0);
    for (const Form& f : forms) {
        // ADD #1,R5; the form; ADD #1,R5; SLEEP.
        Code(LOAD_ADDRESS, {0x7501, f.op, 0x7501, 0x001B});
        SH4::FlushBlocks();
        for (uint32_t mode : {0u, FPSCR_PR | FPSCR_SZ, FPSCR_SZ}) {
            uint32_t before = *SH4::BlockSlot(LOAD_ADDRESS);
            Snapshot want = RunUnder(SH4::RunInterpreter, mode);
            Snapshot got = RunUnder(SH4::RunRecompiler, mode);
            EXPECT_EQ(Compare(want, got), "") << std::hex << "opcode 0x" << f.op << " FPSCR 0x" << mode;
            uint32_t after = *SH4::BlockSlot(LOAD_ADDRESS);
            // The first run builds the block; each mode change builds it
            // again only when the form's code depends on the mode.
            bool built = after != before;
            EXPECT_EQ(built, mode == 0 || f.readsMode) << std::hex << "opcode 0x" << f.op << " FPSCR 0x" << mode;
        }
    }
}

}  // namespace
