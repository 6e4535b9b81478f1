/*
 * A font is rasterised once with GDI into a texture atlas, and text is then drawn as two textured
 * triangles per character. SetFace must come before Create, which fills the glyph tables, the
 * atlas, two dynamic vertex buffers and a recorded state block. DrawText and DrawText3D apply that
 * block, write quads from the glyph coordinates and draw them; the measuring methods need only the
 * glyph sizes. ReleaseDeviceObjects keeps the face so that Create can run again, while Destroy
 * forgets it too.
 */
#include "video/screenfont.h"

#include <windows.h>
#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/errors.h"

namespace {

// The field order is the one Direct3D prescribes for kScreenFvf, and the 28-byte size is the
// stream stride; change the struct and the format together.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// Matches kWorldFvf in the same way, but without rhw, so these vertices go through the world, view
// and projection transforms.
struct WorldVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr DWORD kWorldFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Room for 2048 vertices each: 0xE000 / 28 and 0xC000 / 24.
constexpr UINT kScreenBytes = 0xE000, kWorldBytes = 0xC000;
constexpr UINT kLockBytes = 0x7000;  // 1024 screen vertices

// Bytes outside 32-126 are shown as the space.
int Glyph(char c) {
    // The result indexes the 95-entry glyph tables: 'A' (65) gives 33 and '~' (126) gives 94, the
    // last entry.
    int v = (unsigned char)c;
    return v >= 32 && v <= 126 ? v - 32 : 0;
}

// Nulling the pointer makes a second release harmless, as when the destructor runs after Destroy.
template <class T>
void ReleaseNull(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

ScreenFont::ScreenFont() { Reset(); }

ScreenFont::ScreenFont(const RefString& f, int32_t size, int32_t s) {
    Reset();
    SetFace(f, size, s);
}

ScreenFont::~ScreenFont() { ReleaseDeviceObjects(); }

// Clears the pointers without releasing them, so it may run only while the font holds no device
// objects.
void ScreenFont::Reset() {
    device = nullptr;
    atlas = nullptr;
    screenBuffer = worldBuffer = nullptr;
    drawState = nullptr;
    maxVertexIndex = maxPrimitiveCount = 0;
    width = height = 0;
    textScale = 1.0f;
    memset(glyphCoords, 0, sizeof(glyphCoords));
    memset(glyphSizes, 0, sizeof(glyphSizes));
    face = RefString();
    pointSize = 0;
    style = 0;
}

// Only stores the choice; an atlas already built keeps its old glyphs until the next Create.
void ScreenFont::SetFace(const RefString& f, int32_t size, int32_t s) {
    face = f;
    pointSize = size;
    style = s;
}

// Overwrites the object pointers, so an earlier set must be released first. After a failure the
// objects made so far stay in the members until ReleaseDeviceObjects.
int32_t ScreenFont::Create(IDirect3DDevice9* d) {
    if (!d || face.Length() == 0 || pointSize <= 0) return ERR_INTERNAL;
    device = d;
    // The atlas side grows with the font: 12 points take 256 texels, 24 take 512 and 48 take 1024.
    int32_t planned = pointSize > 40 ? 1024 : pointSize > 20 ? 512 : 256;
    width = height = planned;
    textScale = 1.0f;
    D3DCAPS9 caps;
    if (FAILED(device->GetDeviceCaps(&caps))) return ERR_DIRECT3D;
    if ((int32_t)caps.MaxTextureWidth < planned) {
        width = height = (int32_t)caps.MaxTextureWidth;
        // If 1024 was planned but the device allows 512, textScale is 0.5: the font is rasterised
        // at half size and the drawing methods divide by 0.5 to regain the intended size.
        textScale = (float)caps.MaxTextureWidth / (float)planned;
    }
    maxVertexIndex = (int32_t)caps.MaxVertexIndex;
    maxPrimitiveCount = (int32_t)caps.MaxPrimitiveCount;
    // A managed texture survives a device reset, unlike the default-pool vertex buffers below.
    if (FAILED(device->CreateTexture((UINT)width, (UINT)height, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &atlas,
                                     nullptr)))
        return ERR_DIRECT3D;

    // Rasterise white text on black into a top-down 32-bit DIB section.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof(bi));
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The negative height asks for a character height in pixels, converted from points: 12 points
    // at 96 dpi give 12 * 96 / 72 = 16, or 8 when textScale is 0.5.
    HFONT font = CreateFontA(-MulDiv(pointSize, (int)(GetDeviceCaps(dc, LOGPIXELSY) * textScale), 72), 0, 0, 0,
                             (style & 2) ? FW_BOLD : FW_NORMAL, (style & 4) ? TRUE : FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             VARIABLE_PITCH, face.CStr());
    // The handles are tested together so that one failure path frees whichever of them were made.
    if (!dc || !bitmap || !bits || !font) {
        if (dc) DeleteDC(dc);
        if (bitmap) DeleteObject(bitmap);
        if (font) DeleteObject(font);
        return ERR_SYSTEM;
    }
    SelectObject(dc, bitmap);
    SelectObject(dc, font);
    SetMapMode(dc, MM_TEXT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, 0);
    SetTextAlign(dc, TA_LEFT);
    int x = 0, y = 0;
    for (int c = 32; c <= 126; ++c) {
        char ch = (char)c;
        SIZE size;
        GetTextExtentPoint32A(dc, &ch, 1, &size);
        glyphSizes[c - 32][0] = size.cx;
        glyphSizes[c - 32][1] = size.cy;
        // Cells are packed left to right with one blank pixel between them, which keeps filtering
        // from picking up a neighbour. At width 256, a glyph 8 wide at x = 250 would need 259, so
        // it starts a new row.
        if (x + size.cx + 1 > width) {
            x = 0;
            y += size.cy + 1;
        }
        ExtTextOutA(dc, x, y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
        // Stored as fractions of the atlas, as texture coordinates are: x = 64 of 256 becomes
        // 0.25. The drawing methods multiply by the width and height to get texels back.
        glyphCoords[c - 32][0] = (float)x / (float)width;
        glyphCoords[c - 32][1] = (float)y / (float)height;
        glyphCoords[c - 32][2] = (float)(x + size.cx) / (float)width;
        glyphCoords[c - 32][3] = (float)(y + size.cy) / (float)height;
        x += size.cx + 1;
    }
    int32_t result = 0;
    D3DLOCKED_RECT lr;
    if (FAILED(atlas->LockRect(0, &lr, nullptr, 0))) {
        result = ERR_DIRECT3D;
    } else {
        // White with the intensity as alpha in 16 steps; the faintest step is clear.
        for (int row = 0; row < height; ++row) {
            const uint32_t* src = (const uint32_t*)bits + (size_t)row * width;
            // Texture rows are stepped by the pitch, which may exceed two bytes per texel; the
            // 32-bit DIB rows have no padding.
            uint16_t* dst = (uint16_t*)((uint8_t*)lr.pBits + (size_t)row * lr.Pitch);
            for (int col = 0; col < width; ++col) {
                // The text is grey on black, so one channel is enough as coverage.
                uint32_t intensity = src[col] & 0xFF;
                // 0xFF becomes 0xFFFF, 0x80 becomes 0x8FFF and 0x0F becomes 0. The colour bits
                // stay white so that the vertex colour alone tints the text.
                dst[col] = intensity < 16 ? 0 : (uint16_t)(((intensity >> 4) << 12) | 0x0FFF);
            }
        }
        atlas->UnlockRect(0);
    }
    // The DC goes first because GDI does not delete a bitmap or font properly while it is selected
    // into one. The lock result is returned only after this clean-up.
    DeleteDC(dc);
    DeleteObject(bitmap);
    DeleteObject(font);
    if (result) return result;

    // Default-pool buffers must be released before the device is reset. Dynamic usage is what
    // permits the discard and no-overwrite locks used when drawing.
    if (FAILED(device->CreateVertexBuffer(kScreenBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                          &screenBuffer, nullptr)) ||
        FAILED(device->CreateVertexBuffer(kWorldBytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                          &worldBuffer, nullptr)))
        return ERR_DIRECT3D;
    // Until EndStateBlock the calls are recorded, not carried out, so Create does not change these
    // states on the device.
    if (FAILED(device->BeginStateBlock())) return ERR_DIRECT3D;
    device->SetTexture(0, atlas);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Texels whose final alpha is below 8 are dropped, so the empty part of a quad leaves the
    // target untouched.
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAREF, 8);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPING, TRUE);
    device->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, FALSE);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Texture times vertex colour: white texels give the text its colour, and glyph coverage
    // multiplies the colour's own alpha.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    if (FAILED(device->EndStateBlock(&drawState))) return ERR_DIRECT3D;
    return 0;
}

