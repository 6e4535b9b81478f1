// MMU: UTLB and ITLB lookup, misses, protection and initial-write faults
// with their TEA/PTEH/EXPEVT, URC, LDTLB, the memory-mapped arrays, the
// store queues with PREF and the operand-cache RAM.
#include <cstdint>

#include "periph_fixture.h"
#include "sh4/mmu.h"

using namespace periph;

namespace {

constexpr uint32_t PTEH = 0xFF000000, PTEL = 0xFF000004, TEA = 0xFF00000C, MMUCR = 0xFF000010;
constexpr uint32_t CCR = 0xFF00001C, PTEA = 0xFF000034, QACR0 = 0xFF000038, QACR1 = 0xFF00003C;
constexpr uint32_t VBR = 0x8C000000;
constexpr uint32_t FAULT_PC = 0x8C010040;  // the faulting instruction

// PTEL for a valid page: PPN, size (0 1 KB, 1 4 KB, 2 64 KB, 3 1 MB), PR, dirty.
uint32_t Ptel(uint32_t ppn, uint32_t size, uint32_t pr, bool dirty, bool shared = false) {
    uint32_t sz = ((size & 2) << 6) | ((size & 1) << 4);
    return (ppn & 0x1FFFFC00u) | PTEL_V | sz | (pr << 5) | (dirty ? PTEL_D : 0) | (shared ? PTEL_SH : 0);
}

uint32_t OcWord(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, g_OcRam + offset, 4);
    return v;
}

class MmuTest : public PeriphFixture {
protected:
    void SetUp() override {
        PeriphFixture::SetUp();
        // PTEH, PTEL, TEA, PTEA and QACR keep their values across resets.
        for (uint32_t a : {PTEH, PTEL, TEA, PTEA, QACR0, QACR1}) W(a, 0);
        g_Sh4Registers.VBR = VBR;
        Privileged();
    }
    void W(uint32_t a, uint32_t v) { MMAP::Write32(a, v); }
    uint32_t R(uint32_t a) { return MMAP::Read32(a); }

    void Privileged() { g_Sh4Registers.SR = SR_MD | SR_BL | SR_IMASK; }
    void User() { g_Sh4Registers.SR = 0; }
    void SetAsid(uint32_t asid) { W(PTEH, (R(PTEH) & ~0xFFu) | asid); }
    uint32_t Urc() { return (R(MMUCR) >> 10) & 63; }
    void SetMmucr(uint32_t at, uint32_t urc, uint32_t urb = 0, uint32_t extra = 0) {
        W(MMUCR, at | (urc << 10) | (urb << 18) | extra);
    }

    // LDTLB of PTEH/PTEL into UTLB entry `index` (through URC).
    void Load(uint32_t index, uint32_t vpn, uint32_t asid, uint32_t ptel) {
        uint32_t mmucr = R(MMUCR) & ~0xFC00u;
        W(MMUCR, mmucr | (index << 10));
        W(PTEH, (vpn & 0xFFFFFC00u) | asid);
        W(PTEL, ptel);
        MMU::LoadTlbEntry();
        W(MMUCR, mmucr | (index << 10));
    }

    // Prepares the CPU state of an instruction at FAULT_PC whose access faults.
    void AtInstruction() {
        g_Sh4Registers.PC = FAULT_PC + 2;
        g_Sh4RunState.delayCountdown = 0;
    }
    void ExpectException(uint32_t vector, uint32_t code, uint32_t address) {
        EXPECT_EQ(g_Sh4Registers.PC, VBR + vector);
        EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], code);
        EXPECT_EQ(g_Sh4Registers.SPC, FAULT_PC);
        EXPECT_EQ(R(TEA), address);
        EXPECT_EQ(R(PTEH) & 0xFFFFFC00u, address & 0xFFFFFC00u);
    }
};

class MmuGuest : public sh4test::OnEveryCore<MmuTest> {};
SH4_TEST_ON_EVERY_CORE(MmuGuest);

