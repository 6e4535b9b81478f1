// Start-up and shutdown order of the program, the main window and the
// compatibility switches.
#include <windows.h>

#include "base/clock.h"
#include "base/controls.h"
#include "base/errors.h"
#include "base/hostcpu.h"
#include "base/text.h"
#include "base/workerthread.h"
#include "core/shell/config.h"
#include "core/shell/shell.h"
#include "core/shell/zelkora.h"
#include "core/memory/mmap.h"
#include "core/holly/holly.h"
#include "gdrom/gdrom.h"
#include "maple/maple.h"
#include "aica/aica.h"
#include "sh4/sh4.h"
#include "sh4/scif.h"
#include "x86/emitter.h"
#include "video/vmu.h"

namespace {

// Menu resource 300 of the main window; its items have no effect.
const zp::MenuItem kMainMenu[] = {
    {1, 0, 0, "&Plik"},
    {0, 0, 310, "&Otw\xF3rz"},
    {0, 0, 0, nullptr},
    {0, 0, 319, "Za&ko\xF1" "cz"},
    {0, 1, 0, nullptr},
    {1, 0, 0, "&Konfiguracja"},
    {0, 0, 320, "&Maple"},
    {0, 1, 0, nullptr},
    {1, 0, 0, "Pomo&c"},
    {0, 0, 330, "&O programie"},
    {0, 1, 0, nullptr},
};

void Fatal(int32_t code, const char* function) { Zelkora::ReportFatalError(code, "Zelkora", function); }

// x87 control word of the C runtime's reset (53-bit precision, round to
// nearest, all exceptions masked) and the SSE default MXCSR.
void ResetFpu() {
  uint16_t cw = 0x027F;
  // fninit alone would leave 64-bit precision, so the control word is loaded after it.
  __asm__ __volatile__("fninit\n\tfldcw %0" : : "m"(cw));
  // ldmxcsr is an invalid instruction on a host without SSE, so HostCpu::Detect must have run
  // first.
  if (HostCpu::sseLevel > 0) {
    uint32_t mxcsr = 0x1F80;
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
  }
}

void Log(const char* text) { Zelkora::LogMessage("Zelkora", text, 0); }

}  // namespace

namespace Zelkora {

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The posted WM_QUIT is what RunPass takes to end MainLoop. Both messages still go on to the
  // default procedure.
  if (msg == WM_DESTROY) PostQuitMessage(0);
  else if (msg == WM_LBUTTONDOWN) SetFocus(hwnd);
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void UtworzOkno(HINSTANCE instance) {
  // The menu is registered first because the window class refers to it by the same resource
  // number.
  zp::RegisterMenu(MAKEINTRESOURCEA(300), kMainMenu, (int)(sizeof(kMainMenu) / sizeof(kMainMenu[0])));
  if (!RegisterWindowClass("Zelkora", WindowProc, instance, (HBRUSH)(uintptr_t)(COLOR_SCROLLBAR + 1),
                           MAKEINTRESOURCEA(300))) {
    ErrorChain::Add("Zelkora", "UtworzOkno/RegisterClassEx");
    Fatal(ERR_SYSTEM, "WinMain");
  }
  HWND window = CreateWindowExA(0, "Zelkora", "Zelkora - Dreamcast emulator", WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                CW_USEDEFAULT, CW_USEDEFAULT, 634, 457, nullptr, nullptr, instance, nullptr);
  if (!window) {
    ErrorChain::Add("Zelkora", "UtworzOkno/CreateWindowEx");
    Fatal(ERR_SYSTEM, "WinMain");
  }
  // MainWindow must wrap the handle before its font, the log box and Move use it.
  MainWindow.Attach(window, nullptr, instance);
  SendMessageA(window, WM_SETFONT, (WPARAM)MainWindow.GetFont(), 0);
  MainLogBox.Create(&MainWindow, 2, 2, 622, 429);
  MainWindow.Move(20, 20, -1, -1, SWP_NOSIZE);
  ShowWindow(window, SW_SHOWNORMAL);
}

const char* BiosPath(int32_t region) {
  return region == 1 ? "ROM\\BIOS_USA.bin" : region == 2 ? "ROM\\BIOS_JP.bin" : "ROM\\BIOS_EU.bin";
}

const char* FlashPath(int32_t region) {
  return region == 1 ? "ROM\\FLASH_USA.bin" : region == 2 ? "ROM\\FLASH_JP.bin" : "ROM\\FLASH_EU.bin";
}

// The order carries the dependencies: the configuration needs the detected SSE level, the pacer
// and the ROM paths need the configuration, and the page installers need a reset table. The first
// step that returns an error ends preparation.
int32_t Przygotuj() {
  PerfClock::Init();
  // The SSE state is only set once the host is known to have SSE.
  HostCpu::Detect();
  ResetFpu();
  // The result is not tested: with a missing or malformed file the defaults stay in force and
  // start-up continues.
  WczytajKonfiguracje(&g_MainConfig, "Zelkora.ini");
  Log("Version: Test 10/1 (MT)");
  // A worker thread that outlives the first wait of its stop is reported here.
  WorkerThreadLog::hook = Log;
  Sh4Pacer.SetRate(g_MainConfig.sh4Clock, 1000, g_MainConfig.sh4SliceCap);
  X86::Init();
  int32_t r = 0;
  MMAP::ResetPageHandlers();
  HOLLY::MMAP::InstallHandlers();
  MMAP::InstallSoundPages();
  MMAP::InstallGdRomPages();
  r = MMAP::WczytajROM(BiosPath(g_MainConfig.region), FlashPath(g_MainConfig.region));
  if (r != 0) goto failed;
  r = SH4::Przygotuj((uint32_t)g_MainConfig.sh4rOptions);
  if (r != 0) goto failed;
  // The cable number goes above the constant 3 in the low byte: composite (3) gives 0x303 and RGB
  // (2) gives 0x203, the values ApplyCompatibility uses, while VGA (0) gives 0x003.
  SH4::SetPortInputs((uint32_t)((g_MainConfig.cable << 8) | 3) & 0xFFFF, 0);
  r = HOLLY::Przygotuj();
  if (r != 0) goto failed;
  r = GDROM::Przygotuj(".");
  if (r != 0) goto failed;
  r = AICA::Przygotuj();
  if (r != 0) goto failed;
  if (g_MainConfig.padCfg) HOLLY::Maple::ConfigurePortA(MainWindow.window);
  {
    BOOL active = TRUE;
    // Zamknij writes this value back at shutdown, so it has to be read before the setting is
    // changed.
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    SavedScreenSaverActive = active;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0);
  }
  return 0;
failed:
  ErrorChain::Add("Zelkora", "Przygotuj");
  return r;
}

