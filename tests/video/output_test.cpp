// The output module headless: the window and its keys, display-mode
// changes that follow the video registers through the register write path,
// the Direct3D device's start-up checks, the on-screen text, and the picture
// of a frame buffer a guest program draws in video memory.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "pvr/modechange.h"
#include "sh4/sh4.h"
#include "video/d3d9.h"
#include "video/menu.h"
#include "video/output.h"

using HOLLY::g_Output;

namespace {

std::string Chain() { return ErrorChain::Get().CStr(); }

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zp::d3d::SetAdapterLimits({});
    g_MainConfig.fullscreen = 0;
    PerfClock::frequency = 10000000;
    PerfClock::now = 1000000;
    ::MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    HOLLY::Reset();
    ASSERT_EQ(HOLLY::Przygotuj(), 0);
    chainBefore = Chain();
  }
  void TearDown() override {
    HOLLY::Release();
    zp::d3d::SetAdapterLimits({});
  }
  void Start() { ASSERT_EQ(HOLLY::Uruchom(nullptr), 0) << Chain(); }
  // Guest writes through the register write path, at the P2 address.
  static void W32(uint32_t address, uint32_t v) { ::MMAP::Write32(0xA0000000 | address, v); }
  std::string NewChain() { return Chain().substr(0, Chain().size() - chainBefore.size()); }
  std::string chainBefore;
};

TEST_F(OutputTest, StartMakesTheWindowTheDeviceAndTheFirstMode) {
  Start();
  ASSERT_NE(HOLLY::GetWindow(), nullptr);
  char title[64] = {};
  GetWindowTextA(HOLLY::GetWindow(), title, sizeof(title));
  EXPECT_STREQ(title, "Zelkora - PVR");
  RECT rc;
  GetClientRect(HOLLY::GetWindow(), &rc);
  EXPECT_EQ(rc.right - rc.left, 640);
  EXPECT_EQ(rc.bottom - rc.top, 480);
  EXPECT_EQ(g_Output.visible, 1);
  ASSERT_NE(D3D9::GetDevice(), nullptr);
  EXPECT_EQ(g_Output.mode.backBufferFormat, D3DFMT_X8R8G8B8);
  // 640 x 480 uses 1024 x 512 textures, the render targets too.
  EXPECT_EQ(g_Output.textureWidth, 1024);
  EXPECT_EQ(g_Output.textureHeight, 512);
  D3DSURFACE_DESC d;
  ASSERT_NE(HOLLY::PVR::GetDepthStencil(), nullptr);
  HOLLY::PVR::GetDepthStencil()->GetDesc(&d);
  EXPECT_EQ(d.Format, D3DFMT_D24S8);
  EXPECT_EQ(d.Width, 1024u);
  EXPECT_EQ(HOLLY::PVR::GetViewport().Width, 640u);
}

