// Core 2 with address translation on: guest programs leave the state the
// interpreter leaves, blocks are keyed by the physical address of their
// code, and every exception of the MMU set is taken where the processor
// takes it.
#include <gtest/gtest.h>

#include "../sh4rec/programs.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"
#include "sh4rec/sh4rec.h"

using namespace sh4test;
using namespace sh4rectest;
using SH4::SetMmuEmulation;

namespace {

constexpr uint32_t RAM_START = 0x8C080000;
constexpr uint32_t RAM_LENGTH = 0x880000;  // input, output and the mapped pages

// The physical pages of the guest "mmu_fmov": each word holds 0xA0000000
// plus its offset from 0x0C700000.
void FmovPages() {
    for (uint32_t o = 0; o < 0x2000; o += 4) Poke32(0x8C700000 + o, 0xA0000000 + o);
}

// The programs of the translating cores' tests (but "branch", which enters
// user code at untranslated P0 addresses), and those written for
// translation on.
std::vector<Program> Guests() {
    std::vector<Program> all = {
        {"mmu_pages", [] {}},
        {"mmu_fmov", FmovPages},
        {"mmu_miss",
         [] {
             Poke32(0x8C200010, 0xDEADBEEF);
             Poke32(0x8C200014, 0x01234567);
         }},
    };
    for (const Program& p : Programs())
        if (std::string(p.name) != "branch") all.push_back(p);
    return all;
}

// MMU emulation on or off, and the recompiler's option word: 0, or the
// inline RAM accesses (with the translation cache) and the other defaults.
struct Setting {
    const char* name;
    bool emulated;
    uint32_t options;
};

// Translation is on from the first instruction: the programs written for
// untranslated addresses run privileged from P1, through the MMU set.
class MmuOnCores : public CoreFixture, public ::testing::WithParamInterface<Setting> {
protected:
    void Start(const Program& g) {
        SetUp();
        ASSERT_EQ(SH4::Przygotuj(GetParam().options), 0);
        StartAt(LOAD_ADDRESS);
        MMAP::Write32(0xFF000010, MMUCR_TI);
        MMAP::Write32(0xFF000000, 0);
        SetMmuEmulation(GetParam().emulated ? 1 : 0);
        LoadGuest(g.name);
        g.input();
        if (std::string(g.name).rfind("mmu_", 0) != 0) {
            MMAP::Write32(0xFF000010, MMUCR_AT | MMUCR_TI);
            StartAt(LOAD_ADDRESS);
        }
    }
    Snapshot RunOn(const Program& g, RunFn core) {
        Start(g);
        int64_t n = RunUntilSleepOn(core);
        EXPECT_GT(n, 0) << g.name;
        return Take(RAM_START, RAM_LENGTH, n);
    }
};

TEST_P(MmuOnCores, SameStateAsTheInterpreter) {
    for (const Program& g : Guests()) {
        SCOPED_TRACE(g.name);
        Snapshot want = RunOn(g, kCore0.run);
        Snapshot got = RunOn(g, kCore2.run);
        EXPECT_EQ(Compare(want, got, false), "");
    }
}

// Small grants end sub-slices inside blocks' delayed branches and between
// a fault and its handler.
TEST_P(MmuOnCores, SameStateWithSmallGrants) {
    for (const Program& g : Guests()) {
        SCOPED_TRACE(g.name);
        Snapshot want = RunOn(g, kCore0.run);
        Start(g);
        int64_t n = 0;
        for (int i = 0; i < 400000 && !(GetRunFlags() & RUN_SLEEP); ++i) n += kCore2.run(1 + i % 7);
        EXPECT_EQ(Compare(want, Take(RAM_START, RAM_LENGTH, n), false), "");
    }
}

constexpr uint32_t kDefaultOptions = SH4::r::OPT_ALLOCATE | SH4::r::OPT_CONSTANTS | SH4::r::OPT_RX |
                                     SH4::r::OPT_FPU_TESTED | SH4::r::OPT_LDST;

INSTANTIATE_TEST_SUITE_P(Mmu, MmuOnCores,
                         ::testing::Values(Setting{"Emulated", true, 0}, Setting{"NotEmulated", false, 0},
                                           Setting{"EmulatedDefaultOptions", true, kDefaultOptions}),
                         [](const auto& info) { return std::string(info.param.name); });

class MmuBlocks : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        EmptyTlb();
    }
    // The TLBs and PTEH survive a reset: each case starts without entries,
    // at ASID 0.
    static void EmptyTlb() {
        MMAP::Write32(0xFF000010, MMUCR_TI);
        MMAP::Write32(0xFF000000, 0);
    }
};

