// Direct3DCreate9 and the IDirect3D9 object: one adapter (the GL context's
// renderer), its display mode, format checks and capabilities, and device
// creation on an SDL window with an OpenGL 3.3 core context.
#include "d3d9_internal.h"

#include <windows.h>
#include <SDL.h>

#include <cstdio>

namespace zp::d3d {

namespace {

// Read by the format checks and FillCaps, and replaced as a whole by SetAdapterLimits. A shader
// version of 0 in it means no limit was set.
AdapterLimits g_Limits;

// Direct3D names channels from the highest bit down, hence GL_BGRA with the _REV types: the pixel
// 0xFF112233 gives blue 0x33, green 0x22, red 0x11, alpha 0xFF. X formats share the storage of
// their alpha sibling, and GL_ONE in the swizzle makes the undefined X bits read as opaque. L8
// spreads its single red channel over all three colours. For UYVY the 2 bytes per pixel describe
// the CPU copy, while the GL columns describe the converted 32-bit pixels.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_X8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_X1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_L8, 1, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false},
    // YUV 4:2:2 is converted to 8-bit RGB when it is unlocked.
    {D3DFMT_UYVY, 2, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, true},
};

// Shared by CheckDeviceType and CreateDevice, so a named format refused by one is refused by the
// other. A1R5G5B5 has a texture form but is no back buffer format.
bool IsBackBufferFormat(D3DFORMAT f) {
  return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

bool Is16Bit(D3DFORMAT f) {
  return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 ||
         f == D3DFMT_X4R4G4B4;
}

// Depth formats kept as GL_DEPTH24_STENCIL8 (D16 and D24X8 as well).
bool IsSupportedDepth(D3DFORMAT f) {
  // Only the format with stencil can be switched off by the limits; D24X8 and D16 stay available.
  if (f == D3DFMT_D24S8) return !g_Limits.noStencilFormats;
  return f == D3DFMT_D24X8 || f == D3DFMT_D16;
}

// Holds no state beyond its reference count: the answers come from g_Limits, the format table and
// the system, so a change of limits also reaches objects that already exist.
class Direct3D final : public RefCounted<IDirect3D9> {
 public:
  UINT GetAdapterCount() override { return 1; }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    mode->Width = (UINT)GetSystemMetrics(SM_CXSCREEN);
    mode->Height = (UINT)GetSystemMetrics(SM_CYSCREEN);
    mode->RefreshRate = 60;
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                          BOOL windowed) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (g_Limits.noBackBufferFormats) return D3DERR_NOTAVAILABLE;
    if (!IsBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    // Full screen needs equal formats, except that an alpha back buffer may sit on an X8R8G8B8
    // display. R5G6B5 on X8R8G8B8 therefore passes in a window and fails in full screen.
    if (!windowed && adapterFormat != backBufferFormat && !(adapterFormat == D3DFMT_X8R8G8B8 &&
                                                             backBufferFormat == D3DFMT_A8R8G8B8))
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    // Must come before the FindFormat test: depth formats have no entry in the texture table and
    // would all be refused there.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return IsSupportedDepth(format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    // The table always lists UYVY, so the limit has to be tested separately.
    if (format == D3DFMT_UYVY && g_Limits.noUyvy) return D3DERR_NOTAVAILABLE;
    if (!FindFormat(format)) return D3DERR_NOTAVAILABLE;
    // The 16-bit formats, L8 and UYVY can be textures but not render targets.
    if ((usage & D3DUSAGE_RENDERTARGET) && format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8)
      return D3DERR_NOTAVAILABLE;
    return D3D_OK;
  }

  // Like many cards, a 24-bit depth buffer pairs only with 32-bit colour.
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT targetFormat,
                                 D3DFORMAT depthFormat) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!IsSupportedDepth(depthFormat)) return D3DERR_NOTAVAILABLE;
    // R5G6B5 goes with D16 but not D24X8; A8R8G8B8 goes with D24X8 but not D16. Colour formats of
    // neither group, such as L8, match nothing.
    if (Is16Bit(targetFormat)) return depthFormat == D3DFMT_D16 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (targetFormat == D3DFMT_A8R8G8B8 || targetFormat == D3DFMT_X8R8G8B8)
      return depthFormat == D3DFMT_D16 ? D3DERR_NOTAVAILABLE : D3D_OK;
    return D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    FillCaps(caps);
    return D3D_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                       IDirect3DDevice9** device) override {
    // The result is cleared before the other checks, so every later failure leaves the caller with
    // null.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !pp) return D3DERR_INVALIDCALL;
    // Only a windowed device may leave the back buffer format open; D3DFMT_UNKNOWN is then passed
    // on to the device unchanged.
    if (pp->BackBufferFormat == D3DFMT_UNKNOWN && !pp->Windowed) return D3DERR_INVALIDCALL;
    if (pp->BackBufferFormat != D3DFMT_UNKNOWN && !IsBackBufferFormat(pp->BackBufferFormat))
      return D3DERR_INVALIDCALL;
    // The caller has to create its depth buffer itself, since an automatic one is refused here.
    if (pp->MultiSampleType != D3DMULTISAMPLE_NONE || pp->EnableAutoDepthStencil) return D3DERR_NOTAVAILABLE;
    HWND hwnd = pp->hDeviceWindow ? pp->hDeviceWindow : focusWindow;
    SDL_Window* window = zp::GetSdlWindow(hwnd, true);
    if (!window) {
      fprintf(stderr, "D3D9: the device window has no SDL window\n");
      return D3DERR_NOTAVAILABLE;
    }
    int w = (int)pp->BackBufferWidth, h = (int)pp->BackBufferHeight;
    // Each missing dimension is filled on its own: 0 x 600 in a 1024 x 768 client area gives 1024
    // x 600. Full screen gets no such default, so a zero there fails the check below.
    if (pp->Windowed && (w == 0 || h == 0)) {
      RECT rc;
      GetClientRect(hwnd, &rc);
      if (w == 0) w = rc.right - rc.left;
      if (h == 0) h = rc.bottom - rc.top;
    }
    if (w <= 0 || h <= 0) return D3DERR_INVALIDCALL;
    // SDL reads these attributes when it creates the context, so they must be set first.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
      fprintf(stderr, "D3D9: no OpenGL 3.3 core context: %s\n", SDL_GetError());
      return D3DERR_NOTAVAILABLE;
    }
    // The interval applies to the current context, which SDL_GL_CreateContext has just made
    // current; this must stay ahead of the release below. Anything but IMMEDIATE waits for one
    // vertical blank.
    SDL_GL_SetSwapInterval(pp->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // A context can be current on only one thread, so it is let go here for whichever thread first
    // needs it through AcquireGl.
    SDL_GL_MakeCurrent(window, nullptr);
    // The resolved size goes into a copy; the caller's structure is left as it was.
    D3DPRESENT_PARAMETERS p = *pp;
    p.BackBufferWidth = (UINT)w;
    p.BackBufferHeight = (UINT)h;
    *device = new Device(window, context, hwnd, w, h, p);
    return D3D_OK;
  }
};

}  // namespace

