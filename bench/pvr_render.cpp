// Frames per second of the renderer on the device: a scene of 5,000 textured
// quads (two triangles each, 16 x 16 twiddled RGB 565 textures from 64
// addresses) parsed by the Tile Accelerator once and drawn by the render
// thread again and again. Runs headless on the offscreen video driver.
#include <windows.h>
#include <d3d9.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "pvr/displaylist.h"
#include "pvr/modechange.h"
#include "pvr/renderer.h"
#include "pvr/ta.h"
#include "video/d3d9.h"

namespace {

// Copies the bit pattern rather than converting the value: F(1) is 0x3F800000.
uint32_t F(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

void W32(uint32_t address, uint32_t v) { MMAP::Write32(0xA0000000 | address, v); }

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    // Has to happen before the window is made; a driver already chosen in the environment is kept.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    namespace fs = std::filesystem;
    // The shader sources are put in the working directory when absent; files already there stay as
    // they are.
    for (const char* name : {"VS.hlsl", "PS.hlsl"})
        if (!fs::exists(name)) fs::copy_file(fs::path(ZK_SOURCE_DIR) / "tools" / "rundir" / name, name);
    g_MainConfig.region = 0;
    PerfClock::frequency = 10000000;
    MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    HOLLY::Reset();
    if (HOLLY::Przygotuj()) return 1;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "ZkPvrBench";
    RegisterClassExA(&wc);
    HWND window = CreateWindowExA(0, "ZkPvrBench", "bench", WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                  nullptr);
    D3D9::ResetGlobals();
    D3D9::DisplayMode mode = {640, 480, 32, 1, 0, D3DFMT_UNKNOWN, D3DFMT_UNKNOWN};
    if (D3D9::Uruchom(window, &mode) || HOLLY::PVR::Uruchom()) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    D3D9::OtworzScene(INFINITE);
    HOLLY::PVR::NowyTryb(&mode, 640, 480);
    D3D9::ZamknijScene();

    std::vector<uint16_t> tex(256);
    // A 16 x 16 texture of 16-bit texels is 512 bytes, so the 64 textures fill 0x100000 to
    // 0x107FFF without gaps.
    for (int t = 0; t < 64; ++t) {
        for (int i = 0; i < 256; ++i) tex[i] = uint16_t(i * 97 + t * 1234);
        HOLLY::MMAP::CopyToVram64Path(0x100000 + t * 512, tex.data(), 512);
    }
    W32(HOLLY::TA_OL_BASE, 0x00050000);
    W32(HOLLY::TA_ISP_BASE, 0x00100000);
    W32(HOLLY::TA_GLOB_TILE_CLIP, 0x000E0013);
    W32(HOLLY::TA_ALLOC_CTRL, 0x00022222);
    // Follows the base, clip and allocation registers, since list initialisation starts from their
    // values.
    W32(HOLLY::TA_LIST_INIT, 0x80000000);
    std::vector<uint32_t> s;
    // Pads each parameter with zeros to 8 words, the 32-byte unit of the Tile Accelerator. A list
    // of more than 8 words would be cut off.
    auto add8 = [&](std::initializer_list<uint32_t> w) {
        size_t start = s.size();
        s.insert(s.end(), w);
        s.resize(start + 8, 0);
    };
    for (int q = 0; q < 5000; ++q) {
        // The texture address is held in units of 8 bytes: 0x100000 becomes 0x20000 and the next
        // texture is 0x40 further on. Quad 64 uses the texture of quad 0 again.
        uint32_t tcw = (1u << 27) | ((0x100000 + (q % 64) * 512) >> 3);
        uint32_t tsp = (2u << 22) | (1u << 29) | (1u << 3) | 1u | (1u << 6) | (1u << 13);
        add8({0x80000000u | 0x0A, 0x80000000u, tsp, tcw});
        // With a side of 40 the quads end at x = 639 and y = 479 at most, so they stay within the
        // picture. Depths run from 1.00 to 1.99 and repeat after 100 quads.
        float x = float((q * 37) % 600), y = float((q * 53) % 440), z = 1.0f + float(q % 100) * 0.01f;
        add8({0xE0000000u, F(x), F(y), F(z), F(0), F(0), 0xFFFFFFFF, 0});
        add8({0xE0000000u, F(x + 40), F(y), F(z), F(1), F(0), 0xFFFFFFFF, 0});
        add8({0xE0000000u, F(x), F(y + 40), F(z), F(0), F(1), 0xFFFFFFFF, 0});
        // 0xF where the others have 0xE: the extra bit ends the strip, so four vertices give two
        // triangles and the next quad starts afresh.
        add8({0xF0000000u, F(x + 40), F(y + 40), F(z), F(1), F(1), 0xFFFFFFFF, 0});
    }
    // Eight zero words, the end-of-list parameter.
    add8({0});
    HOLLY::TA::ProcessParameters(s.data(), int32_t(s.size()));
    W32(HOLLY::PARAM_BASE, 0x00100000);
    W32(HOLLY::FB_W_SOF1, 0x00200000);
    // The upper half holds the last column and the lower half the first, giving 0 to 639.
    W32(HOLLY::FB_X_CLIP, 639u << 16);
    W32(HOLLY::FB_Y_CLIP, 479u << 16);

    auto frame = [&] {
        // The marker must be set before the render starts. Left over from the previous frame, the
        // done value would end the wait at once; set afterwards, the marker could overwrite a
        // completion and the loop would never end.
        __atomic_store_n(&HOLLY::PVR::RenderCountdown, -1, __ATOMIC_SEQ_CST);
        W32(HOLLY::STARTRENDER, 1);
        while (__atomic_load_n(&HOLLY::PVR::RenderCountdown, __ATOMIC_SEQ_CST) != HOLLY::PVR::RENDER_DONE_DELAY)
            std::this_thread::yield();
    };
    frame();  // textures built, buffers sized
    auto t0 = std::chrono::steady_clock::now();
    // The parameters were parsed once above, so a timed frame covers starting the render, drawing
    // and noticing that it is done, without parsing.
    for (int i = 0; i < frames; ++i) frame();
    double s_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("pvr_render: %d frames of 5000 textured quads in %.3f s: %.1f frames/s, %.2f ms a frame\n", frames, s_,
                frames / s_, 1000.0 * s_ / frames);
    // Rendering stops before the device it draws with is released, and the window is destroyed
    // after the device.
    HOLLY::PVR::Stop();
    D3D9::Release();
    DestroyWindow(window);
    HOLLY::Release();
    return 0;
}