int32_t ScreenFont::DrawText(float x, float y, D3DCOLOR color, const RefString& text, float scale, uint32_t flags) {
    if (!device || !drawState) return ERR_DIRECT3D;
    if (FAILED(drawState->Apply())) return ERR_DIRECT3D;
    // The vertex format is not part of the recorded block, so each draw sets it.
    if (FAILED(device->SetFVF(kScreenFvf))) return ERR_DIRECT3D;
    if (FAILED(device->SetStreamSource(0, screenBuffer, 0, sizeof(ScreenVertex)))) return ERR_DIRECT3D;
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // Has to follow Apply, which sets point filtering again.
    if (flags & 1) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    void* locked = nullptr;
    // Discard hands out fresh memory, so text still being drawn from the old contents is not
    // disturbed.
    if (FAILED(screenBuffer->Lock(0, kLockBytes, &locked, D3DLOCK_DISCARD))) return ERR_DIRECT3D;
    ScreenVertex* v = (ScreenVertex*)locked;
    int32_t start = 0, triangles = 0;
    // Vertices come in sixes, so the 1018 limit is reached at 1020, after 170 characters, which
    // still fits in the 1024 locked.
    int32_t limit = std::min(maxVertexIndex - 6, 1018);
    float sx = x, sy = y;
    const char* p = text.CStr();
    int32_t n = text.Length();
    for (int32_t i = 0; i < n; ++i) {
        char c = p[i];
        if (c == '\n') {
            sx = x;
            sy += (glyphCoords[0][3] - glyphCoords[0][1]) * (float)height;
        }
        const float* g = glyphCoords[Glyph(c)];
        // Atlas texels become screen pixels: a cell 8 texels wide made at textScale 0.5 is drawn
        // 16 pixels wide at scale 1.
        float w = (g[2] - g[0]) * (float)width * scale / textScale;
        float h = (g[3] - g[1]) * (float)height * scale / textScale;
        ScreenVertex* q = v + triangles * 3;
        // Direct3D 9 puts pixel centres on whole coordinates, so half a pixel is taken off to line
        // texels up with pixels. Both triangles run clockwise on screen, or the culling mode would
        // remove them.
        q[0] = {sx - 0.5f, sy + h - 0.5f, 0.9f, 1.0f, color, g[0], g[3]};
        q[1] = {sx - 0.5f, sy - 0.5f, 0.9f, 1.0f, color, g[0], g[1]};
        q[2] = {sx + w - 0.5f, sy + h - 0.5f, 0.9f, 1.0f, color, g[2], g[3]};
        q[3] = {sx + w - 0.5f, sy - 0.5f, 0.9f, 1.0f, color, g[2], g[1]};
        q[4] = {sx + w - 0.5f, sy + h - 0.5f, 0.9f, 1.0f, color, g[2], g[3]};
        q[5] = {sx - 0.5f, sy - 0.5f, 0.9f, 1.0f, color, g[0], g[1]};
        triangles += 2;
        sx += w;
        // The batch is drawn once it is full or near the device's primitive limit. The buffer has
        // to be unlocked before the draw.
        if (triangles * 3 >= limit || triangles >= maxPrimitiveCount - 2) {
            screenBuffer->Unlock();
            if (FAILED(device->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)start, (UINT)triangles))) return ERR_DIRECT3D;
            start += triangles * 3;
            // The first full batch moves start to 1020, where another 1024 vertices still fit in
            // 2048. The second moves it to 2040, which wraps to 0 and takes a discard lock; the
            // no-overwrite lock promises not to touch vertices already submitted.
            if (start >= 1025) start = 0;
            // The rest of the buffer is refilled without waiting for the draw.
            if (FAILED(screenBuffer->Lock((UINT)start * sizeof(ScreenVertex), kLockBytes, &locked,
                                          start ? D3DLOCK_NOOVERWRITE : D3DLOCK_DISCARD)))
                return ERR_DIRECT3D;
            v = (ScreenVertex*)locked;
            triangles = 0;
        }
    }
    // The buffer is locked here even when the last character filled a batch; in that case nothing
    // is left to draw.
    screenBuffer->Unlock();
    if (triangles && FAILED(device->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)start, (UINT)triangles)))
        return ERR_DIRECT3D;
    // Both are switched on whatever they were before the call, so a caller that needs them off
    // must set them again.
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    return 0;
}