// The result points into a static table, so it stays valid for the whole run and callers may keep
// it.
const FormatInfo* FindFormat(D3DFORMAT format) {
  for (const FormatInfo& f : kFormats)
    if (f.format == format) return &f;
  return nullptr;
}

// Wider than IsSupportedDepth: it also recognises depth formats, such as D32, that the checks
// above refuse.
bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D16_LOCKABLE || f == D3DFMT_D24S8 || f == D3DFMT_D24X8 ||
         f == D3DFMT_D24X4S4 || f == D3DFMT_D32 || f == D3DFMT_D15S1;
}

const AdapterLimits& Limits() { return g_Limits; }

void SetAdapterLimits(const AdapterLimits& limits) { g_Limits = limits; }

void FillCaps(D3DCAPS9* caps) {
  // Capabilities not set below read as zero, meaning unsupported.
  memset(caps, 0, sizeof(*caps));
  caps->DeviceType = D3DDEVTYPE_HAL;
  caps->Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD;
  caps->PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
  caps->DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
  caps->RasterCaps = D3DPRASTERCAPS_SCISSORTEST;
  caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                            D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps->MaxTextureWidth = caps->MaxTextureHeight = 4096;
  caps->MaxAnisotropy = 1;
  caps->StencilCaps = D3DSTENCILCAPS_KEEP | D3DSTENCILCAPS_ZERO | D3DSTENCILCAPS_REPLACE | D3DSTENCILCAPS_INCRSAT |
                      D3DSTENCILCAPS_DECRSAT | D3DSTENCILCAPS_INVERT | D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR |
                      D3DSTENCILCAPS_TWOSIDED;
  caps->MaxTextureBlendStages = caps->MaxSimultaneousTextures = 8;
  caps->MaxPrimitiveCount = 0xFFFFF;
  caps->MaxVertexIndex = 0xFFFFFF;
  // One stream, as DeviceState has room for a single vertex buffer.
  caps->MaxStreams = 1;
  caps->MaxStreamStride = 255;
  caps->VertexShaderVersion = g_Limits.vertexShaderVersion ? g_Limits.vertexShaderVersion : D3DVS_VERSION(3, 0);
  // Must agree with the 256 registers of Device::vsConst.
  caps->MaxVertexShaderConst = 256;
  caps->PixelShaderVersion = g_Limits.pixelShaderVersion ? g_Limits.pixelShaderVersion : D3DPS_VERSION(3, 0);
  caps->NumSimultaneousRTs = 1;
  caps->VS20Caps.NumTemps = 32;
  caps->PS20Caps.Caps = D3DPS20CAPS_ARBITRARYSWIZZLE | D3DPS20CAPS_NOTEXINSTRUCTIONLIMIT;
  caps->PS20Caps.NumTemps = 32;
  caps->PS20Caps.NumInstructionSlots = 512;
}

}  // namespace zp::d3d

// The new object starts with one reference, which belongs to the caller; its last Release deletes
// it.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  return new zp::d3d::Direct3D();
}
