// The renderer's side of a display-mode change: its three render targets,
// the depth-stencil buffer and the read-back surface of the picture size.
#pragma once
#include <cstdint>
#include <d3d9.h>

#include "video/d3d9.h"

namespace HOLLY::PVR {

// With the scene semaphore held by the caller; 0 or a negative code.
int32_t NowyTryb(D3D9::DisplayMode* mode, int32_t width, int32_t height);
// Releases what NowyTryb made (after the render thread has stopped).
void ReleaseTargets();

IDirect3DSurface9* GetDepthStencil();
IDirect3DSurface9* GetSystemSurface();
const D3DVIEWPORT9& GetViewport();

}  // namespace HOLLY::PVR
