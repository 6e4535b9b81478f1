// Main-loop passes per second with no processor attached: the cost of the
// pacing, the two clock samples and the message-drain check of one pass.
#include <windows.h>

#include <cstdio>

#include "base/clock.h"
#include "core/shell/mainloop.h"
#include "core/shell/shell.h"

int main() {
  PerfClock::Init();
  Zelkora::g_LoopSteps = {PerfClock::Sample, nullptr, nullptr, nullptr, nullptr,
                          nullptr,           nullptr, nullptr, nullptr, nullptr};
  Zelkora::Sh4Pacer.SetRate(360000000, 1000, 20000);
  Zelkora::UiPacer.SetRate(100, 1, 100);
  PerfClock::Sample();
  Zelkora::Sh4Pacer.Restart();
  Zelkora::UiPacer.Restart();
  for (int round = 0; round < 3; ++round) {
    int64_t start = PerfClock::Sample();
    int64_t passes = 0;
    int32_t quit = 0;
    WPARAM code = 0;
    while (PerfClock::Sample() - start < 1000) {
      for (int i = 0; i < 1000; ++i) Zelkora::RunPass(&quit, &code);
      passes += 1000;
    }
    int64_t ms = PerfClock::Sample() - start;
    printf("main loop, no processor: %.2f million passes per second\n", passes / (ms * 1000.0));
  }
  return 0;
}
