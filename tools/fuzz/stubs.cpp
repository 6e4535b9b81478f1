// What the disc-image layer calls outside itself, for the fuzz target alone:
// log lines are dropped and the drive lock is a plain mutex.
#include <mutex>

#include "base/refstring.h"

namespace Zelkora {
void LogMessage(const RefString&, const RefString&, int32_t) {}
}  // namespace Zelkora

namespace GDROM {
namespace {
std::recursive_mutex driveLock;
}
void Lock() { driveLock.lock(); }
void Unlock() { driveLock.unlock(); }
}  // namespace GDROM
