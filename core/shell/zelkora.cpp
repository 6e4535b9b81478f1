#include "core/shell/zelkora.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "base/errors.h"
#include "base/text.h"
#include "core/shell/config.h"
#include "core/shell/shell.h"
#include "sh4/sh4.h"

namespace Zelkora {

// Construction order matters: the log outlives the pacers and windows that
// may still report while they are destroyed.
RateCounter Sh4Pacer;
LogFile MainLog;
RateCounter UiPacer;
Control MainWindow;
LogBox MainLogBox;

int32_t LogBoxDirty = 0;
int32_t SavedScreenSaverActive = 0;

}  // namespace Zelkora

namespace {

// The render and drive threads log too: one lock over the log box lines and
// the log file writes. Recursive so that a destructor run by exit() on the
// reporting thread may still log.
std::recursive_mutex& LogLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

std::atomic<DWORD> g_FatalThread{0};
std::atomic<int32_t> g_FatalCode{0};  // the code of the report that won

constexpr int32_t kMaxLogBoxLines = 500;

}  // namespace

namespace Zelkora {

void LogMessage(const RefString& module, const RefString& text, int32_t withPc) {
  RefString line = text;
  if (withPc) line = RefString("[PC=0x") + Text::FormatHex(g_Sh4Registers.PC, 8, '0') + "] " + text;
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  if (!g_MainConfig.fullscreen) {
    if (MainLogBox.lines.count > kMaxLogBoxLines) MainLogBox.lines.Erase(0);
    MainLogBox.lines.Push(module + ": " + line);
    LogBoxDirty = 1;
  }
  MainLog.Write(module, 4, line);
}

void RefreshLogBox() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  if (LogBoxDirty && !g_MainConfig.fullscreen) {
    MainLogBox.ShowLines();
    LogBoxDirty = 0;
  }
}

int32_t LogBoxLineCount() {
  std::lock_guard<std::recursive_mutex> hold(LogLock());
  return MainLogBox.lines.count;
}

void ReportFatalError(int32_t code, const RefString& module, const RefString& function) {
  DWORD self = GetCurrentThreadId();
  DWORD first = 0;
  if (!g_FatalThread.compare_exchange_strong(first, self)) {
    // Another thread is ending the process; a report on the reporting thread
    // itself (from its message box or exit path) ends it at once, with the
    // code of the text already shown.
    if (first == self) std::_Exit(g_FatalCode.load());
    for (;;) Sleep(1000);
  }
  g_FatalCode = code;
  // Held until the process ends: other threads stop logging into the lines
  // and the file that the static destructors are about to release.
  LogLock().lock();
  RefString text = RefString("<") + ErrorChain::DescribeCode(code) + "> (" + Text::FormatInt(code, 1, ' ') +
                   ") in module " + module + ": ";
  if (function.Length() > 0) text += function;
  RefString chain = ErrorChain::Get();
  if (chain.Length() > 0) text += RefString(" - ") + chain;
  MainLog.Write("Zelkora", 2, text);
  MessageBoxA(nullptr, text.CStr(), "Critical error", MB_OK);
  std::exit(code);
}

}  // namespace Zelkora
