// Direct3D layer on the host's GL: a scene of 10,000 textured triangle
// strips drawn with compiled shaders, one DrawPrimitive per strip, as the
// renderer draws its lists. Prints draws per second and frame time.
// Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Vertices arrive in pixels. The shader adds g_wlk.xy and then scales by g_wlk.zw to reach clip
// space; w is 1, so the perspective divide changes nothing and z passes through as given.
const char* kVs = R"(
float4 g_wlk : register(c0);
struct VIN { float3 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOUT { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOUT ProgramVS(VIN v) {
  VOUT o;
  o.pos = float4((v.pos.x + g_wlk.x) * g_wlk.z, (v.pos.y + g_wlk.y) * g_wlk.w, v.pos.z, 1.0);
  o.col = v.col;
  o.uv = v.uv;
  return o;
}
)";
// The texel is multiplied by the vertex colour in all four channels, so the alpha that blending
// uses is the product of both alphas.
const char* kPs = R"(
sampler2D tex : register(s0);
float4 ProgramPS(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR0 { return tex2D(tex, uv) * col; }
)";

// 24 bytes without padding. The offsets 0, 12 and 16 are repeated in the vertex declaration and
// sizeof(Vertex) is the stream stride, so a change here needs the declaration changed too.
struct Vertex {
  float x, y, z;
  DWORD color;
  float u, v;
};

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// On success the caller gets the bytecode and the constant table through which constants are set
// by name. On failure the compiler's message goes to stderr; it may leave no message buffer, hence
// the "?" text.
bool Compile(const char* text, const char* entry, const char* profile, ID3DXBuffer** code, ID3DXConstantTable** t) {
  ID3DXBuffer* errors = nullptr;
  HRESULT hr = D3DXCompileShader(text, (UINT)strlen(text), nullptr, nullptr, entry, profile, 0, code, &errors, t);
  if (FAILED(hr)) {
    fprintf(stderr, "compile: %s\n", errors ? (const char*)errors->GetBufferPointer() : "?");
    return false;
  }
  return true;
}

}  // namespace

