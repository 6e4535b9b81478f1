#include "pvr/renderer.h"

#include <windows.h>

#include <mutex>

#include "base/errors.h"
#include "base/lrulist.h"
#include "base/workerthread.h"
#include "core/holly/holly.h"
#include "core/shell/zelkora.h"
#include "pvr/displaylist.h"

namespace HOLLY::PVR {

RendererOptions g_RendererOptions;
RenderTarget g_RenderTargets[RENDER_TARGET_COUNT];
int32_t RenderCountdown = -1;
int32_t RenderCount = 0;

namespace {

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

void ArmCountdown(int32_t value) { __atomic_exchange_n(&RenderCountdown, value, __ATOMIC_SEQ_CST); }

// The target keyed by FB_W_SOF1, else the least recently used one, touched.
RenderTarget* PickRenderTarget(uint32_t address) {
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
    t->listKey = -1;
    return t;
}

// One frame: the display list keyed by PARAM_BASE into the target keyed by
// FB_W_SOF1, then the countdown to the render-done interrupt.
void RenderFrame() {
    ArmCountdown(-1);
    uint32_t fbWSof1 = Reg(FB_W_SOF1);
    uint32_t paramBase = Reg(PARAM_BASE);
    RenderTarget* target = PickRenderTarget(fbWSof1);
    // Slots are keyed by TA_ISP_BASE & 0xF00000: look them up the same way.
    DisplayList* list = FindDisplayList(static_cast<int32_t>(paramBase & 0xF00000), 0);
    if (!list) {
        Zelkora::LogMessage("HOLLY/PVR", "Brak listy!", 0);
        ArmCountdown(RENDER_DONE_DELAY);
        return;
    }
    target->listKey = static_cast<int32_t>(paramBase);
    // Nothing is drawn without a Direct3D device; the frame still completes
    // as the hardware's would.
    ArmCountdown(RENDER_DONE_DELAY);
}

DWORD WINAPI Watek(LPVOID parameter) {
    WorkerThread* self = static_cast<WorkerThread*>(parameter);
    for (;;) {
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

void Reset() {
    for (RenderTarget& t : g_RenderTargets) {
        t.texture = nullptr;
        t.surface = nullptr;
    }
}

int32_t Uruchom() {
    g_RendererOptions = {8, 0, 1, 0, 0, 1};
    ResetDisplayLists();
    for (RenderTarget& t : g_RenderTargets) {
        t.key = -1;
        t.listKey = -1;
    }
    __atomic_store_n(&dirty, DIRTY_PALETTE | DIRTY_FOG, __ATOMIC_SEQ_CST);
    ArmCountdown(-1);
    int32_t r = renderThread.Start(Watek, 1, -1);
    if (r) {
        ErrorChain::Add("HOLLY/PVR", "Uruchom");
        return r;
    }
    return 0;
}

void Stop() {
    // The thread has ended before anything it uses is released.
    renderThread.Stop();
}

void MarkDirty(uint32_t bits) { __atomic_fetch_or(&dirty, bits, __ATOMIC_SEQ_CST); }

uint32_t TakeDirty(uint32_t bit) { return __atomic_fetch_and(&dirty, ~bit, __ATOMIC_SEQ_CST) & bit; }

void ClearRenderIrq() { HOLLY::ClearInterrupt(RENDER_DONE_BITS); }

int32_t StartRender() {
    // A start already pending absorbs this one: both become one frame.
    if (renderThread.semaphore) ReleaseSemaphore(renderThread.semaphore, 1, nullptr);
    return 0;
}

void CountDownRender(int32_t instructions) {
    int32_t current = __atomic_load_n(&RenderCountdown, __ATOMIC_SEQ_CST);
    for (;;) {
        if (current < 0) return;
        bool done = instructions < 0 || current - instructions <= 0;
        int32_t next = done ? -1 : current - instructions;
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
