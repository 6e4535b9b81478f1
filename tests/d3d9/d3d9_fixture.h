// A Direct3D device on a hidden window of the offscreen driver, drawing into
// a 64 x 32 render-target texture that tests read back pixel by pixel.
#pragma once
#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Pre-transformed vertex: x, y, z, rhw, colour, u, v.
struct TLVertex {
  float x, y, z, rhw;
  DWORD color;
  float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class D3D9Test : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 32;

  void SetUp() override;
  void TearDown() override;

  // The render target's pixels as 0xAARRGGBB, row 0 at the top.
  std::vector<uint32_t> Read();
  uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[(size_t)y * W + x]; }
  // Two triangles over [x0, x1) x [y0, y1) in pixel-centre coordinates, as
  // the program's quads are laid out (edges at -0.5).
  void Quad(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f, float u0 = 0, float v0 = 0,
            float u1 = 1, float v1 = 1);
  void Triangle(float ax, float ay, float bx, float by, float cx, float cy, DWORD color, float z = 0.5f);
  // A depth-stencil surface on the device.
  void AttachDepth();

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* targetSurface = nullptr;
  IDirect3DSurface9* readBack = nullptr;
  IDirect3DSurface9* depth = nullptr;
};

// Diffuse-only drawing: colour and alpha from the vertices.
void UseDiffuse(IDirect3DDevice9* dev);
// Texture-only drawing with point sampling.
void UseTexture(IDirect3DDevice9* dev, IDirect3DBaseTexture9* texture);
