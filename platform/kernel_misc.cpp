// Time, last error, shared libraries and file replacement.
#include "kernel_internal.h"
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zp::detail {
namespace {

// Serves clocks, the last error, shared libraries, directory creation and file replacement from
// POSIX calls. LoadLibraryA enters a module in the shared handle table, GetProcAddress looks
// symbols up through that handle, and FreeLibrary gives the references back; the module list and
// the table change together under the kernel lock. Paths go through zp::HostPath before they reach
// the system. The error code is kept per thread, while zp::ReplaceFile reports through errno
// instead.
thread_local DWORD t_lastError = ERROR_SUCCESS;

// The monotonic clock does not jump when the wall clock is set. Seconds are widened before
// multiplying, since 3 s is already 3000000000 ns, too much for a signed 32-bit value.
int64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

bool EndsWithDll(const std::string& s) {
  if (s.size() < 4) return false;
  const char* e = s.c_str() + s.size() - 4;
  // Setting bit 0x20 lowers an ASCII letter, so ".DLL" and ".Dll" match as well.
  return e[0] == '.' && (e[1] | 0x20) == 'd' && (e[2] | 0x20) == 'l' && (e[3] | 0x20) == 'l';
}

// The file names a library is looked for under, in order.
std::vector<std::string> LibraryCandidates(const char* name) {
  std::vector<std::string> out;
  std::string path = zp::HostPath(name);
  // The name as given comes first; "plugins\Foo.dll" then adds "plugins/libFoo.so" and
  // "plugins/Foo.so". The case of the stem is kept.
  out.push_back(path);
  if (EndsWithDll(path)) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string stem = file.substr(0, file.size() - 4);
    // Without a folder, dlopen searches the library path, not the working
    // directory; "./" keeps the Windows habit of finding it there.
    if (folder.empty()) folder = "./";
    out.push_back(folder + "lib" + stem + ".so");
    out.push_back(folder + stem + ".so");
  }
  return out;
}

// Loaded libraries and their module handles.
std::vector<std::pair<void*, HANDLE>>& Modules() {
  // Allocated once and never freed, so it stays usable while static objects are destroyed at exit.
  // Callers hold the kernel lock.
  static auto* list = new std::vector<std::pair<void*, HANDLE>>();
  return *list;
}

}  // namespace

// The cast keeps the low 32 bits, so the value wraps to 0 after about 49.7 days; measure spans by
// unsigned subtraction.
DWORD NowTicks() { return static_cast<DWORD>(MonotonicNs() / 1000000); }

}  // namespace zp::detail

using namespace zp::detail;

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD error) { t_lastError = error; }

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  // One count is 100 ns, which must agree with the 10000000 counts per second of
  // QueryPerformanceFrequency.
  count->QuadPart = MonotonicNs() / 100;
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 10000000;
  return TRUE;
}

DWORD WINAPI GetTickCount(void) { return NowTicks(); }
ULONGLONG WINAPI GetTickCount64(void) { return static_cast<ULONGLONG>(MonotonicNs() / 1000000); }

HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* library = nullptr;
  for (const std::string& candidate : LibraryCandidates(fileName)) {
    // RTLD_NOW makes a library with unresolved functions fail here, so the next candidate gets its
    // turn, rather than at a later call.
    library = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library) break;
  }
  if (!library) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // One dlopen per LoadLibraryA, one dlclose per FreeLibrary; the module
  // handle lives while references remain.
  std::lock_guard<std::mutex> lock(KernelLock());
  // dlopen returns the same pointer for a library that is already loaded, so a repeated load finds
  // its entry and gets the same handle with one more reference.
  for (auto& entry : Modules()) {
    if (entry.first != library) continue;
    auto object = FindObjectLocked(entry.second);
    static_cast<ModuleObject&>(*object).references++;
    return reinterpret_cast<HMODULE>(entry.second);
  }
  auto object = std::make_shared<ModuleObject>();
  object->library = library;
  object->references = 1;
  HANDLE h = InsertObjectLocked(object);
  if (!h) {
    dlclose(library);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Modules().emplace_back(library, h);
  return reinterpret_cast<HMODULE>(h);
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
  void* library;
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    auto object = FindObjectLocked(reinterpret_cast<HANDLE>(module));
    if (!object || object->kind != Kind::Module) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    // The pointer is copied out so that dlsym runs without the kernel lock; the caller must keep
    // its reference until the call returns.
    library = static_cast<ModuleObject&>(*object).library;
  }
  // Ordinals (values below 0x10000) are not supported.
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(library, procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL WINAPI FreeLibrary(HMODULE module) {
  void* library;
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    HANDLE h = reinterpret_cast<HANDLE>(module);
    auto object = FindObjectLocked(h);
    if (!object || object->kind != Kind::Module) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    auto& m = static_cast<ModuleObject&>(*object);
    library = m.library;
    // After two loads the first FreeLibrary leaves one reference and a valid handle; the second
    // removes the table entry and the list entry in one locked step.
    if (--m.references == 0) {
      RemoveObjectLocked(h);
      auto& list = Modules();
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->second == h) {
          list.erase(it);
          break;
        }
      }
    }
  }
  // Called after the lock is released, because unloading can run the library's destructors, and
  // one that used a handle service would block on the non-recursive mutex.
  dlclose(library);
  return TRUE;
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path || !*path) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (mkdir(zp::HostPath(path).c_str(), 0777) == 0) return TRUE;
  // EEXIST is reported for a file of that name too, not just for a directory.
  SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
  return FALSE;
}

std::string zp::HostPath(const char* path) {
  std::string s = path ? path : "";
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// Flushes the temporary file before renaming it over the target. Both must be on the same file
// system, or rename fails. Returns 0, or -1 with the reason in errno.
int zp::ReplaceFile(const char* tmp, const char* target) {
  if (!tmp || !target) {
    errno = EINVAL;
    return -1;
  }
  std::string from = HostPath(tmp), to = HostPath(target);
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  int synced = fsync(fd);
  // Saved at once, because close may overwrite errno.
  int saved = errno;
  close(fd);
  // EINVAL and EROFS mean the descriptor does not support syncing, so the replacement goes on.
  if (synced != 0 && saved != EINVAL && saved != EROFS) {
    errno = saved;
    return -1;
  }
  if (rename(from.c_str(), to.c_str()) != 0) return -1;
  // Make the new directory entry durable as well.
  size_t slash = to.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/x/a.txt" gives "/x".
  std::string folder = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : to.substr(0, slash));
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failures from here on are not reported, as the rename has already taken effect.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return 0;
}
