// Shared set-up for the Maple host tests: page tables and HOLLY registers as
// the program prepares them, "Maple.ini" written by the test in the working
// directory, and the test plug-ins of folder "Wtyczki".
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <string>

#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/memory/mmap.h"
#include "core/shell/config.h"
#include "core/shell/shell.h"
#include "fake/fake_calls.h"
#include "maple/maple.h"
#include "sh4/sh4.h"

class MapleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test works in a directory of its own (tests run in parallel),
    // with the test plug-ins' folder linked in.
    char dir[] = "run-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(symlink("../Wtyczki", (std::string(dir) + "/Wtyczki").c_str()), 0);
    ASSERT_EQ(chdir(dir), 0);
    workDir = dir;
    g_MainConfig.region = 0;
    g_MainConfig.cable = 3;
    g_MainConfig.fullscreen = 0;
    ::MMAP::ResetPageHandlers();
    HOLLY::MMAP::InstallHandlers();
    HOLLY::Reset();
    HOLLY::MMAP::Prepare();
    HOLLY::ResetInterrupts();
    std::memset(::MMAP::g_Ram, 0, ::MMAP::RAM_SIZE);
    Zelkora::MainLogBox.lines.ReleaseAll();
  }
  void TearDown() override {
    HOLLY::Maple::Stop();
    HOLLY::Maple::Release();
    for (HMODULE m : held) FreeLibrary(m);
    if (!workDir.empty() && chdir("..") == 0) {
      std::string cmd = "rm -rf '" + workDir + "'";
      if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
    }
  }

  static void WriteMapleIni(const std::string& text) {
    std::ofstream f("Maple.ini", std::ios::binary);
    f << text;
  }

  // Keeps a test plug-in loaded across the host's release, so that its call
  // counts can be read afterwards.
  FakeCalls* Hold(const char* name) {
    HMODULE m = LoadLibraryA((std::string("Wtyczki\\") + name).c_str());
    EXPECT_NE(m, nullptr) << name;
    if (!m) return nullptr;
    held.push_back(m);
    auto get = reinterpret_cast<FakeCalls* (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(m, "Fake_Calls")));
    FakeCalls* c = get();
    std::memset(c, 0, sizeof *c);
    return c;
  }

  static bool LogHas(const std::string& text) {
    for (int32_t i = 0; i < Zelkora::MainLogBox.lines.Count(); ++i)
      if (std::string(Zelkora::MainLogBox.lines.At(i).CStr()).find(text) != std::string::npos) return true;
    return false;
  }

  // The newest part of the error chain.
  static std::string Chain() { return ErrorChain::Get().CStr(); }

  static uint32_t& Ram32(uint32_t offset) { return *reinterpret_cast<uint32_t*>(::MMAP::g_Ram + (offset & 0xFFFFFC)); }
  static uint32_t Reg(uint32_t address) { return HOLLY::Reg(address); }
  static void W32(uint32_t address, uint32_t v) { ::MMAP::Write32(0xA0000000 | address, v); }

  std::vector<HMODULE> held;
  std::string workDir;
};
