/*
 * Runs the thread that turns display lists into pictures. StartRender claims a list and releases a
 * semaphore; the thread wakes in Watek, and RenderFrame picks a target, holds the list, has
 * Wygeneruj upload the vertices and draw, then arms a countdown. CountDownRender, fed with
 * instruction counts, runs that down and raises the render-done interrupt. The threads meet in
 * atomics (dirty bits, countdown), in the lock around the target order and in the display lists'
 * claim and hold calls. Uruchom builds the device objects before it starts the thread, and Stop
 * ends the thread before releasing them.
 */
#include "pvr/renderer.h"

#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/errors.h"
#include "base/lrulist.h"
#include "base/text.h"
#include "base/workerthread.h"
#include "core/holly/holly.h"
#include "core/shell/zelkora.h"
#include "pvr/displaylist.h"
#include "pvr/framemath.h"
#include "pvr/modechange.h"
#include "pvr/ps.h"
#include "pvr/render_internal.h"
#include "pvr/texcache.h"
#include "pvr/vs.h"
#include "video/d3d9.h"

namespace HOLLY::PVR {

RendererOptions g_RendererOptions;
RenderTarget g_RenderTargets[RENDER_TARGET_COUNT];
// Instructions left until the render-done interrupt; negative means none is due.
int32_t RenderCountdown = -1;
int32_t RenderCount = 0;

namespace {

// Both bits start set so that the first frame loads the palette and the fog table.
uint32_t dirty = DIRTY_PALETTE | DIRTY_FOG;

// The render targets in order of use; the render thread picks one for each
// frame and the presenter looks one up, so the order is kept under a lock.
struct TargetOrder {
    LruList lru;
    std::mutex lock;
    TargetOrder() { lru.Init(RENDER_TARGET_COUNT); }
};
TargetOrder targets;

WorkerThread renderThread;

// Device objects of the renderer.
struct Device {
    IDirect3DDevice9* device;
    IDirect3DTexture9* fog;  // 128 x 1 L8
    HRESULT result;
};
Device d{};
std::vector<SortEntry> sortArray(MAX_HEADERS);
// Copy positions of the frame's vertex buffers, by format.
int32_t copyPosition[HOST_FORMAT_COUNT];

template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

int32_t Fail(const RefString& context, HRESULT hr) { return D3D9::Fail("HOLLY/PVR", context, hr); }

// Colours and density are read anew each frame; only the upload of the 128-entry table waits for
// DIRTY_FOG.
void FogSetUp(IDirect3DDevice9* dev) {
    float minimum[4], maximum[4], table[4], vertex[4];
    ColourOf(Reg(FOG_CLAMP_MIN), minimum);
    ColourOf(Reg(FOG_CLAMP_MAX), maximum);
    PS::SetClampColours(FogDensity(Reg(FOG_DENSITY)), minimum, maximum);
    ColourOf(Reg(FOG_COL_RAM), table, true);
    ColourOf(Reg(FOG_COL_VERT), vertex, true);
    PS::SetFogColours(table, vertex);
}

int32_t ZaladujMgle(IDirect3DDevice9* dev) {
    FogSetUp(dev);
    // The bit is taken before the registers are read, so a table write that marks it during the
    // copy is picked up by the next frame.
    if (TakeDirty(DIRTY_FOG) && d.fog) {
        D3DLOCKED_RECT lr;
        d.result = d.fog->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD);
        if (FAILED(d.result)) return Fail("ZaladujMgle/LockRect", d.result);
        uint8_t* out = static_cast<uint8_t*>(lr.pBits);
        // The texture keeps bits 8-15 of each entry: 0xA1B2 is stored as 0xA1.
        for (int32_t i = 0; i < 128; ++i) out[i] = uint8_t(Reg(FOG_TABLE + 4 * i) >> 8);
        d.result = d.fog->UnlockRect(0);
        if (FAILED(d.result)) return Fail("ZaladujMgle/UnlockRect", d.result);
    }
    // Bound again each frame because Wygeneruj unbinds stages 0 to 2 at its end.
    d.result = dev->SetTexture(2, d.fog);
    if (FAILED(d.result)) return Fail("Wygeneruj/SetTexture", d.result);
    dev->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(2, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(2, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    dev->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(2, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    return 0;
}

// Host vertices of the headers into one dynamic buffer per format.
int32_t Wierzcholki(DisplayList* list, int32_t headerCount, int32_t* counts) {
    IDirect3DDevice9* dev = d.device;
    // A non-null entry marks a format that has vertices this frame; the copy, unlock and constant
    // steps all go by it.
    uint8_t* locked[HOST_FORMAT_COUNT] = {};
    for (int32_t fmt = 0; fmt < HOST_FORMAT_COUNT; ++fmt) {
        copyPosition[fmt] = 0;
        if (counts[fmt] <= 0) continue;
        if (counts[fmt] > list->bufferCapacity[fmt] || !list->buffers[fmt]) {
            // Half as much again is reserved, so 1000 vertices make room for 1500 and a slowly
            // growing scene does not recreate the buffer each frame.
            int32_t capacity = counts[fmt] * 3 / 2;
            ReleaseObject(list->buffers[fmt]);
            // Cleared together with the buffer, so that after a failed creation the capacity does
            // not claim room that is not there.
            list->bufferCapacity[fmt] = 0;
            d.result = dev->CreateVertexBuffer(UINT(capacity) * UINT(kHostWordsPerFormat[fmt]) * 4,
                                               D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                               &list->buffers[fmt], nullptr);
            if (FAILED(d.result)) {
                Fail(RefString("UtworzBWD3D (") + Text::FormatInt(fmt, 1, ' ') + ")", d.result);
                ErrorChain::Add("HOLLY/PVR", "Wierzcholki");
                return ERR_DIRECT3D;
            }
            list->bufferCapacity[fmt] = capacity;
        }
        void* p = nullptr;
        // Discarding hands out fresh memory while the device may still be reading the last frame's
        // vertices.
        d.result = list->buffers[fmt]->Lock(0, 0, &p, D3DLOCK_DISCARD);
        if (FAILED(d.result)) return Fail("Wierzcholki/Lock", d.result);
        locked[fmt] = static_cast<uint8_t*>(p);
    }
    for (int32_t i = 0; i < headerCount; ++i) {
        PolygonHeader& h = list->headers[i];
        int32_t fmt = h.vertexFormat;
        // Stays -1 for a header skipped below, which marks it as having no vertices in the
        // buffers.
        h.bufferFirst = -1;
        if (h.stripLength == 0 || fmt < 0 || fmt >= HOST_FORMAT_COUNT || !locked[fmt]) continue;
        // Units differ here: n and bufferFirst count vertices, firstVertex counts 32-bit words.
        // With 3 strips of 4 vertices and 10 words a vertex, 12 vertices take 120 words or 480
        // bytes.
        int32_t n = h.stripLength * h.stripCount;
        int32_t words = kHostWordsPerFormat[fmt];
        // Copies stay inside the buffer sized at the frame's start and
        // inside the vertex store; a header beyond them is not drawn (the
        // header itself is the parser's and stays as it is).
        if (copyPosition[fmt] + n > list->bufferCapacity[fmt] || h.firstVertex < 0 ||
            int64_t(h.firstVertex) + int64_t(n) * words > VERTEX_STORE_WORDS)
            continue;
        h.bufferFirst = copyPosition[fmt];
        std::memcpy(locked[fmt] + size_t(copyPosition[fmt]) * words * 4, list->vertexStore + h.firstVertex,
                    size_t(n) * words * 4);
        copyPosition[fmt] += n;
    }
    float wlk[4];
    ScreenMapping(int32_t(g_Frame.viewport.Width), int32_t(g_Frame.viewport.Height), Reg(SCALER_CTL), wlk);
    float scale = DepthScale(list->maxZ);
    D3DXVECTOR4 v = {wlk[0], wlk[1], wlk[2], wlk[3]};
    for (int32_t fmt = 0; fmt < HOST_FORMAT_COUNT; ++fmt) {
        if (!locked[fmt]) continue;
        d.result = list->buffers[fmt]->Unlock();
        if (FAILED(d.result)) return Fail("Wierzcholki/Unlock", d.result);
        if (ID3DXConstantTable* t = VS::GetConstantTable(uint32_t(fmt))) {
            d.result = t->SetVector(dev, "g_wlk", &v);
            if (FAILED(d.result)) return Fail("Wierzcholki/SetVector", d.result);
            d.result = t->SetFloat(dev, "g_skala", scale);
            if (FAILED(d.result)) return Fail("Wierzcholki/SetFloat", d.result);
        }
    }
    return 0;
}

int32_t ZapiszRTT(RenderTarget* target) {
    IDirect3DDevice9* dev = d.device;
    d.result = dev->GetRenderTargetData(target->surface, GetSystemSurface());
    if (FAILED(d.result)) return Fail("ZapiszRTT/GetRenderTargetData", d.result);
    D3DLOCKED_RECT lr;
    IDirect3DSurface9* system = GetSystemSurface();
    d.result = system->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    if (FAILED(d.result)) return Fail("ZapiszRTT/LockRect", d.result);
    uint32_t ctrl = Reg(FB_W_CTRL);
    // Drops bit 24, the flag that sent the target here, and aligns to 4: key 0x1200006 writes from
    // 0x200004.
    uint32_t base = uint32_t(target->key) & 0xFFFFFC;
    // The register counts units of 8 bytes: 160 makes 1280 bytes, a row of 640 16-bit pixels.
    uint32_t stride = (Reg(FB_W_LINESTRIDE) & 0x1FF) * 8;
    uint32_t width = g_Frame.viewport.Width, height = g_Frame.viewport.Height;
    std::vector<uint16_t> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
        bool writes = true;
        for (uint32_t x = 0; x < width && writes; ++x) writes = PackPixel(src[x], ctrl, &row[x]);
        // The packing mode comes from ctrl, read once, so a mode that writes nothing fails on the
        // first pixel and leaves video memory untouched. The break still reaches the unlock.
        if (!writes) break;
        // The copy wraps inside video memory.
        HOLLY::MMAP::CopyToVram64Path(base + y * stride, row.data(), width * 2);
    }
    d.result = system->UnlockRect();
    if (FAILED(d.result)) return Fail("ZapiszRTT/UnlockRect", d.result);
    return 0;
}

// Steps 8-17 of a frame: everything between taking and giving back the scene.
int32_t Wygeneruj(RenderTarget* target, DisplayList* list) {
    FrameState& f = g_Frame;
    IDirect3DDevice9* dev = d.device;
    f.device = dev;
    f.list = list;
    f.viewport = GetViewport();
    // Counts as the frame starts: the parser may go on filling other slots.
    f.headerCount = list->headerCount < MAX_HEADERS ? list->headerCount : MAX_HEADERS;
    // The buffers are sized from this copy, not from counts that may still move.
    int32_t counts[HOST_FORMAT_COUNT];
    for (int32_t fmt = 0; fmt < HOST_FORMAT_COUNT; ++fmt) counts[fmt] = list->vertexCount[fmt];
    f.shadowFlag = g_RendererOptions.shadows != 0 && (Reg(FPU_SHAD_SCALE) & 0x100);
    // A set bit 0 of ISP_FEED_CFG asks for list order, so no sorting is done then.
    f.sortedFlag = g_RendererOptions.sorting != 0 && !(Reg(ISP_FEED_CFG) & 1);
    f.sorted = sortArray.data();
    f.sortedCount = f.sortedFlag ? SortTranslucent(*list, f.headerCount, f.sorted, MAX_HEADERS) : 0;
    if (int32_t r = MT::Rozpocznij(TakeDirty(DIRTY_PALETTE))) return r;
    // Returns up to the check below skip the common clean-up, as there is no open scene to give
    // back yet.
    int32_t open = D3D9::OtworzScene(INFINITE);
    if (open != 1 && open != 0) return open;
    int32_t r = 0;
    IDirect3DSurface9* oldTarget = nullptr;
    IDirect3DSurface9* oldDepth = nullptr;
    // A single pass, left by break on an error, so that success and failure share the releases and
    // ZamknijScene below.
    do {
        // Stage 1 holds a palette, where blending neighbouring entries would give unrelated
        // colours.
        dev->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        dev->SetSamplerState(1, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        dev->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        if ((r = ZaladujMgle(dev))) break;
        if ((r = Wierzcholki(list, f.headerCount, counts))) break;
        f.boundFormat = -1;
        // This getter and the next add a reference, which the releases further down give back.
        d.result = dev->GetRenderTarget(0, &oldTarget);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/GetRenderTarget", d.result); break; }
        d.result = dev->GetDepthStencilSurface(&oldDepth);
        // D3DERR_NOTFOUND means that no depth surface was set and is not an error.
        if (d.result == D3DERR_NOTFOUND) oldDepth = nullptr;
        else if (FAILED(d.result)) { r = Fail("Wygeneruj/GetDepthStencilSurface", d.result); break; }
        d.result = dev->SetRenderTarget(0, target->surface);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetRenderTarget", d.result); break; }
        d.result = dev->SetDepthStencilSurface(GetDepthStencil());
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetDepthStencilSurface", d.result); break; }
        d.result = dev->SetViewport(&f.viewport);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetViewport", d.result); break; }
        d.result = dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                              Reg(VO_BORDER_COL) | 0xFF000000u, 1.0f, 0);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/Clear", d.result); break; }
        d.result = dev->BeginScene();
        if (FAILED(d.result)) { r = Fail("Wygeneruj/BeginScene", d.result); break; }
        uint32_t xc = Reg(FB_X_CLIP), yc = Reg(FB_Y_CLIP);
        // FB_X_CLIP / FB_Y_CLIP maxima are the last pixels written; the
        // scissor's right and bottom edges are exclusive.
        f.frameClip[0] = int32_t(xc & 0x7FF);
        f.frameClip[2] = int32_t((xc >> 16) & 0x7FF) + 1;
        f.frameClip[1] = int32_t(yc & 0x3FF);
        f.frameClip[3] = int32_t((yc >> 16) & 0x3FF) + 1;
        std::memcpy(f.scissor, f.frameClip, sizeof f.scissor);
        RECT rc = {f.frameClip[0], f.frameClip[1], f.frameClip[2], f.frameClip[3]};
        d.result = dev->SetScissorRect(&rc);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetScissorRect", d.result); break; }
        d.result = dev->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetRenderState", d.result); break; }
        if (g_RendererOptions.wireframe) dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        r = DrawLists();
        // Restored before r is tested, so a failed list does not leave the device in wireframe.
        if (g_RendererOptions.wireframe) dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        if (r) break;
        d.result = dev->EndScene();
        if (FAILED(d.result)) { r = Fail("Wygeneruj/EndScene", d.result); break; }
        d.result = dev->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetRenderState 2", d.result); break; }
        if (oldDepth) {
            d.result = dev->SetDepthStencilSurface(oldDepth);
            // Released and nulled before the result is tested, so the shared clean-up does not
            // release it twice.
            ReleaseObject(oldDepth);
            if (FAILED(d.result)) { r = Fail("Wygeneruj/SetDepthStencilSurface 2", d.result); break; }
        }
        d.result = dev->SetRenderTarget(0, oldTarget);
        ReleaseObject(oldTarget);
        if (FAILED(d.result)) { r = Fail("Wygeneruj/SetRenderTarget 2", d.result); break; }
        // Unbinding also makes PS forget its bound slot, so the next frame's first shader gets
        // fresh fog and clamp constants.
        PS::Wybierz(-1);
        VS::Wybierz(~0u);
        dev->SetStreamSource(0, nullptr, 0, 0);
        for (DWORD stage = 0; stage < 3; ++stage) dev->SetTexture(stage, nullptr);
        // Bit 24 of the key selects the copy into video memory; it runs after EndScene, when the
        // picture is complete.
        if (target->key & 0x1000000) r = ZapiszRTT(target);
    } while (false);
    ReleaseObject(oldDepth);
    ReleaseObject(oldTarget);
    int32_t closed = D3D9::ZamknijScene();
    if (!r && closed) r = closed;
    if (r) ErrorChain::Add("HOLLY/PVR", "Wygeneruj");
    MT::Trim();
    return r;
}

// A negative value disarms. CountDownRender works by compare and exchange, so it notices a value
// swapped in here.
void ArmCountdown(int32_t value) { __atomic_exchange_n(&RenderCountdown, value, __ATOMIC_SEQ_CST); }

// The target keyed by FB_W_SOF1, else the least recently used one, touched.
RenderTarget* PickRenderTarget(uint32_t address) {
    // Searching and re-keying under one lock keeps an address from ending up on two targets.
    std::lock_guard<std::mutex> hold(targets.lock);
    int32_t i = 0;
    for (; i < RENDER_TARGET_COUNT; ++i)
        if (g_RenderTargets[i].key == static_cast<int32_t>(address)) break;
    if (i == RENDER_TARGET_COUNT) {
        i = targets.lru.Front();
        if (i < 0 || i >= RENDER_TARGET_COUNT) i = 0;
    }
    targets.lru.Touch(i);
    RenderTarget* t = &g_RenderTargets[i];
    t->key = static_cast<int32_t>(address);
    // The old picture's list no longer applies; RenderFrame sets the new key once it holds a list.
    t->listKey = -1;
    return t;
}

// One frame: the display list keyed by PARAM_BASE into the target keyed by
// FB_W_SOF1, then the countdown to the render-done interrupt.
void RenderFrame() {
    // Disarmed first, so that an older countdown cannot signal completion while this frame is
    // being drawn.
    ArmCountdown(-1);
    uint32_t fbWSof1 = Reg(FB_W_SOF1);
    uint32_t paramBase = Reg(PARAM_BASE);
    RenderTarget* target = PickRenderTarget(fbWSof1);
    // Slots are keyed by TA_ISP_BASE & 0xF00000: look them up the same way.
    // The slot stays out of the parser's reach until the frame has ended.
    DisplayList* list = HoldDisplayList(static_cast<int32_t>(paramBase & 0xF00000));
    if (!list) {
        ReleaseDisplayLists(0);
        Zelkora::LogMessage("HOLLY/PVR", "Brak listy!", 0);
        // A frame without a list still arms the countdown, since the emulated program may be
        // waiting for the interrupt.
        ArmCountdown(RENDER_DONE_DELAY);
        return;
    }
    target->listKey = static_cast<int32_t>(paramBase);
    // Without a device (or before the first display mode) nothing is drawn;
    // the frame still completes as the hardware's would.
    if (d.device && target->surface) {
        int32_t r = Wygeneruj(target, list);
        if (r) {
            ReleaseDisplayLists(0);
            Zelkora::ReportFatalError(r, "HOLLY/PVR", "Watek");
        }
    }
    // The list is given back before arming, so the interrupt cannot come while the frame still
    // holds it.
    ReleaseDisplayLists(0);
    ArmCountdown(RENDER_DONE_DELAY);
}

DWORD WINAPI Watek(LPVOID parameter) {
    WorkerThread* self = static_cast<WorkerThread*>(parameter);
    for (;;) {
        // Waits for a render request or a window message. WM_QUIT is noticed between frames, not
        // during one, and other messages are removed without being dispatched.
        DWORD r = MsgWaitForMultipleObjects(1, &self->semaphore, FALSE,
                                            self->waitMs < 0 ? INFINITE : DWORD(self->waitMs), QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            RenderFrame();
        } else if (r == WAIT_OBJECT_0 + 1) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                if (msg.message == WM_QUIT) return 0;
        }
    }
}

}  // namespace

// Forgets the device pointers without releasing them, so it must not run while they are live; Stop
// is the releasing counterpart.
void Reset() {
    d.fog = nullptr;
    g_Frame.background = nullptr;
    for (DisplayList& l : g_DisplayLists)
        for (auto& b : l.buffers) b = nullptr;
    for (RenderTarget& t : g_RenderTargets) {
        t.texture = nullptr;
        t.surface = nullptr;
    }
    VS::ResetSlots();
    PS::ResetSlots();
    MT::Reset();
}

int32_t Uruchom() {
    g_RendererOptions = {8, 0, 1, 0, 0, 1};
    d.device = D3D9::GetDevice();
    ResetDisplayLists();
    for (RenderTarget& t : g_RenderTargets) {
        t.key = -1;
        t.listKey = -1;
    }
    __atomic_store_n(&dirty, DIRTY_PALETTE | DIRTY_FOG, __ATOMIC_SEQ_CST);
    ArmCountdown(-1);
    int32_t r = 0;
    // Without a device the thread still starts, and frames complete through the countdown with
    // nothing drawn.
    if (d.device) {
        FrameState& f = g_Frame;
        std::memset(&f.caps, 0, sizeof f.caps);
        d.result = d.device->GetDeviceCaps(&f.caps);
        if (FAILED(d.result)) return Fail("Uruchom/GetCaps", d.result);
        DWORD minF = D3DTEXF_LINEAR, magF = D3DTEXF_LINEAR;
        if (g_RendererOptions.anisotropy >= 2 && (f.caps.RasterCaps & D3DPRASTERCAPS_ANISOTROPY)) {
            DWORD a = DWORD(g_RendererOptions.anisotropy);
            // The requested degree is capped by the device: 8 where the maximum is 4 becomes 4.
            d.device->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, a < f.caps.MaxAnisotropy ? a : f.caps.MaxAnisotropy);
            if (f.caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) minF = D3DTEXF_ANISOTROPIC;
            if (f.caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) magF = D3DTEXF_ANISOTROPIC;
        }
        // Mode 0 is point sampled; the others use the filters chosen above, and modes 2 and 3 also
        // blend between mip levels.
        const DWORD table[4][3] = {{D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT},
                                   {minF, magF, D3DTEXF_POINT},
                                   {minF, magF, D3DTEXF_LINEAR},
                                   {minF, magF, D3DTEXF_LINEAR}};
        std::memcpy(f.filters, table, sizeof table);
        // Four vertices of 13 words, 52 bytes each, make 208.
        d.result = d.device->CreateVertexBuffer(208, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                                &f.background, nullptr);
        if (FAILED(d.result)) return Fail("Uruchom/CreateVertexBuffer", d.result);
        d.result = d.device->CreateTexture(128, 1, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &d.fog, nullptr);
        if (FAILED(d.result)) return Fail("Uruchom/CreateTexture", d.result);
        r = VS::Przygotuj();
        if (!r) r = PS::Przygotuj();
        if (!r) MT::Start();
    }
    // Started last, so that its first frame finds the device objects ready.
    if (!r) r = renderThread.Start(Watek, 1, -1);
    if (r) {
        ErrorChain::Add("HOLLY/PVR", "Uruchom");
        return r;
    }
    return 0;
}

