// Kernel services of the platform layer: threads and their message queues,
// semaphores, critical sections, waits, time, libraries, last error.
// Handles are serial numbers that never repeat; an unknown or closed handle
// makes a call fail with ERROR_INVALID_HANDLE and changes nothing.
#pragma once
#include "zp_types.h"
#include <string>

typedef MSG* LPMSG;
typedef DWORD (WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef INT_PTR (WINAPI* FARPROC)();

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// A recursive lock in place: the storage holds the host mutex.
typedef struct _CRITICAL_SECTION {
  DWORD initialized;              // 0x43534543 while usable
  DWORD owningThread;             // id of the holder, 0 when free
  LONG recursionCount;
  alignas(8) unsigned char storage[40];
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

// Wait results.
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define STILL_ACTIVE 0x00000103u

// Error codes of GetLastError.
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_ALREADY_EXISTS 183
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_TOO_MANY_POSTS 298
#define ERROR_INVALID_THREAD_ID 1444
#define ERROR_NOT_ENOUGH_QUOTA 1816

// Message numbers shared with the window layer.
#ifndef WM_NULL
#define WM_NULL 0x0000
#endif
#ifndef WM_QUIT
#define WM_QUIT 0x0012
#endif
#ifndef WM_USER
#define WM_USER 0x0400
#endif
#ifndef WM_APP
#define WM_APP 0x8000
#endif

// PeekMessageA options.
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// Wake masks of MsgWaitForMultipleObjects.
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_HOTKEY 0x0080u
#define QS_ALLPOSTMESSAGE 0x0100u
#define QS_RAWINPUT 0x0400u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

// --- Threads -----------------------------------------------------------------
// The new thread's queue exists before CreateThread returns; the thread sets
// its x87 control word (0x027F) and MXCSR (0x1F80) before the procedure runs.
// Only creation flags 0 are supported; security attributes are ignored.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                           LPTHREAD_START_ROUTINE procedure, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId);
DWORD WINAPI GetCurrentThreadId(void);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
BOOL WINAPI SwitchToThread(void);
void WINAPI Sleep(DWORD milliseconds);

// --- Thread message queues ---------------------------------------------------
// Every thread has a queue: threads of CreateThread from their creation, the
// main thread and foreign threads from their first call into the layer that
// names their id (GetCurrentThreadId, PeekMessageA ...). The queue ends with
// its thread; posting to an ended or unknown thread fails with
// ERROR_INVALID_THREAD_ID. At most 10000 messages wait (ERROR_NOT_ENOUGH_QUOTA).
// Filters: hwnd null = every message of the thread, (HWND)-1 = thread messages
// only (hwnd null), other = that window's; min = max = 0 = every number;
// WM_QUIT passes every number range, as on Windows.
BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
// Blocks until a matching message; 0 for WM_QUIT, -1 on a bad argument, else 1.
BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);

// --- Waiting -----------------------------------------------------------------
// Semaphores are taken by a successful wait; a thread handle is signalled
// once its thread has ended.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Zero or one handle. WAIT_OBJECT_0 when the object was taken or signalled
// (checked first), WAIT_OBJECT_0 + count when the queue holds a message and
// wakeMask has any QS_ bit (every queued message counts as posted input; a
// mask of 0 ignores the queue), WAIT_TIMEOUT, WAIT_FAILED for a bad handle or
// more than one handle.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds, DWORD wakeMask);

// --- Semaphores --------------------------------------------------------------
// Unnamed only (a name fails with ERROR_INVALID_PARAMETER). A release that
// would pass the maximum fails with ERROR_TOO_MANY_POSTS and changes nothing.
HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount,
                               LONG maximumCount, LPCSTR name);
BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);

// Closes semaphores and thread handles (a thread runs on after its handle is
// closed). Waits in progress keep the object alive until they end.
BOOL WINAPI CloseHandle(HANDLE handle);

// --- Critical sections (recursive) -------------------------------------------
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

// --- Time --------------------------------------------------------------------
// The performance counter runs at 10,000,000 ticks per second (CLOCK_MONOTONIC).
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);
DWORD WINAPI GetTickCount(void);
ULONGLONG WINAPI GetTickCount64(void);

// --- Errors ------------------------------------------------------------------
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD error);

// --- Folders -----------------------------------------------------------------
// Creates one folder (backslashes become '/'); FALSE with ERROR_ALREADY_EXISTS
// when it is there, ERROR_PATH_NOT_FOUND without its parent, else
// ERROR_ACCESS_DENIED.
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);

// --- Libraries ---------------------------------------------------------------
// dlopen(RTLD_NOW | RTLD_LOCAL). Backslashes become '/'. The name is tried as
// given; a name ending in ".dll" (any case) is then tried as "lib<stem>.so"
// and "<stem>.so" in the same folder, the working directory for a bare name
// ("Wtyczki\ZelkoraPAD.dll" -> "Wtyczki/ZelkoraPAD.dll",
// "Wtyczki/libZelkoraPAD.so", "Wtyczki/ZelkoraPAD.so"). A name without a folder
// is first looked for by the dynamic linker's own search (LD_LIBRARY_PATH,
// system folders), not in the program's folder.
// Loading a library that is already loaded returns the same module and counts
// one more reference; FreeLibrary unloads it with the last reference.
HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);

namespace zp {

// Called by PeekMessageA, GetMessageA and MsgWaitForMultipleObjects before they
// look at the calling thread's queue (the window layer moves SDL events into
// the main thread's queue here). When g_MessagePumpThread is non-zero the hook
// runs only on that thread; while a hook runs on a thread, that thread's waits
// call it again every 10 ms.
extern void (*g_MessagePump)(void);
extern DWORD g_MessagePumpThread;

// Queue access for the window layer: posting with any hwnd (an unknown thread
// drops the message), and an unfiltered look at the calling thread's queue
// without calling the pump.
void PostToThread(DWORD threadId, const MSG& m);
bool PostToThreadChecked(DWORD threadId, const MSG& m);  // false: no such thread / queue full
bool PeekQueue(MSG* out, bool remove);
bool PeekQueueFiltered(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove);

// Replaces target by the finished temporary file tmp in one step (data
// flushed first): 0 on success, -1 with errno set.
int ReplaceFile(const char* tmp, const char* target);

// The host form of a path of the system's own texts: '\' becomes '/'.
std::string HostPath(const char* path);

// Sets the x87 control word 0x027F and MXCSR 0x1F80 of the calling thread;
// threads of CreateThread do this at their start.
void InitThreadFpu();

}  // namespace zp

// The C runtime's floating-point reset: clears pending x87 exceptions and sets
// the x87 control word to 0x027F (MXCSR is left alone).
void _fpreset(void);
