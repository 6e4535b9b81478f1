/*
 * Each call to PokazObraz updates the rates, clears the back buffer and stacks the layers in one
 * Direct3D scene: emulated picture, status line, menu, LCD. The state lives in g_Output, shared
 * with the output module, and the HOLLY registers decide what is shown. NarysujScene picks the
 * picture's source and serves a pending screenshot from that same source. Direct3D results go
 * through g_Output.last, which Failed reads, so each must be stored there before Failed is called.
 */
#include "video/present.h"

#include <windows.h>
#include <d3d9.h>

#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "base/text.h"
#include "core/holly/holly.h"
#include "core/shell/config.h"
#include "core/shell/mainloop.h"
#include "core/shell/zelkora.h"
#include "pvr/renderer.h"
#include "video/menu.h"
#include "video/output.h"
#include "video/screenshot.h"
#include "video/vmu.h"

namespace HOLLY {

namespace {

int32_t Failed(const char* step) { return D3D9::Fail("HOLLY", step, g_Output.last); }

// Rates over the last period of at least about 0.3 s. Two samples with no
// time between them give no rate: the period goes on.
void UpdateStatistics() {
    OutputState& o = g_Output;
    int64_t elapsed = PerfClock::now - o.lastStatsTime;
    if (elapsed <= 0) return;
    // r is periods per second: with 10,000,000 ticks a second and 5,000,000 elapsed it is 2, so 30
    // counted frames give 60 FPS. Above 3.34 the period is still too short and the counters keep
    // adding up.
    double r = (double)PerfClock::frequency / (double)elapsed;
    if (r > 3.34) return;
    // Read and zeroed in one atomic step, so a render counted meanwhile falls into the next period
    // and is not lost.
    int32_t renders = __atomic_exchange_n(&PVR::RenderCount, 0, __ATOMIC_SEQ_CST);
    o.framesPerSecond = (double)o.frameCount * r;
    o.rendersPerSecond = (double)renders * r;
    o.sh4DueRate = (double)Zelkora::Sh4PacedTotal * r * 1e-6;
    o.sh4Rate = (double)Zelkora::Sh4ExecutedTotal * r * 1e-6;
    // The start time and the counters must be reset together, or the next rates would mix two
    // periods.
    o.lastStatsTime = PerfClock::now;
    o.frameCount = 0;
    Zelkora::Sh4PacedTotal = 0;
    Zelkora::Sh4ExecutedTotal = 0;
}

// A screenshot of the video-memory source: its pixels are in the frame
// buffer's format, widened to 32 bits for the writer.
void ShotFromSystemSurface() {
    OutputState& o = g_Output;
    D3DLOCKED_RECT lr;
    // A failed lock only skips the screenshot; the frame still goes on.
    if (FAILED(o.systemSurface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return;
    std::vector<uint32_t> pixels((size_t)o.pictureWidth * (size_t)o.pictureHeight);
    PixelsTo32(o.depthMode, lr.pBits, lr.Pitch, o.pictureWidth, o.pictureHeight, pixels.data());
    o.systemSurface->UnlockRect();
    // The widened rows are packed without padding, so the pitch is four bytes times the width.
    ZrzutEkranu(pixels.data(), o.pictureWidth * 4, o.pictureWidth, o.pictureHeight);
}

// The target's pixels are copied to a surface the CPU can lock. A failure ends the frame before
// the request is cleared, so the screenshot is tried again on the next one.
int32_t ShotFromTarget(PVR::RenderTarget* target) {
    OutputState& o = g_Output;
    o.last = o.device->GetRenderTargetData(target->surface, o.screenshotSurface);
    if (FAILED(o.last)) return Failed("ZapiszRTT/GetRenderTargetData");
    D3DLOCKED_RECT lr;
    o.last = o.screenshotSurface->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    if (FAILED(o.last)) return Failed("NarysujScene/LockRect");
    ZrzutEkranu(lr.pBits, lr.Pitch, o.pictureWidth, o.pictureHeight);
    o.last = o.screenshotSurface->UnlockRect();
    if (FAILED(o.last)) return Failed("NarysujScene/UnlockRect");
    return 0;
}

int32_t NarysujScene() {
    OutputState& o = g_Output;
    IDirect3DDevice9* d = o.device;
    // Applied for each frame because the text drawn over the previous picture changed blending,
    // filters and texture stages.
    if (o.stateBlock) o.stateBlock->Apply();
    o.last = d->SetStreamSource(0, o.quad, 0, 24);
    if (FAILED(o.last)) return Failed("NarysujScene/SetStreamSource");
    // After a mode change the picture comes from video memory until a nonzero STARTRENDER shows
    // that a render was started; from then on render targets are used again.
    if (!o.modeChanged || Reg(STARTRENDER) != 0) {
        o.modeChanged = 0;
        PVR::RenderTarget* target = PVR::FindRenderTarget(Reg(FB_R_SOF1));
        // Without a texture for this address nothing is drawn and the clear colour stays visible.
        if (target && target->texture) {
            o.last = d->SetTexture(0, target->texture);
            if (FAILED(o.last)) return Failed("NarysujScene/SetTexture 2");
            o.last = d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
            if (FAILED(o.last)) return Failed("NarysujScene/DrawPrimitive 2");
            if (o.screenshotRequest) {
                if (int32_t r = ShotFromTarget(target)) return r;
            }
        }
    } else {
        if (int32_t r = OdrysujVRAM()) return r;
        if (o.screenshotRequest) ShotFromSystemSurface();
    }
    o.screenshotRequest = 0;
    // Zeroed so that the next frame sees only a start written after this one.
    Reg(STARTRENDER) = 0;
    // The device holds a reference to whatever is bound, so the texture and the buffer are unbound
    // here.
    d->SetTexture(0, nullptr);
    d->SetStreamSource(0, nullptr, 0, 0);
    return 0;
}

// Each text is drawn twice, black one pixel down and right, then in colour on top as a shadowed
// line. The SH-4 figures start at the measured width of the first part.
int32_t DrawStatusLine() {
    OutputState& o = g_Output;
    StatusLine line = MakeStatusLine(o.framesPerSecond, o.rendersPerSecond, o.sh4Rate, o.sh4DueRate);
    if (g_StatusFont.DrawText(1, 1, 0xFF000000, line.rates, 1.0f, 0) ||
        g_StatusFont.DrawText(0, 0, 0xFFFFFFFF, line.rates, 1.0f, 0))
        return ERR_DIRECT3D;
    float w = (float)g_StatusFont.MeasureWidth(line.rates, 1.0f);
    if (g_StatusFont.DrawText(w + 1, 1, 0xFF000000, line.sh4, 1.0f, 0) ||
        g_StatusFont.DrawText(w, 0, line.color, line.sh4, 1.0f, 0))
        return ERR_DIRECT3D;
    return 0;
}

}  // namespace

StatusLine MakeStatusLine(double fps, double rps, double executedRate, double dueRate) {
    StatusLine line;
    line.rates = RefString(" FPS=") + Text::FormatFloat(fps, 1, 2, ' ') + " RPS=" + Text::FormatFloat(rps, 1, 2, ' ') +
                 " SH4=";
    line.sh4 = Text::FormatFloat(executedRate, 1, 3, ' ') + "/" + Text::FormatFloat(dueRate, 1, 3, ' ');
    // With nothing due, a positive rate divides to infinity and is cut to 100, while 0/0 gives
    // NaN, which passes the comparison unchanged.
    double p = executedRate * 100.0 / dueRate;
    if (p > 100.0) p = 100.0;
    uint32_t green = 0, red = 0;
    // Nothing executed and nothing due has no share: plain grey.
    if (p == p) {
        // The colour slides from red to green over a base of 0x80 per channel: 100 gives
        // 0xFF80FF80, 50 gives 0xFFBFBF80 and 0 gives 0xFFFF8080. The largest product, 100 *
        // 0x7F0000, still fits in 32 signed bits.
        green = (uint32_t)(int32_t)(p * 0x7F00) / 100 & 0xFF00;
        red = (uint32_t)(int32_t)((100.0 - p) * 0x7F0000) / 100 & 0xFF0000;
    }
    line.color = green | red | 0xFF808080;
    return line;
}

int32_t PokazObraz() {
    OutputState& o = g_Output;
    UpdateStatistics();
    // Counted before the visibility test, so the rates stay right while the window is hidden.
    o.frameCount += 1;
    if (!o.visible) return 0;
    IDirect3DDevice9* d = o.device;
    uint32_t spg = Reg(SPG_CONTROL);
    D3DCOLOR clear = 0xFF000000;
    // The border colour is added only when both register bits are set; the OR keeps alpha at 0xFF.
    if ((spg & 0x100) && (Reg(VO_CONTROL) & 0x8)) clear |= Reg(VO_BORDER_COL);
    o.last = d->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
    if (FAILED(o.last)) return Failed("PokazObraz/Clear");
    o.last = d->BeginScene();
    if (FAILED(o.last)) return Failed("PokazObraz/BeginScene");
    // With this bit clear only the overlays are drawn, and STARTRENDER, modeChanged and a
    // screenshot request wait for a later frame.
    if (spg & 0x100) {
        if (int32_t r = NarysujScene()) {
            ErrorChain::Add("HOLLY", "PokazObraz");
            return r;
        }
    }
    if (g_MainConfig.info1) {
        if (int32_t r = DrawStatusLine()) {
            ErrorChain::Add("HOLLY", "PokazObraz");
            return r;
        }
    }
    // Keeps the shown target the most recently used one.
    PVR::FindRenderTarget(Reg(FB_R_SOF1));
    if (MENU::IsOpen()) {
        if (int32_t r = MENU::Draw(&o.mode)) {
            ErrorChain::Add("HOLLY", "PokazObraz");
            return r;
        }
    }
    if (g_MainConfig.lcd > 0) {
        if (int32_t r = VMU::Pokaz()) {
            ErrorChain::Add("HOLLY", "PokazObraz");
            return r;
        }
    }
    o.last = d->EndScene();
    if (FAILED(o.last)) return Failed("PokazObraz/EndScene");
    o.last = d->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(o.last)) return Failed("PokazObraz/Present");
    return 0;
}

}  // namespace HOLLY