void Stop() {
    // The thread has ended before anything it uses is released; claims no
    // frame will take no longer keep the parser waiting.
    renderThread.Stop();
    ReleaseDisplayLists(1);
    if (!d.device) return;
    MT::Release();
    PS::ReleaseSlots();
    VS::ReleaseSlots();
    for (DisplayList& l : g_DisplayLists)
        for (int32_t fmt = 0; fmt < HOST_FORMAT_COUNT; ++fmt) {
            ReleaseObject(l.buffers[fmt]);
            l.bufferCapacity[fmt] = 0;
        }
    ReleaseTargets();
    ReleaseObject(d.fog);
    ReleaseObject(g_Frame.background);
    d.device = nullptr;
}

int32_t UstawObcinacz(const PolygonHeader& h) {
    FrameState& f = g_Frame;
    // f.scissor keeps the header's rectangle as given, while the device gets its intersection with
    // the frame clip: a right edge of 800 in a 640-wide frame becomes 640.
    std::memcpy(f.scissor, h.clip, sizeof f.scissor);
    RECT rc = {h.clip[0] > f.frameClip[0] ? h.clip[0] : f.frameClip[0],
               h.clip[1] > f.frameClip[1] ? h.clip[1] : f.frameClip[1],
               h.clip[2] < f.frameClip[2] ? h.clip[2] : f.frameClip[2],
               h.clip[3] < f.frameClip[3] ? h.clip[3] : f.frameClip[3]};
    d.result = d.device->SetScissorRect(&rc);
    if (FAILED(d.result)) return Fail("UstawObcinacz/SetScissorRect", d.result);
    return 0;
}

