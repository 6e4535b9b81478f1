// Zelkora.ini: defaults, remappings, clamps, hexadecimal and malformed values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/errors.h"
#include "base/hostcpu.h"
#include "core/shell/config.h"

namespace {


// Each case turns ini text into a MainConfig and checks the fields that come out. Read writes the
// text to a file named after the process and passes it to WczytajKonfiguracje, which fills config
// and returns 0 or an error code. HostCpu::sseLevel is global and takes part in both directions:
// the default option word depends on it, and a load may lower it. SetUp therefore sets it to 2,
// and cases that change it set it again before the next load.
class ConfigTest : public ::testing::Test {
 protected:
  // Test cases may run at once in one folder: one file per process.
  void SetUp() override {
    HostCpu::sseLevel = 2;  // the level the host reported
    ini = "config_test_" + std::to_string(getpid()) + ".ini";
    // kIni points into ini's own buffer, so ini must not be modified after this.
    kIni = ini.c_str();
  }
  void TearDown() override { remove(kIni); }
  std::string ini;
  const char* kIni = nullptr;
  int32_t Read(const std::string& text) {
    FILE* f = fopen(kIni, "wb");
    fputs(text.c_str(), f);
    fclose(f);
    return Zelkora::WczytajKonfiguracje(&config, kIni);
  }
  MainConfig config;
};

TEST_F(ConfigTest, MissingFileKeepsEveryDefault) {
  remove(kIni);
  // The error code comes back, but config must still be filled with usable defaults.
  EXPECT_EQ(Zelkora::WczytajKonfiguracje(&config, kIni), ERR_FILE_OPEN);
  EXPECT_EQ(config.region, 0);
  EXPECT_EQ(config.cable, 3);
  EXPECT_EQ(config.fullscreen, 0);
  EXPECT_EQ(config.lcd, 0);
  EXPECT_EQ(config.info1, 0);
  EXPECT_EQ(config.sh4Core, 2);
  EXPECT_EQ(config.sh4Clock, 360000000);
  EXPECT_EQ(config.sh4SliceCap, 20000);
  EXPECT_EQ(config.mmu, 0);
  EXPECT_EQ(config.arm7Clock, -1);
  EXPECT_EQ(config.dsp, 2);
  EXPECT_EQ(config.padCfg, 0);
  EXPECT_EQ(config.sh4rOptions, 0x15C0C);  // SSE2 host
  EXPECT_EQ(HostCpu::sseLevel, 2);
}

TEST_F(ConfigTest, OptionWordDefaultFollowsTheDetectedLevel) {
  // Levels add bits to the base 0x15C00: level 1 adds 0x4, level 2 adds 0x8 and level 3 adds 0x10.
  // Level 4 gives the same word as level 3.
  const struct { int32_t level, word; } cases[] = {{0, 0x15C00}, {1, 0x15C04}, {3, 0x15C1C}, {4, 0x15C1C}};
  for (const auto& c : cases) {
    HostCpu::sseLevel = c.level;
    Zelkora::SetDefaultConfig(&config);
    EXPECT_EQ(config.sh4rOptions, c.word) << "level " << c.level;
  }
}

TEST_F(ConfigTest, SettingsKeysAreRemappedAndClamped) {
  struct Case {
    const char* line;
    // A pointer to member lets one table check different fields; it only fits int32_t members.
    int32_t MainConfig::*field;
    int32_t expected;
  };
  // Some keys change unit: SH4MIPS=5 is raised to 10 and stored as 10000000, and ARM7kHz=50 is
  // raised to 100 and stored as 100000. Negative, non-numeric or overflowing SH4MIPS values leave
  // the default. Out-of-range choices such as LCD=4 or DSP=3 become 0, while SH4core=7 becomes 2.
  const Case cases[] = {
      {"SH4MIPS=5", &MainConfig::sh4Clock, 10000000},
      {"SH4MIPS=2000", &MainConfig::sh4Clock, 1500000000},
      {"SH4MIPS=-1", &MainConfig::sh4Clock, 360000000},
      {"SH4MIPS=fast", &MainConfig::sh4Clock, 360000000},
      {"SH4MIPS=0x64", &MainConfig::sh4Clock, 100000000},
      {"SH4MIPS=  200 MHz", &MainConfig::sh4Clock, 200000000},
      {"SH4MIPS=99999999999", &MainConfig::sh4Clock, 360000000},
      {"SH4K=10", &MainConfig::sh4SliceCap, 1000},
      {"SH4K=9999999", &MainConfig::sh4SliceCap, 5000000},
      {"SH4K=-5", &MainConfig::sh4SliceCap, 20000},
      {"SH4K=0x1000", &MainConfig::sh4SliceCap, 4096},
      {"region=0", &MainConfig::region, 2},
      {"region=1", &MainConfig::region, 1},
      {"region=2", &MainConfig::region, 0},
      {"cable=0", &MainConfig::cable, 0},
      {"cable=1", &MainConfig::cable, 2},
      {"cable=2", &MainConfig::cable, 3},
      {"fullscreen=7", &MainConfig::fullscreen, 7},
      {"LCD=3", &MainConfig::lcd, 3},
      {"LCD=-1", &MainConfig::lcd, 0},
      {"LCD=4", &MainConfig::lcd, 0},
      {"info1=1", &MainConfig::info1, 1},
      {"SH4core=0", &MainConfig::sh4Core, 0},
      {"SH4core=1", &MainConfig::sh4Core, 1},
      {"SH4core=7", &MainConfig::sh4Core, 2},
      {"SH4core=-1", &MainConfig::sh4Core, 2},
      {"MMU=1", &MainConfig::mmu, 1},
      {"MMU=2", &MainConfig::mmu, 0},
      {"ARM7kHz=50", &MainConfig::arm7Clock, 100000},
      {"ARM7kHz=30000", &MainConfig::arm7Clock, 25000000},
      {"ARM7kHz=-1", &MainConfig::arm7Clock, -1},
      {"DSP=1", &MainConfig::dsp, 1},
      {"DSP=3", &MainConfig::dsp, 0},
      {"PADcfg=1", &MainConfig::padCfg, 1},
      {"padcfg = 0x2", &MainConfig::padCfg, 2},  // keys ignore case
  };
  // Every load starts from the defaults: SH4MIPS=-1 yields 360000000 although the case before it
  // left 1500000000 in config.
  for (const Case& c : cases) {
    ASSERT_EQ(Read(std::string("[Settings]\n") + c.line + "\n"), 0) << c.line;
    EXPECT_EQ(config.*c.field, c.expected) << c.line;
  }
}

TEST_F(ConfigTest, RecompilerKeysEditTheOptionWord) {
  // Each word is the level 2 default 0x15C0C with one group of bits edited. OPT replaces the bits
  // 0xC00, so OPT=1 gives 0x1540C; OPT_FPU=2 sets 0x8000 on top of 0x4000, giving 0x1DC0C.
  const struct {
    const char* line;
    int32_t word;
  } cases[] = {
      {"CMOV=1", 0x15C0E},     {"CMOV=0", 0x15C0C},     {"SSE=0", 0x15C00},      {"SSE=1", 0x15C04},
      {"OPT=0", 0x1500C},      {"OPT=1", 0x1540C},      {"OPT=2", 0x1580C},
      {"OPT_Rx=0", 0x14C0C},   {"OPT_LDST=0", 0x05C0C}, {"OPT_FPU=0", 0x11C0C},
      {"OPT_FPU=1", 0x15C0C},  {"OPT_FPU=2", 0x1DC0C},  {"OPT_FPU=x", 0x15C0C},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Read(std::string("[SH4r]\n") + c.line + "\n"), 0) << c.line;
    EXPECT_EQ(config.sh4rOptions, c.word) << c.line << std::hex << " got 0x" << config.sh4rOptions;
  }
}

