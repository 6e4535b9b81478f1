// Semaphores, waits with a message queue, critical sections.
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>

namespace {

struct SemaphoreFixture : ::testing::Test {
  HANDLE s = nullptr;
  void SetUp() override {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  void TearDown() override {
    if (s) CloseHandle(s);
  }
};

DWORD WINAPI ReleaseOnce(LPVOID p) {
  Sleep(30);
  ReleaseSemaphore(static_cast<HANDLE>(p), 1, nullptr);
  return 0;
}

struct CsProbe {
  CRITICAL_SECTION* cs;
  BOOL tryResult;
  std::atomic<int> entered{0};
};

DWORD WINAPI TryFromOtherThread(LPVOID p) {
  auto* probe = static_cast<CsProbe*>(p);
  probe->tryResult = TryEnterCriticalSection(probe->cs);
  if (probe->tryResult) LeaveCriticalSection(probe->cs);
  return 0;
}

DWORD WINAPI EnterAndCount(LPVOID p) {
  auto* probe = static_cast<CsProbe*>(p);
  EnterCriticalSection(probe->cs);
  probe->entered++;
  LeaveCriticalSection(probe->cs);
  return 0;
}

}  // namespace

TEST_F(SemaphoreFixture, ReleasesPastTheMaximumCoalesce) {
  s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  ASSERT_NE(s, nullptr);
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 0);
  // A second wake-up while one is pending is dropped and changes nothing.
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(previous, -1);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

  // Maximum 3: a release of 2 onto a count of 2 fails as a whole.
  HANDLE t = CreateSemaphoreA(nullptr, 2, 3, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(t, 2, nullptr));
  EXPECT_TRUE(ReleaseSemaphore(t, 1, &previous));
  EXPECT_EQ(previous, 2);
  for (int i = 0; i < 3; i++) EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ReleaseSemaphore(t, 0, nullptr));
  CloseHandle(t);
}

TEST_F(SemaphoreFixture, BadArgumentsFail) {
  EXPECT_EQ(CreateSemaphoreA(nullptr, 2, 1, nullptr), nullptr);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateSemaphoreA(nullptr, -1, 1, nullptr), nullptr);
  EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, "named"), nullptr);
  HANDLE bogus = reinterpret_cast<HANDLE>(0x7FFFFFF0);
  EXPECT_FALSE(ReleaseSemaphore(bogus, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(bogus, 10), WAIT_FAILED);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 10, QS_ALLINPUT), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
}

TEST_F(SemaphoreFixture, AnyThreadMayReleaseAndWakeAWaiter) {
  s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  HANDLE t = CreateThread(nullptr, 0, ReleaseOnce, s, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 5000), WAIT_OBJECT_0);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
}

TEST_F(SemaphoreFixture, MsgWaitResults) {
  s = CreateSemaphoreA(nullptr, 0, 1, nullptr);
  // Nothing pending: time-out, and the time-out is honoured.
  DWORD before = GetTickCount();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &s, FALSE, 50, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount() - before, 45u);
  // A queued message gives WAIT_OBJECT_0 + 1 and stays queued.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &s, FALSE, 1000, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  // A wake mask of 0 ignores the queue.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &s, FALSE, 10, 0), WAIT_TIMEOUT);
  // The semaphore is checked first and taken.
  ReleaseSemaphore(s, 1, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &s, FALSE, 1000, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  // A release from another thread wakes a waiter that also watches its queue.
  HANDLE t = CreateThread(nullptr, 0, ReleaseOnce, s, 0, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &s, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  // More than one handle is not supported.
  HANDLE two[2] = {s, s};
  EXPECT_EQ(MsgWaitForMultipleObjects(2, two, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST(CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // recursion on the holder
  CsProbe probe;
  probe.cs = &cs;
  HANDLE t = CreateThread(nullptr, 0, TryFromOtherThread, &probe, 0, nullptr);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  EXPECT_FALSE(probe.tryResult);
  // After one leave the section is still held; after the second it is free.
  LeaveCriticalSection(&cs);
  HANDLE u = CreateThread(nullptr, 0, EnterAndCount, &probe, 0, nullptr);
  EXPECT_EQ(WaitForSingleObject(u, 50), WAIT_TIMEOUT);
  EXPECT_EQ(probe.entered.load(), 0);
  LeaveCriticalSection(&cs);
  EXPECT_EQ(WaitForSingleObject(u, 5000), WAIT_OBJECT_0);
  CloseHandle(u);
  EXPECT_EQ(probe.entered.load(), 1);
  t = CreateThread(nullptr, 0, TryFromOtherThread, &probe, 0, nullptr);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);
  EXPECT_TRUE(probe.tryResult);
  DeleteCriticalSection(&cs);
  // A deleted section is not entered.
  EXPECT_FALSE(TryEnterCriticalSection(&cs));
}

TEST(Time, PerformanceCounterAndSleep) {
  LARGE_INTEGER f, a, b;
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  EXPECT_EQ(f.QuadPart, 10000000);
  QueryPerformanceCounter(&a);
  DWORD t0 = GetTickCount();
  Sleep(20);
  QueryPerformanceCounter(&b);
  EXPECT_GE(b.QuadPart - a.QuadPart, 190000);
  EXPECT_GE(GetTickCount() - t0, 19u);
  EXPECT_TRUE(SwitchToThread());
}