TEST_F(MmuTest, TranslationOffMapsToItselfAndUserModeIsFenced) {
    EXPECT_EQ(MMU::TranslateRead(0x0C123456), 0);
    EXPECT_EQ(g_Sh4RunState.physicalAddress, 0x0C123456u);
    User();
    SetAsid(0x42);
    AtInstruction();
    EXPECT_EQ(MMU::TranslateRead(0x8C000000), 1);
    ExpectException(0x100, 0x0E0, 0x8C000000);
    EXPECT_EQ(R(PTEH) & 0xFF, 0x42u) << "ASID kept";
    EXPECT_EQ(Urc(), 0u) << "address errors leave URC";
    User();
    AtInstruction();
    EXPECT_EQ(MMU::TranslateWrite(0xA0000000), 1);
    ExpectException(0x100, 0x100, 0xA0000000);
    // The store queues are open to user mode unless SQMD is set.
    User();
    EXPECT_EQ(MMU::TranslateWrite(0xE0000010), 0);
    EXPECT_EQ(g_Sh4RunState.physicalAddress, 0xE0000010u);
    SetMmucr(0, 0, 0, MMUCR_SQMD);
    AtInstruction();
    EXPECT_EQ(MMU::TranslateWrite(0xE0000010), 1);
    ExpectException(0x100, 0x100, 0xE0000010);
}

TEST_F(MmuTest, UtlbLookupAndFaults) {
    Load(5, 0x00400000, 3, Ptel(0x0C100000, 1, 3, true));       // 4 KB, all access
    Load(6, 0x00500000, 3, Ptel(0x0C200000, 1, 1, true));       // privileged read/write
    Load(7, 0x00600000, 3, Ptel(0x0C300000, 1, 2, true));       // read-only for both
    Load(8, 0x00700000, 3, Ptel(0x0C400000, 1, 3, false));      // clean page
    Load(9, 0x01000000, 9, Ptel(0x0C500000, 3, 3, true, true));  // 1 MB, shared
    Load(10, 0x02000000, 3, Ptel(0x0C600000, 2, 3, true));      // 64 KB
    Load(11, 0xC0000000, 3, Ptel(0x0C700000, 0, 3, true));      // 1 KB in P3
    SetMmucr(MMUCR_AT, 20);
    SetAsid(3);
    struct Case {
        const char* what;
        bool user, write;
        uint32_t address;
        uint32_t physical;  // 0: faults
        uint32_t vector, code;
    };
    const Case cases[] = {
        {"hit", false, false, 0x00400123, 0x0C100123, 0, 0},
        {"hit, user write", true, true, 0x00400FFC, 0x0C100FFC, 0, 0},
        {"next page misses", false, false, 0x00401000, 0, 0x400, 0x040},
        {"write miss", false, true, 0x00401000, 0, 0x400, 0x060},
        {"user read of a privileged page", true, false, 0x00500010, 0, 0x100, 0x0A0},
        {"user write of a privileged page", true, true, 0x00500010, 0, 0x100, 0x0C0},
        {"privileged write", false, true, 0x00500010, 0x0C200010, 0, 0},
        {"write to a read-only page", false, true, 0x00600010, 0, 0x100, 0x0C0},
        {"user read of a read-only page", true, false, 0x00600010, 0x0C300010, 0, 0},
        {"initial page write", false, true, 0x00700020, 0, 0x100, 0x080},
        {"read of a clean page", false, false, 0x00700020, 0x0C400020, 0, 0},
        {"1 MB shared page, other ASID", true, false, 0x010FFFF0, 0x0C5FFFF0, 0, 0},
        {"64 KB page", false, false, 0x0200ABCD, 0x0C60ABCD, 0, 0},
        {"P3 translated when privileged", false, false, 0xC00003FF, 0x0C7003FF, 0, 0},
        {"P1 is never translated", false, false, 0x8C001234, 0x8C001234, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.user ? User() : Privileged();
        AtInstruction();
        int32_t rc = c.write ? MMU::TranslateWrite(c.address) : MMU::TranslateRead(c.address);
        if (c.physical) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(g_Sh4RunState.physicalAddress, c.physical);
        } else {
            EXPECT_EQ(rc, 1);
            ExpectException(c.vector, c.code, c.address);
            EXPECT_EQ(R(PTEH) & 0xFF, 3u) << "ASID kept";
        }
    }
    // Another ASID misses the unshared pages, unless privileged with SV.
    SetAsid(4);
    Privileged();
    AtInstruction();
    EXPECT_EQ(MMU::TranslateRead(0x00400000), 1);
    SetMmucr(MMUCR_AT | MMUCR_SV, 0);
    SetAsid(4);
    EXPECT_EQ(MMU::TranslateRead(0x00400000), 0);
    EXPECT_EQ(g_Sh4RunState.physicalAddress, 0x0C100000u);
}

