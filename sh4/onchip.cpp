// On-chip register area (P4 0xFF000000 and area 7 in every region): page
// handlers, module dispatch and the modules that only store their values.
#include "sh4/dmac.h"
#include "sh4/intc.h"
#include "sh4/onchip.h"

#include "sh4/mmu.h"
#include "sh4/scif.h"
#include "sh4/sh4.h"
#include "sh4/tmu.h"

namespace P4 {

namespace {

enum : uint32_t {
    BSC_BCR1, BSC_BCR2, BSC_WCR1, BSC_WCR2, BSC_WCR3, BSC_MCR, BSC_PCR, BSC_RTCSR, BSC_RTCNT,
    BSC_RTCOR, BSC_RFCR, BSC_PCTRA, BSC_PDTRA, BSC_PCTRB = 16, BSC_PDTRB, BSC_GPIOIC, BSC_COUNT
};
constexpr uint32_t UBC_COUNT = 9;  // BARA BAMRA BBRA BARB BAMRB BBRB BDRB BDMRB BRCR
constexpr uint32_t UBC_BBRA = 2, UBC_BBRB = 5, UBC_BRCR = 8;
constexpr uint32_t RTC_COUNT = 16;  // R64CNT ... RCR1, RCR2
constexpr uint32_t RTC_RCR2 = 15;
constexpr uint32_t HUDI_COUNT = 2;  // SDIR, and the word at 0xFFF00004

uint32_t ubc[UBC_COUNT];
uint32_t bsc[BSC_COUNT];
uint32_t sdmr2, sdmr3;
uint32_t rtc[RTC_COUNT];
uint32_t hudi[HUDI_COUNT];

using ModuleRead = uint32_t (*)(uint32_t);
using ModuleWrite = void (*)(uint32_t, uint32_t);

// Module = address bits 19-23.
constexpr ModuleRead READS[32] = {
    MMU::ReadCCN, ReadZero, ReadZero, ReadZero, ReadUBC,  ReadZero, ReadZero, ReadZero,
    ReadZero,     ReadZero, ReadZero, ReadZero, ReadZero, ReadZero, ReadZero, ReadZero,
    ReadBSC,      ReadZero, ReadZero, ReadZero, SH4::DMAC::ReadRegister, ReadZero, ReadZero, ReadZero,
    ReadCPG,      ReadRTC,  INTC::ReadRegister, TMU::ReadRegister, SCIF::ReadSCI, SCIF::ReadSCIF, ReadHUDI, ReadZero,
};
constexpr ModuleWrite WRITES[32] = {
    MMU::WriteCCN, WriteIgnore, WriteIgnore, WriteIgnore, WriteUBC,    WriteIgnore, WriteIgnore, WriteIgnore,
    WriteIgnore,   WriteIgnore, WriteIgnore, WriteIgnore, WriteIgnore, WriteIgnore, WriteIgnore, WriteIgnore,
    WriteBSC,      WriteIgnore, WriteBSC,    WriteIgnore, SH4::DMAC::WriteRegister, WriteIgnore, WriteIgnore, WriteIgnore,
    WriteCPG,      WriteRTC,    INTC::WriteRegister, TMU::WriteRegister, SCIF::WriteSCI, SCIF::WriteSCIF, WriteHUDI, WriteIgnore,
};

inline uint32_t Module(uint32_t a) { return (a >> 19) & 31; }
inline uint32_t Index(uint32_t a) { return (a >> 2) & 63; }

// Port pins configured as outputs (bit 2i of the control register) read the
// output latch, the others the input lines.
uint32_t ComposePort(uint32_t control, uint32_t latch, uint32_t input, int pins) {
    uint32_t v = 0;
    for (int i = 0; i < pins; ++i) {
        uint32_t src = (control >> (2 * i)) & 1 ? latch : input;
        v |= src & (1u << i);
    }
    return v;
}

}  // namespace

// A narrow access addresses the whole register: reads return its low bits,
// writes store the zero-extended value.
uint32_t Read8(uint32_t a) { return READS[Module(a)](a) & 0xFF; }
uint32_t Read16(uint32_t a) { return READS[Module(a)](a) & 0xFFFF; }
uint32_t Read32(uint32_t a) { return READS[Module(a)](a); }
void Write8(uint32_t a, uint32_t v) { WRITES[Module(a)](a, v & 0xFF); }
void Write16(uint32_t a, uint32_t v) { WRITES[Module(a)](a, v & 0xFFFF); }
void Write32(uint32_t a, uint32_t v) { WRITES[Module(a)](a, v); }

uint32_t ReadZero(uint32_t) { return 0; }
void WriteIgnore(uint32_t, uint32_t) {}

uint32_t ReadUBC(uint32_t a) {
    uint32_t i = Index(a);
    return i < UBC_COUNT ? ubc[i] : 0;
}
void WriteUBC(uint32_t a, uint32_t v) {
    uint32_t i = Index(a);
    if (i < UBC_COUNT) ubc[i] = v;
}

uint32_t ReadBSC(uint32_t a) {
    uint32_t i = Index(a);
    switch (i) {
    case BSC_BCR1: return bsc[i] | 0xC0000000u;
    case BSC_BCR2: return bsc[i] | 0xC000u;
    case BSC_RFCR: {
        // The refresh counter advances on every read.
        uint32_t v = bsc[i];
        bsc[i] += 32;
        return v;
    }
    case BSC_PDTRA: {
        uint32_t v = ComposePort(bsc[BSC_PCTRA], bsc[BSC_PDTRA], g_Sh4RunState.portA, 16);
        if ((v & 3) != 3) v &= ~3u;
        return v;
    }
    case BSC_PDTRB: return ComposePort(bsc[BSC_PCTRB], bsc[BSC_PDTRB], g_Sh4RunState.portB, 4);
    case BSC_WCR1: case BSC_WCR2: case BSC_WCR3: case BSC_MCR: case BSC_PCR: case BSC_RTCSR:
    case BSC_RTCNT: case BSC_RTCOR: case BSC_PCTRA: case BSC_PCTRB: case BSC_GPIOIC:
        return bsc[i];
    default: return 0;
    }
}

void WriteBSC(uint32_t a, uint32_t v) {
    uint32_t page = (a >> 16) & 0xFF;
    if (page == 0x90) {
        sdmr2 = v;
        return;
    }
    if (page == 0x94) {
        sdmr3 = v;
        return;
    }
    uint32_t i = Index(a);
    switch (i) {
    case BSC_BCR1: bsc[i] = v & 0x033EFFFDu; break;
    case BSC_BCR2: bsc[i] = v & 0x3FFDu; break;
    case BSC_WCR1: bsc[i] = v & 0x77777777u; break;
    case BSC_WCR2: bsc[i] = v & 0xFFFEEFFFu; break;
    case BSC_WCR3: bsc[i] = v & 0x07777777u; break;
    case BSC_MCR: bsc[i] = v & 0xF8BBFFFFu; break;
    case BSC_PCR: case BSC_PCTRA: case BSC_PDTRA: case BSC_GPIOIC: bsc[i] = v; break;
    // Refresh registers take a write only with the key 0xA5 in bits 8-15.
    case BSC_RTCSR: case BSC_RTCNT: case BSC_RTCOR:
        if ((v & 0xFF00) == 0xA500) bsc[i] = v & 0xFF;
        break;
    case BSC_RFCR:
        if ((v & 0xFC00) == 0xA400) bsc[i] = v & 0x3FF;
        break;
    case BSC_PCTRB: bsc[i] = v & 0xFF; break;
    case BSC_PDTRB: bsc[i] = v & 0xF; break;
    default: break;
    }
}

uint32_t ReadCPG(uint32_t a) {
    uint32_t i = Index(a);
    return i < CPG_COUNT ? g_Sh4OnChip.cpg[i] : 0;
}
void WriteCPG(uint32_t a, uint32_t v) {
    uint32_t* cpg = g_Sh4OnChip.cpg;
    switch (Index(a)) {
    case CPG_FRQCR: cpg[CPG_FRQCR] = v & 0xFFF; break;
    case CPG_STBCR: cpg[CPG_STBCR] = v; break;
    // Watchdog registers are keyed in bits 8-15, so a byte write never lands.
    case CPG_WTCNT:
        if ((v & 0xFF00) == 0x5A00) cpg[CPG_WTCNT] = v & 0xFF;
        break;
    case CPG_WTCSR:
        if ((v & 0xFF00) == 0xA500) cpg[CPG_WTCSR] = v & 0xFF;
        break;
    case CPG_STBCR2: cpg[CPG_STBCR2] = v; break;
    default: break;
    }
}

uint32_t ReadRTC(uint32_t a) {
    uint32_t i = Index(a);
    return i < RTC_COUNT ? rtc[i] : 0;
}
void WriteRTC(uint32_t a, uint32_t v) {
    uint32_t i = Index(a);
    if (i < RTC_COUNT) rtc[i] = v;
}

uint32_t ReadHUDI(uint32_t a) {
    uint32_t i = Index(a);
    return i < HUDI_COUNT ? hudi[i] : 0;
}
void WriteHUDI(uint32_t a, uint32_t v) {
    uint32_t i = Index(a);
    if (i < HUDI_COUNT) hudi[i] = v;
}

void PowerOnReset() {
    ubc[UBC_BBRA] = ubc[UBC_BBRB] = ubc[UBC_BRCR] = 0;
    // PDTRA and PDTRB keep their output latches.
    uint32_t pdtra = bsc[BSC_PDTRA], pdtrb = bsc[BSC_PDTRB];
    for (uint32_t& w : bsc) w = 0;
    bsc[BSC_BCR2] = 0x3FFC;
    bsc[BSC_WCR1] = 0x77777777u;
    bsc[BSC_WCR2] = 0xFFFEEFFFu;
    bsc[BSC_WCR3] = 0x07777777u;
    bsc[BSC_PDTRA] = pdtra;
    bsc[BSC_PDTRB] = pdtrb;
    for (uint32_t& w : rtc) w = 0;
    rtc[RTC_RCR2] = 9;
    hudi[0] = 0xFFFF;
    hudi[1] = 0;
}

}  // namespace P4
