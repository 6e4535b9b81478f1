// Log lines, fatal reports and the compatibility switches of the shell.
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "core/shell/config.h"
#include "core/shell/shell.h"
#include "core/shell/zelkora.h"
#include "sh4/sh4.h"

namespace {

// Test cases may run at once in one folder: files per process.
const char* LogPath() {
  // Static, so the returned pointer stays valid after the call.
  static std::string path = "log_test_" + std::to_string(getpid()) + ".txt";
  return path.c_str();
}

// Binary, so the CR LF of the log lines survives for the comparisons. A file that does not exist
// gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The log, its box and the configuration are process-wide, so the state these tests depend on is
// reset before each one, and the log file is closed and removed after it.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Zelkora::MainLogBox.lines.Clear();
    g_MainConfig.fullscreen = 0;
    Zelkora::LogBoxDirty = 0;
  }
  void TearDown() override {
    Zelkora::MainLog.Close();
    Zelkora::MainLogBox.lines.Clear();
    remove(LogPath());
  }
  void OpenLog() {
    remove(LogPath());
    Zelkora::MainLog.SetFileName(LogPath());
    Zelkora::MainLog.SetLevel(5);
    ASSERT_EQ(Zelkora::MainLog.Open(), 0);
  }
};

TEST_F(LogTest, LinesGoToTheBoxAndTheFile) {
  OpenLog();
  // A last argument of 1 makes LogMessage put this PC into the line, as eight hex digits; 0 leaves
  // it out.
  g_Sh4Registers.PC = 0x8C0100A2;
  Zelkora::LogMessage("HOLLY", "Brak listy!", 0);
  Zelkora::LogMessage("SH4", "stop", 1);
  ASSERT_EQ(Zelkora::MainLogBox.lines.count, 2);
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(0).CStr(), "HOLLY: Brak listy!");
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(1).CStr(), "SH4: [PC=0x8c0100a2] stop");
  EXPECT_EQ(Zelkora::LogBoxDirty, 1);
  Zelkora::MainLog.Close();
  std::string file = ReadFile(LogPath());
  EXPECT_NE(file.find(" > HOLLY: Brak listy!\r\n"), std::string::npos);
  EXPECT_NE(file.find(" > SH4: [PC=0x8c0100a2] stop\r\n"), std::string::npos);
}

TEST_F(LogTest, BoxKeepsAtMost501LinesAndNoneInFullScreen) {
  for (int i = 0; i < 600; ++i) Zelkora::LogMessage("T", std::to_string(i).c_str(), 0);
  ASSERT_EQ(Zelkora::MainLogBox.lines.count, 501);
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(0).CStr(), "T: 99");
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(500).CStr(), "T: 599");
  OpenLog();
  // In full screen the message skips the box and still reaches the file.
  g_MainConfig.fullscreen = 1;
  Zelkora::LogMessage("T", "hidden", 0);
  EXPECT_EQ(Zelkora::MainLogBox.lines.count, 501);
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(500).CStr(), "T: 599");
  Zelkora::MainLog.Close();
  EXPECT_NE(ReadFile(LogPath()).find(" > T: hidden\r\n"), std::string::npos);
}

TEST_F(LogTest, ConcurrentLoggersKeepTheBoxConsistent) {
  OpenLog();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 300; ++i) Zelkora::LogMessage("MT", ("t" + std::to_string(t)).c_str(), 0);
    });
  for (int i = 0; i < 200; ++i) Zelkora::RefreshLogBox();
  for (auto& th : threads) th.join();
  EXPECT_EQ(Zelkora::LogBoxLineCount(), 501);
  for (int i = 0; i < 501; ++i) EXPECT_EQ(Zelkora::MainLogBox.lines.At(i).Find("MT: t"), 0);
  Zelkora::MainLog.Close();
  std::string file = ReadFile(LogPath());
  size_t lines = 0;
  // All 4 x 300 = 1200 lines must be in the file, although the box kept 501. A line broken up by
  // another thread could spoil the marker and lower the count.
  for (size_t p = file.find(" > MT: t"); p != std::string::npos; p = file.find(" > MT: t", p + 1)) ++lines;
  EXPECT_EQ(lines, 1200u);
}

// Runs body in a child process with stderr in a file; the exit status and
// what was written.
std::pair<int, std::string> InChild(void (*body)()) {
  // Built before the fork, so parent and child use the same name.
  std::string name = "fatal_stderr_" + std::to_string(getpid()) + ".txt";
  const char* path = name.c_str();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    setenv("ZELKORA_NO_DIALOGS", "1", 1);
    body();
    // Reached only when body returns, so a status of 200 means that the report did not end the
    // process. _exit skips the exit handlers and the stream buffers copied from the test program.
    _exit(200);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  std::string err = ReadFile(path);
  remove(path);
  // A child killed by a signal gives -1, which no exit status can equal.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, err};
}

