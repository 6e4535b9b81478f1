// The SR loads, RTE, TRAPA, SLEEP and LDTLB of core 2 against the
// interpreter's handlers: privileged mode in both register banks with the
// registers and T cached, user mode (code run from P0), delay slots, the
// exception entries they make and the state they leave outside the
// registers (run flags, the UTLB).
#include <cstdio>
#include <cstring>

#include "sh4/mmu.h"
#include "translator_fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

using SystemForms = Translators;

constexpr uint16_t SETT = 0x0018, RTE = 0x002B, LDTLB = 0x0038, BRA_NEXT = 0xA000;
constexpr uint16_t ADD1_R1 = 0x7101, ADD1_R9 = 0x7901, MOVT_R3 = 0x0329;
// Privileged in bank 0, privileged in bank 1, user mode.
constexpr uint32_t kModes[] = {0x400000F0, 0x600000F0, 0x000000F0};

// One case per mode and per value of `vary`; set(case, value) fills it in.
template <typename Set>
std::vector<Case> ModeCases(std::initializer_list<uint32_t> vary, Set set) {
    std::vector<Case> cases;
    for (uint32_t mode : kModes)
        for (uint32_t v : vary) {
            Case c{};
            for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
            c.srBase = mode;
            if (!(mode & SR_MD)) c.codeAt = LOAD_ADDRESS & 0x1FFFFFFF;
            c.t = v & 1;
            set(c, v);
            cases.push_back(c);
        }
    return cases;
}

// Values for SR, each privileged (the code that follows runs from P1):
// either bank, T, S, Q/M, BL and the interrupt mask.
const std::initializer_list<uint32_t> kNewSr = {0x400000F1, 0x600000F0, 0x700000F3, 0x600003F2, 0x40000000};

// LDC Rm,SR and LDC.L @Rm+,SR with a dirty T and dirty cached registers
// before, from a banked and an unbanked register; the registers used after
// are those of the new bank (the .L form steps the new bank's Rm).
TEST_F(SystemForms, SrLoadsSwitchBanks) {
    std::vector<std::pair<uint32_t, uint32_t>> memory;
    uint32_t k = 0;
    for (uint32_t v : kNewSr) memory.push_back({0x8C100040 + 4 * k++, v});
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        uint32_t index = 0;
        std::vector<Case> cases = ModeCases(kNewSr, [&](Case& c, uint32_t v) {
            c.regs[1] = c.regs[9] = v - 1;  // the ADD #1 before makes it v
            c.regs[2] = c.regs[10] = 0x8C100040 + 4 * (index++ % kNewSr.size());
        });
        for (uint16_t ldc : {0x410E, 0x490E})
            EXPECT_EQ(Check("ldc sr", {SETT, ADD1_R1, ADD1_R9, ldc, ADD1_R1, ADD1_R9, MOVT_R3}, cases, {1, 9}), 0);
        for (uint16_t ldc : {0x4207, 0x4A07})
            EXPECT_EQ(Check("ldc.l sr", {SETT, ADD1_R1, 0x7200, ldc, ADD1_R1, 0x7201, 0x7A01, MOVT_R3}, cases,
                            {1, 2, 10}, 0x8C100000, 0x200, memory),
                      0);
        // In a delay slot: the branch still follows (or the slot-illegal
        // exception records it in user mode).
        EXPECT_EQ(Check("ldc sr slot", {SETT, ADD1_R1, ADD1_R9, BRA_NEXT, 0x490E, ADD1_R1, MOVT_R3}, cases, {1, 9}), 0);
        EXPECT_EQ(Check("ldc.l sr slot", {ADD1_R1, BRA_NEXT, 0x4207, ADD1_R1, 0x7201}, cases, {1, 2}, 0x8C100000,
                        0x200, memory),
                  0);
    }
}

// RTE into a block at SPC (P0, so that a user-mode SSR can run it), with
// the slot run under the new SR; RTE re-armed in the slot of a BRA; the
// slot-illegal exception of a privileged slot after a return to user mode;
// RTE in user mode.
TEST_F(SystemForms, ReturnFromException) {
    // At SPC: ADD #4,R1; MOVT R6; ADD #1,R2; SLEEP.
    const std::vector<std::pair<uint32_t, uint32_t>> target = {{0x8C010480, 0x06297104}, {0x8C010484, 0x001B7201}};
    const uint16_t LDC_R4_SSR = 0x443E, LDC_R5_SPC = 0x454E;
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        std::vector<Case> cases = ModeCases({0x400000F1, 0x600000F0, 0x000000F1, 0x700000F0, 0x200000F0},
                                            [](Case& c, uint32_t ssr) {
                                                c.regs[4] = ssr;
                                                c.regs[5] = 0x0C010480;
                                            });
        auto check = [&](const char* what, std::vector<uint16_t> body) {
            EXPECT_EQ(Check(what, body, cases, {1, 2, 4, 5}, 0x8C100000, 0x200, target), 0) << what;
        };
        check("rte", {LDC_R4_SSR, LDC_R5_SPC, SETT, ADD1_R1, 0x7202, RTE, ADD1_R1, 0x7201});
        check("rte in a slot", {LDC_R4_SSR, LDC_R5_SPC, ADD1_R1, BRA_NEXT, RTE, ADD1_R1, 0x7202});
        check("privileged slot", {LDC_R4_SSR, LDC_R5_SPC, ADD1_R1, RTE, 0x0302});
        // Without SSR and SPC set: user mode only (the exception).
        std::vector<Case> user;
        for (const Case& c : cases)
            if (!(c.srBase & SR_MD)) user.push_back(c);
        EXPECT_EQ(Check("user rte", {ADD1_R1, RTE, ADD1_R1}, user, {1}), 0);
        EXPECT_EQ(Check("user rte in a slot", {ADD1_R1, BRA_NEXT, RTE, ADD1_R1}, user, {1}), 0);
    }
}

