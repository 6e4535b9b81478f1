// Settings of the emulator program, read once from "Zelkora.ini" during
// preparation (section "Settings" and the recompiler options of "SH4r").
#pragma once
#include <cstdint>

struct MainConfig {
  int32_t region;       // 0 Europe, 1 USA, 2 Japan
  int32_t cable;        // 0 VGA, 2 RGB (EURO/SCART), 3 composite
  int32_t fullscreen;
  int32_t lcd;          // VMU LCD overlay mode 0..3
  int32_t info1;        // status line
  int32_t sh4Core;      // 0 interpreter, 1 call-threaded translator, 2 recompiler
  int32_t sh4Clock;     // SH-4 instructions per second
  int32_t sh4SliceCap;  // instructions per main-loop pass at most
  int32_t mmu;          // MMU emulation 0/1
  int32_t arm7Clock;    // Hz; -1: the sound block's default of 2,822,400 Hz
  int32_t dsp;          // DSP mode 0..2
  int32_t padCfg;       // non-zero: open the port A controller's mapping window
  int32_t sh4rOptions;  // recompiler option word
};

extern MainConfig g_MainConfig;

namespace Zelkora {

// Built-in defaults; the option word and HostCpu.sseLevel follow the level
// detected by HostCpu.Detect (call it first).
void SetDefaultConfig(MainConfig* config);

// Defaults, then the file (a path relative to the working directory). Returns
// the load result: 0, -1012 for no file (defaults kept), another code for a
// malformed file (item "Zelkora.WczytajKonfiguracje", nothing of it used).
// The "SSE" keys never raise the level above the detected one.
int32_t WczytajKonfiguracje(MainConfig* config, const char* path);

}  // namespace Zelkora
