// The renderer on the device for tests: a window, the Direct3D layer and the
// render thread started, parameters sent through the Tile Accelerator, and
// the frame read back from the render target keyed by FB_W_SOF1.
#pragma once
#include <windows.h>
#include <d3d9.h>

#include <chrono>
#include <thread>

#include "../ta/ta_fixture.h"
#include "baseline.h"
#include "pvr/renderer.h"
#include "pvr/modechange.h"
#include "pvr/texcache.h"
#include "pvr/texconv.h"
#include "video/d3d9.h"

namespace pvrdraw {

using namespace tatest;

// One quad as a strip of four 8-word vertices with a packed colour, corners
// (x0, y0), (x1, y0), (x0, y1), (x1, y1) at depth z. With PCW bit 3
// (textured) words 4 and 5 carry u, v from (0, 0) to (u1, v1) and word 7 the
// offset colour of the left and of the right edge; untextured, those words
// are 0. The defaults: an opaque polygon drawn always, without fog, ONE/ZERO,
// over the whole 640 x 480 frame.
struct Quad {
    uint32_t pcw = POLYGON | ListType(0);
    uint32_t isp = 7u << 29;
    uint32_t tsp = (2u << 22) | (1u << 29);
    uint32_t tcw = 0;
    float x0 = 0, y0 = 0, x1 = 640, y1 = 480;
    float z = 1;
    uint32_t argb = 0xFFFFFFFF;
    float u1 = 1, v1 = 1;
    uint32_t offsetLeft = 0, offsetRight = 0;
};

inline void AddQuad(Stream& s, const Quad& q) {
    const bool textured = q.pcw & 8;
    s.Add8({q.pcw, q.isp, q.tsp, q.tcw});
    auto vertex = [&](uint32_t type, float x, float y, float u, float v, uint32_t offset) {
        if (textured) s.Add8({type, F(x), F(y), F(q.z), F(u), F(v), q.argb, offset});
        else s.Add8({type, F(x), F(y), F(q.z), 0, 0, q.argb});
    };
    vertex(VERTEX, q.x0, q.y0, 0, 0, q.offsetLeft);
    vertex(VERTEX, q.x1, q.y0, q.u1, 0, q.offsetRight);
    vertex(VERTEX, q.x0, q.y1, 0, q.v1, q.offsetLeft);
    vertex(VERTEX_EOS, q.x1, q.y1, q.u1, q.v1, q.offsetRight);
}

inline LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

class PvrDrawTest : public TaTest {
protected:
    void SetUp() override {
        TaTest::SetUp();
        // The shader texts lie in the test's working directory (the build puts
        // them there); tests of this program run in parallel and only read them.
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ZkPvrDrawTest";
        RegisterClassExA(&wc);
        window = CreateWindowExA(0, "ZkPvrDrawTest", "test", WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
        D3D9::ResetGlobals();
        mode = {640, 480, 32, 1, 0, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
        ASSERT_EQ(D3D9::Uruchom(window, &mode), 0);
        HOLLY::PVR::Reset();
        ASSERT_EQ(HOLLY::PVR::Uruchom(), 0);
        ASSERT_EQ(D3D9::OtworzScene(INFINITE), 1);
        ASSERT_EQ(HOLLY::PVR::NowyTryb(&mode, 640, 480), 0);
        ASSERT_EQ(D3D9::ZamknijScene(), 0);
        W32(HOLLY::FB_X_CLIP, 639u << 16);
        W32(HOLLY::FB_Y_CLIP, 479u << 16);
        W32(HOLLY::VO_BORDER_COL, 0x000000FF);
        W32(HOLLY::ISP_BACKGND_T, 0);
    }
    void TearDown() override {
        HOLLY::PVR::Stop();
        D3D9::Release();
        if (window) DestroyWindow(window);
        TaTest::TearDown();
    }

    // Renders the display list keyed by the parser's base into the target
    // at FB_W_SOF1 and returns its pixels (0xAARRGGBB, rows of `width`).
    std::vector<uint32_t> Render(uint32_t fbWSof1 = 0x00200000) {
        StartFrame(fbWSof1);
        WaitForFrame();
        return ReadBack(fbWSof1);
    }
    // A new list built from the stream (TA_LIST_INIT, then 32-byte bursts),
    // rendered as Render does; empty when no slot took the list.
    std::vector<uint32_t> RenderStream(const Stream& s, uint32_t fbWSof1 = 0x00200000) {
        if (!StartList()) {
            ADD_FAILURE() << "TA_LIST_INIT gave no display list";
            return {};
        }
        SendBursts(s.w);
        return Render(fbWSof1);
    }
    // The STARTRENDER write of Render, and the wait for its frame's end.
    void StartFrame(uint32_t fbWSof1, uint32_t paramBase = 0x00100000) {
        __atomic_store_n(&HOLLY::PVR::RenderCountdown, -1, __ATOMIC_SEQ_CST);
        W32(HOLLY::PARAM_BASE, paramBase);
        W32(HOLLY::FB_W_SOF1, fbWSof1);
        W32(HOLLY::STARTRENDER, 1);
    }
    void WaitForFrame() {
        for (int i = 0; i < 5000; ++i) {
            if (__atomic_load_n(&HOLLY::PVR::RenderCountdown, __ATOMIC_SEQ_CST) == HOLLY::PVR::RENDER_DONE_DELAY) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(HOLLY::PVR::RenderCountdown, HOLLY::PVR::RENDER_DONE_DELAY);
    }
    // The pixels of the render target keyed by fbWSof1 (empty when none).
    std::vector<uint32_t> ReadBack(uint32_t fbWSof1) {
        std::vector<uint32_t> pixels;
        HOLLY::PVR::RenderTarget* t = HOLLY::PVR::FindRenderTarget(fbWSof1);
        if (!t || !t->surface) return pixels;
        D3DSURFACE_DESC desc;
        t->surface->GetDesc(&desc);
        width = int(desc.Width);
        IDirect3DDevice9* dev = D3D9::GetDevice();
        IDirect3DSurface9* sys = nullptr;
        EXPECT_EQ(D3D9::OtworzScene(INFINITE), 1);
        EXPECT_EQ(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys,
                                                  nullptr), D3D_OK);
        EXPECT_EQ(dev->GetRenderTargetData(t->surface, sys), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        pixels.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                        desc.Width * 4);
        sys->UnlockRect();
        sys->Release();
        D3D9::ZamknijScene();
        return pixels;
    }
    uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * width + x] & 0xFFFFFF; }

    static constexpr uint32_t ISP_ALWAYS = 7u << 29;
    static constexpr uint32_t TSP_NO_FOG = 2u << 22;
    static constexpr uint32_t TSP_ONE_ZERO = 1u << 29;

    HWND window = nullptr;
    D3D9::DisplayMode mode{};
    int width = 0;
};

}  // namespace pvrdraw