TEST_F(MmuTest, ReplacementCounterAdvancesOnTlbFaultsOnly) {
    SetMmucr(MMUCR_AT, 62, 0);
    AtInstruction();
    MMU::TranslateRead(0x00100000);
    EXPECT_EQ(Urc(), 63u);
    MMU::TranslateRead(0x00100000);
    EXPECT_EQ(Urc(), 0u) << "wraps at 64";
    SetMmucr(MMUCR_AT, 3, 4);  // URB 4
    MMU::TranslateWrite(0x00100000);
    EXPECT_EQ(Urc(), 0u) << "back to 0 at URB";
    SetMmucr(MMUCR_AT, 7, 0);
    User();
    MMU::TranslateRead(0x80000000);
    EXPECT_EQ(Urc(), 7u) << "address error";
}

// The first match from entry 63 down wins; a second match raises nothing.
TEST_F(MmuTest, MultipleHitsTakeTheHighestEntry) {
    Load(10, 0x00400000, 0, Ptel(0x0C100000, 1, 3, true));
    Load(20, 0x00400000, 0, Ptel(0x0C200000, 1, 3, true));
    SetMmucr(MMUCR_AT, 0);
    SetAsid(0);
    EXPECT_EQ(MMU::TranslateRead(0x00400010), 0);
    EXPECT_EQ(g_Sh4RunState.physicalAddress, 0x0C200010u);
}

// LDTLB over an entry drops its old pages from the lookup map.
TEST_F(MmuTest, ReloadedAndInvalidatedEntriesStopTranslating) {
    SetMmucr(MMUCR_AT, 0);
    Load(3, 0x00400000, 0, Ptel(0x0C100000, 1, 3, true));
    EXPECT_EQ(MMU::TranslateRead(0x00400000), 0);
    Load(3, 0x00800000, 0, Ptel(0x0C100000, 1, 3, true));
    AtInstruction();
    EXPECT_EQ(MMU::TranslateRead(0x00400000), 1);
    EXPECT_EQ(MMU::TranslateRead(0x00800000), 0);
    // MMUCR.TI invalidates every entry; TI is not stored and, with MMU
    // emulation off, no run flag is set.
    ClearRunFlags(0xFFFFFFFF);
    W(MMUCR, R(MMUCR) | MMUCR_TI);
    EXPECT_EQ(R(MMUCR) & MMUCR_TI, 0u);
    EXPECT_EQ(GetRunFlags(), 0u);
    AtInstruction();
    EXPECT_EQ(MMU::TranslateRead(0x00800000), 1);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x040u);
}

TEST_F(MmuTest, FetchRefillsTheItlbRoundRobin) {
    for (uint32_t i = 0; i < 5; ++i) Load(i, 0x00100000 + i * 0x1000, 0, Ptel(0x0C100000 + i * 0x1000, 1, 3, true));
    SetMmucr(MMUCR_AT, 0);
    const uint32_t expect[5] = {65, 66, 67, 64, 65};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(MMU::TranslateFetch(0x00100000 + i * 0x1000 + 0x10), 0);
        EXPECT_EQ(g_Sh4RunState.physicalAddress, 0x0C100010 + i * 0x1000);
        uint32_t entry = expect[i];
        uint32_t address = R(0xF2000000 | ((entry - 64) << 8));
        EXPECT_EQ(address & 0xFFFFFC00u, 0x00100000 + i * 0x1000) << "refill " << i;
        EXPECT_EQ(address & PTEL_V, PTEL_V);
        // The copy drops WT, D and the write permission.
        EXPECT_EQ(R(0xF3000000 | ((entry - 64) << 8)) & (PTEL_D | PTEL_PR_WRITE), 0u);
    }
    EXPECT_EQ(Urc(), 0u);
    // A miss in both TLBs: instruction TLB miss, URC unchanged.
    AtInstruction();
    EXPECT_EQ(MMU::TranslateFetch(0x00900000), 1);
    ExpectException(0x400, 0x040, 0x00900000);
    EXPECT_EQ(Urc(), 0u);
    // Odd and P4 fetches are address errors.
    AtInstruction();
    EXPECT_EQ(MMU::TranslateFetch(0x00100011), 1);
    ExpectException(0x100, 0x0E0, 0x00100011);
    Privileged();
    AtInstruction();
    EXPECT_EQ(MMU::TranslateFetch(0xE0000000), 1);
    ExpectException(0x100, 0x0E0, 0xE0000000);
}

