// The program entry: start-up in the fixed order, the main loop, shutdown.
#include <windows.h>
#include <zp_main.h>

#include "base/errors.h"
#include "base/text.h"
#include "core/config.h"
#include "core/mainloop.h"
#include "core/shell.h"
#include "core/zelkora.h"
#if __has_include("core/holly.h")
#include "core/holly.h"
#define ZK_HAVE_HOLLY 1
#endif
#if __has_include("sh4/sh4.h")
#include "sh4/sh4.h"
#define ZK_HAVE_SH4 1
#endif
#if __has_include("sh4/scif.h")
#include "sh4/scif.h"
#define ZK_HAVE_SCIF 1
#endif

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace Zelkora;
#ifdef ZK_HAVE_SCIF
  SCIF::ResetLogFile();
#endif
#ifdef ZK_HAVE_HOLLY
  HOLLY::Reset();
#endif

  MainLog.SetFileName("Dziennik.txt");
  MainLog.SetLevel(5);
  int32_t r = MainLog.Open();
  if (r != 0) {
    RefString text = RefString("Unable to open log file: ") + Text::FormatInt(r, 1, ' ') + " (" +
                     ErrorChain::DescribeCode(r) + ").";
    MessageBoxA(nullptr, text.CStr(), "Log error", MB_OK);
    return r;
  }

  UtworzOkno(instance);

  r = Przygotuj();
  if (r != 0) ReportFatalError(r, "Zelkora", "WinMain");
  UiPacer.SetRate(100, 1, 100);

  ApplyCompatibility(0);  // no game identification is built yet
#ifdef ZK_HAVE_SH4
  SH4::SetMmuEmulation(g_MainConfig.mmu);
#endif

  WPARAM quitCode = 0;
  r = MainLoop(&quitCode);
  Zamknij();
  // A failing VMU service ends the loop after the orderly shutdown, so the
  // flash is saved and the worker threads are stopped.
  return r != 0 ? r : (int)quitCode;
}
