#include "core/shell/config.h"

#include <algorithm>

#include "base/errors.h"
#include "base/hostcpu.h"
#include "base/inifile.h"
#include "base/text.h"
#include "sh4rec/sh4rec.h"

MainConfig g_MainConfig;

namespace {

using namespace SH4::r;

constexpr uint32_t kSseBits = OPT_SSE | OPT_SSE2 | OPT_SSE3;
constexpr uint32_t kFpuBits = OPT_FPU_TESTED | OPT_FPU_UNTESTED;
// Register allocation, constants, the inline RAM paths of the integer loads,
// of the FMOV loads (with the address test) and of LDS.L/LDC.L.
constexpr uint32_t kDefaultOptions = OPT_ALLOCATE | OPT_CONSTANTS | OPT_RX | OPT_FPU_TESTED | OPT_LDST;
static_assert(kDefaultOptions == 0x15C00);

// The SSE-dependent bits of the recompiler option word for a level; they
// accumulate.
uint32_t SseOptionBits(int32_t level) {
  uint32_t bits = 0;
  if (level >= 1) bits |= OPT_SSE;
  if (level >= 2) bits |= OPT_SSE2;
  if (level >= 3) bits |= OPT_SSE3;
  return bits;
}

// A key's number; false when the key is absent or not a number.
bool ReadKey(const IniSection* section, const char* key, int32_t* value) {
  int32_t i = section->FindKey(key);
  if (i < 0) return false;
  return Text::ParseInt(section->EntryAt(i)->value, value) == 0;
}

void SetBit(uint32_t* word, uint32_t bit, bool on) {
  if (on) *word |= bit;
  else *word &= ~bit;
}

void ReadSettings(const IniSection* s, MainConfig* c, int32_t detectedSse) {
  int32_t v;
  if (ReadKey(s, "SSE", &v) && v >= 0) {
    // Never above the host's own level: the host would fault on the missing instructions.
    HostCpu::sseLevel = std::min(std::min(v, 4), detectedSse);
  }
  if (ReadKey(s, "region", &v)) c->region = v == 0 ? 2 : v == 1 ? 1 : 0;
  if (ReadKey(s, "cable", &v)) c->cable = v == 0 ? 0 : v == 1 ? 2 : 3;
  if (ReadKey(s, "fullscreen", &v)) c->fullscreen = v;
  if (ReadKey(s, "LCD", &v)) c->lcd = v >= 0 && v <= 3 ? v : 0;
  if (ReadKey(s, "info1", &v)) c->info1 = v;
  if (ReadKey(s, "SH4core", &v)) c->sh4Core = v >= 0 && v <= 2 ? v : 2;
  if (ReadKey(s, "SH4MIPS", &v) && v >= 0) c->sh4Clock = std::clamp(v, 10, 1500) * 1000000;
  if (ReadKey(s, "SH4K", &v) && v >= 0) c->sh4SliceCap = std::clamp(v, 1000, 5000000);
  if (ReadKey(s, "MMU", &v)) c->mmu = v == 1 ? 1 : 0;
  if (ReadKey(s, "ARM7kHz", &v) && v >= 0) c->arm7Clock = std::clamp(v, 100, 25000) * 1000;
  if (ReadKey(s, "DSP", &v)) c->dsp = v >= 0 && v <= 2 ? v : 0;
  if (ReadKey(s, "PADcfg", &v)) c->padCfg = v;
}

void ReadRecompilerOptions(const IniSection* s, MainConfig* c, int32_t detectedSse) {
  int32_t v;
  uint32_t w = uint32_t(c->sh4rOptions);
  if (ReadKey(s, "CMOV", &v)) SetBit(&w, OPT_CMOV, v != 0);
  if (ReadKey(s, "SSE", &v)) {
    w &= ~kSseBits;
    w |= SseOptionBits(std::min(v, detectedSse));
  }
  if (ReadKey(s, "OPT", &v)) {
    SetBit(&w, OPT_ALLOCATE, (v & 1) != 0);
    SetBit(&w, OPT_CONSTANTS, (v & 2) != 0);
  }
  if (ReadKey(s, "OPT_Rx", &v)) SetBit(&w, OPT_RX, v != 0);
  if (ReadKey(s, "OPT_LDST", &v)) SetBit(&w, OPT_LDST, v != 0);
  if (ReadKey(s, "OPT_FPU", &v)) {
    // 1: the inline path behind the address test; 2 and above: without it.
    if (v <= 0) w &= ~kFpuBits;
    else if (v == 1) w = (w | OPT_FPU_TESTED) & ~OPT_FPU_UNTESTED;
    else w |= kFpuBits;
  }
  c->sh4rOptions = int32_t(w);
}

}  // namespace

namespace Zelkora {

void SetDefaultConfig(MainConfig* c) {
  c->region = 0;
  c->cable = 3;
  c->fullscreen = 0;
  c->lcd = 0;
  c->info1 = 0;
  c->sh4Core = 2;
  c->sh4Clock = 360000000;
  c->sh4SliceCap = 20000;
  c->mmu = 0;
  c->arm7Clock = -1;
  c->dsp = 2;
  c->padCfg = 0;
  c->sh4rOptions = int32_t(SseOptionBits(HostCpu::sseLevel) | kDefaultOptions);
}

int32_t WczytajKonfiguracje(MainConfig* c, const char* path) {
  int32_t detectedSse = HostCpu::sseLevel;
  SetDefaultConfig(c);
  IniFile ini;
  int32_t r = ini.Load(path);
  if (r == ERR_FILE_OPEN) return r;
  if (r != 0) {
    ErrorChain::Add("Zelkora", "WczytajKonfiguracje");
    return r;
  }
  int32_t i = ini.FindSection("Settings");
  if (i >= 0) ReadSettings(ini.SectionAt(i), c, detectedSse);
  i = ini.FindSection("SH4r");
  if (i >= 0) ReadRecompilerOptions(ini.SectionAt(i), c, detectedSse);
  return 0;
}

}  // namespace Zelkora
