/*
 * Owns the output window and shows the emulated frame buffer in it as a textured quad.
 * PrepareOutput sets the defaults, Uruchom builds the window, device and dependent modules, and
 * Stop takes them down. NowyTryb turns the display registers into a picture size and rebuilds the
 * textures and the quad for it; OdrysujVRAM then copies video memory into the texture and draws
 * it. They share g_Output, whose device pointer is borrowed from D3D9.
 */
#include "video/output.h"

#include <d3dx9.h>

#include <cstring>

#include "base/clock.h"
#include "base/controls.h"
#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/shell/config.h"
#include "maple/maple.h"
#include "pvr/modechange.h"
#include "pvr/renderer.h"
#include "video/menu.h"

namespace HOLLY {

OutputState g_Output;
ScreenFont g_StatusFont;

namespace {

// Matches the vertex format in RecordStateBlock: a pretransformed position and one pair of texture
// coordinates. Its size is also the stream stride.
struct QuadVertex {
    float x, y, z, rhw, u, v;
};
static_assert(sizeof(QuadVertex) == 24);

int32_t Failed(const char* step) { return D3D9::Fail("HOLLY", step, g_Output.last); }

// Taking the pointer by reference lets it be cleared, so a repeated release does nothing.
template <class T>
void ReleaseNull(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Frame-buffer texture format by FB_R_CTRL colour mode: the texels are the
// frame buffer's bytes unchanged.
D3DFORMAT TextureFormat(int32_t depthMode) {
    static const D3DFORMAT k[] = {D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8};
    return k[depthMode & 3];
}

int32_t UtworzOkno(HINSTANCE instance) {
    // An existing class is accepted because Stop destroys the window but leaves the class
    // registered, so a later start finds it there.
    if (!RegisterWindowClass("ZelkoraPVR", WindowProc, instance, (HBRUSH)(intptr_t)1) &&
        GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        ErrorChain::Add("HOLLY", "UtworzOkno/RegisterClassEx");
        return ERR_SYSTEM;
    }
    const D3D9::DisplayMode& m = g_Output.mode;
    // The mode's size is meant for the client area, so frame and caption are added. With a 3-pixel
    // frame and a 19-pixel caption, 640 by 480 becomes 646 by 505.
    int width = m.width + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    int height = m.height + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    bool windowed = m.windowed != 0;
    g_Output.window = CreateWindowExA(windowed ? 0 : WS_EX_TOPMOST, "ZelkoraPVR", "Zelkora - PVR", WS_CAPTION,
                                      windowed ? CW_USEDEFAULT : 0, windowed ? CW_USEDEFAULT : 0, width, height,
                                      nullptr, nullptr, instance, nullptr);
    if (!g_Output.window) {
        ErrorChain::Add("HOLLY", "UtworzOkno/CreateWindowEx");
        return ERR_SYSTEM;
    }
    if (windowed) {
        // Centres the outer window: on a screen 1920 wide, a width of 646 gives x = 637.
        int x = (GetSystemMetrics(SM_CXSCREEN) - width) >> 1;
        int y = (GetSystemMetrics(SM_CYSCREEN) - height) >> 1;
        SetWindowPos(g_Output.window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE);
    }
    // Showing the window sends WM_SHOWWINDOW to WindowProc, which sets g_Output.visible.
    ShowWindow(g_Output.window, SW_SHOWNORMAL);
    ShowCursor(windowed ? TRUE : FALSE);
    return 0;
}

// Records the states for an opaque, point-sampled quad, which OdrysujVRAM applies before drawing.
int32_t RecordStateBlock() {
    IDirect3DDevice9* d = g_Output.device;
    g_Output.last = d->BeginStateBlock();
    if (FAILED(g_Output.last)) return Failed("Uruchom/BeginStateBlock");
    D3D9::SetOverlayStates(d, D3DSHADE_FLAT, 0, D3DTA_TEXTURE);
    D3D9::SetPointSampling(d);
    d->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    g_Output.last = d->EndStateBlock(&g_Output.stateBlock);
    if (FAILED(g_Output.last)) return Failed("Uruchom/EndStateBlock");
    return 0;
}

// The frame-buffer textures of the picture size: a system-memory texture the
// presenter fills, its default-pool copy, and the screenshot surface.
int32_t UtworzTek2D() {
    // This runs again at each mode change, so the objects of the old size go first.
    ReleaseNull(g_Output.screenshotSurface);
    ReleaseNull(g_Output.systemSurface);
    ReleaseNull(g_Output.systemTexture);
    ReleaseNull(g_Output.texture);
    IDirect3DDevice9* d = g_Output.device;
    UINT tw = (UINT)g_Output.textureWidth, th = (UINT)g_Output.textureHeight;
    D3DFORMAT format = TextureFormat(g_Output.depthMode);
    g_Output.last = d->CreateTexture(tw, th, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_SYSTEMMEM, &g_Output.systemTexture,
                                     nullptr);
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/CreateTexture");
    g_Output.last = g_Output.systemTexture->GetSurfaceLevel(0, &g_Output.systemSurface);
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/GetSurfaceLevel");
    // UpdateTexture copies only from system memory to the default pool, which is why there are two
    // textures; they must agree in format.
    g_Output.last = d->CreateTexture(tw, th, 1, D3DUSAGE_DYNAMIC, format, D3DPOOL_DEFAULT, &g_Output.texture, nullptr);
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/CreateTexture 2");
    g_Output.last = d->CreateOffscreenPlainSurface(tw, th, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   &g_Output.screenshotSurface, nullptr);
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/CreateOffscreenPlainSurface");
    D3DLOCKED_RECT lr;
    g_Output.last = g_Output.systemSurface->LockRect(&lr, nullptr, D3DLOCK_DISCARD);
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/LockRect");
    int bytes = format == D3DFMT_X8R8G8B8 ? 4 : 2;
    // Cleared row by row because the pitch can be wider than the texels. The upload below then
    // makes the first picture black.
    for (UINT y = 0; y < th; ++y) memset((uint8_t*)lr.pBits + (size_t)y * lr.Pitch, 0, (size_t)tw * bytes);
    g_Output.last = g_Output.systemSurface->UnlockRect();
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/UnlockRect");
    g_Output.last = d->UpdateTexture(g_Output.systemTexture, g_Output.texture);
    if (FAILED(g_Output.last)) return Failed("UtworzTek2D/UpdateTexture");
    return 0;
}

// Doubles start until it reaches v: 640 from 512 gives 1024, and 480 from 256 gives 512. The start
// must be a positive power of two, since 0 would loop for ever.
int32_t PowerOfTwoAtLeast(int32_t start, int32_t v) {
    int32_t n = start;
    while (n < v) n *= 2;
    return n;
}

}  // namespace

// Clears the pointers without releasing anything, so it must not run while output objects exist.
void ResetOutput() {
    g_Output.window = nullptr;
    g_Output.stateBlock = nullptr;
    g_Output.quad = nullptr;
    g_Output.systemTexture = nullptr;
    g_Output.systemSurface = nullptr;
    g_Output.texture = nullptr;
    g_Output.screenshotSurface = nullptr;
    g_Output.device = nullptr;
    D3D9::ResetGlobals();
    g_StatusFont.SetFace("Lucida Console", 12, 0);
    MENU::Reset("Arial", 12, 2);
}

// Must run before Uruchom, which reads the mode for the window and the device. The 640 by 480
// picture stands until NowyTryb reads another from the registers; the texture size stays 0 until
// NowyTryb has a device.
void PrepareOutput() {
    g_Output.visible = 0;
    g_Output.screenshotRequest = 0;
    g_Output.modeChanged = 0;
    g_Output.frameCount = 0;
    g_Output.lastStatsTime = 0;
    g_Output.framesPerSecond = g_Output.rendersPerSecond = g_Output.sh4Rate = g_Output.sh4DueRate = 0;
    g_Output.pictureWidth = 640;
    g_Output.pictureHeight = 480;
    g_Output.depthMode = 1;
    g_Output.rowSkip = 0;
    g_Output.textureWidth = g_Output.textureHeight = 0;
    memset(&g_Output.mode, 0, sizeof(g_Output.mode));
    g_Output.mode.width = 640;
    g_Output.mode.height = 480;
    g_Output.mode.depth = 32;
    g_Output.mode.windowed = g_MainConfig.fullscreen == 0;
    g_Output.mode.vsync = 0;
}

void ReleaseOutput() { g_StatusFont.Destroy(); }

HWND GetWindow() { return g_Output.window; }

// The order follows the dependencies: the device needs the window, and the state block, buffer,
// fonts and textures need the device. Nothing is undone here on failure; Stop releases what was
// made.
int32_t Uruchom(HINSTANCE instance) {
    g_Output.instance = instance;
    int32_t r = UtworzOkno(instance);
    if (r == 0) {
        r = D3D9::Uruchom(g_Output.window, &g_Output.mode);
        g_Output.device = D3D9::GetDevice();
    }
    if (r) {
        ErrorChain::Add("HOLLY", "Uruchom");
        return r;
    }
    if ((r = RecordStateBlock())) return r;
    g_Output.last = g_Output.device->CreateVertexBuffer(6 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, 0,
                                                        D3DPOOL_DEFAULT, &g_Output.quad, nullptr);
    if (FAILED(g_Output.last)) return Failed("Uruchom/CreateVertexBuffer");
    ResetInterrupts();
    r = HOLLY::Maple::Uruchom(g_Output.window);
    if (r == 0) r = g_StatusFont.Create(g_Output.device);
    if (r == 0) r = MENU::Uruchom();
    if (r == 0) r = HOLLY::PVR::Uruchom();
    // Each step runs only if those before it succeeded, so r keeps the first error. The forced
    // NowyTryb comes last because it fills the vertex buffer and calls the renderer started just
    // before.
    if (r == 0) r = NowyTryb(1);
    if (r) {
        ErrorChain::Add("HOLLY", "Uruchom");
        return r;
    }
    RestartTiming();
    g_Output.frameCount = 0;
    g_Output.framesPerSecond = g_Output.rendersPerSecond = g_Output.sh4Rate = g_Output.sh4DueRate = 0;
    // A fresh sample keeps the time spent starting out of the first statistics period.
    PerfClock::Sample();
    g_Output.lastStatsTime = PerfClock::now;
    return 0;
}

// Objects made on the device are released before D3D9::Release drops it, and the window goes last
// because the device was created on it. Returns DestroyWindow's result, or 0 when there was no
// window.
BOOL Stop() {
    HOLLY::PVR::Stop();
    MENU::Release();
    g_StatusFont.ReleaseDeviceObjects();
    HOLLY::Maple::Stop();
    HOLLY::PVR::ReleaseTargets();
    ReleaseNull(g_Output.quad);
    ReleaseNull(g_Output.screenshotSurface);
    ReleaseNull(g_Output.systemSurface);
    ReleaseNull(g_Output.systemTexture);
    ReleaseNull(g_Output.texture);
    ReleaseNull(g_Output.stateBlock);
    // Only cleared, as D3D9::Release holds the reference and gives it up.
    g_Output.device = nullptr;
    D3D9::Release();
    BOOL result = 0;
    if (g_Output.window) {
        result = DestroyWindow(g_Output.window);
        g_Output.window = nullptr;
    }
    return result;
}

// Keys that are used end here with 0, while other messages, WM_SHOWWINDOW among them, go on to the
// default handler. Windows repeats WM_KEYDOWN for a held key, so a held arrow keeps moving.
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SHOWWINDOW) {
        g_Output.visible = (int32_t)wParam;
    } else if (message == WM_KEYDOWN) {
        uint32_t bit = 0;
        switch (wParam) {
            case VK_UP: bit = 0x1; break;
            case VK_DOWN: bit = 0x2; break;
            case VK_RIGHT: bit = 0x4; break;
            case VK_LEFT: bit = 0x8; break;
            case VK_RETURN: bit = 0x10; break;
            case VK_ESCAPE: bit = 0x20; break;
            case VK_F12: bit = 0x400; break;
            // F11 only raises a request flag; no picture is taken inside the message handler.
            case VK_F11: g_Output.screenshotRequest = 1; return 0;
            default: break;
        }
        if (bit) {
            MENU::HandleKeys(bit);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Without force, the registers are read and nothing is rebuilt unless the geometry changed. With
// force, the stored geometry is used as it stands, which is how Uruchom makes its first objects.
int32_t NowyTryb(int32_t force) {
    SetPixelClock();
    if (!force) {
        uint32_t ctrl = Reg(FB_R_CTRL), size = Reg(FB_R_SIZE), spg = Reg(SPG_CONTROL);
        // With the enable bit clear the last geometry is kept.
        if (!(ctrl & 1)) return 0;
        int32_t depth = (int32_t)((ctrl >> 2) & 3);
        // The field counts 32-bit words less one. For 640 pixels it is 319 at 16 bits (320 * 2),
        // 479 at 24 bits (480 * 4 / 3) and 639 at 32 bits.
        int32_t width = (int32_t)(size & 0x3FF) + 1;
        if (depth <= 1) width *= 2;
        else if (depth == 2) width = width * 4 / 3;
        int32_t height = (int32_t)((size >> 10) & 0x3FF) + 1;
        // Interlace shows two fields, so 240 lines in the register mean a picture of 480.
        if (spg & 0x10) height *= 2;
        // Heights near the two standard ones snap to them: 238 becomes 240 and 485 becomes 480.
        if (height >= 236 && height <= 244) height = 240;
        else if (height >= 441 && height <= 489) height = 480;
        uint32_t skipField = (size >> 20) & 0x3FF;
        // Also in words, with 1 meaning no gap: 1 gives 0 bytes and 321 gives 1280. A field of 0
        // is treated like 1.
        int32_t skip = skipField ? (int32_t)(skipField * 4 - 4) : 0;
        if (width == g_Output.pictureWidth && height == g_Output.pictureHeight && depth == g_Output.depthMode &&
            skip == g_Output.rowSkip)
            return 0;
        g_Output.pictureWidth = width;
        g_Output.pictureHeight = height;
        g_Output.depthMode = depth;
        g_Output.rowSkip = skip;
        g_Output.modeChanged = 1;
    }
    // Before the output exists only the geometry is kept; the start makes
    // the objects for it.
    if (!g_Output.device) return 0;
    // Holding the scene keeps other holders away from the textures while they are replaced. The
    // caller must not hold it already, or this wait never ends.
    int32_t r = D3D9::OtworzScene(INFINITE);
    if (r != 1) {
        ErrorChain::Add("HOLLY", "NowyTryb");
        return r < 0 ? r : ERR_SYSTEM;
    }
    // The texture size comes first: the quad's texture coordinates use it.
    g_Output.textureWidth = PowerOfTwoAtLeast(512, g_Output.pictureWidth);
    g_Output.textureHeight = PowerOfTwoAtLeast(256, g_Output.pictureHeight);
    r = ZdefiniujWierz();
    if (r == 0) r = UtworzTek2D();
    if (r == 0) r = HOLLY::PVR::NowyTryb(&g_Output.mode, g_Output.pictureWidth, g_Output.pictureHeight);
    // Closed before r is examined, so a failed rebuild does not leave the scene locked.
    D3D9::ZamknijScene();
    if (r) {
        ErrorChain::Add("HOLLY", "NowyTryb");
        return r;
    }
    return 0;
}

// Stretches the picture over the whole output. A 640 by 480 picture in a 1024 by 512 texture gives
// U = 0.625 and V = 0.9375, leaving out the unused texels. The texture size must be non-zero,
// which NowyTryb ensures by setting it first.
int32_t ZdefiniujWierz() {
    float W = (float)g_Output.mode.width, H = (float)g_Output.mode.height;
    float U = (float)g_Output.pictureWidth / (float)g_Output.textureWidth;
    float V = (float)g_Output.pictureHeight / (float)g_Output.textureHeight;
    void* data = nullptr;
    g_Output.last = g_Output.quad->Lock(0, 0, &data, D3DLOCK_DISCARD);
    if (FAILED(g_Output.last)) return Failed("ZdefiniujWierz/Lock");
    // Direct3D puts pixel centres on whole coordinates: corners half a pixel
    // up and left of the pixel edges let every pixel centre sample the middle
    // of its texel (one texel a pixel at the picture's own size).
    float x0 = -0.5f, y0 = -0.5f, x1 = W - 0.5f, y1 = H - 0.5f;
    // Two separate triangles share the diagonal from top left to bottom right; culling is off, so
    // winding does not matter.
    const QuadVertex v[6] = {{x0, y0, 0.5f, 1, 0, 0}, {x1, y1, 0.5f, 1, U, V}, {x0, y1, 0.5f, 1, 0, V},
                             {x0, y0, 0.5f, 1, 0, 0}, {x1, y0, 0.5f, 1, U, 0}, {x1, y1, 0.5f, 1, U, V}};
    memcpy(data, v, sizeof(v));
    g_Output.last = g_Output.quad->Unlock();
    if (FAILED(g_Output.last)) return Failed("ZdefiniujWierz/Unlock");
    D3DXMATRIX m;
    D3DXMatrixOrthoOffCenterLH(&m, 0.0f, (float)g_Output.textureWidth, (float)g_Output.textureHeight, 0.0f, 1e-6f,
                               1.0f);
    // Replaces the projection set by D3D9::Uruchom. The quad ignores it, since its vertices are
    // already in screen coordinates.
    g_Output.last = g_Output.device->SetTransform(D3DTS_PROJECTION, &m);
    if (FAILED(g_Output.last)) return Failed("ZdefiniujWierz/SetTransform");
    return 0;
}

// Needs the textures and quad of a successful NowyTryb. It begins no Direct3D scene and does not
// take the scene semaphore itself.
int32_t OdrysujVRAM() {
    IDirect3DDevice9* d = g_Output.device;
    D3DLOCKED_RECT lr;
    g_Output.last = g_Output.systemSurface->LockRect(&lr, nullptr, D3DLOCK_DISCARD);
    if (FAILED(g_Output.last)) return Failed("OdrysujVRAM/LockRect");
    static const int32_t kBytes[] = {2, 2, 3, 4};
    uint32_t row = (uint32_t)(g_Output.pictureWidth * kBytes[g_Output.depthMode & 3]);
    // For 640 pixels at 16 bits a row is 1280 bytes; a rowSkip of 1280 then steps 2560, past the
    // other field's row.
    uint32_t advance = row + (uint32_t)g_Output.rowSkip;
    uint32_t s1 = Reg(FB_R_SOF1) & 0x7FFFFF, s2 = Reg(FB_R_SOF2) & 0x7FFFFF;
    bool interlace = (Reg(SPG_CONTROL) & 0x10) != 0;
    // Rows past the end of video memory wrap to its start.
    for (int32_t y = 0; y < g_Output.pictureHeight; ++y) {
        uint8_t* dst = (uint8_t*)lr.pBits + (size_t)y * lr.Pitch;
        // A reference, so the addition below advances only the field just read: even rows follow
        // the first start address and odd rows the second when interlaced.
        uint32_t& src = (interlace && (y & 1)) ? s2 : s1;
        HOLLY::MMAP::CopyFromVram32Path(dst, src, row);
        src += advance;
    }
    g_Output.last = g_Output.systemSurface->UnlockRect();
    if (FAILED(g_Output.last)) return Failed("OdrysujVRAM/UnlockRect");
    // The surface must be unlocked before this upload, which hands the new rows to the texture
    // that is drawn.
    g_Output.last = d->UpdateTexture(g_Output.systemTexture, g_Output.texture);
    if (FAILED(g_Output.last)) return Failed("NarysujScene/UpdateTexture");
    g_Output.stateBlock->Apply();
    g_Output.last = d->SetStreamSource(0, g_Output.quad, 0, sizeof(QuadVertex));
    if (FAILED(g_Output.last)) return Failed("NarysujScene/SetStreamSource");
    g_Output.last = d->SetTexture(0, g_Output.texture);
    if (FAILED(g_Output.last)) return Failed("NarysujScene/SetTexture");
    g_Output.last = d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    if (FAILED(g_Output.last)) return Failed("NarysujScene/DrawPrimitive");
    // Unbinding drops the device's references, so that a later release of the texture or the
    // buffer really frees it.
    d->SetTexture(0, nullptr);
    d->SetStreamSource(0, nullptr, 0, 0);
    return 0;
}

}  // namespace HOLLY
