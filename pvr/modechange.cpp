/*
 * Creates and frees the surfaces a frame is drawn into. NowyTryb stores the viewport, drops the
 * previous set through ReleaseTargets, then builds one depth-stencil surface, one system-memory
 * surface and a texture per render target, all of one size. A failure part way returns at once and
 * leaves what was made in the module's pointers, where the next ReleaseTargets finds it. The
 * getters lend those pointers without adding a reference, so callers must not release them.
 */
#include "pvr/modechange.h"

#include "base/errors.h"
#include "pvr/renderer.h"
#include "video/d3d9.h"

namespace HOLLY::PVR {

namespace {

struct TargetState {
    IDirect3DSurface9* depthStencil;
    IDirect3DSurface9* systemSurface;  // A8R8G8B8 read-back of a render target
    D3DVIEWPORT9 viewport;
} g;

int32_t Failed(const char* step, HRESULT hr) { return D3D9::Fail("HOLLY/PVR", step, hr); }

template <class T>
void ReleaseNull(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

IDirect3DSurface9* GetDepthStencil() { return g.depthStencil; }
IDirect3DSurface9* GetSystemSurface() { return g.systemSurface; }
const D3DVIEWPORT9& GetViewport() { return g.viewport; }

void ReleaseTargets() {
    for (RenderTarget& t : g_RenderTargets) {
        ReleaseNull(t.surface);
        ReleaseNull(t.texture);
    }
    ReleaseNull(g.systemSurface);
    ReleaseNull(g.depthStencil);
}

int32_t NowyTryb(D3D9::DisplayMode* mode, int32_t width, int32_t height) {
    g.viewport = {0, 0, (DWORD)width, (DWORD)height, 0.0f, 1.0f};
    ReleaseTargets();
    // Each side doubles until it covers the picture: 640 x 480 gives 1024 x 512, while the
    // viewport keeps 640 x 480.
    UINT w = 512, h = 256;
    while ((int32_t)w < width) w *= 2;
    while ((int32_t)h < height) h *= 2;
    // The depth-stencil buffer goes with the render targets, which are
    // A8R8G8B8 whatever the back buffer's format.
    D3DFORMAT depthFormat = D3DFMT_UNKNOWN;
    if (int32_t r = D3D9::DobierzZBufor(mode->desktopFormat, D3DFMT_A8R8G8B8, &depthFormat, 1)) {
        ErrorChain::Add("HOLLY/PVR", "NowyTryb");
        return r;
    }
    if (depthFormat == D3DFMT_UNKNOWN) {
        ErrorChain::Add("HOLLY/PVR", "NowyTryb: No depth-stencil format with a stencil buffer is available.");
        return ERR_SYSTEM;
    }
    IDirect3DDevice9* d = D3D9::GetDevice();
    HRESULT hr = d->CreateDepthStencilSurface(w, h, depthFormat, D3DMULTISAMPLE_NONE, 0, TRUE, &g.depthStencil, nullptr);
    if (FAILED(hr)) return Failed("NowyTryb/CreateDepthStencilSurface", hr);
    hr = d->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &g.systemSurface, nullptr);
    if (FAILED(hr)) return Failed("NowyTryb/CreateOffscreenPlainSurface", hr);
    for (RenderTarget& t : g_RenderTargets) {
        // The new textures hold no picture yet, so no address may still lead to them.
        t.key = -1;
        t.listKey = -1;
        hr = d->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t.texture, nullptr);
        if (FAILED(hr)) return Failed("NowyTryb/CreateTexture", hr);
        // GetSurfaceLevel adds a reference of its own, which is why ReleaseTargets releases both
        // the surface and the texture.
        hr = t.texture->GetSurfaceLevel(0, &t.surface);
        if (FAILED(hr)) return Failed("NowyTryb/GetSurfaceLevel", hr);
        hr = d->ColorFill(t.surface, nullptr, 0x00000000);
        if (FAILED(hr)) return Failed("NowyTryb/ColorFill", hr);
    }
    return 0;
}

}  // namespace HOLLY::PVR
