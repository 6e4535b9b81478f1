// The C runtime's low-level file calls with Microsoft flags and real text
// mode over POSIX descriptors. Descriptors not opened by _open (0, 1, 2)
// behave as binary.
#include <io.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include "zp_kernel.h"

namespace {

constexpr int kAccessMask = 0x0003;
// Hints the host has no use for: _O_RANDOM, _O_SEQUENTIAL, _O_NOINHERIT, _O_SHORT_LIVED.
constexpr int kIgnoredHints = 0x0010 | 0x0020 | 0x0080 | 0x1000;
constexpr int kKnownFlags = kAccessMask | _O_APPEND | _O_CREAT | _O_TRUNC | _O_EXCL | _O_TEXT | _O_BINARY | kIgnoredHints;
constexpr unsigned char kCtrlZ = 0x1A;

struct FileState {
  bool text = false;
  bool atCtrlZ = false;  // a text read met Ctrl-Z; cleared by _lseek
  int pushback = -1;     // byte read ahead after a CR on a descriptor that cannot seek back
};

std::mutex g_filesLock;

std::unordered_map<int, FileState>& Files() {
  static auto* map = new std::unordered_map<int, FileState>();
  return *map;
}

// Node addresses of the map are stable until _close erases them.
FileState* Find(int fd) {
  std::lock_guard<std::mutex> lock(g_filesLock);
  auto it = Files().find(fd);
  return it == Files().end() ? nullptr : &it->second;
}

ssize_t ReadRetry(int fd, void* buffer, size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Writes everything; false on an error (errno set) with *written the bytes done.
bool WriteAll(int fd, const unsigned char* data, size_t count, size_t* written) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, data + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *written = done;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  *written = done;
  return true;
}

int ReadText(int fd, FileState& state, unsigned char* out, unsigned int count) {
  if (state.atCtrlZ || count == 0) return 0;
  size_t raw = 0;
  if (state.pushback >= 0) {
    out[raw++] = static_cast<unsigned char>(state.pushback);
    state.pushback = -1;
  }
  if (raw < count) {
    ssize_t n = ReadRetry(fd, out + raw, count - raw);
    if (n < 0) {
      if (raw == 0) return -1;
      n = 0;
    }
    raw += static_cast<size_t>(n);
  }
  size_t j = 0;
  for (size_t i = 0; i < raw; i++) {
    unsigned char c = out[i];
    if (c == kCtrlZ) {
      // The file ends here for text reads; leave the position at the Ctrl-Z.
      state.atCtrlZ = true;
      off64_t back = static_cast<off64_t>(raw - i);
      if (lseek64(fd, -back, SEEK_CUR) < 0) errno = 0;
      break;
    }
    if (c != '\r') {
      out[j++] = c;
      continue;
    }
    if (i + 1 < raw) {
      if (out[i + 1] == '\n') {
        out[j++] = '\n';
        i++;
      } else {
        out[j++] = '\r';
      }
      continue;
    }
    // CR at the end of the buffer: look at the next byte.
    unsigned char next;
    ssize_t n = ReadRetry(fd, &next, 1);
    if (n == 1 && next == '\n') {
      out[j++] = '\n';
    } else {
      out[j++] = '\r';
      if (n == 1 && lseek64(fd, -1, SEEK_CUR) < 0) state.pushback = next;
    }
  }
  return static_cast<int>(j);
}

int WriteText(int fd, const unsigned char* data, unsigned int count) {
  unsigned char chunk[4096];
  size_t fill = 0;
  unsigned int consumed = 0;     // source bytes whose output is in chunk or on disk
  unsigned int committed = 0;    // source bytes whose output reached the file
  while (consumed < count) {
    unsigned char c = data[consumed];
    if (c == '\n') {
      chunk[fill++] = '\r';
      chunk[fill++] = '\n';
    } else {
      chunk[fill++] = c;
    }
    consumed++;
    if (fill >= sizeof chunk - 1 || consumed == count) {
      size_t written;
      if (!WriteAll(fd, chunk, fill, &written)) return committed > 0 ? static_cast<int>(committed) : -1;
      committed = consumed;
      fill = 0;
    }
  }
  return static_cast<int>(count);
}

}  // namespace

int _open(const char* path, int oflag, int pmode) {
  if (!path || (oflag & ~kKnownFlags) != 0 || (oflag & kAccessMask) == kAccessMask ||
      ((oflag & _O_TEXT) && (oflag & _O_BINARY))) {
    errno = EINVAL;
    return -1;
  }
  int flags = O_CLOEXEC | O_LARGEFILE;
  switch (oflag & kAccessMask) {
    case _O_RDONLY: flags |= O_RDONLY; break;
    case _O_WRONLY: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  if (oflag & _O_APPEND) flags |= O_APPEND;
  if (oflag & _O_CREAT) flags |= O_CREAT;
  if (oflag & _O_TRUNC) flags |= O_TRUNC;
  if (oflag & _O_EXCL) flags |= O_EXCL;
  // _S_IREAD and _S_IWRITE are the owner's read and write bits (0400, 0200):
  // the file is the owner's alone, and on Windows write implies read.
  mode_t mode = (pmode & _S_IWRITE) ? 0600 : 0400;
  std::string host = zp::HostPath(path);
  int fd;
  do {
    fd = ::open(host.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  FileState state;
  state.text = (oflag & _O_BINARY) == 0;
  std::lock_guard<std::mutex> lock(g_filesLock);
  Files()[fd] = state;
  return fd;
}

int _read(int fd, void* buffer, unsigned int count) {
  if (!buffer && count) {
    errno = EINVAL;
    return -1;
  }
  if (count > INT_MAX) count = INT_MAX;
  FileState* state = Find(fd);
  if (state && state->text) return ReadText(fd, *state, static_cast<unsigned char*>(buffer), count);
  ssize_t n = ReadRetry(fd, buffer, count);
  return n < 0 ? -1 : static_cast<int>(n);
}

int _write(int fd, const void* buffer, unsigned int count) {
  if (!buffer && count) {
    errno = EINVAL;
    return -1;
  }
  if (count > INT_MAX) count = INT_MAX;
  FileState* state = Find(fd);
  if (state && state->text) return WriteText(fd, static_cast<const unsigned char*>(buffer), count);
  size_t written;
  if (!WriteAll(fd, static_cast<const unsigned char*>(buffer), count, &written) && written == 0) return -1;
  return static_cast<int>(written);
}

long long _lseeki64(int fd, long long offset, int origin) {
  if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  off64_t pos = lseek64(fd, offset, origin);
  if (pos < 0) return -1;
  if (FileState* state = Find(fd)) {
    state->atCtrlZ = false;
    state->pushback = -1;
  }
  return pos;
}

long _lseek(int fd, long offset, int origin) {
  long long pos = _lseeki64(fd, offset, origin);
  if (pos > LONG_MAX) {
    errno = EOVERFLOW;
    return -1;
  }
  return static_cast<long>(pos);
}

int _close(int fd) {
  {
    std::lock_guard<std::mutex> lock(g_filesLock);
    Files().erase(fd);
  }
  return ::close(fd) == 0 ? 0 : -1;
}

int _eof(int fd) {
  FileState* state = Find(fd);
  if (state && state->atCtrlZ) return 1;
  if (state && state->pushback >= 0) return 0;
  struct stat64 st;
  if (fstat64(fd, &st) != 0) return -1;
  off64_t pos = lseek64(fd, 0, SEEK_CUR);
  if (pos < 0) return -1;
  return pos >= st.st_size ? 1 : 0;
}
