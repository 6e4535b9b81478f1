// Handle table, semaphores, critical sections and the waits on them.
#include "kernel_internal.h"
#include <pthread.h>
#include <unordered_map>

namespace zp::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Serial of the next handle; handle value = serial * 4, never repeated.
uint32_t g_nextHandle = 1;

std::unordered_map<uint32_t, std::shared_ptr<Object>>& Handles() {
  static auto* map = new std::unordered_map<uint32_t, std::shared_ptr<Object>>();
  return *map;
}

uint32_t Key(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// Marks a section as initialised; the enter, try, leave and delete calls return early without it.
constexpr DWORD kCsMagic = 0x43534543;
// A pumping wait sleeps in slices of this length, because the hook has to be called again and
// again to bring in new events.
constexpr auto kPumpSlice = std::chrono::milliseconds(10);

// The mutex lives inside the caller's structure, so a section must not be copied or moved once
// initialised.
pthread_mutex_t* CsMutex(LPCRITICAL_SECTION cs) { return reinterpret_cast<pthread_mutex_t*>(cs->storage); }
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage), "critical section storage");

// A semaphore is signalled while its count is above 0; an ended thread stays signalled for good.
bool SignalledLocked(Object& o) {
  if (o.kind == Kind::Semaphore) return static_cast<SemaphoreObject&>(o).count > 0;
  if (o.kind == Kind::Thread) return static_cast<ThreadObject&>(o).ended;
  return false;
}

// A semaphore wait uses up one count, while an ended thread is left as it is and lets every waiter
// through. It must run under the same lock hold as SignalledLocked, or two waiters could take the
// last count.
void TakeLocked(Object& o) {
  if (o.kind == Kind::Semaphore) static_cast<SemaphoreObject&>(o).count--;
}

void RemoveWaiter(Object& o, ThreadState* self) {
  for (auto it = o.waiters.begin(); it != o.waiters.end(); ++it) {
    if (*it == self) {
      o.waiters.erase(it);
      return;
    }
  }
}

}  // namespace

HANDLE InsertObjectLocked(std::shared_ptr<Object> object) {
  // The last serial handed out is 0x3FFFFFFE, giving the value 0xFFFFFFF8, so the multiplication
  // never overflows 32 bits. Serials start at 1, so no handle is null.
  if (g_nextHandle >= 0x3FFFFFFFu) return nullptr;  // serials exhausted
  uint32_t key = g_nextHandle++ * 4;
  Handles()[key] = std::move(object);
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(key));
}

std::shared_ptr<Object> FindObjectLocked(HANDLE handle) {
  auto it = Handles().find(Key(handle));
  // The shared pointer keeps the object alive for its holder even if the handle is closed
  // meanwhile.
  return it == Handles().end() ? nullptr : it->second;
}

bool RemoveObjectLocked(HANDLE handle) { return Handles().erase(Key(handle)) != 0; }

// Waits for the object (may be null) and, when useQueue, for any message in
// the calling thread's queue. Returns WAIT_OBJECT_0, WAIT_OBJECT_0 + 1 for the
// queue, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitCore(HANDLE handle, bool useQueue, DWORD milliseconds) {
  ThreadState* self = Self();
  const bool pump = useQueue && PumpActiveHere();
  // Pumping before the first test lets even a wait of 0 ms see messages that the hook brings in.
  if (pump) RunPump();
  const bool forever = milliseconds == INFINITE;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);

  std::unique_lock<std::mutex> lock(KernelLock());
  std::shared_ptr<Object> object;
  if (handle) {
    object = FindObjectLocked(handle);
    if (!object || object->kind == Kind::Module) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Registered under the same lock hold as the first test, so a release cannot slip in unnoticed
    // between testing and sleeping.
    object->waiters.push_back(self);
  }
  DWORD result;
  for (;;) {
    // The object is tested before the queue and wins when both are ready; the message stays
    // queued.
    if (object && SignalledLocked(*object)) {
      TakeLocked(*object);
      result = WAIT_OBJECT_0;
      break;
    }
    if (useQueue && !self->queue.empty()) {
      // The queue's index follows the handles: 1 with an object, 0 without one.
      result = WAIT_OBJECT_0 + (object ? 1 : 0);
      break;
    }
    Clock::time_point now = Clock::now();
    // Checked after both sources, so a timeout of 0 still polls them once.
    if (!forever && now >= deadline) {
      result = WAIT_TIMEOUT;
      break;
    }
    if (pump) {
      Clock::time_point until = now + kPumpSlice;
      // With nothing to wake it, a 25 ms wait sleeps about 10, 10 and 5 ms.
      if (!forever && deadline < until) until = deadline;
      self->cv.wait_until(lock, until);
      // The hook runs unlocked, because posting to a thread queue needs this same lock.
      lock.unlock();
      RunPump();
      lock.lock();
    } else if (forever) {
      // A spurious wakeup does no harm, since the loop tests everything again.
      self->cv.wait(lock);
    } else {
      self->cv.wait_until(lock, deadline);
    }
  }
  if (object) RemoveWaiter(*object, self);
  return result;
}

}  // namespace zp::detail

