// The video side of HOLLY: the PVR output window with its keys, the output
// display mode, the picture geometry that follows the frame-buffer registers
// and the Direct3D objects that show the emulated frame buffer.
#pragma once
#include <cstdint>
#include <windows.h>
#include <d3d9.h>

#include "video/d3d9.h"
#include "video/screenfont.h"

namespace HOLLY {

struct OutputState {
    D3D9::DisplayMode mode;
    HWND window;
    HINSTANCE instance;
    int32_t visible;            // last WM_SHOWWINDOW value
    int32_t screenshotRequest;  // F11, cleared by the presenter after a drawn frame
    // Picture of the emulated frame buffer.
    int32_t pictureWidth, pictureHeight;
    int32_t depthMode;  // FB_R_CTRL colour mode: 0 555, 1 565, 2 888 packed, 3 0888
    int32_t rowSkip;    // bytes between the end of one line and the start of the next
    int32_t modeChanged;
    int32_t textureWidth, textureHeight;
    IDirect3DDevice9* device;
    HRESULT last;
    IDirect3DStateBlock9* stateBlock;
    IDirect3DVertexBuffer9* quad;        // six pre-transformed vertices of 24 bytes
    IDirect3DTexture9* systemTexture;    // frame-buffer pixels, system memory
    IDirect3DSurface9* systemSurface;    // its level 0
    IDirect3DTexture9* texture;          // the default-pool copy that is drawn
    IDirect3DSurface9* screenshotSurface;
    // Presenter statistics.
    uint64_t frameCount;
    int64_t lastStatsTime;
    double framesPerSecond, rendersPerSecond, sh4Rate, sh4DueRate;
};
extern OutputState g_Output;
extern ScreenFont g_StatusFont;

// Parts of HOLLY.Reset, HOLLY.Przygotuj and HOLLY.Release that are the
// output module's (called by the block's steps in core/holly).
void ResetOutput();
void PrepareOutput();
void ReleaseOutput();

int32_t Uruchom(HINSTANCE instance);
BOOL Stop();
HWND GetWindow();
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// After every write of FB_R_CTRL, FB_R_SIZE, SPG_CONTROL or VO_CONTROL (0)
// and at start (1).
int32_t NowyTryb(int32_t force);
int32_t ZdefiniujWierz();
// Draws the frame buffer in video memory over the back buffer: the picture
// source after a display-mode change, inside the presenter's scene.
int32_t OdrysujVRAM();

}  // namespace HOLLY