TEST_F(ConfigTest, SseKeysNeverRaiseTheLevelAboveTheHost) {
  // The two SSE keys are separate: the one in [Settings] acts on HostCpu::sseLevel, the one in
  // [SH4r] on the 0x1C bits of the option word.
  Read("[Settings]\nSSE=4\n[SH4r]\nSSE=3\n");
  EXPECT_EQ(HostCpu::sseLevel, 2);
  EXPECT_EQ(config.sh4rOptions & 0x1C, 0xC);
  HostCpu::sseLevel = 2;
  Read("[Settings]\nSSE=1\n[SH4r]\nSSE=1\n");  // lowering is allowed
  EXPECT_EQ(HostCpu::sseLevel, 1);
  EXPECT_EQ(config.sh4rOptions & 0x1C, 0x4);
  // The previous load left the level at 1, so it is put back before checking that -1 changes
  // nothing.
  HostCpu::sseLevel = 2;
  Read("[Settings]\nSSE=-1\n");
  EXPECT_EQ(HostCpu::sseLevel, 2);
  HostCpu::sseLevel = 0;  // a host without SSE stays without it
  Read("[Settings]\nSSE=9\n[SH4r]\nSSE=2\n");
  EXPECT_EQ(HostCpu::sseLevel, 0);
  EXPECT_EQ(config.sh4rOptions & 0x1C, 0);
}

TEST_F(ConfigTest, MalformedFileIsReportedAndIgnoredWhole) {
  // The chain may already hold entries from earlier cases, so growth is measured against this
  // copy.
  RefString before = ErrorChain::Get();
  // The valid region=1 before the bad line must be dropped too, not only what follows it.
  EXPECT_EQ(Read("[Settings]\nSH4MIPS=100\nregion=1\nthis line has no equals sign\nSH4K=5000\n"), ERR_DATA);
  EXPECT_EQ(config.sh4Clock, 360000000);
  EXPECT_EQ(config.region, 0);
  EXPECT_EQ(config.sh4SliceCap, 20000);
  RefString chain = ErrorChain::Get();
  // Position 0 means the newest entry stands at the front of the chain.
  EXPECT_EQ(chain.Find("Zelkora.WczytajKonfiguracje"), 0) << chain.CStr();
  EXPECT_GT(chain.Length(), before.Length());
}

TEST_F(ConfigTest, SectionsAndKeysElsewhereAreIgnored) {
  // SH4MIPSX shows that a key must match in full, not just by its beginning.
  ASSERT_EQ(Read("; comment\n[Other]\nSH4MIPS=100\n[Settings]\nSH4MIPSX=100\nregion=1\n"), 0);
  EXPECT_EQ(config.sh4Clock, 360000000);
  EXPECT_EQ(config.region, 1);
}

}  // namespace
