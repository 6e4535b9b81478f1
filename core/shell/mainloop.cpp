/*
 * Runs the SH-4 for the grant of its pacer, charges the pacer, and hands the executed and due
 * counts to the video timing before the drive, sound, window messages and presenter get their
 * turn. Calls into the other modules go through g_LoopSteps, so a pass can run with some of them
 * absent; the clock sampler must be present. MainLoop restarts the pacer once, then repeats passes
 * until one reports quit or an error.
 */
#include "core/shell/mainloop.h"

#include "base/clock.h"
#include "base/errors.h"
#include "core/shell/config.h"
#include "core/shell/shell.h"
#include "core/shell/zelkora.h"
#include "sh4/blocks.h"
#include "sh4/sh4.h"
#include "core/holly/holly.h"
#include "aica/aica.h"
#include "video/d3d9.h"
#include "video/present.h"
#include "video/vmu.h"
#include "gdrom/gdrom.h"

namespace {

int32_t RunChosenCore(int32_t budget) {
  if (g_MainConfig.sh4Core == 2) return SH4::RunRecompiler(budget);
  if (g_MainConfig.sh4Core == 1) return SH4::RunTranslator(budget);
  return SH4::RunInterpreter(budget);
}
uint32_t Sh4Flags() { return GetRunFlags(); }

int32_t ServiceSound(int32_t) { return AICA::Obsluz(); }
int32_t TryScene(int32_t wait) { return D3D9::OtworzScene((DWORD)wait); }

void Fatal(int32_t code) { Zelkora::ReportFatalError(code, "Zelkora", "WinMain"); }

}  // namespace

namespace Zelkora {

int64_t Sh4PacedTotal = 0;
int64_t Sh4ExecutedTotal = 0;

LoopSteps g_LoopSteps = {
    PerfClock::Sample,
    RunChosenCore, Sh4Flags,
    HOLLY::StepTiming,
    GDROM::Poll, ServiceSound, VMU::Obsluga, TryScene, HOLLY::PokazObraz, D3D9::ZamknijScene,
};

int32_t RunPass(int32_t* quit, WPARAM* quitCode) {
  const LoopSteps& s = g_LoopSteps;
  RefreshLogBox();

  s.sampleClock();
  Sh4Pacer.Poll(1);
  int32_t granted = Sh4Pacer.granted;
  int32_t executed = s.runSh4 ? s.runSh4(granted) : 0;
  // The flags are read after the run, so a core that fell asleep during this pass already counts
  // as asleep.
  bool asleep = s.sh4RunFlags && (s.sh4RunFlags() & (RUN_SLEEP | RUN_STANDBY)) != 0;
  int32_t paced;
  if (!asleep) {
    Sh4Pacer.Consume(executed);
    paced = Sh4Pacer.due;
  } else {
    // A sleeping SH-4 uses its whole grant so the emulated clock keeps pace.
    Sh4Pacer.Consume(granted);
    // Example: with 1000 granted and 200 executed while asleep, the pacer is charged 1000 but
    // Sh4PacedTotal gains 200.
    paced = executed;
  }
  Sh4PacedTotal += (int64_t)paced;
  Sh4ExecutedTotal += (int64_t)executed;

  s.sampleClock();
  // The complement marks a sleeping pass even when nothing ran: ~0 is -1, whereas plain negation
  // would give 0.
  if (s.stepTiming) s.stepTiming(1, asleep ? ~executed : executed, Sh4Pacer.due);
  if (s.pollDrive) {
    int32_t r = s.pollDrive(1);
    if (r != 0) Fatal(r);
  }
  if (s.serviceSound) {
    int32_t r = s.serviceSound(1);
    if (r != 0) Fatal(r);
  }

  UiPacer.Poll(1);
  if (UiPacer.granted) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        *quit = 1;
        *quitCode = m.wParam;
        // Draining goes on after WM_QUIT; the pass still finishes and MainLoop stops before the
        // next one.
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    UiPacer.Restart();
  }

  if (FrameReady) {
    if (s.serviceVmu) {
      int32_t r = s.serviceVmu();
      if (r != 0) {
        ErrorChain::Add("Zelkora", "WinMain");
        return r;
      }
    }
    if (s.openScene) {
      int32_t r = s.openScene(0);
      if (r < 0) Fatal(r);
      if (r == 1) {
        if (s.present) {
          int32_t p = s.present();
          if (p != 0) Fatal(p);
        }
        // Reached only when the scene was taken; a busy result leaves the flag set and the next
        // pass tries again.
        FrameReady = 0;
        if (s.closeScene) {
          int32_t c = s.closeScene();
          if (c != 0) Fatal(c);
        }
      }
    }
  }
  return 0;
}

int32_t MainLoop(WPARAM* quitCode) {
  g_LoopSteps.sampleClock();
  Sh4Pacer.Restart();
  int32_t quit = 0;
  while (!quit) {
    int32_t r = RunPass(&quit, quitCode);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace Zelkora
