// Loads one of the real device plug-ins from the run directory's plug-in
// folder and runs each test in a scratch directory of its own.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "maple/plugin.h"

// Holds a loaded plug-in library and its entry points. Load() must succeed before any pointer is
// called; until then all of them are null, and the fixtures test module in TearDown for that
// reason. Nothing is freed automatically, so each fixture calls FreeLibrary itself.
struct PluginApi {
  HMODULE module = nullptr;
  MaplePlugin::TypFn typ = nullptr;
  MaplePlugin::NazwaFn nazwa = nullptr;
  MaplePlugin::WersjaFn wersja = nullptr;
  MaplePlugin::PrzygotujFn przygotuj = nullptr;
  MaplePlugin::UwolnijFn uwolnij = nullptr;
  MaplePlugin::FunkcjeFn funkcje = nullptr;
  MaplePlugin::KonfigurujFn konfiguruj = nullptr;
  MaplePlugin::UruchomFn uruchom = nullptr;
  MaplePlugin::ZatrzymajFn zatrzymaj = nullptr;
  MaplePlugin::TransferFn transfer = nullptr;

  template <typename F>
  F Get(const char* name) {
    // The step through void (*)() keeps GCC from warning about a cast between unrelated function
    // types.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }
  bool Load(const char* library) {
    // ScratchDirTest has already changed the working directory by now, so ZK_BINARY_DIR has to be
    // an absolute path.
    module = LoadLibraryA((std::string(ZK_BINARY_DIR) + "/run/Wtyczki/" + library).c_str());
    if (!module) return false;
    typ = Get<MaplePlugin::TypFn>("Zelkora_Typ");
    nazwa = Get<MaplePlugin::NazwaFn>("Zelkora_Nazwa");
    wersja = Get<MaplePlugin::WersjaFn>("Zelkora_Wersja");
    przygotuj = Get<MaplePlugin::PrzygotujFn>("Zelkora_Przygotuj");
    uwolnij = Get<MaplePlugin::UwolnijFn>("Zelkora_Uwolnij");
    funkcje = Get<MaplePlugin::FunkcjeFn>("Zelkora_Funkcje");
    konfiguruj = Get<MaplePlugin::KonfigurujFn>("Maple_Konfiguruj");
    uruchom = Get<MaplePlugin::UruchomFn>("Maple_Uruchom");
    zatrzymaj = Get<MaplePlugin::ZatrzymajFn>("Maple_Zatrzymaj");
    transfer = Get<MaplePlugin::TransferFn>("Maple_Transfer");
    return true;
  }
};

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/zelkora-plugin-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    workDir = dir;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    oldDir = here;
    ASSERT_EQ(chdir(dir), 0);
  }
  void TearDown() override {
    // Leaves the scratch directory before deleting it, so the next test starts from a directory
    // that exists.
    if (chdir(oldDir.c_str()) != 0) ADD_FAILURE() << oldDir;
    std::string cmd = "rm -rf '" + workDir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  static void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary);
    f << data;
  }
  // A file that cannot be opened reads as an empty string; Exists() tells that apart from an empty
  // file.
  static std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  std::string workDir, oldDir;
};

// A request frame: header word and data words.
inline uint32_t Header(uint32_t command, uint32_t recipient, uint32_t sender, uint32_t length) {
  return command | (recipient << 8) | (sender << 16) | (length << 24);
}
// A function code as the function word stores it in memory.
inline uint32_t FunctionWord(uint32_t function) { return __builtin_bswap32(function); }
// In memory the bytes are partition, phase, block high, block low: LocationWord(0, 3, 2) is
// 0x02000300, and block 256 gives 0x00010000.
inline uint32_t LocationWord(uint32_t partition, uint32_t phase, uint32_t block) {
  return partition | (phase << 8) | ((block >> 8) << 16) | ((block & 0xFF) << 24);
}
