// The PowerVR renderer: its options, the start-render / render-done
// handshake with the emulated machine, the render targets and the render
// thread that draws one display list per STARTRENDER write.
#pragma once
#include <cstdint>

struct IDirect3DTexture9;
struct IDirect3DSurface9;

namespace HOLLY::PVR {

struct RendererOptions {
    int32_t anisotropy;   // wanted maximum anisotropy; below 2 none
    int32_t wireframe;
    int32_t shadows;      // 0 off, 1 "Z-fail #1", 2 "Z-fail #2", 3 "Z-pass"
    int32_t zWrites;      // translucent polygons write depth
    int32_t alphaTests;   // alpha > 0 test for translucent polygons
    int32_t sorting;      // 0 off, 1 on, 2 "Alternate"
};
extern RendererOptions g_RendererOptions;

struct RenderTarget {
    int32_t key;       // FB_W_SOF1 of the frame drawn into it; -1 free
    int32_t listKey;   // PARAM_BASE of the list drawn into it; -1 none
    IDirect3DTexture9* texture;
    IDirect3DSurface9* surface;
};
constexpr int32_t RENDER_TARGET_COUNT = 3;
extern RenderTarget g_RenderTargets[RENDER_TARGET_COUNT];

// Emulated instructions until the render-done interrupt; -1 idle.
extern int32_t RenderCountdown;
// Renders completed, read and reset by the presenter.
extern int32_t RenderCount;

// Dirty bits: 1 palette RAM, 2 fog table.
constexpr uint32_t DIRTY_PALETTE = 1, DIRTY_FOG = 2;
// Instructions from a finished frame to its render-done interrupt.
constexpr int32_t RENDER_DONE_DELAY = 250000;
// SB_ISTNRM bits 0-2: video, ISP and TSP render end.
constexpr uint32_t RENDER_DONE_BITS = 7;

void Reset();
int32_t Uruchom();
void Stop();
void MarkDirty(uint32_t bits);
// Atomic fetch-and-clear of one dirty bit; non-zero when it was set.
uint32_t TakeDirty(uint32_t bit);
void ClearRenderIrq();
int32_t StartRender();
void CountDownRender(int32_t instructions);
RenderTarget* FindRenderTarget(uint32_t address);

}  // namespace HOLLY::PVR