// TRAPA: TRA, EXPEVT, SPC, SSR and SGR (R15 cached) in each mode and bank;
// the vector reads TRA into R7. Also in the slot of a BRA.
TEST_F(SystemForms, TrapEntersTheException) {
    // At VBR + 0x100: MOV.L @(4,PC),R7; MOV.L @R7,R7; SLEEP; NOP; .long TRA.
    const std::vector<std::pair<uint32_t, uint32_t>> vector = {
        {0x8C020100, 0x6772D701}, {0x8C020104, 0x0009001B}, {0x8C020108, 0xFF000020}};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        std::vector<Case> cases = ModeCases({0, 1}, [](Case&, uint32_t) {});
        for (uint16_t trapa : {0xC320, 0xC3FF, 0xC300}) {
            EXPECT_EQ(Check("trapa", {SETT, ADD1_R1, 0x7F04, trapa, ADD1_R1}, cases, {1, 15}, 0x8C100000, 0x200,
                            vector),
                      0);
            EXPECT_EQ(Check("trapa slot", {ADD1_R1, 0x7F04, BRA_NEXT, trapa, ADD1_R1}, cases, {1, 15}, 0x8C100000,
                            0x200, vector),
                      0);
        }
    }
}

std::string RunFlags() {
    char text[32];
    std::snprintf(text, sizeof text, "run flags 0x%x", GetRunFlags() & (RUN_SLEEP | RUN_STANDBY));
    return text;
}

// SLEEP sets sleep, or standby with STBCR.STBY; in user mode it raises the
// illegal-instruction exception (slot illegal in a slot). The block ends
// with it, also as the slot of a conditional branch.
TEST_F(SystemForms, SleepSetsItsRunFlag) {
    extraState = RunFlags;
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        // R8, which the bodies leave alone, carries STBCR.
        std::vector<Case> cases = ModeCases({0, STBCR_STBY}, [](Case& c, uint32_t stby) { c.regs[8] = stby; });
        beforeRun = [](const Case& c) { g_Sh4OnChip.cpg[CPG_STBCR] = c.regs[8]; };
        EXPECT_EQ(Check("sleep", {SETT, ADD1_R1, SLEEP, ADD1_R1}, cases, {1}), 0);
        EXPECT_EQ(Check("sleep slot", {ADD1_R1, BRA_NEXT, SLEEP, ADD1_R1}, cases, {1}), 0);
        // BT/S over one instruction, taken and not taken.
        EXPECT_EQ(Check("sleep conditional slot", {ADD1_R1, 0x8D01, SLEEP, ADD1_R1, ADD1_R1}, cases, {1}), 0);
    }
}

std::string Utlb() {
    std::string out;
    char text[96];
    for (int32_t i = 0; i < UTLB_ENTRIES; ++i) {
        const TlbEntry& e = g_Tlb[i];
        if (!e.pteh && !e.ptel && !e.ptea && !e.mask) continue;
        std::snprintf(text, sizeof text, "[%d] %08x %08x %x mask %x; ", i, e.pteh, e.ptel, e.ptea, e.mask);
        out += text;
    }
    return out;
}

// LDTLB writes PTEH/PTEL/PTEA into the UTLB entry MMUCR.URC selects; in
// user mode it raises the illegal-instruction exception and changes nothing.
TEST_F(SystemForms, LoadTlbEntryFillsTheUtlb) {
    extraState = Utlb;
    struct Entry {
        uint32_t urc, pteh, ptel, ptea;
    };
    const Entry entries[] = {{0, 0x00100012, 0x0C100000 | PTEL_V | PTEL_SZ0 | PTEL_D, 0x3},
                             {17, 0x7FFFFC00, 0x0C200000 | PTEL_V | PTEL_SZ1 | PTEL_SZ0 | PTEL_PR_USER, 0},
                             {63, 0x00400001, 0x0C400000 | PTEL_SZ1, 0x7}};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        uint32_t index = 0;
        // R8, which the bodies leave alone, selects the entry.
        std::vector<Case> cases = ModeCases({0, 1, 2}, [&](Case& c, uint32_t) { c.regs[8] = index++ % 3; });
        beforeRun = [&](const Case& c) {
            MMU::InvalidateAll();
            std::memset(g_Tlb, 0, sizeof(TlbEntry) * UTLB_ENTRIES);
            const Entry& e = entries[c.regs[8]];
            MMU::WriteCCN(0xFF000000, e.pteh);
            MMU::WriteCCN(0xFF000004, e.ptel);
            MMU::WriteCCN(0xFF000034, e.ptea);
            MMU::WriteCCN(0xFF000010, e.urc << 10);
        };
        EXPECT_EQ(Check("ldtlb", {ADD1_R1, LDTLB, ADD1_R1}, cases, {1}), 0);
        EXPECT_EQ(Check("ldtlb slot", {ADD1_R1, BRA_NEXT, LDTLB, ADD1_R1}, cases, {1}), 0);
    }
}

}  // namespace
