// The SH-4 DMA controller: register rules, external-request steps, the end
// interrupt, the fatal request types, and sources at or outside RAM's end.
#include "dma_fixture.h"

using namespace dmatest;

namespace {

uint32_t R(uint32_t a) { return ::MMAP::Read32(a); }
void W(uint32_t a, uint32_t v) { ::MMAP::Write32(a, v); }

TEST_F(DmaTest, DmacRegistersKeepTheirRules) {
    W(DMATCR(1), 0);
    EXPECT_EQ(R(DMATCR(1)), 0u);
    W(DMATCR(1), 0xFF123456);
    EXPECT_EQ(R(DMATCR(1)), 0x123456u);
    // AE and NMIF are never set by a write; DDT, PR and DME are.
    W(DMAOR, 0xFFFFFFFF);
    EXPECT_EQ(R(DMAOR), 0x8301u);
    W(CHCR(0), 0x12C1 | 0x2);
    EXPECT_EQ(R(CHCR(0)), 0x12C1u);  // DDT: the low flags read as DE only
    W(DMAOR, 0);
    EXPECT_EQ(R(CHCR(0)), 0x12C3u);
    W(CHCR(1), 0xFFFFFFFF & ~1u);
    EXPECT_EQ(R(CHCR(1)), 0xFF0AFFF6u);
    W(CHCR(3), 0xFFFFFFFF & ~1u);
    EXPECT_EQ(R(CHCR(3)), 0xFF0FFFF6u);
    W(SAR(3), 0x12345678);
    W(DAR(3), 0x9ABCDEF0);
    EXPECT_EQ(R(SAR(3)), 0x12345678u);
    EXPECT_EQ(R(DAR(3)), 0x9ABCDEF0u);
    // A reset clears CHCR and DMAOR only.
    SH4::DMAC::Reset(1);
    EXPECT_EQ(R(CHCR(3)), 0u);
    EXPECT_EQ(R(DMAOR), 0u);
    EXPECT_EQ(R(SAR(3)), 0x12345678u);
}

TEST_F(DmaTest, ExternalStepsTakeWholeUnitsUpToTheCount) {
    ArmDmac(0x8C100000, 10);
    const uint8_t* p = nullptr;
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 100), 96);
    EXPECT_EQ(p, ::MMAP::g_Ram + 0x100000);
    EXPECT_EQ(R(SAR(2)), 0x8C100060u);
    EXPECT_EQ(R(DMATCR(2)), 7u);
    EXPECT_EQ(R(DAR(2)), 0u);
    // The last units set TE; with IE the end interrupt (DMTE2, source 4).
    W(CHCR(2), CHCR_CH2_32 | 0x4);
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 1000), 7 * 32);
    EXPECT_EQ(R(CHCR(2)) & 2, 2u);
    EXPECT_NE(INTC::PendingMask() & (1u << 4), 0u);
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 1000), 0);
    // A decrementing source still hands out ascending units from the old SAR.
    ArmDmac(0x8C100100, 4, 0x22C1);
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 64), 64);
    EXPECT_EQ(p, ::MMAP::g_Ram + 0x100100);
    EXPECT_EQ(R(SAR(2)), 0x8C1000C0u);
}

TEST_F(DmaTest, ChannelThatIsNotReadyMovesNothing) {
    struct Case {
        uint32_t dmaor, chcr;
    } cases[] = {
        {0, CHCR_CH2_32}, {0x8300, CHCR_CH2_32}, {1, CHCR_CH2_32 & ~1u}, {1, CHCR_CH2_32 | 2},
        {1, (CHCR_CH2_32 & ~0x70u) | 0x50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chcr);
        ArmDmac(0x8C100000, 4, c.chcr);
        W(DMAOR, c.dmaor);
        const uint8_t* p = nullptr;
        EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 1000), 0);
        EXPECT_EQ(R(DMATCR(2)), 4u);
    }
}

// A count of 0 stands for 16M units; steps stop at RAM's end and go on from
// its start. A unit across the end is gathered from both ends of RAM.
TEST_F(DmaTest, SourceRunsToTheEndOfRamAndWraps) {
    ArmDmac(0x8CFFFF00, 0);
    const uint8_t* p = nullptr;
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 0x7FFFFFFF), 256);
    EXPECT_EQ(p, ::MMAP::g_Ram + 0xFFFF00);
    EXPECT_EQ(R(DMATCR(2)), 0xFFFFF8u);
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 64), 64);
    EXPECT_EQ(p, ::MMAP::g_Ram);
    EXPECT_EQ(R(SAR(2)), 0x8D000040u);

    FillRam(0xFFFFF0, 16, 1);
    FillRam(0, 16, 17);
    ArmDmac(0x8CFFFFF0, 2);
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 64), 32);
    ASSERT_NE(p, nullptr);
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(p[i], i < 16 ? Pattern(i, 1) : Pattern(i - 16, 17)) << i;
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 64), 32);
    EXPECT_EQ(p, ::MMAP::g_Ram + 0x10);

    // Outside RAM the units pass with nothing to read.
    ArmDmac(0x00000000, 3);
    EXPECT_EQ(SH4::DMAC::TransferExternal(2, &p, 1000), 96);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(R(DMATCR(2)) , 0u);
}

TEST_F(DmaTest, RequestTypesTheConsoleDoesNotUseEndTheProgram) {
    // Auto request copies its block, then ends the program: even the largest
    // block from the end of RAM stays inside RAM.
    EXPECT_EXIT(
        {
            W(DMAOR, 1);
            W(SAR(0), 0x8CFFFFE0);
            W(DAR(0), 0x8C000000);
            W(DMATCR(0), 0);
            W(CHCR(0), 0x5041);
        },
        ::testing::ExitedWithCode(-1005 & 0xFF), "");
    EXPECT_EXIT(
        {
            W(DMAOR, 1);
            W(CHCR(1), 0x0541);
        },
        ::testing::ExitedWithCode(-1005 & 0xFF), "");
    // Request type 3 passes the start but not the step.
    EXPECT_EXIT(
        {
            ArmDmac(0x8C000000, 1, 0x13C1);
            const uint8_t* p;
            SH4::DMAC::TransferExternal(2, &p, 32);
        },
        ::testing::ExitedWithCode(-1005 & 0xFF), "");
    ArmDmac(0x8C000000, 1, 0x13C1);
    EXPECT_EQ(SH4::DMAC::CheckExternalRequest(1), 0);
}

}  // namespace
