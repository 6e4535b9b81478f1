// A window with the program's Direct3D device on it, and reading back what
// was drawn into the back buffer.
#pragma once
#include <windows.h>
#include <d3d9.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "video/d3d9.h"
#include "video/screenshot.h"

namespace presenttest {

inline LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Pixels 0xAARRGGBB, rows of `width`.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x] & 0xFFFFFF; }
};

// The back buffer as it was last drawn (the layer keeps it after Present).
inline Image ReadBackBuffer(IDirect3DDevice9* dev) {
    Image img;
    IDirect3DSurface9* bb = nullptr;
    if (FAILED(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb)) || !bb) return img;
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    IDirect3DSurface9* sys = nullptr;
    if (SUCCEEDED(dev->CreateOffscreenPlainSurface(desc.Width, desc.Height, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys,
                                                   nullptr)) &&
        SUCCEEDED(dev->GetRenderTargetData(bb, sys))) {
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
            img.width = (int)desc.Width;
            img.height = (int)desc.Height;
            img.pixels.resize((size_t)img.width * img.height);
            for (int y = 0; y < img.height; ++y)
                memcpy(&img.pixels[(size_t)y * img.width], (uint8_t*)lr.pBits + (size_t)y * lr.Pitch, img.width * 4);
            sys->UnlockRect();
        }
    }
    if (sys) sys->Release();
    bb->Release();
    return img;
}

// Saves an image for a person to look at, as "<name>.bmp" in the working
// directory of the test (the screenshot writer's format).
inline void SaveForViewing(const Image& img, const std::string& name) {
    if (img.pixels.empty()) return;
    std::vector<uint8_t> row((img.width * 3 + 3) & ~3);
    FILE* f = fopen((name + ".bmp").c_str(), "wb");
    if (!f) return;
    uint32_t stride = (uint32_t)row.size(), bytes = stride * img.height;
    uint8_t h[54] = {'B', 'M'};
    auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) h[at + i] = (uint8_t)(v >> (8 * i));
    };
    put(2, bytes + 54, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, img.width, 4);
    put(22, img.height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bytes, 4);
    fwrite(h, 1, 54, f);
    for (int y = img.height - 1; y >= 0; --y) {
        for (int x = 0; x < img.width; ++x) {
            uint32_t p = img.pixels[(size_t)y * img.width + x];
            row[3 * x] = (uint8_t)p;
            row[3 * x + 1] = (uint8_t)(p >> 8);
            row[3 * x + 2] = (uint8_t)(p >> 16);
        }
        fwrite(row.data(), 1, row.size(), f);
    }
    fclose(f);
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "ZkPresentTest";
        RegisterClassExA(&wc);
        // A client area of 640 x 480, as the output window has.
        int w = 640 + 2 * GetSystemMetrics(SM_CXDLGFRAME);
        int h = 480 + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
        window = CreateWindowExA(0, "ZkPresentTest", "test", WS_CAPTION, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        D3D9::ResetGlobals();
        mode = {640, 480, 32, 1, 0, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
        ASSERT_EQ(D3D9::Uruchom(window, &mode), 0);
        dev = D3D9::GetDevice();
    }
    void TearDown() override {
        D3D9::Release();
        if (window) DestroyWindow(window);
    }
    // Clears the back buffer, runs `draw` inside a scene and presents.
    template <class F>
    void Frame(D3DCOLOR clear, F draw) {
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        draw();
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }

    HWND window = nullptr;
    D3D9::DisplayMode mode{};
    IDirect3DDevice9* dev = nullptr;
};

}  // namespace presenttest
