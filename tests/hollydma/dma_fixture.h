// Shared set-up for the DMA tests: the address space with the HOLLY and
// on-chip handlers, a prepared HOLLY block and SH-4, and register helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/clock.h"
#include "core/holly/dma.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "pvr/displaylist.h"
#include "sh4/dmac.h"
#include "sh4/intc.h"
#include "sh4/onchip.h"
#include "sh4/sh4.h"

namespace dmatest {

constexpr uint32_t DMAOR = 0xFFA00040;
// Each channel's registers sit 0x10 apart: channel 2 has SAR at 0xFFA00020 and CHCR at 0xFFA0002C.
// Channels 0 to 3 end just below DMAOR at 0xFFA00040.
inline uint32_t SAR(int ch) { return 0xFFA00000 + 0x10 * uint32_t(ch); }
inline uint32_t DAR(int ch) { return SAR(ch) + 4; }
inline uint32_t DMATCR(int ch) { return SAR(ch) + 8; }
inline uint32_t CHCR(int ch) { return SAR(ch) + 0xC; }
// Channel 2 for HOLLY: external request, 32-byte units, source increments.
constexpr uint32_t CHCR_CH2_32 = 0x12C1;

class DmaTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_MainConfig.region = 0;
        g_MainConfig.cable = 3;
        PerfClock::frequency = 10000000;
        PerfClock::now = 1000000;
        ::MMAP::ResetPageHandlers();
        HOLLY::MMAP::InstallHandlers();
        HOLLY::Reset();
        ASSERT_EQ(HOLLY::Przygotuj(), 0);
        ASSERT_EQ(SH4::Przygotuj(0), 0);
        // Sets BL and an interrupt mask of 15, so the processor accepts no ordinary interrupt and
        // a raised one stays pending for the test to inspect.
        g_Sh4Registers.SR = 0x700000F0;
        g_Sh4RunState.irlLevel = 15;
        __atomic_store_n(&g_Sh4RunState.runFlags, 0u, __ATOMIC_SEQ_CST);
        HOLLY::ResetInterrupts();
        HOLLY::PVR::ResetDisplayLists();
        std::memset(::MMAP::g_Ram, 0, ::MMAP::RAM_SIZE);
        std::memset(g_Vram64, 0, VRAM_SIZE);
        std::memset(g_Vram32, 0, VRAM_SIZE);
    }
    void TearDown() override { HOLLY::Release(); }

    static uint32_t Reg(uint32_t address) { return HOLLY::Reg(address); }
    // Goes through the page handlers, unlike Reg, so a write has its side effects, such as
    // starting a channel.
    static void W32(uint32_t address, uint32_t v) { ::MMAP::Write32(0xA0000000 | address, v); }
    static uint32_t Ram32(uint32_t offset) {
        uint32_t v;
        std::memcpy(&v, ::MMAP::g_Ram + (offset & 0xFFFFFF), 4);
        return v;
    }
    static void FillRam(uint32_t offset, uint32_t length, uint32_t seed) {
        // Must stay the same formula as Pattern. As i * 7 alone repeats every 256 bytes, i >> 8
        // tells blocks apart: with seed 3, byte 0 is 3 and byte 256 is 4.
        for (uint32_t i = 0; i < length; ++i) ::MMAP::g_Ram[(offset + i) & 0xFFFFFF] = uint8_t(seed + i * 7 + (i >> 8));
    }
    static uint8_t Pattern(uint32_t i, uint32_t seed) { return uint8_t(seed + i * 7 + (i >> 8)); }
    // Keeps bits 0 to 21, so tests can compare exact values whatever the higher bits hold.
    static uint32_t Istnrm() { return Reg(HOLLY::SB_ISTNRM) & 0x3FFFFF; }

    // SH-4 DMAC channel 2 ready for HOLLY: units of 32 bytes from source.
    static void ArmDmac(uint32_t source, uint32_t units, uint32_t chcr = CHCR_CH2_32) {
        ::MMAP::Write32(DMAOR, 1);
        ::MMAP::Write32(SAR(2), source);
        ::MMAP::Write32(DMATCR(2), units);
        ::MMAP::Write32(CHCR(2), chcr);
    }
    // Call ArmDmac first, since the DMAC supplies the data: 32 units of 32 bytes cover 1024 bytes.
    // The SB_C2DST write comes last because it starts the transfer with the address and length
    // already set.
    static void StartCh2(uint32_t destination, uint32_t bytes) {
        W32(HOLLY::SB_C2DSTAT, destination);
        W32(HOLLY::SB_C2DLEN, bytes);
        W32(HOLLY::SB_C2DST, 1);
    }
};

}  // namespace dmatest