TEST(FatalError, TextCodeAndExitStatus) {
  auto [status, err] = InChild([] {
    // Added in the child, so the parent's chain stays as it was; the entry comes out at the end of
    // the report, after a dash.
    ErrorChain::Add("MMAP", "WczytajROM (x)");
    Zelkora::ReportFatalError(-1006, "HOLLY/TA", "Brak listy!");
  });
  // An exit status keeps the low 8 bits: -1006 & 0xFF is 18.
  EXPECT_EQ(status, -1006 & 0xFF);
  EXPECT_NE(err.find("Critical error: <Data error> (-1006) in module HOLLY/TA: Brak listy! - MMAP.WczytajROM (x)"),
            std::string::npos)
      << err;
}

TEST(FatalError, FirstReportWinsAcrossThreads) {
  for (int round = 0; round < 5; ++round) {
    auto [status, err] = InChild([] {
      std::atomic<int> ready{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &ready] {
          // Each thread waits until all six have arrived, so the reports start close together.
          // Their codes run from -1001 to -1006, which shows whose report won.
          ready.fetch_add(1);
          while (ready.load() < 6) {
          }
          Zelkora::ReportFatalError(-1001 - t, "MT", "race");
        });
      for (auto& th : threads) th.join();
    });
    size_t reports = 0;
    for (size_t p = err.find("Critical error:"); p != std::string::npos; p = err.find("Critical error:", p + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << err;
    // The status belongs to the report that was shown.
    size_t open = err.find(") in module MT");
    ASSERT_NE(open, std::string::npos) << err;
    // Goes back from the end of the code to its opening bracket; stoi stops at the closing one. A
    // winner with -1003 must exit with 21.
    int code = std::stoi(err.substr(err.rfind('(', open) + 1));
    EXPECT_EQ(status, code & 0xFF);
  }
}

TEST(FatalError, ReportDuringTheExitPathKeepsTheFirstCode) {
  // A second report from the same thread while exit() runs its handlers
  // (a module's destructor failing) ends the process with the shown code.
  auto [status, err] = InChild([] {
    // Registered before the first report, because the exit of that report has to run it.
    atexit([] { Zelkora::ReportFatalError(-1006, "HOLLY", "late"); });
    Zelkora::ReportFatalError(-1001, "Zelkora", "WinMain");
  });
  EXPECT_EQ(status, -1001 & 0xFF);
  EXPECT_NE(err.find("Critical error: <Out of memory> (-1001) in module Zelkora: WinMain"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("late"), std::string::npos) << err;
}

TEST(Compatibility, SwitchesFollowTheTableInOrder) {
  MainConfig saved = g_MainConfig;
  g_MainConfig.fullscreen = 0;
  Zelkora::MainLogBox.lines.Clear();
  g_MainConfig.cable = 3;
  g_MainConfig.mmu = 0;
  g_MainConfig.sh4Core = 2;
  // Both cable switches are set and run in table order, so Composite comes second and the cable
  // value 3 stays. Each switch adds two lines.
  Zelkora::ApplyCompatibility(0x01 | 0x02);
  EXPECT_EQ(g_MainConfig.cable, 3);
  EXPECT_EQ(g_Sh4RunState.portA, 0x303u);
  ASSERT_EQ(Zelkora::MainLogBox.lines.count, 4);
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(1).CStr(), "Zelkora: TV cable type has been switched to EURO/SCART.");
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(3).CStr(), "Zelkora: TV cable type has been switched to Composite.");

  Zelkora::MainLogBox.lines.Clear();
  Zelkora::ApplyCompatibility(0x08 | 0x04 | 0x10);
  EXPECT_EQ(g_MainConfig.mmu, 1);
  ASSERT_EQ(Zelkora::MainLogBox.lines.count, 4);  // modem pair and the first MMU pair only
  EXPECT_STREQ(Zelkora::MainLogBox.lines.At(2).CStr(), "Zelkora: This software requires full MMU support.");

  Zelkora::MainLogBox.lines.Clear();
  g_MainConfig.sh4Core = 1;  // MMU from Zelkora.ini with the call-threaded core
  // Relies on mmu still being 1 from the call above; the core then falls back to 0 without a log
  // line.
  Zelkora::ApplyCompatibility(0);
  EXPECT_EQ(g_MainConfig.sh4Core, 0);
  EXPECT_EQ(Zelkora::MainLogBox.lines.count, 0);
  g_MainConfig = saved;
}

}  // namespace