// Works on the live configuration: RunChosenCore reads sh4Core on each call, so a changed core
// takes effect with the next run. The cable switches also resend the port inputs that Przygotuj
// set.
void ApplyCompatibility(uint32_t flags) {
  MainConfig& c = g_MainConfig;
  if (flags & 0x10) {
    Log("This software requires modem to function properly.");
    Log("Modem is yet emulated.");
  }
  // Only composite is switched here and only RGB below; VGA is left alone by both.
  if ((flags & 0x01) && c.cable == 3) {
    c.cable = 2;
    SH4::SetPortInputs(0x203, 0);
    Log("This software is not emulated properly with Composite cable.");
    Log("TV cable type has been switched to EURO/SCART.");
  }
  if ((flags & 0x02) && c.cable == 2) {
    c.cable = 3;
    SH4::SetPortInputs(0x303, 0);
    Log("This software does not work properly with EURO/SCART cable.");
    Log("TV cable type has been switched to Composite.");
  }
  // Tested before 0x04, so with both flags set only this pair of messages is logged.
  if ((flags & 0x08) && c.mmu == 0) {
    c.mmu = 1;
    Log("This software requires full MMU support.");
    Log("SH4 MMU emulation has been enabled.");
  }
  if ((flags & 0x04) && c.mmu == 0) {
    c.mmu = 1;
    Log("This software is based on Windows CE kernel and requires full MMU support.");
    Log("SH4 MMU emulation has been enabled.");
  }
  // Applies also when the configuration file enabled the MMU; the recompiler, kind 2, is kept.
  if (c.mmu && c.sh4Core == 1) c.sh4Core = 0;
}

void Zamknij() {
  VMU::Release();
  AICA::Stop();
  AICA::Release();
  GDROM::Release();
  HOLLY::Release();
  SCIF::CloseLogFile();
  // The path follows the region, as at loading, so a region changed in between would send this
  // flash image to another region's file.
  MMAP::ZapiszFLASH(FlashPath(g_MainConfig.region));
  X86::Shutdown();
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, (UINT)SavedScreenSaverActive, nullptr, 0);
  // Closed last, after ZapiszFLASH, which may still log a failure.
  MainLog.Close();
}

}  // namespace Zelkora