// The program's exceptions, in the order the handlers recorded them.
TEST_F(MmuBlocks, GuestTakesEveryExceptionWhereTheProcessorDoes) {
    SetMmuEmulation(1);
    LoadGuest("mmu_pages");
    ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
    // First store: write miss at 0x00101004, mapped, retried.
    EXPECT_EQ(Output(0), 0x060u);
    EXPECT_EQ(Output(1), 0x00101004u);
    // Second page of the pre-decrement run.
    EXPECT_EQ(Output(2), 0x060u);
    EXPECT_EQ(Output(3), 0x00100FFCu);
    EXPECT_EQ(Output(4), 0x11223347u) << "read back from the lowest address";
    EXPECT_EQ(Output(7), 0x11223344u);
    EXPECT_EQ(Output(8), 0x11223347u) << "the P1 view of the physical page";
    // Find the exception records by their EXPEVT codes.
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < 200; ++i) out.push_back(Output(i));
    auto has = [&](uint32_t expevt, uint32_t spc) {
        for (size_t i = 0; i + 1 < out.size(); ++i)
            if (out[i] == expevt && out[i + 1] == spc) return true;
        return false;
    };
    EXPECT_TRUE(has(0x180, 0x0080000A)) << "STC SR in user mode";
    EXPECT_TRUE(has(0x800, 0x0080000C)) << "FADD with FD set";
    EXPECT_TRUE(has(0x0A0, 0x00800010)) << "user read of a privileged page";
    EXPECT_TRUE(has(0x0E0, 0x00800008)) << "P1 read from user mode";
    EXPECT_TRUE(has(0x160, 0x00800016)) << "TRAPA: SPC after it";
    // User code C: every privileged form in its own block, then the FPU
    // register moves with FD set.
    for (uint32_t at : {0x04u, 0x06u, 0x08u, 0x0Au, 0x0Cu, 0x0Eu, 0x10u})
        EXPECT_TRUE(has(0x180, 0x00800000 + at)) << "privileged form at +" << at;
    EXPECT_TRUE(has(0x800, 0x00800014)) << "STS FPUL with FD set";
    EXPECT_TRUE(has(0x100, 0x00800018)) << "STS.L FPUL to P1 from user mode";
    EXPECT_TRUE(has(0x160, 0x0080001E)) << "TRAPA of code C";
}

// A delayed branch in the last halfword of a page whose slot lies on the
// next virtual page, mapped to a physical page elsewhere.
TEST_F(MmuBlocks, BranchWhoseSlotIsOnTheNextPage) {
    auto run = [&](RunFn core) {
        SetUp();
        EmptyTlb();
        SetMmuEmulation(1);
        // 1 KB pages: virtual 0x00800000 -> 0x0C300000, 0x00800400 -> 0x0C500000.
        auto map = [](uint32_t index, uint32_t vpn, uint32_t ptel) {
            MMAP::Write32(0xF7000000 | index << 8, ptel);
            MMAP::Write32(0xF6000000 | index << 8, vpn | 0x100);
        };
        map(1, 0x00800000, 0x0C30016C);
        map(2, 0x00800400, 0x0C50016C);
        MMAP::Write32(0xFF000010, MMUCR_AT);
        // MOV #1,R1; ADD #1,R1; NOP; BRA to 0x00800408 with its slot ADD #0x40,R1
        // at 0x00800400; SLEEP at the target.
        Code(0x8C3003F8, {0xE101, 0x7101, 0x0009, 0xA003});
        Code(0x8C500000, {0x7140, 0x0009, 0x7101, 0x0009, 0x001B});
        g_Sh4Registers.VBR = 0x8C000000;
        Poke16(0x8C000100, 0x001B);
        Poke16(0x8C000400, 0x001B);
        StartAt(0x008003F8);
        int64_t n = RunUntilSleepOn(core);
        EXPECT_GT(n, 0);
        return Take(RAM_START, 0x1000, n);
    };
    Snapshot want = run(kCore0.run);
    Snapshot got = run(kCore2.run);
    EXPECT_EQ(Compare(want, got, false), "");
    EXPECT_EQ(got.regs.R[1], 0x42u) << "the slot came from the next page's physical page";
    // Blocks are keyed by the physical address of their code.
    EXPECT_NE(*SH4::BlockSlot(0x0C3003F8), 0u);
    EXPECT_EQ(*SH4::BlockSlot(0x008003F8), 0u);
}