// The quad takes its texture coordinates from the texture size of the mode
// being set, never from the previous one (or none at the first call).
TEST_F(OutputTest, TheQuadUsesTheNewTextureSize) {
  Start();
  auto corner = [] {
    void* data = nullptr;
    EXPECT_EQ(g_Output.quad->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    float uv[2];
    memcpy(uv, (const uint8_t*)data + 24 + 16, 8);  // vertex 2: (W, H; U, V)
    g_Output.quad->Unlock();
    return std::pair<float, float>(uv[0], uv[1]);
  };
  auto [u, v] = corner();
  EXPECT_FLOAT_EQ(u, 640.0f / 1024.0f);
  EXPECT_FLOAT_EQ(v, 480.0f / 512.0f);
  W32(HOLLY::FB_R_SIZE, (239u << 10) | 159);  // 320 x 240 in 565
  W32(HOLLY::FB_R_CTRL, 5);
  EXPECT_EQ(g_Output.textureWidth, 512);
  EXPECT_EQ(g_Output.textureHeight, 256);
  std::tie(u, v) = corner();
  EXPECT_FLOAT_EQ(u, 320.0f / 512.0f);
  EXPECT_FLOAT_EQ(v, 240.0f / 256.0f);
}

TEST_F(OutputTest, DisplayModeFollowsTheVideoRegisters) {
  Start();
  struct Case {
    uint32_t size, ctrl, spg;
    int32_t width, height, depth, skip;
  } cases[] = {
      {(239u << 10) | 319, 0x05, 0x000, 640, 240, 1, 0},        // 16-bit, 320 words a line
      {(239u << 10) | 319, 0x05, 0x010, 640, 480, 1, 0},        // interlaced: doubled
      {(237u << 10) | 319, 0x05, 0x000, 640, 240, 1, 0},        // 238 lines show as 240
      {(489u << 10) | 319, 0x05, 0x000, 640, 490, 1, 0},        // 490 stays
      {(479u << 10) | 479, 0x09, 0x000, 640, 480, 2, 0},        // 24-bit packed: 480 words x 4/3
      {(479u << 10) | 639, 0x0D, 0x000, 640, 480, 3, 0},        // 32-bit
      {(1u << 20) | (479u << 10) | 319, 0x05, 0x000, 640, 480, 1, 0},  // modulo 1: no gap
      {(161u << 20) | (479u << 10) | 319, 0x01, 0x000, 640, 480, 0, 640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    W32(HOLLY::SPG_CONTROL, c.spg);
    W32(HOLLY::FB_R_SIZE, c.size);
    W32(HOLLY::FB_R_CTRL, c.ctrl);
    EXPECT_EQ(g_Output.pictureWidth, c.width);
    EXPECT_EQ(g_Output.pictureHeight, c.height);
    EXPECT_EQ(g_Output.depthMode, c.depth);
    EXPECT_EQ(g_Output.rowSkip, c.skip);
    D3DSURFACE_DESC d;
    g_Output.texture->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, c.depth == 0 ? D3DFMT_X1R5G5B5 : c.depth == 1 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    EXPECT_EQ((int32_t)d.Width, c.width > 512 ? 1024 : 512);
    EXPECT_EQ(HOLLY::PVR::GetViewport().Height, (DWORD)c.height);
  }
  // The same geometry again re-creates nothing.
  IDirect3DTexture9* before = g_Output.texture;
  g_Output.modeChanged = 0;
  W32(HOLLY::FB_R_CTRL, 0x01);
  EXPECT_EQ(g_Output.texture, before);
  EXPECT_EQ(g_Output.modeChanged, 0);
  // With the display disabled only the pixel clock follows.
  W32(HOLLY::FB_R_CTRL, 0x04);
  W32(HOLLY::FB_R_SIZE, (239u << 10) | 159);
  EXPECT_EQ(g_Output.pictureWidth, 640);
  EXPECT_EQ(g_Output.texture, before);
  // 320 x 240 uses 512 x 256 textures.
  W32(HOLLY::FB_R_CTRL, 0x05);
  EXPECT_EQ(g_Output.pictureWidth, 320);
  EXPECT_EQ(g_Output.textureWidth, 512);
  EXPECT_EQ(g_Output.textureHeight, 256);
  EXPECT_EQ(g_Output.modeChanged, 1);
}

TEST_F(OutputTest, KeysReachTheModule) {
  Start();
  HWND w = HOLLY::GetWindow();
  auto key = [w](WPARAM vk) {
    PostMessageA(w, WM_KEYDOWN, vk, 1);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  };
  key(VK_F12);
  EXPECT_TRUE(MENU::IsOpen());
  EXPECT_EQ(g_Output.screenshotRequest, 0);
  key(VK_F11);
  EXPECT_EQ(g_Output.screenshotRequest, 1);
  EXPECT_TRUE(MENU::IsOpen());  // F11 does not reach the menu
  key(VK_ESCAPE);
  EXPECT_EQ(MENU::GetState(), MENU::CLOSING);  // the panel shrinks over a third of a second
  key('A');
  EXPECT_EQ(MENU::GetState(), MENU::CLOSING);
  // F11 stays pending until a frame takes it.
  EXPECT_EQ(g_Output.screenshotRequest, 1);
}

// The render targets are A8R8G8B8: their depth-stencil buffer is matched to
// that format, not to a 16-bit back buffer that 24-bit depth does not pair with.
TEST_F(OutputTest, DepthStencilMatchesTheRenderTargetsFormat) {
  g_Output.mode.windowed = 0;
  g_Output.mode.depth = 16;
  Start();
  EXPECT_EQ(g_Output.mode.backBufferFormat, D3DFMT_R5G6B5);
  ASSERT_NE(HOLLY::PVR::GetDepthStencil(), nullptr);
  D3DSURFACE_DESC d;
  HOLLY::PVR::GetDepthStencil()->GetDesc(&d);
  EXPECT_EQ(d.Format, D3DFMT_D24S8);
}

TEST_F(OutputTest, NoStencilFormatFailsWithItsOwnText) {
  zp::d3d::AdapterLimits limits;
  limits.noStencilFormats = true;
  zp::d3d::SetAdapterLimits(limits);
  EXPECT_EQ(HOLLY::Uruchom(nullptr), ERR_SYSTEM);
  EXPECT_NE(Chain().find("HOLLY/PVR.NowyTryb: No depth-stencil format with a stencil buffer is available."),
            std::string::npos)
      << Chain();
  EXPECT_NE(Chain().find("HOLLY.NowyTryb"), std::string::npos);
}

struct StartCase {
  const char* name;
  zp::d3d::AdapterLimits limits;
  int32_t windowed, depth;
  int32_t result;
  const char* items;  // expected at the front of the chain
  bool device;
};

class D3D9StartTest : public OutputTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(D3D9StartTest, CapabilityAndFormatChecks) {
  const StartCase& c = GetParam();
  zp::d3d::SetAdapterLimits(c.limits);
  WNDCLASSEXA wc;
  memset(&wc, 0, sizeof(wc));
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZkD3D9Start";
  RegisterClassExA(&wc);
  HWND w = CreateWindowExA(0, "ZkD3D9Start", "t", WS_CAPTION, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  D3D9::DisplayMode mode = {640, 480, c.depth, c.windowed, 0, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
  EXPECT_EQ(D3D9::Uruchom(w, &mode), c.result);
  EXPECT_EQ(D3D9::GetDevice() != nullptr, c.device);
  if (c.items) EXPECT_EQ(NewChain().rfind(c.items, 0), 0u) << NewChain();
  D3D9::Release();
  D3D9::Release();  // twice is harmless
  EXPECT_EQ(D3D9::GetDevice(), nullptr);
  DestroyWindow(w);
}

zp::d3d::AdapterLimits Ps(DWORD v) {
  zp::d3d::AdapterLimits l;
  l.pixelShaderVersion = v;
  return l;
}
zp::d3d::AdapterLimits NoBackBuffers() {
  zp::d3d::AdapterLimits l;
  l.noBackBufferFormats = true;
  return l;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, D3D9StartTest,
    ::testing::Values(
        StartCase{"windowed", {}, 1, 32, 0, nullptr, true},
        StartCase{"pixelShader13", Ps(D3DPS_VERSION(1, 3)), 1, 32, ERR_SYSTEM,
                  "D3D9.Uruchom: Pixel Shader 1.4 or higher is required.", false},
        StartCase{"depth24", {}, 0, 24, ERR_DATA,
                  "D3D9.Uruchom: Unable to setup conforming graphics mode. -> D3D9.DobierzTryb", false},
        StartCase{"fullscreenNoFormat", NoBackBuffers(), 0, 32, ERR_DIRECT3D,
                  "D3D9.Uruchom/CreateDevice: D3DERR_INVALIDCALL (Invalid call)", false},
        StartCase{"windowedNoFormat", NoBackBuffers(), 1, 32, 0, nullptr, true}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST_F(OutputTest, SceneSemaphoreIsACountOfOne) {
  Start();
  ASSERT_EQ(D3D9::OtworzScene(INFINITE), 1);
  int32_t other = -5;
  std::thread t([&] { other = D3D9::OtworzScene(0); });
  t.join();
  EXPECT_EQ(other, 0);
  EXPECT_EQ(D3D9::ZamknijScene(), 0);
  std::thread u([&] {
    other = D3D9::OtworzScene(0);
    D3D9::ZamknijScene();
  });
  u.join();
  EXPECT_EQ(other, 1);
}

TEST_F(OutputTest, ScreenFontAtlasAndMeasures) {
  Start();
  struct {
    int32_t points, atlas;
  } sizes[] = {{12, 256}, {21, 512}, {41, 1024}};
  for (auto s : sizes) {
    ScreenFont f("Arial", s.points, 0);
    ASSERT_EQ(f.Create(D3D9::GetDevice()), 0);
    EXPECT_EQ(f.width, s.atlas);
    f.Destroy();
  }
  ScreenFont bad;
  EXPECT_EQ(bad.Create(D3D9::GetDevice()), ERR_INTERNAL);
  ScreenFont& f = HOLLY::g_StatusFont;
  int32_t h1 = f.MeasureHeight("Jj", 1.0f), h2 = f.MeasureHeight("Jj", 2.0f), h3 = f.MeasureHeight("Jjjjjj", 3.0f);
  ASSERT_GT(h1, 0);
  // Each glyph is scaled once, however many there are.
  EXPECT_NEAR(h2, 2 * h1, 1);
  EXPECT_NEAR(h3, 3 * h1, 1);
  EXPECT_NEAR(f.MeasureHeight("A\nB", 1.0f), 2 * f.MeasureHeight("A", 1.0f), 1);
  int32_t a = f.MeasureWidth("A", 1.0f), spaceB = f.MeasureWidth(" B", 1.0f);
  EXPECT_EQ(f.MeasureWidth("A\nB", 1.0f), std::max(a, spaceB));
  EXPECT_EQ(f.MeasureWidth(std::string("\x01\x7f\x80", 3).c_str(), 1.0f), 3 * f.MeasureWidth(" ", 1.0f));
  EXPECT_EQ(f.MeasureWidth("", 1.0f), 0);
  // Texels: intensity 255 is opaque white, 15 clear.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(f.atlas->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  int opaque = 0, other = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      uint16_t t = ((const uint16_t*)((const uint8_t*)lr.pBits + y * lr.Pitch))[x];
      if (t == 0xFFFF) ++opaque;
      else if (t != 0 && (t & 0x0FFF) != 0x0FFF) ++other;
    }
  f.atlas->UnlockRect(0);
  EXPECT_GT(opaque, 100);
  EXPECT_EQ(other, 0);
}

// Reads the back buffer as 0xAARRGGBB rows, top first.
std::vector<uint32_t> ReadBackBuffer(int w, int h) {
  IDirect3DDevice9* d = D3D9::GetDevice();
  IDirect3DSurface9 *bb = nullptr, *sys = nullptr;
  EXPECT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
  EXPECT_EQ(d->CreateOffscreenPlainSurface(w, h, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
  EXPECT_EQ(d->GetRenderTargetData(bb, sys), D3D_OK);
  std::vector<uint32_t> out((size_t)w * h);
  D3DLOCKED_RECT lr;
  sys->LockRect(&lr, nullptr, D3DLOCK_READONLY);
  for (int y = 0; y < h; ++y) memcpy(&out[(size_t)y * w], (const uint8_t*)lr.pBits + y * lr.Pitch, (size_t)w * 4);
  sys->UnlockRect();
  sys->Release();
  bb->Release();
  return out;
}

// Draws the picture from video memory over a black back buffer, reads the
// back buffer and presents it.
std::vector<uint32_t> ShowFromVideoMemory() {
  IDirect3DDevice9* d = D3D9::GetDevice();
  EXPECT_EQ(D3D9::OtworzScene(0), 1);
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  EXPECT_EQ(d->BeginScene(), D3D_OK);
  EXPECT_EQ(HOLLY::OdrysujVRAM(), 0) << Chain();
  EXPECT_EQ(d->EndScene(), D3D_OK);
  std::vector<uint32_t> p = ReadBackBuffer(640, 480);
  EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  D3D9::ZamknijScene();
  return p;
}

TEST_F(OutputTest, StatusTextDrawsOverThePicture) {
  Start();
  IDirect3DDevice9* d = D3D9::GetDevice();
  d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(d->BeginScene(), D3D_OK);
  ASSERT_EQ(HOLLY::g_StatusFont.DrawText(10, 10, 0xFFFFFFFF, "MMMM", 1.0f, 0), 0);
  ASSERT_EQ(HOLLY::g_StatusFont.DrawText(10, 100, 0xFFFFFFFF, "", 1.0f, 0), 0);
  ASSERT_EQ(d->EndScene(), D3D_OK);
  std::vector<uint32_t> p = ReadBackBuffer(640, 480);
  int w = HOLLY::g_StatusFont.MeasureWidth("MMMM", 1.0f), h = HOLLY::g_StatusFont.MeasureHeight("MMMM", 1.0f);
  int lit = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool on = (p[(size_t)y * 640 + x] & 0xFFFFFF) != 0;
      bool inBox = x >= 10 && x < 10 + w && y >= 10 && y < 10 + h;
      if (on && inBox) ++lit;
      if (on && !inBox) ++outside;
    }
  EXPECT_GT(lit, 20);
  EXPECT_EQ(outside, 0);
}

// A guest program draws a 320 x 240 RGB565 picture into video memory and
// points the display at it; the frame shown from video memory is that
// picture stretched over the 640 x 480 back buffer.
TEST_F(OutputTest, GuestFrameBufferReachesTheBackBuffer) {
  Start();
  std::FILE* f = std::fopen(ZK_GUEST_DIR "/video_fb.bin", "rb");
  ASSERT_NE(f, nullptr);
  size_t n = std::fread(::MMAP::g_Ram + 0x10000, 1, 0x1000, f);
  std::fclose(f);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(SH4::Przygotuj(0), 0);
  g_Sh4Registers.PC = 0x8C010000;
  g_Sh4RunState.delayCountdown = 0;
  for (int i = 0; i < 1000 && !(GetRunFlags() & RUN_SLEEP); ++i) SH4::RunInterpreter(10000);
  ASSERT_TRUE(GetRunFlags() & RUN_SLEEP);
  ASSERT_EQ(g_Output.pictureWidth, 320);
  ASSERT_EQ(g_Output.pictureHeight, 240);
  std::vector<uint32_t> p = ShowFromVideoMemory();
  // 5 and 6 bits widen to 8 by repeating their top bits, as display hardware does.
  auto expand = [](uint32_t v, int bits) { return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
  int wrong = 0;
  // Each texel covers two by two pixels.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint32_t sx = (uint32_t)x / 2, sy = (uint32_t)y / 2;
      uint32_t r = sx & 31, g = sy & 63, b = (sx >> 3) & 31;
      uint32_t want = 0xFF000000 | expand(r, 5) << 16 | expand(g, 6) << 8 | expand(b, 5);
      if (p[(size_t)y * 640 + x] != want && wrong++ < 5)
        ADD_FAILURE() << x << "," << y << ": " << std::hex << p[(size_t)y * 640 + x] << " want " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// A frame buffer of the back buffer's own size is shown one texel a pixel:
// every row and column of the picture appears once, in its place.
TEST_F(OutputTest, NativeSizeFrameBufferShowsEachRowOnce) {
  Start();
  constexpr int kW = 640, kH = 480;
  constexpr uint32_t kStart = 0x200000;
  // 0888: each pixel holds its own column and row.
  std::vector<uint32_t> fb((size_t)kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) fb[(size_t)y * kW + x] = (uint32_t)x << 12 | (uint32_t)y;
  HOLLY::MMAP::CopyToVram32Path(kStart, fb.data(), (uint32_t)(fb.size() * 4));
  W32(HOLLY::FB_R_SOF1, kStart);
  W32(HOLLY::FB_R_SIZE, (uint32_t)(kH - 1) << 10 | (kW - 1));
  W32(HOLLY::FB_R_CTRL, 0x0D);
  ASSERT_EQ(g_Output.pictureWidth, kW);
  ASSERT_EQ(g_Output.pictureHeight, kH);
  ASSERT_EQ(g_Output.depthMode, 3);
  std::vector<uint32_t> p = ShowFromVideoMemory();
  std::vector<int> shown(kH, 0);
  int wrong = 0;
  for (int y = 0; y < kH; ++y) {
    uint32_t row = p[(size_t)y * kW] & 0xFFF;
    if (row < (uint32_t)kH) ++shown[row];
    for (int x = 0; x < kW; ++x) {
      uint32_t got = p[(size_t)y * kW + x] & 0xFFFFFF, want = fb[(size_t)y * kW + x];
      if (got != want && wrong++ < 5)
        ADD_FAILURE() << x << "," << y << ": column " << (got >> 12) << " row " << (got & 0xFFF);
    }
  }
  EXPECT_EQ(wrong, 0);
  for (int row = 0; row < kH; ++row) EXPECT_EQ(shown[row], 1) << "picture row " << row;
}

}  // namespace
