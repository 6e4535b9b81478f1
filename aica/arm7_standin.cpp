// Stand-in for the AICA side of the ARM7 until its pacing is built: the
// processor stays held in reset and executes nothing.
#include "aica/aica.h"

namespace {
int32_t held = 1;
}  // namespace

namespace AICA::ARM {
void Reset() { held = 1; }
int32_t Przygotuj() {
    held = 1;
    return 0;
}
void SetResetLine(int32_t h) { held = h != 0; }
int32_t Run() { return 0; }
void Release() {}
}  // namespace AICA::ARM