void MarkDirty(uint32_t bits) { __atomic_fetch_or(&dirty, bits, __ATOMIC_SEQ_CST); }

// Reads and clears in one step, so a mark set by another thread is either returned now or kept for
// the next call, and other bits stay as they are.
uint32_t TakeDirty(uint32_t bit) { return __atomic_fetch_and(&dirty, ~bit, __ATOMIC_SEQ_CST) & bit; }

void ClearRenderIrq() { HOLLY::ClearInterrupt(RENDER_DONE_BITS); }

int32_t StartRender() {
    // A start already pending absorbs this one: both become one frame. The
    // slot named now is kept for that frame.
    if (renderThread.semaphore) {
        // Claimed before the semaphore is released, so that the thread cannot wake and look for
        // the list before it is reserved.
        ClaimDisplayList(static_cast<int32_t>(Reg(PARAM_BASE) & 0xF00000));
        ReleaseSemaphore(renderThread.semaphore, 1, nullptr);
    }
    return 0;
}

void CountDownRender(int32_t instructions) {
    int32_t current = __atomic_load_n(&RenderCountdown, __ATOMIC_SEQ_CST);
    for (;;) {
        if (current < 0) return;
        // A countdown of 100 becomes 70 after 30 instructions, and 80 more end it. A negative
        // count ends it at once.
        bool done = instructions < 0 || current - instructions <= 0;
        int32_t next = done ? -1 : current - instructions;
        // On failure current is reloaded and the step worked out again, so a value armed meanwhile
        // by the render thread is not overwritten. Only the caller whose exchange ends the
        // countdown raises the interrupt, which gives one per arming.
        if (__atomic_compare_exchange_n(&RenderCountdown, &current, next, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            if (done) {
                HOLLY::RaiseInterrupt(RENDER_DONE_BITS);
                __atomic_fetch_add(&RenderCount, 1, __ATOMIC_SEQ_CST);
            }
            return;
        }
    }
}

// Touching the target moves it away from the reuse end, so a picture just looked up is not the
// next to be overwritten. Returns null when no target has the key.
RenderTarget* FindRenderTarget(uint32_t address) {
    std::lock_guard<std::mutex> hold(targets.lock);
    for (int32_t i = 0; i < RENDER_TARGET_COUNT; ++i)
        if (g_RenderTargets[i].key == static_cast<int32_t>(address)) {
            targets.lru.Touch(i);
            return &g_RenderTargets[i];
        }
    return nullptr;
}

}  // namespace HOLLY::PVR