// The text is centred on `from`; `to` gives only the direction, not the length. The world
// transform and the lighting state set here remain on the device afterwards.
int32_t ScreenFont::DrawText3D(const D3DXVECTOR3& from, const D3DXVECTOR3& to, D3DCOLOR color, const RefString& text,
                               float scale, uint32_t flags) {
    if (!device || !drawState) return ERR_DIRECT3D;
    if (FAILED(drawState->Apply())) return ERR_DIRECT3D;
    device->SetFVF(kWorldFvf);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    if (flags & 1) {
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    if (FAILED(device->SetStreamSource(0, worldBuffer, 0, sizeof(WorldVertex)))) return ERR_DIRECT3D;
    // The text runs along the direction from `from` to `to`, upright.
    D3DXVECTOR3 dir(to.x - from.x, to.y - from.y, to.z - from.z);
    D3DXVec3Normalize(&dir, &dir);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    // For a nearly vertical direction the usual up vector would be almost parallel to it and the
    // cross product close to zero, so another axis is taken.
    if (std::fabs(dir.y) > 0.99f) up = D3DXVECTOR3(-1.0f, 0.0f, 0.0f);
    // Two cross products, up x dir and then dir x side, give axes at right angles. Along (1,0,0)
    // side is (0,0,-1) and realUp is (0,1,0).
    D3DXVECTOR3 side(up.y * dir.z - up.z * dir.y, up.z * dir.x - up.x * dir.z, up.x * dir.y - up.y * dir.x);
    D3DXVec3Normalize(&side, &side);
    D3DXVECTOR3 realUp(dir.y * side.z - dir.z * side.y, dir.z * side.x - dir.x * side.z,
                       dir.x * side.y - dir.y * side.x);
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    // Direct3D multiplies row vectors, so the rows hold the text's axes and the fourth row its
    // position.
    world._11 = dir.x, world._12 = dir.y, world._13 = dir.z;
    world._21 = realUp.x, world._22 = realUp.y, world._23 = realUp.z;
    world._31 = side.x, world._32 = side.y, world._33 = side.z;
    world._41 = from.x, world._42 = from.y, world._43 = from.z;
    device->SetTransform(D3DTS_WORLD, &world);
    float tw = (float)MeasureWidth(text, scale), th = (float)MeasureHeight(text, scale);
    void* locked = nullptr;
    if (FAILED(worldBuffer->Lock(0, 0, &locked, D3DLOCK_DISCARD))) return ERR_DIRECT3D;
    WorldVertex* v = (WorldVertex*)locked;
    // 49152 / 24 / 3 gives 682 triangles, so at most 341 characters are drawn from the single lock
    // and the rest of the text is dropped.
    int32_t triangles = 0, maxTriangles = (int32_t)(kWorldBytes / sizeof(WorldVertex) / 3);
    // Starts at the upper left of a block centred on the origin; y points up here, so further
    // lines subtract from sy.
    float sx = -tw / 2, sy = th / 2;
    const char* p = text.CStr();
    for (int32_t i = 0; i < text.Length() && triangles + 2 <= maxTriangles; ++i) {
        if (p[i] == '\n') {
            sx = -tw / 2;
            sy -= (glyphCoords[0][3] - glyphCoords[0][1]) * (float)height * scale;
        }
        const float* g = glyphCoords[Glyph(p[i])];
        float w = (g[2] - g[0]) * (float)width * scale / textScale;
        float h = (g[3] - g[1]) * (float)height * scale / textScale;
        WorldVertex* q = v + triangles * 3;
        q[0] = {sx, sy - h, 0, color, g[0], g[3]};
        q[1] = {sx, sy, 0, color, g[0], g[1]};
        q[2] = {sx + w, sy - h, 0, color, g[2], g[3]};
        q[3] = {sx + w, sy, 0, color, g[2], g[1]};
        q[4] = {sx + w, sy - h, 0, color, g[2], g[3]};
        q[5] = {sx, sy, 0, color, g[0], g[1]};
        triangles += 2;
        sx += w;
    }
    worldBuffer->Unlock();
    if (triangles && FAILED(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)triangles))) return ERR_DIRECT3D;
    return 0;
}

