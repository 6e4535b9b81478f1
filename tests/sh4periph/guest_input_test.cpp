// Guest-controlled values (on-chip register writes of every width, TLB
// entries through LDTLB and the arrays, store-queue addresses, PREF,
// operand-cache RAM accesses, translations of any address) in a long random
// sequence. Run under the sanitizer build, any host access outside the
// emulated memories fails the test.
#include <cstdint>
#include <random>

#include "periph_fixture.h"
#include "sh4/mmu.h"
#include "sh4/scif.h"
#include "sh4/tmu.h"

using namespace periph;

namespace {

class GuestInputTest : public PeriphFixture {
protected:
    void TearDown() override { SCIF::CloseLogFile(); }
};

TEST_F(GuestInputTest, RandomOnChipTlbAndStoreQueueTrafficStaysInBounds) {
    std::mt19937 rng(20240517);
    auto any = [&] { return uint32_t(rng()); };
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    g_Sh4Registers.VBR = 0x8C000000;
    for (int iteration = 0; iteration < 200000; ++iteration) {
        uint32_t v = any();
        // Mostly privileged, sometimes user mode, with or without BL.
        g_Sh4Registers.SR = (pick(4) ? SR_MD : 0) | (pick(2) ? SR_BL : 0);
        g_Sh4RunState.rteSlotSr = pick(8) == 0 ? SR_MD : 0;
        g_Sh4RunState.delayCountdown = pick(8) == 0 ? 1 : 0;
        switch (pick(12)) {
        case 0: {  // on-chip registers, P4 or an area-7 mirror, any width
            uint32_t a = (pick(2) ? 0xFF000000u : ((pick(8) << 29) | 0x1F000000u)) | (any() & 0x00FFFFFF);
            if (pick(3) == 0) a = 0xFF000000u | (pick(16) << 2);  // CCN, often
            // Most channel starts of the DMA controller end the program; its
            // own tests cover them.
            if ((a & 0x1FF80000u) == 0x1FA00000u) break;
            switch (pick(3)) {
            case 0: MMAP::Write8(a, v); break;
            case 1: MMAP::Write16(a, v); break;
            default: MMAP::Write32(a, v); break;
            }
            break;
        }
        case 1: {
            uint32_t a = 0xFF000000u | (any() & 0x00FFFFFF);
            MMAP::Read8(a);
            MMAP::Read16(a);
            MMAP::Read32(a);
            break;
        }
        case 2:  // TLB and cache arrays
            MMAP::Write32(0xF0000000u | (any() & 0x07FFFFFF), v);
            MMAP::Read32(0xF0000000u | (any() & 0x07FFFFFF));
            break;
        case 3:  // LDTLB of any PTEH/PTEL/PTEA at any URC
            MMAP::Write32(0xFF000000, any());
            MMAP::Write32(0xFF000004, any());
            MMAP::Write32(0xFF000034, any());
            MMAP::Write32(0xFF000010, (any() & ~0x5u) | (pick(4) == 0 ? 1 : 0));
            SH4::SetMmuEmulation(int32_t(pick(2)));
            MMU::LoadTlbEntry();
            break;
        case 4:  // store queues and their flush
            MMAP::Write32(0xE0000000u | (any() & 0x03FFFFFF), v);
            MMAP::Write32(0xFF000038u + 4 * pick(2), any());
            MMU::Prefetch(0xE0000000u | (any() & 0x03FFFFFF));
            break;
        case 5: {  // operand-cache RAM in every mode, any width and alignment
            MMAP::Write32(0xFF00001C, any());
            uint32_t a = 0x7C000000u | (any() & 0x03FFFFFF);
            // With the cache RAM off these reach the on-chip modules: keep
            // clear of the DMA controller.
            if (((a >> 19) & 31) == 20) a ^= 0x00800000u;
            switch (pick(6)) {
            case 0: MMAP::Write8(a, v); break;
            case 1: MMAP::Write16(a, v); break;
            case 2: MMAP::Write32(a, v); break;
            case 3: MMAP::Read8(a); break;
            case 4: MMAP::Read16(a); break;
            default: MMAP::Read32(a); break;
            }
            break;
        }
        case 6:  // translate anything, then access the result through the tables
        case 7: {
            uint32_t a = any();
            int32_t rc;
            switch (pick(3)) {
            case 0: rc = MMU::TranslateRead(a); break;
            case 1: rc = MMU::TranslateWrite(a); break;
            default: rc = MMU::TranslateFetch(a); break;
            }
            uint32_t p = g_Sh4RunState.physicalAddress;
            if (rc == 0 && (p >> 29) != 7 && (p & 0x1FF80000u) != 0x1FA00000u) {
                MMAP::Read32(p);
                MMAP::Read16(p);
                MMAP::Write8(p, v);
            }
            uint32_t out;
            MMU::TranslateDebug(any(), &out);
            break;
        }
        case 8:  // timers with any register values
            MMAP::Write32(0xFFD80000u | (pick(16) << 2), v);
            PerfClock::now += int64_t(pick(100000));
            TMU::Update();
            break;
        case 9:  // invalidate, switch translation
            MMAP::Write32(0xFF000010, any() | (pick(2) ? 4 : 0));
            break;
        case 10:  // SCI and SCIF registers
            MMAP::Write8(0xFFE00000u | (pick(2) << 19) | (any() & 0xFF), v);
            MMAP::Read8(0xFFE00000u | (pick(2) << 19) | (any() & 0xFF));
            break;
        default:  // associative UTLB writes
            MMAP::Write32(0xF6000080u | (any() & 0x00FFFF00), v);
            break;
        }
    }
    // Still a working MMU afterwards.
    MMAP::Write32(0xFF000010, 4);
    g_Sh4Registers.SR = SR_MD;
    EXPECT_EQ(MMU::TranslateRead(0x8C000000), 0);
    EXPECT_EQ(g_Sh4RunState.physicalAddress, 0x8C000000u);
}

}  // namespace
