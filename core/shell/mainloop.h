// The paced main loop: each pass grants the SH-4 the instructions due by real
// time, advances video timing, the drive and the sound block, drains window
// messages at most 100 times a second and presents finished frames.
#pragma once
#include <windows.h>
#include <cstdint>

namespace Zelkora {

// Per pass: the SH-4's due count while awake or its executed count while it
// sleeps, and the executed count. The presenter reads and zeroes them.
extern int64_t Sh4PacedTotal;
extern int64_t Sh4ExecutedTotal;

// The calls of a pass into other modules, filled with the modules that are
// built; a null entry is not called (tests replace entries).
struct LoopSteps {
  int64_t (*sampleClock)();           // PerfClock.Sample
  int32_t (*runSh4)(int32_t budget);  // instructions executed
  uint32_t (*sh4RunFlags)();          // RUN_* bits of the SH-4
  void (*stepTiming)(int32_t enabled, int32_t count, int32_t due);
  int32_t (*pollDrive)(int32_t enabled);
  int32_t (*serviceSound)(int32_t enabled);
  int32_t (*serviceVmu)();
  int32_t (*openScene)(int32_t wait);  // 1 taken, 0 busy, negative error
  int32_t (*present)();
  int32_t (*closeScene)();
};
extern LoopSteps g_LoopSteps;

// One pass. Sets *quit to 1 (and *quitCode to its wParam) when WM_QUIT was
// taken. Returns 0, or the failing VMU.Obsluga code with the chain item
// "Zelkora.WinMain" added; every other failure is fatal.
int32_t RunPass(int32_t* quit, WPARAM* quitCode);

// Sample, restart the SH-4 pacer, then passes until WM_QUIT (0 and *quitCode)
// or a failing VMU.Obsluga (its code).
int32_t MainLoop(WPARAM* quitCode);

}  // namespace Zelkora
