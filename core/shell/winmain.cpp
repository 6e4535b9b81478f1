// The program entry: start-up in the fixed order, the main loop, shutdown.
#include <windows.h>
#include <zp_main.h>

#include "base/errors.h"
#include "base/text.h"
#include "core/shell/config.h"
#include "core/shell/mainloop.h"
#include "core/shell/shell.h"
#include "core/shell/zelkora.h"
#include "core/holly/holly.h"
#include "gdrom/gdrom.h"
#include "gdrom/igdi.h"
#include "maple/maple.h"
#include "pvr/renderer.h"
#include "video/output.h"
#include "aica/aica.h"
#include "sh4/sh4.h"
#include "sh4/scif.h"
#include "video/vmu.h"


int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace Zelkora;
  SCIF::ResetLogFile();
  HOLLY::Reset();
  GDROM::Initialize();
  AICA::Reset();
  VMU::Reset();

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

  r = GDROM::InsertDisc();
  if (r != 0) ReportFatalError(r, "Zelkora", "WinMain");
  for (int i = 0; i < 10; ++i) GDROM::Poll(1);
  uint32_t compatibility = 0;
  r = IGDI::Zidentyfikuj(&compatibility);
  if (r != 0) ReportFatalError(r, "Zelkora", "WinMain");
  ApplyCompatibility(compatibility);
  SH4::SetMmuEmulation(g_MainConfig.mmu);
  // The output window, the Direct3D device, the Maple devices, the fonts,
  // the menu and the renderer, then the first display mode.
  r = HOLLY::Uruchom(instance);
  if (r != 0) {
    ErrorChain::Add("Zelkora", "Uruchom");
    ReportFatalError(r, "Zelkora", "WinMain");
  }

  // Sound output is bound to the output window.
  r = AICA::Uruchom(HOLLY::GetWindow());
  if (r != 0) {
    ErrorChain::Add("Zelkora", "Uruchom");
    ReportFatalError(r, "Zelkora", "WinMain");
  }
  // The memory card's LCD in the top right corner of the output, and its beeper.
  r = VMU::Uruchom();
  if (r == 0) r = VMU::UstawPozycje(576, 12);
  if (r != 0) {
    ErrorChain::Add("Zelkora", "Uruchom");
    ReportFatalError(r, "Zelkora", "WinMain");
  }

  WPARAM quitCode = 0;
  r = MainLoop(&quitCode);
  Zamknij();
  // A failing VMU service ends the loop after the orderly shutdown, so the
  // flash is saved and the worker threads are stopped.
  return r != 0 ? r : (int)quitCode;
}
