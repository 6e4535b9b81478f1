#include "base/workerthread.h"
#include "base/errors.h"
#include <cstdio>

namespace WorkerThreadLog {
void (*hook)(const char* text) = nullptr;
}

namespace {

constexpr DWORD kFirstWaitMs = 3000;
// While the quit message cannot be posted (queue full), retry this often.
constexpr DWORD kRepostMs = 50;

void Report(const char* text) {
  if (WorkerThreadLog::hook) {
    WorkerThreadLog::hook(text);
  } else {
    std::fprintf(stderr, "WorkerThread: %s\n", text);
  }
}

}  // namespace

WorkerThread::WorkerThread() : thread(nullptr), threadId(0), semaphore(nullptr), waitMs(100), running(0) {}

int32_t WorkerThread::Start(LPTHREAD_START_ROUTINE procedure, int32_t semaphoreMax, int32_t newWaitMs) {
  if (thread) return ERR_INTERNAL;
  waitMs = newWaitMs;
  if (semaphoreMax != 0) {
    semaphore = CreateSemaphoreA(nullptr, 0, semaphoreMax, nullptr);
    if (!semaphore) return ERR_SYSTEM;
  }
  running = 1;
  thread = CreateThread(nullptr, 0, procedure, this, 0, &threadId);
  if (!thread) {
    if (semaphore) CloseHandle(semaphore);
    semaphore = nullptr;
    threadId = 0;
    running = 0;
    return ERR_SYSTEM;
  }
  return 0;
}

BOOL WorkerThread::Post(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!thread) return FALSE;
  return PostThreadMessageA(threadId, msg, wParam, lParam);
}

int32_t WorkerThread::Stop() {
  if (thread) {
    if (GetCurrentThreadId() == threadId) return ERR_INTERNAL;
    // The thread uses this object and what its owner frees after Stop, so
    // wait for its end, however long it takes.
    bool posted = PostThreadMessageA(threadId, WM_QUIT, 0, 0) != 0;
    const DWORD began = GetTickCount();
    bool reported = false;
    for (;;) {
      DWORD spent = GetTickCount() - began;
      DWORD wait;
      if (!posted) {
        wait = kRepostMs;
      } else if (!reported) {
        wait = spent >= kFirstWaitMs ? 0 : kFirstWaitMs - spent;
      } else {
        wait = INFINITE;
      }
      DWORD r = WaitForSingleObject(thread, wait);
      if (r != WAIT_TIMEOUT) break;  // ended, or the handle is gone
      if (!reported && GetTickCount() - began >= kFirstWaitMs) {
        char text[96];
        std::snprintf(text, sizeof text, "thread 0x%lx did not end within %lu ms; waiting for it",
                      static_cast<unsigned long>(threadId), static_cast<unsigned long>(kFirstWaitMs));
        Report(text);
        reported = true;
      }
      // A thread that has ended no longer has a queue; the wait sees it.
      if (!posted) posted = PostThreadMessageA(threadId, WM_QUIT, 0, 0) != 0;
    }
    CloseHandle(thread);
  }
  if (semaphore) CloseHandle(semaphore);
  thread = nullptr;
  threadId = 0;
  semaphore = nullptr;
  running = 0;
  return 0;
}
