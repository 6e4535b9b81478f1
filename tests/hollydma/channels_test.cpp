// HOLLY's DMA channels: destinations, pacing by credit, end interrupts,
// the G2 start trigger, the Sort DMA's links, and copies that meet the ends
// of RAM and video memory.
#include <climits>

#include "dma_fixture.h"
#include "pvr/ta.h"

using namespace dmatest;
using namespace HOLLY;

namespace {

TEST_F(DmaTest, ChannelTwoIntoTextureMemoryAdvancesItsAddress) {
    struct Case {
        uint32_t destination;
        uint32_t lmmode0, lmmode1;
        bool path32;
    } cases[] = {
        {0x11000100, 0, 0, false}, {0x11000100, 1, 0, true}, {0x13000100, 1, 0, false}, {0x13000100, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        std::memset(g_Vram64, 0, 0x1000);
        std::memset(g_Vram32, 0, 0x1000);
        FillRam(0x100000, 1024, 3);
        W32(SB_LMMODE0, c.lmmode0);
        W32(SB_LMMODE1, c.lmmode1);
        ArmDmac(0x8C100000, 32);
        StartCh2(c.destination, 1024);
        // 256 bytes per cycle of credit.
        DMA::Step(1);
        EXPECT_EQ(Reg(SB_C2DSTAT), c.destination + 0x100);
        EXPECT_EQ(Reg(SB_C2DLEN), 768u);
        EXPECT_EQ(Reg(SB_C2DST), 1u);
        DMA::Step(3);
        EXPECT_EQ(Reg(SB_C2DST), 0u);
        EXPECT_EQ(Reg(SB_C2DLEN), 0u);
        EXPECT_EQ(Reg(SB_C2DSTAT), c.destination + 0x400);
        EXPECT_EQ(Istnrm(), 0x80000u);
        const uint8_t* vram = c.path32 ? g_Vram32 : g_Vram64;
        for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(vram[0x100 + i], Pattern(i, 3)) << i;
        HOLLY::ClearInterrupt(0xFFFFFFFF);
    }
}

TEST_F(DmaTest, ChannelTwoIntoTheTileAcceleratorKeepsItsAddress) {
    W32(TA_ISP_BASE, 0x00100000);
    W32(TA_ALLOC_CTRL, 1);
    W32(TA_LIST_INIT, 0x80000000);
    // 40 bytes in 4-byte units: an 8-word global and two words of the next
    // parameter, kept until more arrive.
    uint32_t words[16] = {0x80000000, 1, 2, 3, 0, 0, 0, 0, 0x00000000, 0};
    std::memcpy(::MMAP::g_Ram + 0x200000, words, sizeof words);
    ArmDmac(0x8C200000, 10, 0x1231);
    StartCh2(0x10000000, 64);
    DMA::Step(1);
    EXPECT_EQ(Reg(SB_C2DSTAT), 0x10000000u);
    // The DMAC gave out its 10 units; HOLLY waits for more.
    EXPECT_EQ(Reg(SB_C2DST), 1u);
    EXPECT_EQ(Reg(SB_C2DLEN), 32u);
    DisplayList* d = PVR::FindDisplayList(0x100000, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->headerCount, 1);
    EXPECT_EQ(Istnrm(), 0u);
    ArmDmac(0x8C200028, 6, 0x1231);
    DMA::Step(1);
    EXPECT_EQ(Reg(SB_C2DST), 0u);
    EXPECT_EQ(Istnrm(), 0x80000u | 0x80u);
}

// Bytes per cycle of credit: channel 2 256, PVR 16, G2 4, GD-ROM one per 50.
TEST_F(DmaTest, ChannelsMoveTheirRateOfBytesPerCycle) {
    FillRam(0x300000, 4096, 5);
    // PVR: system RAM to texture memory, 16 bytes a cycle.
    W32(SB_PDSTAR, 0x0C300000);
    W32(SB_PDSTAP, 0x04000000);
    W32(SB_PDLEN, 4096);
    W32(SB_PDEN, 1);
    W32(SB_PDST, 1);
    EXPECT_EQ(Reg(SB_PDSTARD), 0x0C300000u);
    DMA::Step(10);
    EXPECT_EQ(Reg(SB_PDSTARD), 0x0C3000A0u);
    EXPECT_EQ(Reg(SB_PDSTAPD), 0x040000A0u);
    EXPECT_EQ(Reg(SB_PDLEND), 4096u - 160);
    DMA::Step(246);
    EXPECT_EQ(Reg(SB_PDST), 0u);
    EXPECT_EQ(Istnrm(), 0x800u);
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(g_Vram64[i], Pattern(i, 5)) << i;
    // And back, video memory to RAM.
    W32(SB_PDDIR, 1);
    W32(SB_PDSTAR, 0x0C400000);
    W32(SB_PDLEN, 64);
    W32(SB_PDST, 1);
    DMA::Step(4);
    EXPECT_EQ(Reg(SB_PDST), 0u);
    EXPECT_EQ(Ram32(0x400000), Ram32(0x300000));

    // G2: RAM to the sound bus (here RAM again), 4 bytes a cycle, after the
    // start's credit of 1500 cycles.
    W32(SB_ADSTAR, 0x0C300000);
    W32(SB_ADSTAG, 0x0C500000);
    W32(SB_ADLEN, 0x80000000 | 8192);
    W32(SB_ADEN, 1);
    W32(SB_ADST, 1);
    DMA::Step(0);
    EXPECT_EQ(Reg(SB_ADLEND), 8192u - 6000 + 16);  // rounded up to 32 bytes
    DMA::Step(548);
    EXPECT_EQ(Reg(SB_ADST), 0u);
    EXPECT_EQ(Reg(SB_ADEN), 0u);  // SB_ADLEN bit 31: disable at the end
    EXPECT_EQ(Reg(SB_ADSTARD), 0x0C300000u);
    EXPECT_EQ(Istnrm() & 0x8000, 0x8000u);
    for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(::MMAP::g_Ram[0x500000 + i], Pattern(i, 5)) << i;

    // GD-ROM: the start ends the sub-slice; a drive with no data ready moves
    // nothing and the credit keeps growing.
    W32(SB_GDSTAR, 0x0C600000);
    W32(SB_GDLEN, 2048);
    W32(SB_GDEN, 1);
    W32(SB_GDST, 1);
    EXPECT_NE(GetRunFlags() & RUN_END_SUBSLICE, 0u);
    EXPECT_EQ(Reg(SB_GDSTARD), 0x0C600000u);
    DMA::Step(1000);
    EXPECT_EQ(DMA::Channel(1).credit, 2500);
    EXPECT_EQ(Reg(SB_GDST), 1u);
    EXPECT_EQ(Reg(SB_GDLEND), 0u);
}

TEST_F(DmaTest, CreditsSaturateAndASleepingProcessorFinishesEveryTransfer) {
    W32(SB_PDSTAR, 0x0C300000);
    W32(SB_PDSTAP, 0x04000000);
    W32(SB_PDLEN, 0);  // 16 MB
    W32(SB_PDEN, 1);
    W32(SB_PDST, 1);
    // A host stall: due counts far beyond the executed ones.
    for (int i = 0; i < 3; ++i) DMA::CreditCycles(0, INT_MAX);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(DMA::Channel(i).credit, INT_MAX) << i;
    DMA::Step(INT_MAX);
    EXPECT_EQ(Reg(SB_PDST), 0u);
    EXPECT_EQ(Istnrm(), 0x800u);

    W32(SB_PDLEN, 1 << 20);
    W32(SB_PDST, 1);
    DMA::Step(1);
    EXPECT_EQ(Reg(SB_PDST), 1u);
    DMA::CreditCycles(-1, 0);
    DMA::Service();
    EXPECT_EQ(Reg(SB_PDST), 0u);
}

TEST_F(DmaTest, G2StartsByTriggerOnlyWhenSelected) {
    W32(SB_ADSTAR, 0x0C300000);
    W32(SB_ADSTAG, 0x0C500000);
    W32(SB_ADLEN, 64);
    W32(SB_ADTSEL, 2);
    FillRam(0x300000, 64, 7);
    W32(SB_ADEN, 1);
    // A register start is refused while the trigger is selected.
    W32(SB_ADST, 1);
    EXPECT_EQ(Reg(SB_ADST), 0u);
    DMA::Step(100);
    EXPECT_EQ(Istnrm() & 0x8000, 0u);
    W32(SB_G2DTEXT, 1);
    HOLLY::RaiseExternalInterrupt(1);
    // The trigger is taken on the main thread, at the next step.
    EXPECT_EQ(Reg(SB_ADST), 0u);
    DMA::Step(100);
    EXPECT_EQ(Reg(SB_ADST), 0u);
    EXPECT_EQ(Istnrm() & 0x8000, 0x8000u);
    EXPECT_EQ(Ram32(0x500000), Ram32(0x300000));
    // Without the selection the trigger does nothing.
    HOLLY::ClearInterrupt(0xFFFFFFFF);
    W32(SB_ADTSEL, 0);
    HOLLY::RaiseExternalInterrupt(1);
    DMA::Step(100);
    EXPECT_EQ(Istnrm() & 0x8000, 0u);
    EXPECT_EXIT(
        {
            W32(SB_ADDIR, 1);
            W32(SB_ADST, 1);
            DMA::Step(1);
        },
        ::testing::ExitedWithCode(-1005 & 0xFF), "");
}

// Copies that meet the end of RAM or video memory wrap inside it.
TEST_F(DmaTest, CopiesWrapAtTheEndsOfRamAndVideoMemory) {
    FillRam(0xFFFF00, 256, 9);
    FillRam(0, 256, 11);
    W32(SB_ADSTAR, 0x0CFFFF00);
    W32(SB_ADSTAG, 0x0CFFFF80);
    W32(SB_ADLEN, 512);
    W32(SB_ADEN, 1);
    W32(SB_ADST, 1);
    DMA::Step(1000);
    EXPECT_EQ(Reg(SB_ADST), 0u);
    // The destination runs over RAM's end into its start.
    EXPECT_EQ(::MMAP::g_Ram[0xFFFF80], Pattern(0, 9));
    EXPECT_EQ(::MMAP::g_Ram[0x80], Pattern(0, 11));

    FillRam(0xFFFFC0, 64, 13);
    FillRam(0, 64, 15);
    ArmDmac(0x8CFFFFC0, 4);
    StartCh2(0x117FFFC0, 128);
    DMA::Step(1);
    DMA::Step(1);
    EXPECT_EQ(Reg(SB_C2DST), 0u);
    EXPECT_EQ(g_Vram64[0x7FFFC0], Pattern(0, 13));
    EXPECT_EQ(g_Vram64[0x0], Pattern(0, 15));
}

struct SortBlock {
    uint32_t offset;  // in RAM
    uint32_t size;    // 32-byte units fed
    uint32_t next;
};

class SortDmaTest : public DmaTest {
protected:
    void SetUp() override {
        DmaTest::SetUp();
        W32(TA_ISP_BASE, 0x00100000);
        W32(TA_ALLOC_CTRL, 1);
        W32(TA_LIST_INIT, 0x80000000);
    }
    // A polygon global with its size and next link, at a block offset.
    static void Block(uint32_t offset, uint32_t size, uint32_t next, int skip = 0) {
        uint32_t w[8] = {0x80000000u | uint32_t(skip), 0x11, 0x22, 0x33, 0, 0, size, next};
        std::memcpy(::MMAP::g_Ram + offset + uint32_t(skip) * 32, w, 32);
    }
    static void Table16(uint32_t offset, std::vector<uint16_t> entries) {
        std::memcpy(::MMAP::g_Ram + offset, entries.data(), entries.size() * 2);
    }
    static DisplayList* List() { return PVR::FindDisplayList(0x100000, 0); }
};

TEST_F(SortDmaTest, TableOfChainsFeedsTheTileAccelerator) {
    // Base 0x0C400000, links in 32-byte units: two chains, then the end.
    Block(0x400000 + 0x20 * 32, 1, 0x30);
    Block(0x400000 + 0x30 * 32, 1, 1, 2);  // its header in the third block
    Block(0x400000 + 0x40 * 32, 1, 1);
    Table16(0x300000, {0x20, 0x40, 2});
    W32(SB_SDSTAW, 0x0C300000);
    W32(SB_SDBAAW, 0x0C400000);
    W32(SB_SDLAS, 1);
    W32(SB_SDST, 1);
    EXPECT_EQ(Reg(SB_SDDIV), 0u);
    DMA::Service();
    EXPECT_EQ(Reg(SB_SDST), 0u);
    EXPECT_EQ(Reg(SB_SDDIV), 3u);
    EXPECT_EQ(Reg(SB_SDSTAW), 0x0C300006u);
    // Each block feeds its size from its start: the second block's first
    // 32 bytes are zeros, an End of List for the opaque list.
    EXPECT_EQ(Istnrm(), 0x100000u | 0x80u);
    ASSERT_EQ(List()->headerCount, 2);
    EXPECT_EQ(List()->headers[0].source, 2);
    EXPECT_EQ(List()->headers[1].params[0], 0x80000000u);
}

TEST_F(SortDmaTest, EndAndBadLinks) {
    // A first entry of 2 ends at once.
    Table16(0x300000, {2});
    W32(SB_SDSTAW, 0x0C300000);
    W32(SB_SDBAAW, 0x0C400000);
    W32(SB_SDST, 1);
    DMA::Service();
    EXPECT_EQ(Reg(SB_SDDIV), 1u);
    EXPECT_EQ(Istnrm(), 0x100000u);
    EXPECT_EQ(Reg(SB_ISTERR), 0u);

    // A link to four blocks with no global parameter: error bit 28.
    HOLLY::ClearInterrupt(0xFFFFFFFF);
    Table16(0x300000, {0x100});
    W32(SB_SDSTAW, 0x0C300000);
    W32(SB_SDST, 1);
    DMA::Service();
    EXPECT_EQ(Reg(SB_SDST), 0u);
    EXPECT_EQ(Reg(SB_ISTERR), 0x10000000u);
    EXPECT_EQ(Istnrm(), 0u);

    // A chain that links back to itself stops as a bad link.
    HOLLY::ClearErrorInterrupt(0xFFFFFFFF);
    Block(0x400000 + 0x100, 1, 0x100);
    W32(SB_SDSTAW, 0x0C300000);
    W32(SB_SDST, 1);
    DMA::Service();
    EXPECT_EQ(Reg(SB_SDST), 0u);
    EXPECT_EQ(Reg(SB_ISTERR), 0x10000000u);

    // 32-bit entries; a table of links of 1 is read 1024 entries per pass.
    HOLLY::ClearErrorInterrupt(0xFFFFFFFF);
    for (uint32_t i = 0; i < 2048; ++i) std::memcpy(::MMAP::g_Ram + 0x300000 + 4 * i, "\1\0\0\0", 4);
    W32(SB_SDSTAW, 0x0C300000);
    W32(SB_SDWLT, 1);
    W32(SB_SDST, 1);
    DMA::Service();
    EXPECT_EQ(Reg(SB_SDDIV), 1024u);
    EXPECT_EQ(Reg(SB_SDSTAW), 0x0C301000u);
    EXPECT_EQ(Reg(SB_SDST), 1u);
}

}  // namespace