TEST_F(MmuTest, FetchPrivilegeFollowsTheRteSlot) {
    Load(0, 0x00100000, 0, Ptel(0x0C100000, 1, 1, true));  // privileged only
    SetMmucr(MMUCR_AT, 0);
    User();
    AtInstruction();
    EXPECT_EQ(MMU::TranslateFetch(0x00100000), 1);
    ExpectException(0x100, 0x0A0, 0x00100000);
    // In RTE's delay slot the SR before the RTE still counts.
    User();
    g_Sh4RunState.rteSlotSr = SR_MD;
    EXPECT_EQ(MMU::TranslateFetch(0x8C000100), 0);
    EXPECT_EQ(MMU::TranslateFetch(0x00100000), 0);
    g_Sh4RunState.rteSlotSr = 0;
    AtInstruction();
    EXPECT_EQ(MMU::TranslateFetch(0x8C000100), 1);
    ExpectException(0x100, 0x0E0, 0x8C000100);
}

// The disassembler's translation: UTLB, then ITLB; no AT, privilege or
// permission test, and a miss raises nothing.
TEST_F(MmuTest, DebugTranslationRaisesNothing) {
    Load(4, 0x00400000, 0, Ptel(0x0C100000, 1, 1, false));  // privileged, clean
    W(0xF2000000 | (2 << 8), 0xC0000000 | PTEL_V);           // ITLB entry 66 only
    W(0xF3000000 | (2 << 8), Ptel(0x0C200000, 0, 1, false));
    User();
    g_Sh4Registers.PC = FAULT_PC;
    uint32_t expevt = g_Sh4OnChip.ccn[CCN_EXPEVT], tea = R(TEA), out = 0;
    const struct {
        uint32_t address, physical;
        int32_t rc;
    } cases[] = {
        {0x00400ABC, 0x0C100ABC, 0},  // UTLB, with AT clear and in user mode
        {0xC0000010, 0x0C200010, 0},  // P3 from the ITLB
        {0x8C001234, 0x8C001234, 0},  // P1 maps to itself
        {0xE0000020, 0xE0000020, 0},
        {0x00800000, 0, 1},           // no entry
    };
    for (const auto& c : cases) {
        out = 0;
        EXPECT_EQ(MMU::TranslateDebug(c.address, &out), c.rc) << std::hex << c.address;
        if (c.rc == 0) {
            EXPECT_EQ(out, c.physical) << std::hex << c.address;
        }
    }
    EXPECT_EQ(g_Sh4Registers.PC, FAULT_PC);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], expevt);
    EXPECT_EQ(R(TEA), tea);
    EXPECT_EQ(Urc(), 4u);
}

TEST_P(MmuGuest, TlbMissAbandonsTheInstruction) {
    // MOV.L R0,@-R15 to an unmapped page, then SLEEP.
    LoadCode({0x2F06});
    Poke16(VBR + 0x400, 0x001B);
    g_Sh4Registers.R[15] = 0x00200010;
    g_Sh4Registers.R[0] = 0x1234;
    SetMmucr(MMUCR_AT, 0);
    StartAt(LOAD_ADDRESS);
    ASSERT_GT(RunUntilSleep(), 0);
    EXPECT_EQ(g_Sh4OnChip.ccn[CCN_EXPEVT], 0x060u);
    EXPECT_EQ(g_Sh4Registers.SPC, LOAD_ADDRESS);
    EXPECT_EQ(R(TEA), 0x0020000Cu);
    EXPECT_EQ(g_Sh4Registers.SGR, 0x00200010u) << "R15 unchanged";
}

