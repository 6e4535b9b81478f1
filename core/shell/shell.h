// Objects of the program shell shared by start-up, the main loop and the
// reporting routines. They are constructed before WinMain in this order.
#pragma once
#include <cstdint>
#include "base/clock.h"
#include "base/controls.h"
#include "base/logfile.h"

namespace Zelkora {

extern RateCounter Sh4Pacer;   // paces the SH-4
extern LogFile MainLog;        // "Dziennik.txt"
extern RateCounter UiPacer;    // limits window-message draining
extern Control MainWindow;     // wraps the main window once it exists
extern LogBox MainLogBox;      // the read-only log box filling the main window

extern int32_t LogBoxDirty;             // a line was added since the last refresh
extern int32_t SavedScreenSaverActive;  // restored at shutdown

// Shows the log box lines when one was added (not in full screen) and clears
// LogBoxDirty; the lines are read under the log lock.
void RefreshLogBox();
// Number of lines in the log box (under the log lock).
int32_t LogBoxLineCount();

}  // namespace Zelkora

namespace Zelkora {

// The main window procedure: WM_DESTROY posts WM_QUIT, a left click focuses.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Registers class "Zelkora" with menu 300 and creates the main window with its
// log box; fatal on failure.
void UtworzOkno(HINSTANCE instance);

// Preparation of every built module: 0 or the failing step's code (with the
// item "Zelkora.Przygotuj").
int32_t Przygotuj();

// The ROM image paths chosen by the remapped region.
const char* BiosPath(int32_t region);
const char* FlashPath(int32_t region);

// Compatibility switches of an identified game (flag bits 0x01, 0x02, 0x04,
// 0x08, 0x10); then MMU emulation turns core kind 1 into 0.
void ApplyCompatibility(uint32_t flags);

// The shutdown order after the main loop; results are not tested.
void Zamknij();

}  // namespace Zelkora
