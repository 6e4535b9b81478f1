// The real program, run headless in a scratch working directory.
#include <gtest/gtest.h>
#include <windows.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image_util.h"

namespace {

// These tests start the built program as a child process in a temporary folder and judge it by its
// exit status, its stderr, its log Dziennik.txt and a snapshot of its window. A test first writes
// the ini and ROM files, then calls Start, and then polls with WaitForLog or Wait. The child's
// process id is the shared state: Start sets it, Wait clears it once the child is reaped, and
// TearDown kills whatever is left before deleting the folder. A file that does not exist reads as
// an empty string, which lets the polling begin before the log is there.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Binary mode keeps zero bytes and line ends as given, which the ROM images depend on; an existing
// file is replaced.
void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

struct Outcome {
  // A child ended by a signal is stored as 1000 plus the signal number, so it cannot be mistaken
  // for an exit status of 0 to 255.
  int status = -1;  // exit status, or -1 when it did not end
  std::string err;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/zelkora-shell-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // The test for a positive id matters: kill with -1 would signal every process this user may
    // signal.
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }

  // Only one child is tracked, so a further Start must follow a Wait that saw the previous one
  // end.
  void Start(const std::vector<std::string>& env = {}) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // _exit leaves the forked copy of the test process without running its exit handlers or
      // flushing its buffers. Status 120 stands for a failed chdir and 121 for a failed execl.
      if (chdir(dir.c_str()) != 0) _exit(120);
      // Opened after chdir, so the file lands in the scratch folder; O_TRUNC drops the output of
      // an earlier run.
      int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 2);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("ZELKORA_NO_DIALOGS", "1", 1);
      // The video driver's own libraries keep allocations until the process ends.
      setenv("ASAN_OPTIONS", "detect_leaks=0", 0);
      // putenv keeps the pointer it is given, so each string is duplicated and deliberately not
      // freed.
      for (const std::string& e : env) putenv(strdup(e.c_str()));
      execl(ZK_BINARY_DIR "/Zelkora", "Zelkora", (char*)nullptr);
      _exit(121);
    }
  }
  Outcome Wait(int seconds) {
    Outcome r;
    for (int i = 0; i < seconds * 100; ++i) {
      int st;
      if (waitpid(child, &st, WNOHANG) == child) {
        // Once reaped, the id may be reused by the system, so TearDown must no longer signal it.
        child = -1;
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 1000 + WTERMSIG(st);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read after a timeout as well, so that a failure message can show what the program printed.
    r.err = ReadFile(Path("stderr.txt"));
    return r;
  }
  bool WaitForLog(const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      if (ReadFile(Path("Dziennik.txt")).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // A boot ROM that sleeps, and an empty flash image.
  void InstallRoms(const char* region) {
    mkdir(Path("ROM").c_str(), 0700);
    std::string bios = ReadFile(ZK_GUEST_DIR "/shell_idle.bin");
    ASSERT_FALSE(bios.empty());
    // Pads the short guest program with 0xFF up to a full 2 MB image.
    bios.resize(2 * 1024 * 1024, '\xFF');
    WriteFile(Path(std::string("ROM/BIOS_") + region + ".bin"), bios);
    WriteFile(Path(std::string("ROM/FLASH_") + region + ".bin"), std::string(128 * 1024, '\0'));
    // The shader texts ship beside the program.
    for (const char* name : {"VS.hlsl", "PS.hlsl"})
      WriteFile(Path(name), ReadFile(std::string(ZK_SOURCE_DIR) + "/tools/rundir/" + name));
  }
  std::string dir;
  pid_t child = -1;
};

TEST_F(ProgramTest, MissingBiosEndsWithTheCriticalErrorText) {
  struct Case {
    const char* ini;
    const char* text;
  };
  // No ROM folder is installed, so every run fails at the BIOS, and the file name in the text
  // reveals the region in use. A missing ini leaves no entry in the chain, while a malformed one
  // does and also loses its region=1, hence the EU image.
  const Case cases[] = {
      {nullptr,
       "<File open error> (-1012) in module Zelkora: WinMain - Zelkora.Przygotuj -> MMAP.WczytajROM "
       "(ROM\\BIOS_EU.bin)"},
      // The region of Zelkora.ini chooses the images.
      {"[Settings]\nregion = 1\n",
       "<File open error> (-1012) in module Zelkora: WinMain - Zelkora.Przygotuj -> MMAP.WczytajROM "
       "(ROM\\BIOS_USA.bin)"},
      {"[Settings]\nregion = 0x0\n",
       "<File open error> (-1012) in module Zelkora: WinMain - Zelkora.Przygotuj -> MMAP.WczytajROM "
       "(ROM\\BIOS_JP.bin)"},
      // A malformed file is ignored and stays in the chain.
      {"[Settings]\nregion = 1\nbroken line\n",
       "<File open error> (-1012) in module Zelkora: WinMain - Zelkora.Przygotuj -> MMAP.WczytajROM "
       "(ROM\\BIOS_EU.bin) -> Zelkora.WczytajKonfiguracje"},
  };
  for (const Case& c : cases) {
    // Log and ini of the previous case are removed so that neither can satisfy or influence this
    // one.
    remove(Path("Dziennik.txt").c_str());
    remove(Path("Zelkora.ini").c_str());
    if (c.ini) WriteFile(Path("Zelkora.ini"), c.ini);
    Start();
    Outcome r = Wait(60);
    // An exit status keeps only the low 8 bits: -1012 & 0xFF is 12.
    EXPECT_EQ(r.status, -1012 & 0xFF) << c.text;
    EXPECT_NE(r.err.find(std::string("Critical error: ") + c.text + "\n"), std::string::npos) << r.err;
    std::string log = ReadFile(Path("Dziennik.txt"));
    EXPECT_NE(log.find(std::string(" > Zelkora: ") + c.text + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > Zelkora: Version: Test 10/1 (MT)\r\n"), std::string::npos);
    // exit() still runs the static destructors, which close the log.
    EXPECT_NE(log.find(" --- Dziennik zamkni\xEAty. ---\r\n"), std::string::npos);
  }
}

TEST_F(ProgramTest, UnopenableLogShowsTheLogErrorBox) {
  mkdir(Path("Dziennik.txt").c_str(), 0700);  // a folder cannot be opened as the log
  Start();
  Outcome r = Wait(60);
  EXPECT_EQ(r.status, -1012 & 0xFF);
  EXPECT_NE(r.err.find("Log error: Unable to open log file: -1012 (File open error).\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Critical error"), std::string::npos);
}

TEST_F(ProgramTest, SigtermRunsTheOrderlyShutdownAndTheWindowShowsTheLog) {
  InstallRoms("USA");
  WriteFile(Path("Zelkora.ini"), "[Settings]\nregion=1\nSH4core=0\n");
  // An old time stamp on the flash image shows whether shutdown wrote it back.
  struct utimbuf old = {946684800, 946684800};
  // This has to follow InstallRoms, because writing the file sets a fresh time stamp.
  utime(Path("ROM/FLASH_USA.bin").c_str(), &old);
  Start({"ZELKORA_SNAPSHOT=" + Path("window.bmp")});
  ASSERT_TRUE(WaitForLog(" > Zelkora: Version: Test 10/1 (MT)", 60)) << ReadFile(Path("stderr.txt"));
  // Runs that fail on a missing BIOS log the version line too, so that line alone does not prove
  // startup went through; the pause gives the program time to go on.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(Wait(0).status, -1) << "ended before the signal: " << ReadFile(Path("stderr.txt"));
  kill(child, SIGTERM);
  Outcome r = Wait(60);
  // Death by the signal itself would show up as 1015, so 0 means the program ended through a
  // normal exit.
  EXPECT_EQ(r.status, 0) << r.err;
  std::string log = ReadFile(Path("Dziennik.txt"));
  EXPECT_NE(log.find(" --- Dziennik zamkni\xEAty. ---\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Critical error"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat(Path("ROM/FLASH_USA.bin").c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 946684800);
  EXPECT_EQ(st.st_size, 128 * 1024);

  int width = 0, height = 0;
  std::vector<uint32_t> image;
  std::string bmp = ReadFile(Path("window.bmp"));
  WriteFile("main_window.bmp", bmp);  // kept in the test folder for a person to look at
  ASSERT_TRUE(LoadBmp(bmp, &width, &height, &image));
  // The client area of the 634 x 457 window with its menu bar.
  EXPECT_EQ(width, 634 - 2 * GetSystemMetrics(SM_CXDLGFRAME));
  // The menu bar's height is not subtracted, so the image includes the menu bar.
  EXPECT_EQ(height, 457 - 2 * GetSystemMetrics(SM_CYDLGFRAME) - GetSystemMetrics(SM_CYCAPTION));
  int x = -1, y = -1;
  Pattern line = RenderText("Zelkora: Version: Test 10/1 (MT)");
  ASSERT_TRUE(FindPattern(line, width, height, image, &x, &y)) << "log line not drawn";
  // First line of the log box: below the menu bar, inside the box's edge.
  EXPECT_GE(y, GetSystemMetrics(SM_CYMENU));
  EXPECT_LT(y, GetSystemMetrics(SM_CYMENU) + 12);
  EXPECT_LT(x, 12);
  // A counter-check that the search can fail: this text shares the "Zelkora: " start with the real
  // line but must not be found.
  Pattern other = RenderText("Zelkora: Something else");
  EXPECT_FALSE(FindPattern(other, width, height, image, &x, &y));
}

}  // namespace
