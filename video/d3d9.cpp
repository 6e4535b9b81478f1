/*
 * Picks a back-buffer format, creates the Direct3D 9 device and guards work on it with a
 * semaphore, keeping its state in the file-wide g. Uruchom must run before the format searches and
 * the capability getters mean anything, since it creates the Direct3D object and reads the
 * capabilities. Direct3D results go through g.last, from which Failed builds the error item.
 * OtworzScene and ZamknijScene then bracket use of the device until Release frees it all.
 */
#include "video/d3d9.h"

#include <windows.h>
#include <d3dx9.h>

#include <cstring>

#include "base/errors.h"

namespace D3D9 {

namespace {

struct State {
    IDirect3D9* d3d;
    IDirect3DDevice9* device;
    HRESULT last;
    D3DCAPS9 caps;
    HWND window;
    HANDLE sceneSemaphore;
} g;

// Reports g.last, so call it before another Direct3D call overwrites that result.
int32_t Failed(const char* step) { return Fail("D3D9", step, g.last); }

// Both lists are in order of preference: DobierzFormat takes the first entry the adapter accepts.
const D3DFORMAT kFormats32[] = {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
const D3DFORMAT kFormats16[] = {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_X4R4G4B4};

// 0 accepted, 1 not available, -1102 another failure.
int32_t TryFormat(const DisplayMode* mode, D3DFORMAT candidate) {
    // A window shares the desktop's format, so the candidate is tested against it; full screen
    // switches the display to the candidate itself. In windowed mode desktopFormat must therefore
    // be set beforehand.
    D3DFORMAT adapter = mode->windowed ? mode->desktopFormat : candidate;
    g.last = g.d3d->CheckDeviceType(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapter, candidate, mode->windowed ? TRUE : FALSE);
    if (SUCCEEDED(g.last)) return 0;
    if (g.last == D3DERR_NOTAVAILABLE) return 1;
    return Failed("DobierzFormat/CheckDeviceType");
}

}  // namespace

// The result is a parameter because the menu and the output module keep their own last result and
// report through here as well.
int32_t Fail(const char* module, const RefString& step, HRESULT hr) {
    RefString text = step + ": " + DXGetErrorString9A(hr) + " (" + DXGetErrorDescription9A(hr) + ")";
    ErrorChain::Add(module, text);
    return ERR_DIRECT3D;
}

void SetOverlayStates(IDirect3DDevice9* d, DWORD shade, BOOL blend, DWORD argument) {
    d->SetRenderState(D3DRS_SHADEMODE, shade);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetRenderState(D3DRS_ZENABLE, 0);
    d->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    // Without blending the factors are left alone, so a state block recorded that way does not
    // change them when applied.
    if (blend) {
        d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG1, argument);
    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG1, argument);
    // Switching stage 1 off ends the texture cascade, so stage 0's output is the final colour.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

void SetPointSampling(IDirect3DDevice9* d) {
    d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

// Clears pointers without releasing them, so it belongs before Uruchom or after Release.
void ResetGlobals() {
    g.device = nullptr;
    g.last = 0;
    g.sceneSemaphore = nullptr;
}

IDirect3DDevice9* GetDevice() { return g.device; }
int32_t GetMaxVertexIndex() { return (int32_t)g.caps.MaxVertexIndex; }
int32_t GetMaxPrimitiveCount() { return (int32_t)g.caps.MaxPrimitiveCount; }

// A window ignores depth and tries the 32-bit list, then the 16-bit one; full screen searches just
// the list of its depth.
int32_t DobierzFormat(DisplayMode* mode) {
    if (!mode->windowed && mode->depth != 16 && mode->depth != 32) return ERR_DATA;
    if (mode->windowed || mode->depth == 32) {
        for (D3DFORMAT f : kFormats32) {
            int32_t r = TryFormat(mode, f);
            // Only "not available" moves on to the next candidate; another failure ends the
            // search.
            if (r < 0) return r;
            if (r == 0) return mode->backBufferFormat = f, 0;
        }
    }
    // A full-screen 32-bit mode does not fall back to 16 bits.
    if (mode->windowed || mode->depth == 16) {
        for (D3DFORMAT f : kFormats16) {
            int32_t r = TryFormat(mode, f);
            if (r < 0) return r;
            if (r == 0) return mode->backBufferFormat = f, 0;
        }
    }
    // Finding nothing still returns 0, so the format, not the return code, tells the two outcomes
    // apart.
    mode->backBufferFormat = D3DFMT_UNKNOWN;
    return 0;
}

// Takes the first depth format that the adapter supports and that also works with the render
// target's format. If D32 is refused and D24S8 passes both checks, the result is D24S8. As in
// DobierzFormat, 0 is returned even when none fits.
int32_t DobierzZBufor(D3DFORMAT adapterFormat, D3DFORMAT targetFormat, D3DFORMAT* out, int32_t needStencil) {
    static const D3DFORMAT kAll[] = {D3DFMT_D32, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D15S1};
    static const D3DFORMAT kStencil[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D15S1};
    const D3DFORMAT* list = needStencil ? kStencil : kAll;
    // These counts must follow the lengths of kStencil and kAll.
    int n = needStencil ? 3 : 6;
    for (int i = 0; i < n; ++i) {
        g.last = g.d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, list[i]);
        if (g.last == D3DERR_NOTAVAILABLE) continue;
        if (FAILED(g.last)) return Failed("DobierzZBufor/CheckDeviceFormat");
        g.last = g.d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, adapterFormat, targetFormat, list[i]);
        if (g.last == D3DERR_NOTAVAILABLE) continue;
        if (FAILED(g.last)) return Failed("DobierzZBufor/CheckDepthStencilMatch");
        *out = list[i];
        return 0;
    }
    *out = D3DFMT_UNKNOWN;
    return 0;
}

// A failing step returns at once and leaves what was already made in g, where Release can free it.
int32_t Uruchom(HWND window, DisplayMode* mode) {
    g.window = window;
    g.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g.d3d) return ERR_DIRECT3D;
    memset(&g.caps, 0, sizeof(g.caps));
    g.last = g.d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &g.caps);
    if (FAILED(g.last)) return Failed("Uruchom/GetDeviceCaps");
    // Requirements are checked in order and the first one missing is reported. Shader versions
    // compare as plain numbers: pixel shader 2.0 is 0xFFFF0200, above the 0xFFFF0104 of 1.4.
    struct Need {
        bool present;
        const char* message;
    } needs[] = {
        {(g.caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION) != 0, "Uruchom: Device doesn't support hardware rasterization."},
        {(g.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0, "Uruchom: Device doesn't support hardware T&L."},
        {(g.caps.DevCaps & D3DDEVCAPS_PUREDEVICE) != 0, "Uruchom: Device doesn't support hardware shading."},
        {g.caps.VertexShaderVersion >= D3DVS_VERSION(1, 1), "Uruchom: Vertex Shader 1.1 or higher is required."},
        {g.caps.PixelShaderVersion >= D3DPS_VERSION(1, 4), "Uruchom: Pixel Shader 1.4 or higher is required."},
    };
    for (const Need& n : needs) {
        if (n.present) continue;
        ErrorChain::Add("D3D9", n.message);
        return ERR_SYSTEM;
    }
    D3DDISPLAYMODE display;
    g.last = g.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &display);
    if (FAILED(g.last)) return Failed("Uruchom/GetAdapterDisplayMode");
    // Must precede DobierzFormat, which tests windowed candidates against this format.
    if (mode->windowed) mode->desktopFormat = display.Format;
    if (int32_t r = DobierzFormat(mode)) {
        ErrorChain::Add("D3D9", "DobierzTryb");
        ErrorChain::Add("D3D9", "Uruchom: Unable to setup conforming graphics mode.");
        return r;
    }
    if (!mode->windowed) mode->desktopFormat = mode->backBufferFormat;

    D3DPRESENT_PARAMETERS pp;
    // Zeroes matter here: a windowed back buffer of size 0 by 0 takes the window's client size,
    // and no automatic depth buffer is made.
    memset(&pp, 0, sizeof(pp));
    if (mode->windowed) {
        pp.Windowed = TRUE;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    } else {
        pp.Windowed = FALSE;
        pp.BackBufferWidth = (UINT)mode->width;
        pp.BackBufferHeight = (UINT)mode->height;
        pp.SwapEffect = (g.caps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD) ? D3DSWAPEFFECT_DISCARD
                                                                                    : D3DSWAPEFFECT_COPY;
    }
    pp.BackBufferFormat = mode->backBufferFormat;
    // The copy swap effect allows no more than one back buffer.
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.hDeviceWindow = window;
    if (mode->vsync == 0) pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    else pp.PresentationInterval = (g.caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) ? D3DPRESENT_INTERVAL_ONE
                                                                                           : D3DPRESENT_INTERVAL_DEFAULT;
    // The pure device needs hardware vertex processing, and both were required above. FPU_PRESERVE
    // keeps the calling thread's floating-point precision, and MULTITHREADED lets more than one
    // thread call the device.
    g.last = g.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED |
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
                                 &pp, &g.device);
    if (FAILED(g.last)) {
        g.device = nullptr;
        return Failed("Uruchom/CreateDevice");
    }
    g.device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    g.device->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // Each transform is set only if the one before succeeded, so g.last holds the first failure.
    g.last = g.device->SetTransform(D3DTS_VIEW, &m);
    if (SUCCEEDED(g.last)) g.last = g.device->SetTransform(D3DTS_WORLD, &m);
    if (SUCCEEDED(g.last)) {
        // Passing the height as bottom and 0 as top makes y grow downwards, as in window
        // coordinates.
        D3DXMatrixOrthoOffCenterRH(&m, 0.0f, (float)mode->width, (float)mode->height, 0.0f, 1e-6f, 1.0f);
        g.last = g.device->SetTransform(D3DTS_PROJECTION, &m);
    }
    if (FAILED(g.last)) return Failed("Uruchom/SetTransform");
    // Starts free with a maximum of 1, so one holder at a time. A semaphore has no owning thread,
    // so a different thread may release it.
    g.sceneSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    return 0;
}

