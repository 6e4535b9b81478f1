// Core 2 with translation on jumps from block to block within a page
// without translating PC again; a store that remaps the page in between
// sends it back through the fetch translation.
#include <gtest/gtest.h>

#include "../sh4rec/fixture.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

constexpr uint32_t kVirtual = 0x00800000;
constexpr uint32_t kPageA = 0x0C300000, kPageB = 0x0C500000;

class MmuChains : public CoreFixture {
protected:
    // The fetch goes through ITLB entry 0: virtual kVirtual (1 KB) on page A.
    void Prepare() {
        SetUp();
        MMAP::Write32(0xFF000010, MMUCR_TI);
        MMAP::Write32(0xFF000000, 0);
        SH4::SetMmuEmulation(1);
        MMAP::Write32(0xF3000000, kPageA | 0x16C);
        MMAP::Write32(0xF2000000, kVirtual | 0x100);
        MMAP::Write32(0xFF000010, MMUCR_AT);
        g_Sh4Registers.VBR = 0x8C000000;
        Poke16(0x8C000100, 0x001B);
        Poke16(0x8C000400, 0x001B);
        // MOV.L R5,@R4 (ITLB data array of entry 0); BRA to +8; NOP; then
        // ADD #1,R1 on page A, ADD #0x40,R1 on page B; SLEEP.
        for (uint32_t page : {kPageA, kPageB}) Code(0x80000000 | page, {0x2452, 0xA001, 0x0009, 0x0009});
        Code(0x80000000 | kPageA | 8, {0x7101, 0x001B});
        Code(0x80000000 | kPageB | 8, {0x7140, 0x001B});
        g_Sh4Registers.R[4] = 0xF3000000;
    }

    // First pass: the store rewrites the same mapping, and every block is
    // built. Second pass: the store moves the page to B before the branch.
    Snapshot RunTwice(RunFn core) {
        Prepare();
        g_Sh4Registers.R[5] = kPageA | 0x16C;
        StartAt(kVirtual);
        int64_t first = RunUntilSleepOn(core);
        EXPECT_GT(first, 0);
        EXPECT_EQ(g_Sh4Registers.R[1], 1u);
        g_Sh4Registers.R[5] = kPageB | 0x16C;
        StartAt(kVirtual);
        int64_t second = RunUntilSleepOn(core);
        EXPECT_GT(second, 0);
        return Take(0x8C300000, 0x100, first + second);
    }
};

TEST_F(MmuChains, RemappedPageIsFetchedThroughItsNewTranslation) {
    Snapshot want = RunTwice(kCore0.run);
    Snapshot got = RunTwice(kCore2.run);
    EXPECT_EQ(want.regs.R[1], 0x41u) << "the interpreter fetched the branch target from page B";
    EXPECT_EQ(Compare(want, got, false), "");
}

// A loop that stays on its page runs chained for whole sub-slices and
// counts exactly what the interpreter counts, with any grant.
TEST_F(MmuChains, LoopOnOnePageCountsAsTheInterpreter) {
    auto run = [&](RunFn core, int32_t grant) {
        Prepare();
        // MOV #100,R2; loop: ADD #1,R1; DT R2; BF loop; SLEEP
        Code(0x80000000 | kPageA | 0x40, {0xE264, 0x7101, 0x4210, 0x8BFC, 0x001B});
        StartAt(kVirtual + 0x40);
        int64_t n = RunUntilSleepOn(core, 50000000, grant);
        EXPECT_GT(n, 0);
        return Take(0x8C300000, 0x100, n);
    };
    for (int32_t grant : {1, 3, 7, 10000}) {
        SCOPED_TRACE(grant);
        Snapshot want = run(kCore0.run, grant);
        Snapshot got = run(kCore2.run, grant);
        EXPECT_EQ(want.regs.R[1], 100u);
        EXPECT_EQ(Compare(want, got), "");
    }
}

}  // namespace
