// HOLLY system block: register file, video memory and its two access paths,
// interrupt controller and sync-pulse generator (video timing).
#pragma once
#include <cstdint>

#include "core/memory/mmap.h"

// The register window 0x005F6800-0x005F9FFF, one word per register.
constexpr uint32_t HOLLY_REG_BASE = 0x005F6800;
constexpr uint32_t HOLLY_REG_END = 0x005FA000;
constexpr int32_t HOLLY_REG_COUNT = (HOLLY_REG_END - HOLLY_REG_BASE) / 4;
constexpr uint32_t VRAM_SIZE = 0x800000;

extern uint32_t g_HollyRegisters[HOLLY_REG_COUNT];
// Texture memory as the 64-bit bus sees it, and the frame-buffer view of the
// 32-bit bus; the two are kept apart, with no interleave conversion.
extern uint8_t g_Vram64[VRAM_SIZE];
extern uint8_t g_Vram32[VRAM_SIZE];

// Set by the video timing at each frame wrap, cleared by the main loop once
// the frame has been shown.
extern int32_t FrameReady;

// The registers with a value at preparation, a write rule or a use inside
// this block, each once: R(name, address, value at preparation, write mask,
// bits forced on, kind, side effect). Store keeps (v & mask) | forced, Keep
// puts the previous value back; the side effect runs after the store.
// Registers missing here keep what was written.
#define HOLLY_REGISTER_TABLE(R) \
    R(SB_C2DSTAT,        0x005F6800, 0x00000000, 0x03FFFFE0, 0x10000000, Store, None) \
    R(SB_C2DLEN,         0x005F6804, 0x00000000, 0x00FFFFE0, 0,          Store, None) \
    R(SB_C2DST,          0x005F6808, 0x00000000, 0x00000001, 0,          Store, OnC2dst) \
    R(SB_SDSTAW,         0x005F6810, 0x00000000, 0x07FFFFE0, 0x08000000, Store, None) \
    R(SB_SDBAAW,         0x005F6814, 0x00000000, 0x07FFFFE0, 0x08000000, Store, None) \
    R(SB_SDWLT,          0x005F6818, 0x00000000, 0x00000001, 0,          Store, None) \
    R(SB_SDLAS,          0x005F681C, 0x00000000, 0x00000001, 0,          Store, None) \
    R(SB_SDST,           0x005F6820, 0x00000000, 0x00000001, 0,          Store, OnSdst) \
    R(SB_SDDIV,          0x005F6860, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_TFREM,          0x005F6880, 0x00000008, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_LMMODE0,        0x005F6884, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_LMMODE1,        0x005F6888, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_FFST,           0x005F688C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_SFRES,          0x005F6890, 0x00000000, 0xFFFFFFFF, 0,          Store, OnSfres) \
    R(SB_SBREV,          0x005F689C, 0x0000000B, 0,          0,          Keep,  None) \
    R(SB_ISTNRM,         0x005F6900, 0x00000000, 0,          0,          Keep,  OnIstnrm) \
    R(SB_ISTEXT,         0x005F6904, 0x00000000, 0,          0,          Keep,  None) \
    R(SB_ISTERR,         0x005F6908, 0x00000000, 0,          0,          Keep,  OnIsterr) \
    R(SB_IML2NRM,        0x005F6910, 0x00000000, 0x003FFFFF, 0,          Store, OnMask) \
    R(SB_IML2EXT,        0x005F6914, 0x00000000, 0x0000000F, 0,          Store, OnMask) \
    R(SB_IML2ERR,        0x005F6918, 0x00000000, 0x9FFFFFFF, 0,          Store, OnMask) \
    R(SB_IML4NRM,        0x005F6920, 0x00000000, 0x003FFFFF, 0,          Store, OnMask) \
    R(SB_IML4EXT,        0x005F6924, 0x00000000, 0x0000000F, 0,          Store, OnMask) \
    R(SB_IML4ERR,        0x005F6928, 0x00000000, 0x9FFFFFFF, 0,          Store, OnMask) \
    R(SB_IML6NRM,        0x005F6930, 0x00000000, 0x003FFFFF, 0,          Store, OnMask) \
    R(SB_IML6EXT,        0x005F6934, 0x00000000, 0x0000000F, 0,          Store, OnMask) \
    R(SB_IML6ERR,        0x005F6938, 0x00000000, 0x9FFFFFFF, 0,          Store, OnMask) \
    R(SB_G2DTNRM,        0x005F6950, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_G2DTEXT,        0x005F6954, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_MDSTAR,         0x005F6C04, 0x00000000, 0x1FFFFFE0, 0,          Store, OnMdstar) \
    R(SB_MDTSEL,         0x005F6C10, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_MDEN,           0x005F6C14, 0x00000000, 0x00000001, 0,          Store, None) \
    R(SB_MDST,           0x005F6C18, 0x00000000, 0x00000001, 0,          Store, OnMdst) \
    R(SB_MSYS,           0x005F6C80, 0x3A980000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_MSHTCL,         0x005F6C88, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_MDAPRO,         0x005F6C8C, 0x00007F00, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_MMSEL,          0x005F6CE8, 0x00000001, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_GDSTAR,         0x005F7404, 0x00000000, 0x1FFFFFE0, 0,          Store, None) \
    R(SB_GDLEN,          0x005F7408, 0x00000000, 0x01FFFFFF, 0,          Store, None) \
    R(SB_GDEN,           0x005F7414, 0x00000000, 0x00000001, 0,          Store, OnGden) \
    R(SB_GDST,           0x005F7418, 0x00000000, 0x00000001, 0,          Store, OnGdst) \
    R(SB_GDSTARD,        0x005F74F4, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_GDLEND,         0x005F74F8, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_G1SYSM,         0x005F74B0, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_ADSTAG,         0x005F7800, 0x00000000, 0x1FFFFFE0, 0,          Store, OnAdstag) \
    R(SB_ADSTAR,         0x005F7804, 0x00000000, 0x1FFFFFE0, 0,          Store, OnAdstar) \
    R(SB_ADLEN,          0x005F7808, 0x00000000, 0x81FFFFE0, 0,          Store, OnAdlen) \
    R(SB_ADDIR,          0x005F780C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_ADTSEL,         0x005F7810, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_ADEN,           0x005F7814, 0x00000000, 0x00000001, 0,          Store, OnAden) \
    R(SB_ADST,           0x005F7818, 0x00000000, 0x00000001, 0,          Store, OnAdst) \
    R(SB_G2ID,           0x005F7880, 0x00000012, 0,          0,          Keep,  None) \
    R(SB_ADSTAGD,        0x005F78C0, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_ADSTARD,        0x005F78C4, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_ADLEND,         0x005F78C8, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_PDSTAP,         0x005F7C00, 0x00000000, 0x1FFFFFE0, 0,          Store, None) \
    R(SB_PDSTAR,         0x005F7C04, 0x00000000, 0x1FFFFFE0, 0,          Store, None) \
    R(SB_PDLEN,          0x005F7C08, 0x00000000, 0x00FFFFE0, 0,          Store, None) \
    R(SB_PDDIR,          0x005F7C0C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_PDEN,           0x005F7C14, 0x00000000, 0x00000001, 0,          Store, OnPden) \
    R(SB_PDST,           0x005F7C18, 0x00000000, 0x00000001, 0,          Store, OnPdst) \
    R(SB_PDSTAPD,        0x005F7CF0, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_PDSTARD,        0x005F7CF4, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SB_PDLEND,         0x005F7CF8, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(ID,                0x005F8000, 0x17FD11DB, 0,          0,          Keep,  None) \
    R(REVISION,          0x005F8004, 0x00000011, 0,          0,          Keep,  None) \
    R(SOFTRESET,         0x005F8008, 0x00000000, 0,          0,          Store, OnSoftreset) \
    R(STARTRENDER,       0x005F8014, 0x00000000, 0xFFFFFFFF, 0x00000001, Store, OnStartrender) \
    R(PARAM_BASE,        0x005F8020, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(VO_BORDER_COL,     0x005F8040, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_R_CTRL,         0x005F8044, 0x00000000, 0xFFFFFFFF, 0,          Store, OnDisplayMode) \
    R(FB_W_CTRL,         0x005F8048, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_W_LINESTRIDE,   0x005F804C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_R_SOF1,         0x005F8050, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_R_SOF2,         0x005F8054, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_R_SIZE,         0x005F805C, 0x00000000, 0xFFFFFFFF, 0,          Store, OnDisplayMode) \
    R(FB_W_SOF1,         0x005F8060, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_W_SOF2,         0x005F8064, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_X_CLIP,         0x005F8068, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FB_Y_CLIP,         0x005F806C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FPU_SHAD_SCALE,    0x005F8074, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(ISP_BACKGND_T,     0x005F808C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(ISP_FEED_CFG,      0x005F8098, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FOG_COL_RAM,       0x005F80B0, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FOG_COL_VERT,      0x005F80B4, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FOG_DENSITY,       0x005F80B8, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FOG_CLAMP_MAX,     0x005F80BC, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(FOG_CLAMP_MIN,     0x005F80C0, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SPG_HBLANK_INT,    0x005F80C8, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SPG_VBLANK_INT,    0x005F80CC, 0x01500104, 0xFFFFFFFF, 0,          Store, OnSpgVblankInt) \
    R(SPG_CONTROL,       0x005F80D0, 0x00000000, 0xFFFFFFFF, 0,          Store, OnDisplayMode) \
    R(SPG_LOAD,          0x005F80D8, 0x01060359, 0xFFFFFFFF, 0,          Store, OnSpgLoad) \
    R(SPG_VBLANK,        0x005F80DC, 0x01500104, 0xFFFFFFFF, 0,          Store, OnSpgVblank) \
    R(TEXT_CONTROL,      0x005F80E4, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(VO_CONTROL,        0x005F80E8, 0x00000000, 0xFFFFFFFF, 0,          Store, OnDisplayMode) \
    R(SCALER_CTL,        0x005F80F4, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(PAL_RAM_CTRL,      0x005F8108, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(SPG_STATUS,        0x005F810C, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(PT_ALPHA_REF,      0x005F811C, 0x000000FF, 0xFFFFFFFF, 0,          Store, None) \
    R(TA_OL_BASE,        0x005F8124, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(TA_ISP_BASE,       0x005F8128, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(TA_NEXT_OPB,       0x005F8134, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(TA_ISP_CURRENT,    0x005F8138, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(TA_GLOB_TILE_CLIP, 0x005F813C, 0x00000000, 0xFFFFFFFF, 0,          Store, OnTaGlobTileClip) \
    R(TA_ALLOC_CTRL,     0x005F8140, 0x00000000, 0xFFFFFFFF, 0,          Store, OnTaAllocCtrl) \
    R(TA_LIST_INIT,      0x005F8144, 0x00000000, 0,          0,          Store, OnTaListInit) \
    R(TA_YUV_TEX_BASE,   0x005F8148, 0x00000000, 0xFFFFFFFF, 0,          Store, OnYuv) \
    R(TA_YUV_TEX_CTRL,   0x005F814C, 0x00000000, 0xFFFFFFFF, 0,          Store, OnYuv) \
    R(TA_YUV_TEX_CNT,    0x005F8150, 0x00000000, 0xFFFFFFFF, 0,          Store, None) \
    R(TA_LIST_CONT,      0x005F8160, 0x00000000, 0,          0,          Store, OnTaListCont) \
    R(TA_NEXT_OPB_INIT,  0x005F8164, 0x00000000, 0xFFFFFFFF, 0,          Store, None)

namespace HOLLY {

#define HOLLY_REGISTER_ADDRESS(name, address, reset, mask, forced, kind, effect) name = address,
enum : uint32_t { HOLLY_REGISTER_TABLE(HOLLY_REGISTER_ADDRESS) };
#undef HOLLY_REGISTER_ADDRESS

constexpr uint32_t FOG_TABLE = 0x005F8200;    // to 0x005F83FF
constexpr uint32_t PALETTE_RAM = 0x005F9000;  // to 0x005F9FFF

// The register word of an address inside the window.
inline uint32_t& Reg(uint32_t address) { return g_HollyRegisters[((address & 0xFFFFFF) - HOLLY_REG_BASE) >> 2]; }

// Module steps of the whole block.
void Reset();
int32_t Przygotuj();
void Release();

// Interrupt controller. Every call takes the interrupt lock and re-evaluates
// the SH-4's IRL level (9, 11, 13, or 15 for none).
void RaiseInterrupt(uint32_t bits);
void ClearInterrupt(uint32_t bits);
// SB_ISTNRM bits of the video timing.
constexpr uint32_t ISTNRM_VBLANK_IN = 0x08;
constexpr uint32_t ISTNRM_VBLANK_OUT = 0x10;
constexpr uint32_t ISTNRM_HBLANK = 0x20;
void RaiseExternalInterrupt(uint32_t bits);
void ClearExternalInterrupt(uint32_t bits);
void RaiseErrorInterrupt(uint32_t bits);
void ClearErrorInterrupt(uint32_t bits);
void RefreshInterrupts();
void ResetInterrupts();

// Video timing.
void ResetTiming();
void SetVblankIntLines(int32_t inLine, int32_t outLine);
void SetSpgLoad(int32_t pixelsPerLine, int32_t linesPerFrame);
void SetVblankLines(int32_t blankStart, int32_t blankEnd);
// Rates the scan-line pacing by the pixel clock the video registers select
// (the first step of every display-mode change).
void SetPixelClock();
void RestartTiming();
void StepTiming(int32_t enabled, int32_t executed, int32_t due);

}  // namespace HOLLY

namespace HOLLY::MMAP {

void Reset();
void Prepare();
void Release();
// The HOLLY register page, both video-memory paths and the direct texture
// window, into the SH-4 page tables.
void InstallHandlers();

uint32_t ReadRegister(uint32_t address);
void ZapisRej(uint32_t address, uint32_t value);

MMAP_PAGE_HANDLERS(Vram64Path)
MMAP_PAGE_HANDLERS(Vram32Path)

// Copies take the offset modulo 8 MB and wrap at the end of the array.
void CopyToVram64Path(uint32_t address, const void* source, uint32_t length);
void CopyToVram32Path(uint32_t address, const void* source, uint32_t length);
void CopyFromVram64Path(void* destination, uint32_t address, uint32_t length);
void CopyFromVram32Path(void* destination, uint32_t address, uint32_t length);
uint8_t* GetVramPointer(uint32_t address);

// Write watch over texture memory, one bucket per 1 KB of the 64-bit path.
void WatchVram(uint32_t start, uint32_t length, uint32_t tag);
void UnwatchVram(uint32_t start, uint32_t length, uint32_t tag);
void InvalidateVram(uint32_t offset, uint32_t length);
// Drops every watch (preparation and release).
void UnwatchAll();
// Watches held by one bucket (state dumps and tests).
int32_t CountWatches(uint32_t bucket);

}  // namespace HOLLY::MMAP