TEST_F(MmuTest, MemoryMappedArraysReadWriteAndAssociativeWrites) {
    // UTLB entry 12 through its address and data arrays.
    W(0xF6000000 | (12 << 8), 0x00400000 | 0x300 | 5);   // VPN, V, D, ASID 5
    W(0xF7000000 | (12 << 8), Ptel(0x0C100000, 1, 3, false) & ~PTEL_V);
    W(0xF7800000 | (12 << 8), 0x7);
    EXPECT_EQ(R(0xF7800000 | (12 << 8)), 0x7u);
    EXPECT_EQ(R(0xF6000000 | (12 << 8)), 0x00400000u | 5);  // V and D were replaced by the data write
    W(0xF7000000 | (12 << 8), Ptel(0x0C100000, 1, 3, true));
    EXPECT_EQ(R(0xF6000000 | (12 << 8)), 0x00400000u | 5 | 0x300);
    SetMmucr(MMUCR_AT, 0);
    SetAsid(5);
    EXPECT_EQ(MMU::TranslateRead(0x00400004), 0);
    EXPECT_EQ(g_Sh4RunState.physicalAddress, 0x0C100004u);
    // A fetch copies it into the ITLB; an associative write clearing V
    // clears it in both.
    EXPECT_EQ(MMU::TranslateFetch(0x00400000), 0);
    EXPECT_EQ(R(0xF2000100) & PTEL_V, PTEL_V);
    W(0xF6000080, 0x00400000);
    EXPECT_EQ(R(0xF6000000 | (12 << 8)) & 0x300, 0u);
    EXPECT_EQ(R(0xF2000100) & PTEL_V, 0u);
    AtInstruction();
    EXPECT_EQ(MMU::TranslateRead(0x00400004), 1);
    AtInstruction();
    EXPECT_EQ(MMU::TranslateFetch(0x00400000), 1);
    // Cache arrays read 0.
    EXPECT_EQ(R(0xF4000000), 0u);
    EXPECT_EQ(R(0xF0001000), 0u);
}

TEST_F(MmuTest, StoreQueuesFlushThroughQacrAndThroughTheUtlb) {
    for (uint32_t i = 0; i < 16; ++i) W(0xE0000000 + 4 * i, 0xA0000000 + i);
    EXPECT_EQ(g_StoreQueues[8], 0xA0000008u);
    // AT clear: target = QACR1 bits 26-28 | address bits 5-25.
    W(QACR1, 0x0C);
    EXPECT_EQ(R(QACR1), 0x0Cu);
    W(QACR0, 0xFFFF);
    EXPECT_EQ(R(QACR0), 0x1Cu);
    W(QACR0, 0x0C);
    EXPECT_EQ(MMU::Prefetch(0xE0001020), 0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Peek32(0x0C001020 + 4 * i), 0xA0000008u + i);
    // PREF through the interpreter: SQ0 to 0x0C000200 + 0x40.
    LoadCode({0x0183});  // PREF @R1
    g_Sh4Registers.R[1] = 0xE0000240;
    StartAt(LOAD_ADDRESS);
    ASSERT_GT(RunUntilSleep(), 0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Peek32(0x0C000240 + 4 * i), 0xA0000000u + i);
    // AT set: the store-queue page translates like a write.
    Load(1, 0xE0100000, 0, Ptel(0x0C300000, 1, 3, true));
    SetMmucr(MMUCR_AT, 0);
    EXPECT_EQ(MMU::Prefetch(0xE0100060), 0);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(Peek32(0x0C300060 + 4 * i), 0xA0000008u + i);
    AtInstruction();
    EXPECT_EQ(MMU::Prefetch(0xE0200000), 1);
    ExpectException(0x400, 0x060, 0xE0200000);
    EXPECT_EQ(Urc(), 1u);
    // User mode with SQMD: address error.
    SetMmucr(MMUCR_AT, 0, 0, MMUCR_SQMD);
    User();
    AtInstruction();
    EXPECT_EQ(MMU::Prefetch(0xE0100000), 1);
    ExpectException(0x100, 0x0E0, 0xE0100000);
}