// 64-bit FMOVs whose words lie on two pages mapped to physical pages that
// are not adjacent: the interpreter and core 2 reach both physical pages,
// and the second word's page misses on its own, after the first's.
class MmuPairs : public CoreFixture, public ::testing::WithParamInterface<sh4test::Core> {};

TEST_P(MmuPairs, WordsOfAPairReachTheirOwnPhysicalPages) {
    MMAP::Write32(0xFF000010, MMUCR_TI);
    MMAP::Write32(0xFF000000, 0);
    SetMmuEmulation(1);
    LoadGuest("mmu_fmov");
    FmovPages();
    ASSERT_GT(RunUntilSleepOn(GetParam().run), 0);
    const uint32_t want[] = {
        0x040, 0x004003FC, 0x040, 0x00400400,  // load: both pages miss in turn
        0xA00007FC, 0xA0000000,                // words of physical 0x0C7007FC and 0x0C700000
        0x060, 0x00400800,                     // store: the second word's page misses
        0x00400404, 0xA00007FC, 0xA0000000,    // post-increment load into XD4
        0x060, 0x00400C00, 0x00400BFC,         // pre-decrement store
        0x040, 0x00401000, 0xA0000BFC, 0xA0001400,  // indexed load
    };
    for (uint32_t i = 0; i < std::size(want); ++i) EXPECT_EQ(Output(i), want[i]) << "output " << i;
    EXPECT_EQ(Peek32(0x8C7003FC), 0xA00007FCu);
    EXPECT_EQ(Peek32(0x8C700C00), 0xA0000000u);
    EXPECT_EQ(Peek32(0x8C700FFC), 0xA00007FCu);
    EXPECT_EQ(Peek32(0x8C700800), 0xA0000000u);
    EXPECT_EQ(Peek32(0x8C700400), 0xA0000400u) << "nothing written past the first word's physical page";
}

INSTANTIATE_TEST_SUITE_P(Cores, MmuPairs, ::testing::Values(kCore0, kCore2),
                         [](const auto& info) { return std::string(info.param.name); });

// A 64-bit FMOV at an address 4 bytes before a page edge: its second word
// is translated on its own and reaches the next page's physical page.
TEST_F(MmuBlocks, PairCrossingAPageEdgeUsesBothPhysicalPages) {
    SetMmuEmulation(1);
    auto map = [](uint32_t index, uint32_t vpn, uint32_t ptel) {
        MMAP::Write32(0xF7000000 | index << 8, ptel);
        MMAP::Write32(0xF6000000 | index << 8, vpn | 0x300);  // V, D
    };
    // 1 KB pages: 0x00900000 -> 0x0C600000, 0x00900400 -> 0x0C700000,
    // 0x00900800 -> 0x0C800000.
    map(1, 0x00900000, 0x0C60016C);
    map(2, 0x00900400, 0x0C70016C);
    map(3, 0x00900800, 0x0C80016C);
    MMAP::Write32(0xFF000010, MMUCR_AT);
    Poke32(0x8C6003FC, 0x11111111);
    Poke32(0x8C600400, 0x22222222);  // what an untranslated second word would read
    Poke32(0x8C700000, 0x33333333);
    Code(LOAD_ADDRESS, {0xF218, 0xF52A, 0x001B});  // FMOV @R1,DR2; FMOV DR2,@R5; SLEEP
    g_Sh4Registers.R[1] = 0x009003FC;
    g_Sh4Registers.R[5] = 0x009007FC;
    g_Sh4Registers.FPSCR = FPSCR_SZ;
    g_Sh4Registers.VBR = 0x8C020000;
    Poke16(0x8C020100, 0x001B);
    Poke16(0x8C020400, 0x001B);
    StartAt(LOAD_ADDRESS);
    ASSERT_GT(RunUntilSleepOn(kCore2.run), 0);
    EXPECT_EQ(g_Sh4Registers.PC, LOAD_ADDRESS + 6) << "no exception";
    EXPECT_EQ(g_Sh4Registers.FR[3], 0x11111111u) << "DR2 high word from the first page";
    EXPECT_EQ(g_Sh4Registers.FR[2], 0x33333333u) << "DR2 low word from the second page";
    EXPECT_EQ(Peek32(0x8C7003FC), 0x11111111u);
    EXPECT_EQ(Peek32(0x8C800000), 0x33333333u);
    EXPECT_EQ(Peek32(0x8C700400), 0u) << "nothing past the first page's physical end";
}

}  // namespace
