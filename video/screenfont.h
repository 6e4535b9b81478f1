// On-screen text: the printable ASCII characters of a Windows font
// rasterised into an alpha texture (the atlas), drawn as textured quads in
// screen coordinates through the Direct3D device.
#pragma once
#include <cstdint>
#include <d3d9.h>

#include "base/refstring.h"

struct D3DXVECTOR3;

class ScreenFont {
 public:
    ScreenFont();
    ScreenFont(const RefString& face, int32_t pointSize, int32_t style);  // ScreenFontWithFace
    ~ScreenFont();
    void Reset();
    void SetFace(const RefString& face, int32_t pointSize, int32_t style);
    // 0; -1005 without a device, face or size; -1002 without the Windows
    // font; -1102 on a Direct3D failure.
    int32_t Create(IDirect3DDevice9* device);
    // flags bit 0: linear filtering. 0 or -1102.
    int32_t DrawText(float x, float y, D3DCOLOR color, const RefString& text, float scale, uint32_t flags);
    int32_t DrawText3D(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR color, const RefString& text,
                       float scale, uint32_t flags);
    int32_t MeasureWidth(const RefString& text, float scale) const;
    int32_t MeasureHeight(const RefString& text, float scale) const;
    void ReleaseDeviceObjects();
    void Destroy();

    IDirect3DDevice9* device;
    IDirect3DTexture9* atlas;              // W x H, A4R4G4B4, managed
    IDirect3DVertexBuffer9* screenBuffer;  // 2048 screen vertices of 28 bytes
    IDirect3DVertexBuffer9* worldBuffer;   // 2048 world vertices of 24 bytes
    IDirect3DStateBlock9* drawState;
    int32_t maxVertexIndex, maxPrimitiveCount;
    int32_t width, height;  // of the atlas
    float textScale;        // below 1 when the atlas had to be smaller
    float glyphCoords[95][4];
    int32_t glyphSizes[95][2];
    RefString face;
    int32_t pointSize;
    int32_t style;  // bit 1 bold, bit 2 italic
};