// Without MMU emulation a store-queue page loaded by LDTLB redirects the
// flushes of that page to the physical page's block handler.
TEST_F(MmuTest, StoreQueueLdtlbWithoutEmulationRemapsFlushHandlers) {
    MMAP::g_PageTables.write32Bytes[0x0C20] = MMAP::WriteRamBlock;
    ASSERT_NE(MMAP::g_PageTables.write32Bytes[0x0010], MMAP::WriteRamBlock);
    Load(2, 0xE0100000, 0, Ptel(0x0C200000, 1, 3, true));
    EXPECT_EQ(MMAP::g_PageTables.write32Bytes[0x0010], MMAP::WriteRamBlock);
    for (uint32_t i = 0; i < 8; ++i) W(0xE0000000 + 4 * i, 0x5000 + i);
    EXPECT_EQ(MMU::Prefetch(0xE0100000), 0);
    EXPECT_EQ(Peek32(0x0C100000), 0x5000u);
}

TEST_F(MmuTest, OperandCacheRamAndItsFallback) {
    W(PTEH, 0x12345400);
    // CCR = 0: the on-chip register of the same address (PTEH at index 0).
    EXPECT_EQ(R(0x7C001000), 0x12345400u);
    W(CCR, CCR_ORA);
    EXPECT_EQ(R(CCR), CCR_ORA);
    MMAP::Write8(0x7C001000, 0xAB);
    EXPECT_EQ(g_OcRam[0x1000], 0xABu);
    EXPECT_EQ(MMAP::Read8(0x7C001000), 0xABu);
    W(0x7C000010, 0x11223344);
    EXPECT_EQ(MMAP::Read16(0x7C000012), 0x1122u);
    // With OIX, address bit 25 selects the upper half.
    W(CCR, CCR_ORA | CCR_OIX);
    W(0x7E000004, 0xCAFEF00D);
    EXPECT_EQ(OcWord(0x1004), 0xCAFEF00Du);
    // Accesses at the end stay inside the 8 KB, aligned to their size.
    W(CCR, CCR_ORA);
    W(0x7C001FFF, 0x01020304);
    EXPECT_EQ(OcWord(0x1FFC), 0x01020304u);
    MMAP::Write16(0x7C003FFF, 0xBEEF);
    EXPECT_EQ(MMAP::Read16(0x7C001FFE), 0xBEEFu);
}

TEST_F(MmuTest, CcnRegisterRules) {
    SetMmucr(0, 17, 40);
    EXPECT_EQ(R(MMUCR), (17u << 10) | (40u << 18));
    W(PTEH, 0xFFFFFFFF);
    EXPECT_EQ(R(PTEH), 0xFFFFFCFFu);
    W(PTEL, 0xFFFFFFFF);
    EXPECT_EQ(R(PTEL), 0x1FFFFDFFu);
    W(PTEA, 0xFF);
    EXPECT_EQ(R(PTEA), 0xFu);
    W(CCR, 0xFFFFFFFF);
    EXPECT_EQ(R(CCR), 0x89AFu & 0x81A7u);
    EXPECT_EQ(MMAP::Read8(0xFF000030), 0xC1u);
    EXPECT_EQ(R(0xFF000030), 0x040205C1u);
    EXPECT_EQ(R(0xFF00002C), 0u);
}

}  // namespace

namespace {

// The miss handler of a guest kernel: LDTLB from the handler, RTE retries.
TEST_P(MmuGuest, GuestMissHandlerLoadsTheEntryAndRetries) {
    LoadGuest("mmu_miss");
    Poke32(0x8C200010, 0xDEADBEEF);
    Poke32(0x8C200014, 0x01234567);
    ASSERT_GT(RunUntilSleep(), 0);
    EXPECT_EQ(Output(0), 0x040u) << "EXPEVT";
    EXPECT_EQ(Output(1), 0x00100010u) << "TEA";
    EXPECT_EQ(Output(2), 0x00100000u) << "PTEH: the faulting VPN, ASID 0";
    EXPECT_EQ(Output(3), LOAD_ADDRESS + 0x1C) << "SPC: the faulting MOV.L";
    EXPECT_EQ(Output(4), 0xDEADBEEFu);
    EXPECT_EQ(Output(5), 0x01234567u);
    EXPECT_EQ(Output(6), 0u) << "the second read did not miss";
    EXPECT_EQ(g_Tlb[0].vpnBase, 0u) << "URC had advanced to 1 before LDTLB";
    EXPECT_EQ(g_Tlb[1].vpnBase, 0x00100000u);
}

}  // namespace