// The widest line counts, and the sum loses its fraction only at the end: widths 8 and 9 at scale
// 1.5 give 25.5, returned as 25.
int32_t ScreenFont::MeasureWidth(const RefString& text, float scale) const {
    float line = 0, widest = 0;
    const char* p = text.CStr();
    for (int32_t i = 0; i < text.Length(); ++i) {
        if (p[i] == '\n') {
            widest = std::max(widest, line);
            line = 0;
        }
        line += (float)glyphSizes[Glyph(p[i])][0] * scale;
    }
    return (int32_t)std::max(widest, line);
}

// Each glyph's height is scaled once; the tallest glyph of a line is its height.
int32_t ScreenFont::MeasureHeight(const RefString& text, float scale) const {
    // A line break is itself measured as a space, so an empty line still has height: with 16-pixel
    // glyphs, a letter followed by a break gives 32. Empty text gives 0.
    float total = 0, line = 0;
    const char* p = text.CStr();
    for (int32_t i = 0; i < text.Length(); ++i) {
        if (p[i] == '\n') {
            total += line;
            line = 0;
        }
        line = std::max(line, (float)glyphSizes[Glyph(p[i])][1] * scale);
    }
    return (int32_t)(total + line);
}

// The face, size and style stay for a later Create. Until then DrawText and DrawText3D return
// ERR_DIRECT3D because drawState is null.
void ScreenFont::ReleaseDeviceObjects() {
    ReleaseNull(drawState);
    ReleaseNull(atlas);
    ReleaseNull(screenBuffer);
    ReleaseNull(worldBuffer);
}

// Once the face and size are gone, Create returns ERR_INTERNAL until SetFace is called again.
void ScreenFont::Destroy() {
    ReleaseDeviceObjects();
    face = RefString();
    pointSize = 0;
    style = 0;
    width = height = 0;
    textScale = 1.0f;
}
