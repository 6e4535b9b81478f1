// Thread message queues: posting, peeking and the blocking GetMessageA.
#include "kernel_internal.h"

// Appends posted messages to the target thread's queue under the kernel lock and signals its
// condition variable; readers take the first match from their own queue. PeekMessageA and
// GetMessageA first run an optional pump callback, and do so without the lock, because a pump that
// posts would otherwise lock the same non-recursive mutex twice. GetMessageA then waits until a
// match arrives.
void (*zp::g_MessagePump)(void) = nullptr;
DWORD zp::g_MessagePumpThread = 0;

namespace zp::detail {
namespace {

// Windows stops a thread's queue at 10000 waiting posts.
constexpr size_t kQueueLimit = 10000;
constexpr auto kPumpSlice = std::chrono::milliseconds(10);

// Set while this thread is inside the pump, so a pump that calls PeekMessageA or GetMessageA does
// not start itself again.
thread_local bool t_inPump = false;

// The caller holds KernelLock. Messages that fail the filter stay in place, so their order is
// kept; a null out with remove set discards the match.
bool TakeMatchLocked(ThreadState* self, MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
  for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
    if (!MatchMessage(*it, hwnd, filterMin, filterMax)) continue;
    if (out) *out = *it;
    if (remove) self->queue.erase(it);
    return true;
  }
  return false;
}

bool PostLocked(DWORD threadId, const MSG& m) {
  auto target = FindThreadLocked(threadId);
  if (!target) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  if (target->queue.size() >= kQueueLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  target->queue.push_back(m);
  target->cv.notify_one();
  return true;
}

}  // namespace

bool PumpActiveHere() {
  if (!zp::g_MessagePump || t_inPump) return false;
  DWORD only = zp::g_MessagePumpThread;
  return only == 0 || only == GetCurrentThreadId();
}

void RunPump() {
  void (*pump)(void) = zp::g_MessagePump;
  if (!pump || t_inPump) return;
  t_inPump = true;
  pump();
  t_inPump = false;
}

bool MatchMessage(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax) {
  // A handle of -1 selects only messages without a window, while null accepts both kinds.
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    if (m.hwnd) return false;
  } else if (hwnd && m.hwnd != hwnd) {
    return false;
  }
  if (filterMin == 0 && filterMax == 0) return true;
  if (m.message == WM_QUIT) return true;  // the range filter never hides WM_QUIT
  return m.message >= filterMin && m.message <= filterMax;
}

}  // namespace zp::detail

using namespace zp::detail;

void zp::PostToThread(DWORD threadId, const MSG& m) { PostToThreadChecked(threadId, m); }

bool zp::PostToThreadChecked(DWORD threadId, const MSG& m) {
  std::lock_guard<std::mutex> lock(KernelLock());
  return PostLocked(threadId, m);
}

bool zp::PeekQueue(MSG* out, bool remove) { return PeekQueueFiltered(out, nullptr, 0, 0, remove); }

bool zp::PeekQueueFiltered(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove) {
  ThreadState* self = Self();
  std::lock_guard<std::mutex> lock(KernelLock());
  return TakeMatchLocked(self, out, hwnd, filterMin, filterMax, remove);
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m{};
  m.hwnd = nullptr;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = NowTicks();
  std::lock_guard<std::mutex> lock(KernelLock());
  return PostLocked(threadId, m) ? TRUE : FALSE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (PumpActiveHere()) RunPump();
  return zp::PeekQueueFiltered(msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  ThreadState* self = Self();
  const bool pump = PumpActiveHere();
  if (pump) RunPump();
  std::unique_lock<std::mutex> lock(KernelLock());
  // Testing again after each wake covers spurious wakeups and posts that the filter rejects.
  while (!TakeMatchLocked(self, msg, hwnd, filterMin, filterMax, true)) {
    if (pump) {
      // The wait is bounded so the pump runs again even when nobody posts. The pump runs unlocked,
      // and the rescan under the lock finds whatever it posted.
      self->cv.wait_for(lock, kPumpSlice);
      lock.unlock();
      RunPump();
      lock.lock();
    } else {
      self->cv.wait(lock);
    }
  }
  return msg->message == WM_QUIT ? FALSE : TRUE;
}
