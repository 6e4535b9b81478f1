// Loads and stores outside RAM go through the page tables with the whole
// address: a small device in area 1 answers each read with a word made from
// its address and logs each write, and every displacement, post-increment,
// pre-decrement and GBR form reaches it as on the interpreter, under every
// option word; a page call that switches translation on ends the block.
#include <cstdio>
#include <string>

#include "sh4/mmu.h"
#include "translator_fixture.h"

using namespace sh4test;
using namespace sh4rectest;

namespace {

std::string writeLog;

uint32_t Word(uint32_t a) { return (a * 0x9E3779B1u) ^ (a >> 3); }
uint32_t DeviceRead8(uint32_t a) { return Word(a) & 0xFF; }
uint32_t DeviceRead16(uint32_t a) { return Word(a) & 0xFFFF; }
uint32_t DeviceRead32(uint32_t a) { return Word(a); }
void Log(int size, uint32_t a, uint32_t v) {
    char line[48];
    std::snprintf(line, sizeof line, "w%d %08x=%08x\n", size, a, v);
    writeLog += line;
}
void DeviceWrite8(uint32_t a, uint32_t v) { Log(1, a, v & 0xFF); }
void DeviceWrite16(uint32_t a, uint32_t v) { Log(2, a, v & 0xFFFF); }
void DeviceWrite32(uint32_t a, uint32_t v) { Log(4, a, v); }

constexpr uint32_t kDevice = 0xA4000100;  // area 1

TEST_F(Translators, AccessesOutsideRamTakeTheWholeAddress) {
    // MOV.L @(8,Rm),Rn; MOV.B/W @(disp,Rm),R0; MOV.B/W/L @Rm+,Rn; MOV.B/W/L @(disp,GBR),R0
    const uint16_t loads[] = {0x5002, 0x8407, 0x8503, 0x6004, 0x6005, 0x6006, 0xC407, 0xC503, 0xC602};
    // MOV.L Rm,@(12,Rn); MOV.B/W R0,@(disp,Rn); MOV.B/W/L Rm,@-Rn; MOV.B/W/L Rm,@(R0,Rn);
    // MOV.B/W/L R0,@(disp,GBR)
    const uint16_t stores[] = {0x1003, 0x8005, 0x8106, 0x2004, 0x2005, 0x2006,
                               0x0004, 0x0005, 0x0006, 0xC005, 0xC106, 0xC203};
    beforeRun = [](const Case&) {
        writeLog.clear();
        MMAP::InstallArea(1, 0, 0xFFFF, DeviceRead8, DeviceRead16, DeviceRead32, DeviceWrite8, DeviceWrite16,
                          DeviceWrite32, nullptr);
        g_Sh4Registers.GBR = kDevice + 0x40;
    };
    extraState = [] { return writeLog; };
    auto cases = [](uint32_t n, uint32_t m) {
        std::vector<Case> out;
        for (uint32_t offset : {0u, 1u, 2u, 0x83u}) {
            Case c{};
            for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
            c.regs[0] = 0x80 + offset;
            c.regs[m] = kDevice + offset;
            if (n != m) c.regs[n] = 0xFFFF8001u;
            out.push_back(c);
        }
        return out;
    };
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (uint16_t f : loads)
            for (auto [n, m] : {std::pair{1u, 2u}, {2u, 2u}})
                EXPECT_EQ(Check("load", {Encode(f, n, m, false)}, cases(n, m), {0, n, m}), 0);
        for (uint16_t f : stores)
            for (auto [n, m] : {std::pair{2u, 1u}, {2u, 2u}})
                EXPECT_EQ(Check("store", {Encode(f, n, m, true)}, cases(m, n), {0, n, m}), 0);
        // LDS.L @R2+,MACL and STS.L MACL,@-R2
        EXPECT_EQ(Check("load MACL", {0x4216}, cases(1, 2), {2}), 0);
        EXPECT_EQ(Check("store MACL", {0x4212}, cases(1, 2), {2}), 0);
    }
}

// A store whose page call switches address translation on (MMUCR.AT) ends
// the block after it: the next load is translated and misses the empty TLB,
// as on the interpreter (the TLB miss vector holds SLEEP).
TEST_F(Translators, StoreThatSwitchesTranslationOnEndsTheBlock) {
    beforeRun = [](const Case&) {
        SH4::SetMmuEmulation(1);
        MMAP::Write32(0xFF000010, MMUCR_TI);
        Poke16(0x8C020400, SLEEP);
    };
    extraState = [] {
        char text[48];
        std::snprintf(text, sizeof text, "MMUCR %08x EXPEVT %08x", g_Sh4OnChip.ccn[CCN_MMUCR],
                      g_Sh4OnChip.ccn[CCN_EXPEVT]);
        return std::string(text);
    };
    struct Form {
        uint16_t store;  // MOV.L R0,@R1 or MOV.L R0,@(4,R1)
        uint32_t r1;
    } forms[] = {{0x2102, 0xFF000010}, {0x1101, 0xFF00000C}};
    for (uint32_t w : kOptionWords) {
        Prepare(w);
        for (const Form& f : forms) {
            Case c{};
            for (uint32_t r = 0; r < 16; ++r) c.regs[r] = 0x01010101u * (r + 1);
            c.regs[0] = MMUCR_AT;
            c.regs[1] = f.r1;
            c.regs[3] = 0x00100010;
            // the store; MOV.L @R3,R4; ADD #1,R4
            EXPECT_EQ(Check("store to MMUCR", {f.store, 0x6432, 0x7401}, {c}, {0, 1, 3}), 0);
        }
    }
    SH4::SetMmuEmulation(0);
    MMAP::Write32(0xFF000010, MMUCR_TI);
}

}  // namespace
