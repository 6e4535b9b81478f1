// One Win32 thread with an optional wake-up semaphore; the thread procedure
// gets the WorkerThread as its parameter and ends when it takes WM_QUIT.
#pragma once
#include <windows.h>
#include <cstdint>

class WorkerThread {
 public:
  HANDLE thread;
  DWORD threadId;
  HANDLE semaphore;
  int32_t waitMs;
  int32_t running;

  WorkerThread();
  int32_t Start(LPTHREAD_START_ROUTINE procedure, int32_t semaphoreMax, int32_t waitMs);
  BOOL Post(UINT msg, WPARAM wParam, LPARAM lParam);
  // Returns only after the thread has ended (a log line when that takes
  // longer than 3000 ms); then closes the handles. 0, or -1005 when called
  // from the worker itself (nothing changes).
  int32_t Stop();
};

namespace WorkerThreadLog {
// Receives the line written when a thread outlives the first 3000 ms of
// Stop; null writes it to stderr. The program points it at its log.
extern void (*hook)(const char* text);
}  // namespace WorkerThreadLog
