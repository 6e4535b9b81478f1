// Core 2's translation cache with address translation on: a data access
// whose page the cache holds takes no translation call, so every change
// that can alter a translation must empty it, and an entry made for reads
// must not serve a write. Each case changes the mapping, the mode or the
// page's rights between two accesses (one block where the change does not
// end it) and must leave the interpreter's state.
#include <gtest/gtest.h>

#include "../sh4rec/fixture.h"
#include "sh4/mmu.h"
#include "sh4/sh4.h"
#include "sh4rec/sh4rec.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

using namespace SH4::r;

// Inline RAM accesses on: the option that brings the cache into the code.
constexpr uint32_t kOptions = OPT_ALLOCATE | OPT_CONSTANTS | OPT_RX | OPT_FPU_TESTED | OPT_LDST;

constexpr uint32_t kData = 0x00400000;  // virtual data page (1 KB)
constexpr uint32_t kUser = 0x00800000;  // virtual user-code page
constexpr uint32_t kPageA = 0x0C300000, kPageB = 0x0C500000, kPageC = 0x0C600000;
constexpr uint32_t kVbr = 0x8C020000;
// PTEL: V, C, D with PR = user read/write, or privileged read/write only,
// or privileged read-only.
constexpr uint32_t kUserRw = 0x16C, kPrivilegedRw = 0x12C, kPrivilegedRo = 0x10C;
constexpr uint32_t kAddressV = 0x100, kAddressD = 0x200;

// UTLB entry `index` by the memory-mapped arrays; `address` carries VPN,
// ASID and the V and D bits.
void Map(uint32_t index, uint32_t address, uint32_t ptel) {
    MMAP::Write32(0xF7000000 | index << 8, ptel);
    MMAP::Write32(0xF6000000 | index << 8, address);
}

// Opcodes of the cases. Only R8-R15 are used: RTE to user mode and the
// exception back switch register banks.
constexpr uint16_t kReadR11 = 0x6BA2;    // MOV.L @R10,R11
constexpr uint16_t kReadR12 = 0x6CA2;    // MOV.L @R10,R12
constexpr uint16_t kWriteR15 = 0x2AF2;   // MOV.L R15,@R10
constexpr uint16_t kWriteR11 = 0x2AB2;   // MOV.L R11,@R10
constexpr uint16_t kControl = 0x2DE2;    // MOV.L R14,@R13
constexpr uint16_t kControlR9 = 0x2D92;  // MOV.L R9,@R13
constexpr uint16_t kLdtlb = 0x0038, kRte = 0x002B, kNop = 0x0009, kSleep = 0x001B;
constexpr uint16_t kCount = 0x7801;      // ADD #1,R8
// The initial-page-write handler: D set by an associative write of the
// address array (R13 = 0xF6000080, R14 = VPN | V | D), counted in R8.
const std::vector<uint16_t> kSetDirty = {kControl, kCount, kRte, kNop};
const std::vector<uint16_t> kStop = {kSleep};

struct Case {
    const char* name;
    void (*setup)();  // TLB and registers; then MMUCR := `mmucr`
    uint32_t mmucr;
    std::vector<uint16_t> code;     // privileged, at LOAD_ADDRESS
    std::vector<uint16_t> handler;  // at VBR + 0x100 (VBR + 0x400 sleeps)
    void (*check)(const Snapshot& s);
};

uint32_t WordA() { return 0xA0000000u; }
uint32_t WordB() { return 0xB0000000u; }

// Privileged code reads the data page, then RTE enters user code that
// reads it again: MOV.L @R10,R12; SLEEP (illegal in user mode).
void EnterUser(uint32_t data, uint32_t ptel) {
    Map(1, (data & 0xFFFFFC00) | kAddressV | kAddressD, ptel);
    Map(2, kUser | kAddressV | kAddressD, kPageC | kUserRw);
    Code(0x80000000 | kPageC, {kReadR12, kSleep});
    g_Sh4Registers.R[10] = data;
    g_Sh4Registers.R[9] = 0x000000F0;  // user mode, bank 0, interrupts masked
    g_Sh4Registers.R[14] = kUser;
}
const std::vector<uint16_t> kToUser = {kReadR11, 0x493E /* LDC R9,SSR */, 0x4E4E /* LDC R14,SPC */, kRte, kNop};

