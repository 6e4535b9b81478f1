// Shared state of the kernel services: one lock over every waitable object
// and queue, per-thread records with the condition variable their waits use.
#pragma once
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zp::detail {

// Guards the handle table, every object's state and every thread queue.
std::mutex& KernelLock();

struct ThreadState {
  DWORD id = 0;
  std::deque<MSG> queue;
  std::condition_variable cv;  // woken by posts and by objects it waits on
};

// The calling thread's record; the main thread and foreign threads get one on
// first use. Must be called without the kernel lock held.
ThreadState* Self();
// A new record registered under a fresh id (takes the lock itself).
std::shared_ptr<ThreadState> RegisterThread();
// Removes the queue from the id map (caller holds the lock).
void UnregisterThreadLocked(DWORD id);
std::shared_ptr<ThreadState> FindThreadLocked(DWORD id);
// Marks the calling thread's record as the given one (thread start).
void AdoptThreadState(const std::shared_ptr<ThreadState>& state);
// Drops the calling thread's record (end of a CreateThread thread).
void ReleaseThreadState();

enum class Kind : uint8_t { Thread, Semaphore, Module };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  std::vector<ThreadState*> waiters;
  void WakeWaiters() {
    for (ThreadState* t : waiters) t->cv.notify_one();
  }
};

struct SemaphoreObject : Object {
  SemaphoreObject() : Object(Kind::Semaphore) {}
  LONG count = 0;
  LONG maximum = 1;
};

struct ThreadObject : Object {
  ThreadObject() : Object(Kind::Thread) {}
  DWORD id = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
};

struct ModuleObject : Object {
  ModuleObject() : Object(Kind::Module) {}
  void* library = nullptr;
  LONG references = 0;
};

// Handle table (caller holds the lock). Values are multiples of 4 from a
// serial that never repeats.
HANDLE InsertObjectLocked(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindObjectLocked(HANDLE handle);
bool RemoveObjectLocked(HANDLE handle);

// Whether the message pump hook runs on the calling thread.
bool PumpActiveHere();
void RunPump();

// Thread message queue match (caller holds the lock).
bool MatchMessage(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax);

DWORD NowTicks();  // GetTickCount

}  // namespace zp::detail
