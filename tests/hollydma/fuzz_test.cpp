// Random values in every DMA register of HOLLY and the SH-4 DMAC, random
// pacing and sleeps: no transfer may reach host memory outside the emulated
// memories (checked by the sanitizer build), and the channels stay sane.
#include <random>

#include "dma_fixture.h"
#include "pvr/ta.h"

using namespace dmatest;
using namespace HOLLY;

namespace {

TEST_F(DmaTest, RandomDmaRegistersTouchNothingOutsideTheEmulatedMemories) {
    std::mt19937 rng(20261226);
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    // A stretch of RAM holds words the Tile Accelerator takes without ending
    // the program (End of List and global parameters of any list type, in
    // any byte alignment); the rest stays zero.
    for (uint32_t i = 0; i < 0x10000; ++i) ::MMAP::g_Ram[0x800000 + i] = pick(4) ? 0 : uint8_t(rng() & 0x9F);
    W32(TA_LIST_INIT, 0x80000000);
    // Any address outside areas 0 and 7: a stray write to the HOLLY or
    // on-chip registers ends the program by design, and the sound block's
    // registers read back words that are no parameters.
    auto address = [&]() {
        uint32_t a = pick(4) ? 0x0C800000u + pick(0x10000) : uint32_t(rng());
        uint32_t area = (a >> 26) & 7;
        if (area == 0 || area == 7) a ^= (area ^ 3u) << 26;
        return a;
    };
    auto length = [&]() { return pick(64) ? pick(0x10000) : 0u; };

    uint32_t seen = 0, seenErrors = 0;
    for (int i = 0; i < 20000; ++i) {
        switch (pick(10)) {
        case 0:
            ::MMAP::Write32(DMAOR, uint32_t(rng()));
            ::MMAP::Write32(SAR(2), address());
            ::MMAP::Write32(DMATCR(2), length() >> pick(6));
            // External request (RS 2); any unit, modes and flags.
            ::MMAP::Write32(CHCR(2), (uint32_t(rng()) & ~0xF00u) | 0x200);
            break;
        case 1:
            W32(SB_C2DSTAT, address());
            W32(SB_C2DLEN, length());
            W32(SB_LMMODE0, pick(2));
            W32(SB_LMMODE1, pick(2));
            W32(SB_C2DST, pick(2));
            break;
        case 2:
            W32(SB_ADSTAR, address());
            W32(SB_ADSTAG, address());
            W32(SB_ADLEN, length() | (pick(2) << 31));
            W32(SB_ADTSEL, pick(4));
            W32(SB_G2DTNRM, pick(2) ? 0 : 1u << pick(22));
            W32(SB_ADEN, pick(4) != 0);
            W32(SB_ADST, pick(2));
            break;
        case 3:
            W32(SB_PDSTAR, address());
            W32(SB_PDSTAP, address());
            W32(SB_PDLEN, length());
            W32(SB_PDDIR, pick(2));
            W32(SB_PDEN, pick(4) != 0);
            W32(SB_PDST, pick(2));
            break;
        case 4:
            W32(SB_SDSTAW, address());
            W32(SB_SDBAAW, address());
            W32(SB_SDWLT, pick(2));
            W32(SB_SDLAS, pick(2));
            W32(SB_SDST, pick(8) == 0);
            break;
        case 5:
            W32(SB_GDSTAR, address());
            W32(SB_GDLEN, length());
            W32(SB_GDEN, pick(2));
            W32(SB_GDST, pick(2));
            break;
        case 6:
            HOLLY::RaiseInterrupt(1u << pick(22));
            break;
        case 7:
            DMA::CreditCycles(pick(16) ? int32_t(pick(20000)) : -1, int32_t(pick(40000)));
            DMA::Service();
            break;
        default:
            DMA::Step(int32_t(pick(3000)));
            break;
        }
        seen |= Reg(SB_ISTNRM);
        seenErrors |= Reg(SB_ISTERR);
        ASSERT_EQ(Reg(SB_C2DLEN) & ~0x00FFFFE0u, 0u);
        ASSERT_LE(PVR::FindDisplayList(0, 0) ? PVR::FindDisplayList(0, 0)->vertexStoreUsed : 0,
                  PVR::VERTEX_STORE_WORDS);
    }
    // Every channel but GD-ROM (no drive) ran to its end; Sort DMA hit bad links.
    EXPECT_EQ(seen & 0x188800, 0x188800u);
    EXPECT_NE(seenErrors & 0x10000000, 0u);
    // Whatever ran, a sleeping processor's pass completes it.
    W32(SB_SDST, 0);
    DMA::CreditCycles(-1, 0);
    DMA::Service();
    EXPECT_EQ(Reg(SB_PDST) & Reg(SB_PDEN), 0u);
    EXPECT_EQ(Reg(SB_ADST) & Reg(SB_ADEN), 0u);
}

}  // namespace