const Case kCases[] = {
    {"UTLB data array rewritten between two reads",
     [] {
         Map(1, kData | kAddressV | kAddressD, kPageA | kUserRw);
         g_Sh4Registers.R[13] = 0xF7000100;
         g_Sh4Registers.R[14] = kPageB | kUserRw;
     },
     MMUCR_AT, {kReadR11, kControl, kReadR12, kSleep}, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.regs.R[12], WordB()) << "the second read reaches the new physical page";
     }},
    {"LDTLB replaces the entry between two reads",
     [] {
         Map(5, kData | kAddressV | kAddressD, kPageA | kUserRw);
         MMAP::Write32(0xFF000000, kData);
         MMAP::Write32(0xFF000004, kPageB | kUserRw);
     },
     MMUCR_AT | 5 << 10, {kReadR11, kLdtlb, kReadR12, kSleep}, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.regs.R[12], WordB());
     }},
    {"PTEH selects another ASID between two reads",
     [] {
         MMAP::Write32(0xFF000000, 1);
         Map(1, kData | kAddressV | kAddressD | 1, kPageA | kUserRw);
         Map(2, kData | kAddressV | kAddressD | 2, kPageB | kUserRw);
         g_Sh4Registers.R[13] = 0xFF000000;
         g_Sh4Registers.R[14] = 2;
     },
     MMUCR_AT, {kReadR11, kControl, kReadR12, kSleep}, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.regs.R[12], WordB()) << "the entry of ASID 2";
     }},
    {"MMUCR.SV cleared between two reads",
     [] {
         // ASID 7 is not the current one: only SV lets privileged code match it.
         Map(1, kData | kAddressV | kAddressD | 7, kPageA | kUserRw);
         g_Sh4Registers.R[13] = 0xFF000010;
         g_Sh4Registers.R[14] = MMUCR_AT;
     },
     MMUCR_AT | MMUCR_SV, {kReadR11, kControl, kReadR12, kSleep}, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.expevt, 0x040u) << "the second read misses";
         EXPECT_EQ(s.regs.SPC, LOAD_ADDRESS + 4);
         EXPECT_EQ(s.regs.R[12], 0u);
     }},
    {"user read of a privileged page read before RTE",
     [] { EnterUser(kData, kPageA | kPrivilegedRw); }, MMUCR_AT, kToUser, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.expevt, 0x0A0u) << "read protection violation in user mode";
         EXPECT_EQ(s.regs.SPC, kUser);
         EXPECT_EQ(s.regs.R[12], 0u);
     }},
    {"user read of P1 read before RTE",
     [] { EnterUser(0x80000000 | kPageA, kPageA | kUserRw); }, MMUCR_AT, kToUser, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.expevt, 0x0E0u) << "address error in user mode";
         EXPECT_EQ(s.regs.SPC, kUser);
     }},
    {"RTE whose slot reads P1 read before it",
     [] { EnterUser(0x80000000 | kPageA, kPageA | kUserRw); }, MMUCR_AT,
     {kReadR11, 0x493E, 0x4E4E, kRte, kReadR12}, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.expevt, 0x0E0u) << "the slot reads under the SR it returns to";
         EXPECT_EQ(s.regs.R[12], 0u);
     }},
    {"write to a clean page after a read of it",
     [] {
         Map(1, kData | kAddressV, kPageA | kUserRw);
         g_Sh4Registers.R[10] = kData;
         g_Sh4Registers.R[13] = 0xF6000080;
         g_Sh4Registers.R[14] = kData | kAddressV | kAddressD;
         g_Sh4Registers.R[15] = 0x12345678;
     },
     MMUCR_AT, {kReadR11, kWriteR15, kSleep}, kSetDirty,
     [](const Snapshot& s) {
         EXPECT_EQ(s.expevt, 0x080u) << "initial page write";
         EXPECT_EQ(s.regs.R[8], 1u) << "one exception, then the write went through";
         EXPECT_EQ(Peek32(0x80000000 | kPageA), 0x12345678u);
     }},
    {"D cleared by an associative write between two writes",
     [] {
         Map(1, kData | kAddressV | kAddressD, kPageA | kUserRw);
         g_Sh4Registers.R[9] = kData | kAddressV;
         g_Sh4Registers.R[10] = kData;
         g_Sh4Registers.R[11] = 0x0BADF00D;
         g_Sh4Registers.R[13] = 0xF6000080;
         g_Sh4Registers.R[14] = kData | kAddressV | kAddressD;
         g_Sh4Registers.R[15] = 0x12345678;
     },
     MMUCR_AT, {kWriteR15, kControlR9, kWriteR11, kSleep}, kSetDirty,
     [](const Snapshot& s) {
         EXPECT_EQ(s.expevt, 0x080u);
         EXPECT_EQ(s.regs.SPC, LOAD_ADDRESS + 4);
         EXPECT_EQ(s.regs.R[8], 1u);
         EXPECT_EQ(Peek32(0x80000000 | kPageA), 0x0BADF00Du);
     }},
    {"write to a read-only page after a read of it",
     [] {
         Map(1, kData | kAddressV | kAddressD, kPageA | kPrivilegedRo);
         g_Sh4Registers.R[10] = kData;
         g_Sh4Registers.R[15] = 0x12345678;
     },
     MMUCR_AT, {kReadR11, kWriteR15, kSleep}, kStop,
     [](const Snapshot& s) {
         EXPECT_EQ(s.regs.R[11], WordA());
         EXPECT_EQ(s.expevt, 0x0C0u) << "write protection violation";
         EXPECT_EQ(s.regs.SPC, LOAD_ADDRESS + 2);
         EXPECT_EQ(Peek32(0x80000000 | kPageA), WordA()) << "nothing written";
     }},
};

