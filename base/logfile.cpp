/*
 * Appends time-stamped lines to a text file, filtered by a bit mask. Writing happens under the
 * object's mutex, so lines from several threads do not mix and their stamps are taken in file
 * order. Open must come before Write, and the name can change only while the log is closed.
 */
#include "base/logfile.h"

#include "base/errors.h"
#include "base/text.h"

#include <io.h>

#include <ctime>

namespace {

// Writes the whole line; 0, or -1014 when the runtime reports fewer bytes.
int32_t WriteWhole(int fd, const RefString& line) {
  int n = _write(fd, line.CStr(), static_cast<unsigned int>(line.Length()));
  return n == line.Length() ? 0 : ERR_WRITE;
}

RefString Stamp() { return Text::FormatDateTime(time(nullptr)); }

}  // namespace

LogFile::LogFile() : fd(-1), levelMask(0) {}

LogFile::LogFile(const RefString& name, int32_t mask) : fileName(name.Clone()), fd(-1), levelMask(0) {
  SetLevel(mask);
}

LogFile::~LogFile() { Destroy(); }

void LogFile::SetLevel(int32_t mask) {
  std::lock_guard<std::mutex> guard(lock);
  // Runs from the top bit down so that each added bit brings in the next: 0x41 becomes 0x7D.
  if (mask & 0x40) mask |= 0x20;
  if (mask & 0x20) mask |= 0x10;
  if (mask & 0x10) mask |= 0x08;
  if (mask & 0x08) mask |= 0x04;
  levelMask = mask;
}

int32_t LogFile::SetFileName(const RefString& name) {
  std::lock_guard<std::mutex> guard(lock);
  if (fd >= 0) return ERR_INTERNAL;
  // A block of its own, because RefString counts are not atomic and the caller may be on another
  // thread.
  fileName = name.Clone();
  return 0;
}

RefString LogFile::FileName() const {
  std::lock_guard<std::mutex> guard(lock);
  return fileName.Clone();
}

int32_t LogFile::Open() {
  std::lock_guard<std::mutex> guard(lock);
  if (fd >= 0) return 0;
  int f = _open(fileName.CStr(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT, _S_IREAD | _S_IWRITE);
  if (f < 0) return ERR_FILE_OPEN;
  fd = f;
  return WriteWhole(fd, Stamp() + " --- Dziennik otwarty. ---\n");
}

int32_t LogFile::Write(const RefString& module, int32_t level, const RefString& text) {
  std::lock_guard<std::mutex> guard(lock);
  // With mask 0x0D, level 4 passes, while 0x10 is dropped with result 0 even if the file is
  // closed.
  if (!(levelMask & 1) || !((level & levelMask) || (level & 2))) return 0;
  if (fd < 0) return ERR_INTERNAL;
  return WriteWhole(fd, Stamp() + " > " + module + ": " + text + "\n");
}

int32_t LogFile::Close() {
  std::lock_guard<std::mutex> guard(lock);
  if (fd < 0) return 0;
  int32_t r = WriteWhole(fd, Stamp() + " --- Dziennik zamkni\xEAty. ---\n");
  _close(fd);
  fd = -1;
  return r;
}

void LogFile::Destroy() {
  // Called before the lock is taken: Close locks the same non-recursive mutex.
  Close();
  std::lock_guard<std::mutex> guard(lock);
  fileName.Release();
}
