// Threads: creation through pthreads, thread ids of our own, per-thread FPU
// set-up, yielding and sleeping.
#include "kernel_internal.h"
#include <cerrno>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>
#include <unordered_map>

namespace zp::detail {
namespace {

// Thread ids start high enough not to look like small counts; never reused.
DWORD g_nextThreadId = 0x100;

std::unordered_map<DWORD, std::shared_ptr<ThreadState>>& Threads() {
  // Never destroyed: threads may still post while the process exits.
  static auto* map = new std::unordered_map<DWORD, std::shared_ptr<ThreadState>>();
  return *map;
}

// Holds the calling thread's record; a foreign thread's record leaves the id
// map when the thread ends.
struct ThreadSlot {
  std::shared_ptr<ThreadState> state;
  bool foreign = false;
  ~ThreadSlot() {
    if (state && foreign) {
      std::lock_guard<std::mutex> lock(KernelLock());
      UnregisterThreadLocked(state->id);
    }
    // The main thread's thread-locals die inside exit(), before the static
    // destructors, which may still ask for the thread's id or queue: keep
    // its record alive for the rest of the process.
    if (state && syscall(SYS_gettid) == getpid()) new (g_mainRecord) std::shared_ptr<ThreadState>(std::move(state));
  }
  // Storage that no destructor ever runs on.
  alignas(std::shared_ptr<ThreadState>) static unsigned char g_mainRecord[sizeof(std::shared_ptr<ThreadState>)];
};
alignas(std::shared_ptr<ThreadState>) unsigned char ThreadSlot::g_mainRecord[sizeof(std::shared_ptr<ThreadState>)];
thread_local ThreadSlot t_slot;
thread_local ThreadState* t_self = nullptr;

struct StartBlock {
  LPTHREAD_START_ROUTINE procedure;
  LPVOID parameter;
  std::shared_ptr<ThreadState> state;
  std::shared_ptr<ThreadObject> object;
};

void* ThreadStart(void* raw) {
  std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(raw));
  zp::InitThreadFpu();
  AdoptThreadState(block->state);
  DWORD code = block->procedure(block->parameter);
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    UnregisterThreadLocked(block->state->id);
    block->object->exitCode = code;
    block->object->ended = true;
    block->object->WakeWaiters();
  }
  ReleaseThreadState();
  return nullptr;
}

}  // namespace

std::mutex& KernelLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<ThreadState> RegisterThread() {
  auto state = std::make_shared<ThreadState>();
  std::lock_guard<std::mutex> lock(KernelLock());
  state->id = g_nextThreadId++;
  Threads()[state->id] = state;
  return state;
}

void UnregisterThreadLocked(DWORD id) { Threads().erase(id); }

ThreadState* Self() {
  if (!t_self) {
    t_slot.state = RegisterThread();
    t_slot.foreign = true;
    t_self = t_slot.state.get();
  }
  return t_self;
}

void AdoptThreadState(const std::shared_ptr<ThreadState>& state) {
  // The record is unregistered by ThreadStart itself, not by the slot.
  t_slot.state = state;
  t_slot.foreign = false;
  t_self = state.get();
}

void ReleaseThreadState() {
  t_self = nullptr;
  t_slot.state.reset();
}

std::shared_ptr<ThreadState> FindThreadLocked(DWORD id) {
  auto it = Threads().find(id);
  return it == Threads().end() ? nullptr : it->second;
}

}  // namespace zp::detail

using namespace zp::detail;

void zp::InitThreadFpu() {
  // 53-bit precision, round to nearest, every exception masked.
  uint16_t cw = 0x027F;
  __asm__ __volatile__("fldcw %0" : : "m"(cw));
  uint32_t mxcsr = 0x1F80;
  __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
}

void _fpreset(void) {
  uint16_t cw = 0x027F;
  __asm__ __volatile__("fnclex\n\tfldcw %0" : : "m"(cw));
}

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE procedure,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
  if (!procedure || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto block = std::make_unique<StartBlock>();
  block->procedure = procedure;
  block->parameter = parameter;
  block->state = RegisterThread();
  block->object = std::make_shared<ThreadObject>();
  block->object->id = block->state->id;
  DWORD id = block->state->id;
  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    handle = InsertObjectLocked(block->object);
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize != 0) {
    if (stackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN)) stackSize = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attr, stackSize);
  }
  pthread_t thread;
  StartBlock* raw = block.get();
  int rc = pthread_create(&thread, &attr, ThreadStart, raw);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::lock_guard<std::mutex> lock(KernelLock());
    UnregisterThreadLocked(id);
    RemoveObjectLocked(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block.release();
  if (threadId) *threadId = id;
  return handle;
}

DWORD WINAPI GetCurrentThreadId(void) { return Self()->id; }

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  std::lock_guard<std::mutex> lock(KernelLock());
  auto object = FindObjectLocked(thread);
  if (!object || object->kind != Kind::Thread || !exitCode) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = static_cast<ThreadObject*>(object.get())->exitCode;
  return TRUE;
}

BOOL WINAPI SwitchToThread(void) {
  sched_yield();
  return TRUE;
}

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) pause();
  }
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_nsec -= 1000000000L;
    until.tv_sec += 1;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}