// No thread may still be waiting for the scene here. The device goes before the Direct3D object
// that made it, and cleared pointers let a second call find nothing to free.
void Release() {
    if (g.sceneSemaphore) CloseHandle(g.sceneSemaphore);
    g.sceneSemaphore = nullptr;
    if (g.device) g.device->Release();
    g.device = nullptr;
    if (g.d3d) g.d3d->Release();
    g.d3d = nullptr;
    g.window = nullptr;
}

// A timeout of 0 polls without waiting. A thread that already holds the scene blocks on itself if
// it asks again.
int32_t OtworzScene(DWORD milliseconds) {
    DWORD r = WaitForSingleObject(g.sceneSemaphore, milliseconds);
    if (r == WAIT_OBJECT_0) return 1;
    if (r == WAIT_TIMEOUT) return 0;
    ErrorChain::Add("D3D9", "OtworzScene/WaitForSingleObject");
    return ERR_SYSTEM;
}

// Call once for each OtworzScene that returned 1; an extra release would exceed the maximum of 1
// and fails with ERR_SYSTEM.
int32_t ZamknijScene() {
    if (ReleaseSemaphore(g.sceneSemaphore, 1, nullptr)) return 0;
    ErrorChain::Add("D3D9", "ZamknijScene/ReleaseSemaphore");
    return ERR_SYSTEM;
}

}  // namespace D3D9
