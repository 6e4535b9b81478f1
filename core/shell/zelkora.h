// The two reporting routines every module calls: log lines (to "Dziennik.txt"
// and the main window's log box) and fatal errors, which end the process.
// Both are safe on any thread.
#pragma once
#include <cstdint>
#include "base/refstring.h"

namespace Zelkora {

// Level-4 log line; withPc != 0 prefixes "[PC=0x<SH-4 PC>] ".
void LogMessage(const RefString& module, const RefString& text, int32_t withPc);

// "<text of code> (code) in module <module>: <function> - <error chain>"
// to the log (level 2), a "Critical error" message box, then exit(code).
// The first report wins; a report from another thread meanwhile waits for
// the process to end.
[[noreturn]] void ReportFatalError(int32_t code, const RefString& module, const RefString& function);

}  // namespace Zelkora
