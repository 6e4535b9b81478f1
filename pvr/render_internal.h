// State shared by the render thread's frame set-up and its list drawing.
#pragma once
#include <d3d9.h>

#include <cstdint>

#include "pvr/displaylist.h"
#include "pvr/framemath.h"

namespace HOLLY::PVR {

struct FrameState {
    IDirect3DDevice9* device;
    D3DCAPS9 caps;
    DisplayList* list;
    int32_t headerCount;      // headers of the list when the frame started
    int32_t listType;
    int32_t boundFormat;      // -1 none
    float depthCorrection;
    float shadowValue;
    int32_t shadowStage;      // 0, 1, 2
    float faceColour[4];
    float offsetColour[4];
    int32_t scissor[4];       // current scissor rectangle
    int32_t frameClip[4];
    int32_t shadowFlag, sortedFlag;
    SortEntry* sorted;
    int32_t sortedCount;
    // Texture filter table by TSP filter mode: minification, magnification, mip.
    DWORD filters[4][3];
    IDirect3DVertexBuffer9* background;  // 4 vertices of host format 5
    D3DVIEWPORT9 viewport;
    HRESULT result;
};
extern FrameState g_Frame;

int32_t UstawObcinacz(const PolygonHeader& h);
// The lists of one frame in drawing order: background, opaque,
// punch-through, the shadow pass, translucent.
int32_t DrawLists();

}  // namespace HOLLY::PVR
