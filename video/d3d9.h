// The program's one Direct3D 9 device (module "D3D9"), made on the PVR output
// window, its capabilities and the scene semaphore that keeps the frames of
// the main thread and of the render thread apart.
#pragma once
#include <cstdint>
#include <d3d9.h>

#include "base/refstring.h"

namespace D3D9 {

// The requested and chosen output mode; one instance, the output module's.
struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t depth;     // 16 or 32
    int32_t windowed;  // non-zero: windowed
    int32_t vsync;
    D3DFORMAT desktopFormat;     // out: the display's format (windowed) or the back buffer's
    D3DFORMAT backBufferFormat;  // out: the chosen format, D3DFMT_UNKNOWN when none was accepted
};

void ResetGlobals();
int32_t Uruchom(HWND window, DisplayMode* mode);
void Release();
IDirect3DDevice9* GetDevice();
int32_t GetMaxVertexIndex();
int32_t GetMaxPrimitiveCount();
int32_t DobierzFormat(DisplayMode* mode);
int32_t DobierzZBufor(D3DFORMAT adapterFormat, D3DFORMAT targetFormat, D3DFORMAT* out, int32_t needStencil);
// 1 taken, 0 timed out, -1002 on any other wait result.
int32_t OtworzScene(DWORD milliseconds);
int32_t ZamknijScene();

// States of the screen-space quads drawn over the back buffer (picture, menu,
// LCD), for their state blocks: no culling, depth or alpha test; stage 0
// passes `argument` through as colour and alpha, stage 1 is off; with `blend`,
// the source is blended over the target by its alpha.
void SetOverlayStates(IDirect3DDevice9* device, DWORD shade, BOOL blend, DWORD argument);
// Stage 0's sampler: the nearest texel, no mip maps, both coordinates clamped.
void SetPointSampling(IDirect3DDevice9* device);

// The error-chain item of a failed Direct3D call: step + ": " + the result's
// name + " (" + its description + ")" under the module; returns -1102.
int32_t Fail(const char* module, const RefString& step, HRESULT hr);

}  // namespace D3D9