using namespace zp::detail;

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  // Without the queue, messages do not end this wait and the pump does not run during it.
  return WaitCore(handle, false, milliseconds);
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  // At most one handle is accepted, and waitAll only with none, since WaitCore returns on the
  // first source that is ready.
  if (count > 1 || (count == 1 && (!handles || !handles[0])) || (waitAll && count > 0)) {
    SetLastError(count == 1 && handles && !handles[0] ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The mask only switches the queue on or off; its single bits make no difference.
  return WaitCore(count ? handles[0] : nullptr, wakeMask != 0, milliseconds);
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  if (name || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<SemaphoreObject>();
  object->count = initialCount;
  object->maximum = maximumCount;
  std::lock_guard<std::mutex> lock(KernelLock());
  HANDLE h = InsertObjectLocked(std::move(object));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return h;
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  std::lock_guard<std::mutex> lock(KernelLock());
  auto object = FindObjectLocked(semaphore);
  if (!object || object->kind != Kind::Semaphore) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto& s = static_cast<SemaphoreObject&>(*object);
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Widened so the sum cannot overflow a LONG. With count 3 and maximum 5, releasing 3 gives 6 and
  // is refused, leaving the count unchanged.
  if (static_cast<int64_t>(s.count) + releaseCount > s.maximum) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = s.count;
  s.count += releaseCount;
  // Wakes all registered waiters even if the count serves fewer; the others find 0 and go back to
  // sleep.
  s.WakeWaiters();
  return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  std::lock_guard<std::mutex> lock(KernelLock());
  auto object = FindObjectLocked(handle);
  // Modules must go through FreeLibrary, which keeps the module list and the dlopen references in
  // step.
  if (!object || object->kind == Kind::Module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  RemoveObjectLocked(handle);
  return TRUE;
}

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive, so the holder can enter again without deadlock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(CsMutex(cs), &attr);
  pthread_mutexattr_destroy(&attr);
  cs->owningThread = 0;
  cs->recursionCount = 0;
  cs->initialized = kCsMagic;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs->initialized != kCsMagic) return;
  pthread_mutex_lock(CsMutex(cs));
  // Atomic because LeaveCriticalSection reads the owner without holding the mutex. Relaxed order
  // is enough, as a thread only has to recognise its own id, which it stored itself.
  __atomic_store_n(&cs->owningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
  cs->recursionCount++;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs->initialized != kCsMagic) return FALSE;
  if (pthread_mutex_trylock(CsMutex(cs)) != 0) return FALSE;
  __atomic_store_n(&cs->owningThread, GetCurrentThreadId(), __ATOMIC_RELAXED);
  cs->recursionCount++;
  return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  // Only the holder may leave; the owner word is read by other threads too.
  if (cs->initialized != kCsMagic || __atomic_load_n(&cs->owningThread, __ATOMIC_RELAXED) != GetCurrentThreadId())
    return;
  // Cleared before the unlock, since afterwards it could wipe out the id of the next holder. After
  // two enters the first leave gives 1 and keeps the owner; the second gives 0 and clears it.
  if (--cs->recursionCount == 0) __atomic_store_n(&cs->owningThread, 0, __ATOMIC_RELAXED);
  pthread_mutex_unlock(CsMutex(cs));
}

// No thread may hold the section or wait for it here, as destroying a locked mutex is undefined.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (cs->initialized != kCsMagic) return;
  pthread_mutex_destroy(CsMutex(cs));
  cs->initialized = 0;
  cs->owningThread = 0;
  cs->recursionCount = 0;
}
