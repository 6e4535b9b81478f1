// Stand-in for the ARM7 sound processor until its module is built: the
// processor stays in its power-on state (supervisor mode, interrupts off)
// and executes nothing; its fast interrupt line is only latched.
#include "aica/aica.h"

namespace {
int32_t fiqLine = 0;
int32_t held = 1;
}  // namespace

namespace AICA::ARM {
void Reset() {
    fiqLine = 0;
    held = 1;
}
int32_t Przygotuj() {
    held = 1;
    return 0;
}
void SetResetLine(int32_t h) { held = h != 0; }
int32_t Run() { return 0; }
void Release() {}
}  // namespace AICA::ARM

namespace ARM7 {
void SetFiqLine(int32_t level) { fiqLine = level != 0; }
uint32_t ReadCpsr() { return 0xD3; }
}  // namespace ARM7
