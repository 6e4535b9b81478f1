/*
 * Builds a small offscreen drawing setup for a test, offers drawing and read-back helpers, and
 * takes it apart again. SetUp goes from window to interface to device to render target, and leaves
 * an opaque black target with diffuse drawing selected. Quad and Triangle draw with whatever state
 * the device has at that moment, and Read copies the target to system memory to return its pixels.
 * TearDown checks its pointers for null because it also runs after a SetUp that stopped at a
 * failed assertion.
 */
#include "d3d9_fixture.h"

#include <cstring>

namespace {
LRESULT CALLBACK TestProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
}  // namespace

void D3D9Test::SetUp() {
  WNDCLASSEXA wc;
  memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "ZkD3D9Test";
  RegisterClassExA(&wc);
  window = CreateWindowExA(0, "ZkD3D9Test", "test", WS_CAPTION, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  d3d = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d, nullptr);
  D3DPRESENT_PARAMETERS pp;
  memset(&pp, 0, sizeof(pp));
  pp.Windowed = TRUE;
  pp.BackBufferWidth = W;
  pp.BackBufferHeight = H;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.hDeviceWindow = window;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  // The multithreaded flag is needed by TwoThreadsTakeTurnsWithScenes, which uses the device from
  // a second thread.
  ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                              D3DCREATE_MULTITHREADED | D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev),
            D3D_OK);
  ASSERT_EQ(dev->CreateTexture(W, H, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(target->GetSurfaceLevel(0, &targetSurface), D3D_OK);
  // GetRenderTargetData needs a system-memory surface of the target's own size and format.
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(W, H, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr), D3D_OK);
  ASSERT_EQ(dev->SetRenderTarget(0, targetSurface), D3D_OK);
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  dev->SetFVF(kTLFvf);
  UseDiffuse(dev);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
}

void D3D9Test::TearDown() {
  if (dev) dev->SetRenderTarget(0, nullptr);
  if (depth) depth->Release();
  if (readBack) readBack->Release();
  if (targetSurface) targetSurface->Release();
  if (target) target->Release();
  if (dev) {
    dev->SetTexture(0, nullptr);
    dev->SetDepthStencilSurface(nullptr);
    // The count must reach zero here, so a reference to the device that is still held fails the
    // test.
    EXPECT_EQ(dev->Release(), 0u);
  }
  if (d3d) d3d->Release();
  if (window) DestroyWindow(window);
}

std::vector<uint32_t> D3D9Test::Read() {
  std::vector<uint32_t> out((size_t)W * H);
  EXPECT_EQ(dev->GetRenderTargetData(targetSurface, readBack), D3D_OK);
  D3DLOCKED_RECT lr;
  EXPECT_EQ(readBack->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  // Rows are copied one by one because Pitch may exceed the 64 * 4 = 256 bytes of pixels in a row.
  for (int y = 0; y < H; ++y) memcpy(&out[(size_t)y * W], (uint8_t*)lr.pBits + (size_t)y * lr.Pitch, W * 4);
  readBack->UnlockRect();
  return out;
}

void D3D9Test::Quad(float x0, float y0, float x1, float y1, DWORD c, float z, float u0, float v0, float u1,
                    float v1) {
  // Strip order: top left, top right, bottom left, bottom right. Quad(2, 1, 6, 3) puts its edges
  // at 1.5, 0.5, 5.5 and 2.5, which covers columns 2 to 5 and rows 1 to 2.
  TLVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, z, 1, c, u0, v0},
                   {x1 - 0.5f, y0 - 0.5f, z, 1, c, u1, v0},
                   {x0 - 0.5f, y1 - 0.5f, z, 1, c, u0, v1},
                   {x1 - 0.5f, y1 - 0.5f, z, 1, c, u1, v1}};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), D3D_OK);
}

// Unlike Quad, the coordinates are not shifted by half a pixel, so whole numbers fall on pixel
// centres, and the order of the corners decides the winding.
void D3D9Test::Triangle(float ax, float ay, float bx, float by, float cx, float cy, DWORD c, float z) {
  TLVertex v[3] = {{ax, ay, z, 1, c, 0, 0}, {bx, by, z, 1, c, 0, 0}, {cx, cy, z, 1, c, 0, 0}};
  EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
}

// Call at most once per test, as TearDown releases a single depth surface. Depth starts at 1.0 and
// stencil at 0.
void D3D9Test::AttachDepth() {
  ASSERT_EQ(dev->CreateDepthStencilSurface(W, H, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
            D3D_OK);
  ASSERT_EQ(dev->SetDepthStencilSurface(depth), D3D_OK);
  ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
}

void UseDiffuse(IDirect3DDevice9* dev) {
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  dev->SetTexture(0, nullptr);
}

// The texture stays bound afterwards, so callers unbind it before releasing it.
void UseTexture(IDirect3DDevice9* dev, IDirect3DBaseTexture9* texture) {
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  dev->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  dev->SetTexture(0, texture);
}