int main() {
  const int W = 640, H = 480, kStrips = 10000, kStripLength = 6, kFrames = 20;
  WNDCLASSEXA wc;
  memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "ZkBench";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, "ZkBench", "bench", WS_CAPTION, 0, 0, W + 16, H + 40, nullptr, nullptr, nullptr,
                                nullptr);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp;
  memset(&pp, 0, sizeof(pp));
  pp.Windowed = TRUE;
  pp.BackBufferWidth = W;
  pp.BackBufferHeight = H;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = window;
  pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
  IDirect3DDevice9* dev = nullptr;
  // The null test comes first, so CreateDevice is not called through a null pointer when Direct3D
  // itself is absent.
  if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_MULTITHREADED, &pp, &dev))) {
    fprintf(stderr, "no Direct3D device\n");
    return 1;
  }
  ID3DXBuffer *vsCode = nullptr, *psCode = nullptr;
  ID3DXConstantTable *vsTable = nullptr, *psTable = nullptr;
  if (!Compile(kVs, "ProgramVS", "vs_3_0", &vsCode, &vsTable) || !Compile(kPs, "ProgramPS", "ps_3_0", &psCode, &psTable))
    return 1;
  IDirect3DVertexShader9* vs = nullptr;
  IDirect3DPixelShader9* ps = nullptr;
  dev->CreateVertexShader((const DWORD*)vsCode->GetBufferPointer(), &vs);
  dev->CreatePixelShader((const DWORD*)psCode->GetBufferPointer(), &ps);
  // Maps the fields of Vertex to the shader's input semantics. D3DCOLOR expands the packed DWORD
  // to four floats between 0 and 1, which is why COLOR0 is a float4 in the shader.
  const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                        {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};
  IDirect3DVertexDeclaration9* decl = nullptr;
  dev->CreateVertexDeclaration(elements, &decl);
  IDirect3DTexture9 *target = nullptr, *texture = nullptr;
  IDirect3DSurface9 *surface = nullptr, *depth = nullptr;
  // The target is larger than the 640 x 480 picture; the viewport set below confines drawing to
  // that corner. The depth surface has the same size, since Direct3D 9 wants it at least as large
  // as the target.
  dev->CreateTexture(1024, 512, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr);
  target->GetSurfaceLevel(0, &surface);
  dev->CreateDepthStencilSurface(1024, 512, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr);
  dev->CreateTexture(64, 64, 1, D3DUSAGE_DYNAMIC, D3DFMT_A4R4G4B4, D3DPOOL_DEFAULT, &texture, nullptr);
  D3DLOCKED_RECT lr;
  texture->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
  // Rows are stepped by Pitch, which may exceed the 128 bytes of 64 texels. Bit 3 of x ^ y makes 8
  // x 8 squares: (0,0) and (8,8) are grey, (8,0) is white, and both colours are opaque.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ((uint16_t*)((uint8_t*)lr.pBits + y * lr.Pitch))[x] = ((x ^ y) & 8) ? 0xFFFF : 0xF888;
  texture->UnlockRect(0);
  // Small strips scattered over the screen, as a game's scene holds them.
  std::vector<Vertex> vertices((size_t)kStrips * kStripLength);
  // The moduli keep strips on the screen: x0 is at most 615 and a strip is 16 wide, y0 at most 467
  // and it is 12 high. Vertices zigzag between top and bottom, so k = 0..5 gives x offsets 0, 0,
  // 8, 8, 16, 16 and four triangles. The colour is a wrapped product with alpha forced to FF:
  // strip 1 gets 0xFF9E3779.
  for (int s = 0; s < kStrips; ++s) {
    float x0 = (float)((s * 37) % (W - 24)), y0 = (float)((s * 53) % (H - 12));
    DWORD c = 0xFF000000 | (DWORD)(s * 2654435761u >> 8);
    for (int k = 0; k < kStripLength; ++k)
      vertices[(size_t)s * kStripLength + k] = {x0 + (k / 2) * 8.0f, y0 + (k & 1) * 12.0f, 0.5f, c, (k / 2) * 0.5f,
                                                 (float)(k & 1)};
  }
  UINT bytes = (UINT)(vertices.size() * sizeof(Vertex));
  IDirect3DVertexBuffer9* vb = nullptr;
  // D3DUSAGE_DYNAMIC is what permits the D3DLOCK_DISCARD in the frame loop.
  dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr);
  dev->SetRenderTarget(0, surface);
  dev->SetDepthStencilSurface(depth);
  // Must follow SetRenderTarget, which resets the viewport to the full size of the new target.
  D3DVIEWPORT9 vp = {0, 0, W, H, 0.0f, 1.0f};
  dev->SetViewport(&vp);
  double total = 0, best = 1e9;
  // One frame more than kFrames is run, because frame 0 is left out of the sums; the mean
  // therefore divides by kFrames.
  for (int frame = 0; frame < kFrames + 1; ++frame) {
    auto t0 = std::chrono::steady_clock::now();
    void* data = nullptr;
    // Discarding lets the driver hand out fresh memory instead of waiting for draws that still
    // read the old contents. The whole buffer is rewritten, so nothing of the old data is needed.
    vb->Lock(0, 0, &data, D3DLOCK_DISCARD);
    memcpy(data, vertices.data(), bytes);
    vb->Unlock();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF202020, 1.0f, 0);
    dev->BeginScene();
    dev->SetVertexDeclaration(decl);
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    // The offset centres the picture and the scale maps it to -1..1, with y negated because screen
    // rows run downwards. The extra 0.5 is Direct3D 9's half-pixel shift: x = 320.5 becomes 0, and
    // x = 0 becomes -320.5 x 2 / 640, about -1.0016.
    D3DXVECTOR4 wlk = {-W / 2.0f - 0.5f, -H / 2.0f - 0.5f, 2.0f / W, -2.0f / H};
    vsTable->SetVector(dev, "g_wlk", &wlk);
    dev->SetTexture(0, texture);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    // The strips share the depth 0.5, so equality has to pass; with a strict LESS a strip would
    // lose the pixels where it overlaps an earlier one.
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Texture and vertex alpha are both full, so the result equals the source colour, yet the
    // blending stage still takes part in the measured work.
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    // The shade mode is set at each 16th strip and alternates: Gouraud at 0, flat at 16, Gouraud
    // at 32. That makes 625 state changes a frame among the 10,000 draws.
    for (int s = 0; s < kStrips; ++s) {
      // The renderer changes some state per polygon header.
      if ((s & 15) == 0) dev->SetRenderState(D3DRS_SHADEMODE, (s & 16) ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
      // The second argument is the first vertex, so strip 10 starts at vertex 60. A strip of n
      // vertices holds n - 2 triangles, here 4.
      dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, (UINT)(s * kStripLength), kStripLength - 2);
    }
    dev->EndScene();
    // The frame is finished when its pixels can be read.
    IDirect3DSurface9* sys = nullptr;
    static IDirect3DSurface9* readBack = nullptr;
    // Created once, during the untimed first frame, and then reused. GetRenderTargetData needs a
    // system-memory surface of the target's size and format, so these values must follow those of
    // the target.
    if (!readBack) dev->CreateOffscreenPlainSurface(1024, 512, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr);
    sys = readBack;
    dev->GetRenderTargetData(surface, sys);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (frame == 0) continue;  // the first frame links the programs
    total += ms;
    if (ms < best) best = ms;
  }
  double mean = total / kFrames;
  printf("d3d9 strips: %d strips of %d vertices, %d frames\n", kStrips, kStripLength, kFrames);
  printf("  frame time: mean %.2f ms, best %.2f ms\n", mean, best);
  // Derived from the mean, so the upload, clear and read-back count too: a 10 ms frame gives
  // 1,000,000 draws per second.
  printf("  draws per second: %.0f\n", kStrips / (mean / 1000.0));
  dev->SetRenderTarget(0, nullptr);
  return 0;
}
