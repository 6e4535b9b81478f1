// Threads and their message queues.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <vector>

namespace {

struct Inbox {
  std::vector<UINT> seen;
};

DWORD WINAPI CollectUntilQuit(LPVOID p) {
  auto* inbox = static_cast<Inbox*>(p);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) inbox->seen.push_back(m.message);
  return 7;
}

DWORD WINAPI ReturnParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

struct FpuState {
  uint16_t cw;
  uint32_t mxcsr;
};

DWORD WINAPI ReadFpu(LPVOID p) {
  auto* s = static_cast<FpuState*>(p);
  __asm__ __volatile__("fnstcw %0" : "=m"(s->cw));
  __asm__ __volatile__("stmxcsr %0" : "=m"(s->mxcsr));
  return 0;
}

}  // namespace

TEST(Threads, QuitPostedAtOnceIsNeverLost) {
  // The queue exists before CreateThread returns, so messages posted before
  // the thread first runs wait for it in order.
  for (int round = 0; round < 20; round++) {
    Inbox inbox;
    DWORD id = 0;
    HANDLE t = CreateThread(nullptr, 0, CollectUntilQuit, &inbox, 0, &id);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(PostThreadMessageA(id, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostThreadMessageA(id, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostThreadMessageA(id, WM_QUIT, 0, 0));
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(inbox.seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_TRUE(CloseHandle(t));
    // The thread is gone and so is its queue.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageA(id, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  }
}

TEST(Threads, IdsHandlesAndExitCodes) {
  DWORD a = 0, b = 0;
  HANDLE ta = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(11), 0, &a);
  HANDLE tb = CreateThread(nullptr, 64 * 1024, ReturnParameter, reinterpret_cast<LPVOID>(22), 0, &b);
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a, GetCurrentThreadId());
  EXPECT_NE(ta, tb);
  EXPECT_EQ(WaitForSingleObject(ta, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(tb, 5000), WAIT_OBJECT_0);
  // A thread handle stays signalled.
  EXPECT_EQ(WaitForSingleObject(ta, 0), WAIT_OBJECT_0);
  DWORD ca = 0, cb = 0;
  GetExitCodeThread(ta, &ca);
  GetExitCodeThread(tb, &cb);
  EXPECT_EQ(ca, 11u);
  EXPECT_EQ(cb, 22u);
  EXPECT_TRUE(CloseHandle(ta));
  EXPECT_TRUE(CloseHandle(tb));
  // Closed handles fail harmlessly and are not handed out again.
  EXPECT_FALSE(CloseHandle(ta));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(ta, 0), WAIT_FAILED);
  HANDLE s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  EXPECT_NE(s, ta);
  EXPECT_NE(s, tb);
  EXPECT_FALSE(ReleaseSemaphore(ta, 1, nullptr));
  CloseHandle(s);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(CreateThread(nullptr, 0, ReturnParameter, nullptr, 4 /* CREATE_SUSPENDED */, nullptr), nullptr);
}

TEST(Threads, EveryThreadStartsWithTheProgramFpuModes) {
  // Leave different modes on the creating thread: the new thread must not inherit them.
  uint16_t savedCw;
  uint32_t savedMxcsr;
  __asm__ __volatile__("fnstcw %0" : "=m"(savedCw));
  __asm__ __volatile__("stmxcsr %0" : "=m"(savedMxcsr));
  uint16_t otherCw = 0x0C7F;
  uint32_t otherMxcsr = 0x7FC0;
  __asm__ __volatile__("fldcw %0" : : "m"(otherCw));
  __asm__ __volatile__("ldmxcsr %0" : : "m"(otherMxcsr));
  FpuState s{};
  HANDLE t = CreateThread(nullptr, 0, ReadFpu, &s, 0, nullptr);
  __asm__ __volatile__("fldcw %0" : : "m"(savedCw));
  __asm__ __volatile__("ldmxcsr %0" : : "m"(savedMxcsr));
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  CloseHandle(t);
  EXPECT_EQ(s.cw, 0x027F);
  // The runtime's reset gives the main thread the same x87 mode.
  __asm__ __volatile__("fldcw %0" : : "m"(otherCw));
  _fpreset();
  uint16_t cw = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(cw));
  __asm__ __volatile__("fldcw %0" : : "m"(savedCw));
  EXPECT_EQ(cw, 0x027F);
  EXPECT_EQ(s.mxcsr & ~0x3Fu, 0x1F80u);  // the low six bits are sticky exception flags
}

TEST(Queues, PeekRemoveAndFilters) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  DWORD self = GetCurrentThreadId();
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PostThreadMessageA(self, WM_USER + 5, 1, 2));
  ASSERT_TRUE(PostThreadMessageA(self, WM_USER + 9, 3, 4));
  HWND window = reinterpret_cast<HWND>(0x1234);
  MSG w{};
  w.hwnd = window;
  w.message = WM_USER + 7;
  zp::PostToThread(self, w);

  // PM_NOREMOVE looks without taking.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 5u);
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(m.lParam, 2);
  // A range filter skips earlier messages and leaves them queued.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER + 8, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 9u);
  // A window filter sees only that window's messages; (HWND)-1 only thread messages.
  ASSERT_TRUE(PeekMessageA(&m, window, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 7u);
  EXPECT_FALSE(PeekMessageA(&m, reinterpret_cast<HWND>(0x9999), 0, 0, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&m, reinterpret_cast<HWND>(-1), WM_USER + 6, WM_USER + 8, PM_NOREMOVE) == FALSE);
  // A null hwnd takes every message of the thread, in order.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 5u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER + 7u);
  EXPECT_EQ(m.hwnd, window);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // No number range hides WM_QUIT.
  PostThreadMessageA(self, WM_QUIT, 5, 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_USER, WM_USER + 1, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(zp::PeekQueue(&m, false));
  EXPECT_EQ(GetMessageA(nullptr, nullptr, 0, 0), -1);
}

TEST(Queues, QuotaOfWaitingMessages) {
  DWORD self = GetCurrentThreadId();
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  int posted = 0;
  while (posted < 20000 && PostThreadMessageA(self, WM_USER, 0, 0)) posted++;
  EXPECT_EQ(posted, 10000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_TRUE(PostThreadMessageA(self, WM_USER, 0, 0));
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
}

namespace {

std::atomic<int> g_pumpCalls{0};
DWORD g_pumpTarget = 0;
void CountingPump() {
  // The window layer's pump moves host events into the main thread's queue here.
  if (g_pumpCalls++ == 3) {
    MSG m{};
    m.message = WM_USER + 40;
    zp::PostToThread(g_pumpTarget, m);
  }
}

}  // namespace

TEST(Queues, MessagePumpHookFeedsWaits) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  g_pumpCalls = 0;
  g_pumpTarget = GetCurrentThreadId();
  zp::g_MessagePumpThread = GetCurrentThreadId();
  zp::g_MessagePump = CountingPump;
  // The hook runs before the queue is looked at, and again while the wait lasts.
  DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, 2000, QS_ALLINPUT);
  EXPECT_EQ(r, WAIT_OBJECT_0);
  EXPECT_GE(g_pumpCalls.load(), 4);
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER + 40u);
  // Restricted to one thread, other threads never call it.
  zp::g_MessagePumpThread = GetCurrentThreadId() + 12345;
  int before = g_pumpCalls.load();
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(g_pumpCalls.load(), before);
  zp::g_MessagePump = nullptr;
  zp::g_MessagePumpThread = 0;
}