class TranslationCache : public CoreFixture {
protected:
    Snapshot RunOn(const Case& c, RunFn core) {
        SetUp();
        EXPECT_EQ(SH4::Przygotuj(kOptions), 0);
        // The TLBs and PTEH survive a reset: no entries, ASID 0.
        MMAP::Write32(0xFF000010, MMUCR_TI);
        MMAP::Write32(0xFF000000, 0);
        SH4::SetMmuEmulation(1);
        for (uint32_t o = 0; o < 0x400; o += 4) {
            Poke32(0x80000000 | (kPageA + o), WordA() + o);
            Poke32(0x80000000 | (kPageB + o), WordB() + o);
        }
        g_Sh4Registers.VBR = kVbr;
        for (size_t i = 0; i < c.handler.size(); ++i) Poke16(kVbr + 0x100 + 2 * uint32_t(i), c.handler[i]);
        Poke16(kVbr + 0x400, kSleep);
        for (size_t i = 0; i < c.code.size(); ++i) Poke16(LOAD_ADDRESS + 2 * uint32_t(i), c.code[i]);
        g_Sh4Registers.R[10] = kData;
        c.setup();
        MMAP::Write32(0xFF000010, c.mmucr);
        StartAt(LOAD_ADDRESS);
        int64_t n = RunUntilSleepOn(core);
        EXPECT_GT(n, 0);
        return Take(0x80000000 | kPageA, kPageC + 0x400 - kPageA, n);
    }
};

TEST_F(TranslationCache, ChangesBetweenTwoAccessesReachTheSecond) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Snapshot want = RunOn(c, kCore0.run);
        Snapshot got = RunOn(c, kCore2.run);
        c.check(got);
        EXPECT_EQ(Compare(want, got, false), "") << "exception exits count half the block";
    }
}

// The run loop reuses the last fetch translation while no TLB write has
// come and the privilege is the same: a dynamic jump after an ITLB write
// and an RTE into user mode on a privileged page translate again.
TEST_F(TranslationCache, FetchesAfterAnItlbWriteOrARteTranslateAgain) {
    struct FetchCase {
        const char* name;
        uint32_t ptel;                 // ITLB entry 0 for kUser
        std::vector<uint16_t> code;    // at kUser; at kUser + 0x10 ADD #1,R8 (page A) or #0x40 (page B); SLEEP
        uint32_t r8, expevt;
    };
    const FetchCase cases[] = {
        // MOV.L R14,@R13 (ITLB data array: the page moves to B); JMP @R12; NOP
        {"ITLB write, then a jump on the page", kPageA | kUserRw, {kControl, 0x4C2B, kNop}, 0x40, 0},
        // LDC R9,SSR; LDC R14,SPC; RTE; NOP: user code on a privileged page
        {"RTE to user mode on a privileged page", kPageA | kPrivilegedRw, {0x493E, 0x4E4E, kRte, kNop}, 0, 0x0A0},
    };
    auto run = [&](const FetchCase& c, RunFn core) {
        SetUp();
        EXPECT_EQ(SH4::Przygotuj(kOptions), 0);
        MMAP::Write32(0xFF000010, MMUCR_TI);
        MMAP::Write32(0xFF000000, 0);
        SH4::SetMmuEmulation(1);
        MMAP::Write32(0xF3000000, c.ptel);
        MMAP::Write32(0xF2000000, kUser | kAddressV);
        for (uint32_t page : {kPageA, kPageB}) {
            for (size_t i = 0; i < c.code.size(); ++i) Poke16(0x80000000 | (page + 2 * uint32_t(i)), c.code[i]);
            Code(0x80000000 | (page + 0x10), {uint16_t(page == kPageA ? 0x7801 : 0x7840), kSleep});
        }
        g_Sh4Registers.VBR = kVbr;
        Poke16(kVbr + 0x100, kSleep);
        Poke16(kVbr + 0x400, kSleep);
        g_Sh4Registers.R[8] = 0;
        g_Sh4Registers.R[9] = 0x000000F0;
        g_Sh4Registers.R[12] = kUser + 0x10;
        g_Sh4Registers.R[13] = 0xF3000000;
        g_Sh4Registers.R[14] = c.expevt ? kUser + 0x10 : (kPageB | kUserRw);
        MMAP::Write32(0xFF000010, MMUCR_AT);
        StartAt(kUser);
        int64_t n = RunUntilSleepOn(core);
        EXPECT_GT(n, 0);
        return Take(0x80000000 | kPageA, kPageB + 0x400 - kPageA, n);
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot want = run(c, kCore0.run);
        Snapshot got = run(c, kCore2.run);
        EXPECT_EQ(got.regs.R[8], c.r8);
        if (c.expevt) {
            EXPECT_EQ(got.expevt, c.expevt) << "the user fetch faults";
        }
        EXPECT_EQ(Compare(want, got, false), "");
    }
}

}  // namespace
