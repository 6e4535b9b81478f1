// HOLLY register file: the 32-bit register window 0x005F6800-0x005F9FFF, its
// single write path with the registers' side effects, and the page-table
// installation of the register page and both video-memory paths.
#include "core/holly/holly.h"

#include <cstdio>

#include "base/errors.h"
#include "base/refstring.h"
#include "base/text.h"
#include "core/holly/dma.h"
#include "core/shell/config.h"
#include "core/memory/mmap.h"
#include "core/shell/zelkora.h"
#include "maple/maple.h"
#include "pvr/renderer.h"
#include "video/output.h"
#include "pvr/ta.h"
#include "pvr/yuv.h"
#include "sh4/sh4.h"

uint32_t g_HollyRegisters[HOLLY_REG_COUNT];

namespace HOLLY::MMAP {
namespace {

// Side effect of a register write: address inside the window, written value,
// previous register value. Runs after the store.
using Effect = void (*)(uint32_t a, uint32_t v, uint32_t old);

enum Kind : uint8_t { Store, Keep };

struct RegisterRule {
    uint32_t address;
    const char* name;
    uint32_t reset;
    uint32_t mask;
    uint32_t forced;
    Kind kind;
    Effect effect;
};

constexpr Effect None = nullptr;

inline bool On(uint32_t address) { return (Reg(address) & 1) != 0; }

// Channel 2 follows bit 0 of the written value, as the Sort DMA does: writing
// 3 while the channel runs must not restart it.
void OnC2dst(uint32_t, uint32_t v, uint32_t old) {
    if ((v & 1) == (old & 1)) return;
    if (v & 1) HOLLY::DMA::StartCh2();
    else HOLLY::DMA::StopCh2();
}

void OnSdst(uint32_t a, uint32_t, uint32_t old) {
    uint32_t now = Reg(a);
    if (now == (old & 1)) return;
    if (now) HOLLY::DMA::StartSort();
    else HOLLY::DMA::StopSort();
}

// Software reset: the SH-4 resets at the end of the current sub-slice, so a
// translated block that wrote the register cannot run on over the reset state.
void OnSfres(uint32_t, uint32_t v, uint32_t) {
    if (v != 0x7611) return;
    char text[32];
    std::snprintf(text, sizeof text, "RESET @0x%08x", unsigned(g_Sh4Registers.PC));
    Zelkora::LogMessage("HOLLY/MMAP", text, 0);
    SH4::RequestReset();
}

// Status registers keep their word; written ones clear bits under the
// interrupt lock, so a bit the GD-ROM worker raises meanwhile is kept.
void OnIstnrm(uint32_t, uint32_t v, uint32_t) { HOLLY::ClearInterrupt(v); }
void OnIsterr(uint32_t, uint32_t v, uint32_t) { HOLLY::ClearErrorInterrupt(v); }
void OnMask(uint32_t, uint32_t, uint32_t) { HOLLY::RefreshInterrupts(); }

// The Maple start address is latched while a transfer runs.
void OnMdstar(uint32_t a, uint32_t, uint32_t old) {
    if (Reg(SB_MDST) == 1) Reg(a) = old;
}

void OnMdst(uint32_t a, uint32_t, uint32_t old) {
    if (Reg(a) == 1 && old == 0 && On(SB_MDEN)) HOLLY::Maple::DMA();
}

void OnGden(uint32_t a, uint32_t, uint32_t) {
    if (Reg(a) == 0 && Reg(SB_GDST) == 1) HOLLY::DMA::StopGd();
}

void OnGdst(uint32_t a, uint32_t, uint32_t old) {
    if (Reg(a) == 1 && old == 0 && On(SB_GDEN)) HOLLY::DMA::StartGd();
}

// While G2 DMA is idle its status registers follow the set-up registers.
void OnAdstag(uint32_t a, uint32_t, uint32_t) {
    if (Reg(SB_ADST) == 0) Reg(SB_ADSTAGD) = Reg(a);
}
void OnAdstar(uint32_t a, uint32_t, uint32_t) {
    if (Reg(SB_ADST) == 0) Reg(SB_ADSTARD) = Reg(a);
}
void OnAdlen(uint32_t, uint32_t v, uint32_t) {
    if (Reg(SB_ADST) == 0) Reg(SB_ADLEND) = v & 0x01FFFFE0;
}

void OnAden(uint32_t a, uint32_t, uint32_t) {
    if (Reg(a) == 0 && Reg(SB_ADST) == 1) HOLLY::DMA::StopG2();
}

void OnAdst(uint32_t a, uint32_t, uint32_t old) {
    if (Reg(a) == 1 && old == 0 && On(SB_ADEN)) HOLLY::DMA::StartG2(1);
}

void OnPden(uint32_t a, uint32_t, uint32_t) {
    if (Reg(a) == 0 && Reg(SB_PDST) == 1) HOLLY::DMA::StopPvr();
}

void OnPdst(uint32_t a, uint32_t, uint32_t old) {
    if (Reg(a) == 1 && old == 0 && On(SB_PDEN)) HOLLY::DMA::StartPvr(1);
}

void OnSoftreset(uint32_t, uint32_t v, uint32_t) {
    if (v & 1) HOLLY::TA::Reset();
    if (v & 2) HOLLY::PVR::ClearRenderIrq();
}

void OnStartrender(uint32_t, uint32_t, uint32_t) {
    if (int32_t r = HOLLY::PVR::StartRender()) Zelkora::ReportFatalError(r, "HOLLY/MMAP", "ZapisRej: STARTRENDER");
}

// The pixel clock follows FB_R_CTRL and SPG_CONTROL on every write; the rest
// of the display-mode change is the presenter's.
void OnDisplayMode(uint32_t a, uint32_t, uint32_t) {
    if (int32_t r = HOLLY::NowyTryb(0))
        Zelkora::ReportFatalError(r, "HOLLY/MMAP", RefString("ZapisRej 0x") + Text::FormatHex(a, 8));
}

inline int32_t Low10(uint32_t v) { return int32_t(v & 0x3FF); }
inline int32_t High10(uint32_t v) { return int32_t((v >> 16) & 0x3FF); }
void OnSpgVblankInt(uint32_t, uint32_t v, uint32_t) { HOLLY::SetVblankIntLines(Low10(v), High10(v)); }
void OnSpgLoad(uint32_t, uint32_t v, uint32_t) { HOLLY::SetSpgLoad(Low10(v), High10(v)); }
void OnSpgVblank(uint32_t, uint32_t v, uint32_t) { HOLLY::SetVblankLines(Low10(v), High10(v)); }

void OnTaGlobTileClip(uint32_t, uint32_t, uint32_t) { HOLLY::TA::SetGlobalTileClip(); }
void OnTaAllocCtrl(uint32_t, uint32_t, uint32_t) { HOLLY::TA::SetAllocCtrl(); }
void OnTaListInit(uint32_t, uint32_t v, uint32_t) {
    if (v & 0x80000000u) HOLLY::TA::ListInit();
}
void OnTaListCont(uint32_t, uint32_t v, uint32_t) {
    if (v & 0x80000000u) HOLLY::TA::ListCont();
}
void OnYuv(uint32_t, uint32_t, uint32_t) { YUV::Reset(); }
void OnFogTable(uint32_t, uint32_t, uint32_t) {
    HOLLY::PVR::MarkDirty(HOLLY::PVR::DIRTY_FOG);
}
void OnPaletteRam(uint32_t, uint32_t, uint32_t) {
    HOLLY::PVR::MarkDirty(HOLLY::PVR::DIRTY_PALETTE);
}

#define HOLLY_REGISTER_RULE(name, address, reset, mask, forced, kind, effect) \
    {address, #name, reset, mask, forced, kind, effect},
constexpr RegisterRule kRules[] = {
    // Rule 0: any other word keeps what was written.
    {0, "", 0, 0xFFFFFFFF, 0, Store, None},
    HOLLY_REGISTER_TABLE(HOLLY_REGISTER_RULE)
    {FOG_TABLE, "FOG_TABLE", 0, 0xFFFFFFFF, 0, Store, OnFogTable},
    {PALETTE_RAM, "PALETTE_RAM", 0, 0xFFFFFFFF, 0, Store, OnPaletteRam},
};
#undef HOLLY_REGISTER_RULE
constexpr int32_t kRuleCount = int32_t(sizeof kRules / sizeof kRules[0]);
constexpr int32_t kFogRule = kRuleCount - 2;
constexpr int32_t kPaletteRule = kRuleCount - 1;
static_assert(kRuleCount < 256);

constexpr int32_t Index(uint32_t address) { return int32_t((address - HOLLY_REG_BASE) >> 2); }

struct RuleIndex {
    uint8_t rule[HOLLY_REG_COUNT];
};

constexpr RuleIndex BuildRuleIndex() {
    RuleIndex r{};
    for (int32_t i = Index(FOG_TABLE); i <= Index(0x005F83FC); ++i) r.rule[i] = uint8_t(kFogRule);
    for (int32_t i = Index(PALETTE_RAM); i <= Index(0x005F9FFC); ++i) r.rule[i] = uint8_t(kPaletteRule);
    for (int32_t k = 1; k < kFogRule; ++k) {
        // A register listed twice, or outside the window, stops the build.
        if (kRules[k].address < HOLLY_REG_BASE || kRules[k].address >= HOLLY_REG_END || (kRules[k].address & 3) ||
            r.rule[Index(kRules[k].address)] != 0)
            throw "bad register table";
        r.rule[Index(kRules[k].address)] = uint8_t(k);
    }
    return r;
}
constexpr RuleIndex kRuleIndex = BuildRuleIndex();

}  // namespace

void Reset() {}

void Prepare() {
    UnwatchAll();
    for (uint32_t& w : g_HollyRegisters) w = 0;
    for (int32_t k = 1; k < kFogRule; ++k) Reg(kRules[k].address) = kRules[k].reset;
    static constexpr uint32_t kG1sysmByRegion[3] = {0x6000, 0x2000, 0x0800};  // Europe, USA, Japan
    int32_t region = g_MainConfig.region;
    Reg(SB_G1SYSM) = kG1sysmByRegion[region >= 0 && region <= 2 ? region : 0];
    Reg(SPG_CONTROL) |= uint32_t(g_MainConfig.cable) << 6;
}

void Release() { UnwatchAll(); }

uint32_t ReadRegister(uint32_t address) {
    uint32_t i = (address & 0xFFFFFF) - HOLLY_REG_BASE;
    if (i >= HOLLY_REG_END - HOLLY_REG_BASE) return 0;
    uint32_t& w = g_HollyRegisters[i >> 2];
    uint32_t v = w;
    // SB_FFST: the FIFO status alternates so that polling loops move on.
    if ((i >> 2) == uint32_t(Index(SB_FFST))) w = v ^ 1;
    return v;
}

void ZapisRej(uint32_t address, uint32_t value) {
    uint32_t a = address & 0xFFFFFF;
    uint32_t i = a - HOLLY_REG_BASE;
    if (i >= HOLLY_REG_END - HOLLY_REG_BASE)
        Zelkora::ReportFatalError(ERR_INTERNAL, "HOLLY/MMAP", "ZR: Zapis poza tablic\xEA.");
    i >>= 2;
    const RegisterRule& r = kRules[kRuleIndex.rule[i]];
    uint32_t old = g_HollyRegisters[i];
    // A kept word is never stored, not even for a moment: the interrupt status
    // words change under the interrupt lock from another thread too.
    if (r.kind == Store) g_HollyRegisters[i] = (value & r.mask) | r.forced;
    if (r.effect) r.effect(a, value, old);
}

void InstallHandlers() {
    ::MMAP::InstallArea(0, 0x5F0000, 0x5FFFFF, nullptr, nullptr, ReadRegister, nullptr, nullptr, ZapisRej,
                        nullptr);
    // Area 1: address bit 24 selects the 32-bit path; both repeat at +32 MB.
    for (uint32_t mirror = 0; mirror < 0x4000000; mirror += 0x2000000) {
        ::MMAP::InstallArea(1, mirror, mirror + 0xFFFFFF, ReadVram64Path8, ReadVram64Path16, ReadVram64Path32,
                            WriteVram64Path8, WriteVram64Path16, WriteVram64Path32, WriteVram64PathBlock);
        ::MMAP::InstallArea(1, mirror + 0x1000000, mirror + 0x1FFFFFF, ReadVram32Path8, ReadVram32Path16,
                            ReadVram32Path32, WriteVram32Path8, WriteVram32Path16, WriteVram32Path32,
                            WriteVram32PathBlock);
    }
    // The Tile Accelerator's parameter and YUV FIFOs, then direct texture writes.
    ::MMAP::InstallArea(4, 0x000000, 0x7FFFFF, nullptr, nullptr, nullptr, nullptr, nullptr, HOLLY::TA::FifoWrite32,
                        HOLLY::TA::FifoWrite32Bytes);
    ::MMAP::InstallArea(4, 0x800000, 0xFFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, YUV::FifoWrite);
    ::MMAP::InstallArea(4, 0x1000000, 0x1FFFFFF, nullptr, nullptr, nullptr, nullptr, nullptr, WriteVram64Path32,
                        WriteVram64PathBlock);
}

}  // namespace HOLLY::MMAP
