// Pacing of the main loop against a clock the test moves by hand.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "base/clock.h"
#include "base/errors.h"
#include "core/holly/holly.h"
#include "core/shell/mainloop.h"
#include "core/shell/shell.h"

namespace {

constexpr int64_t kFrequency = 10000000;  // ticks per second

struct Fake {
  std::vector<int32_t> budgets;
  int32_t executeAtMost = 1 << 30;
  uint32_t runFlags = 0;
  std::vector<int32_t> timingCounts;
  int32_t vmuResult = 0;
  int32_t vmuCalls = 0;
  int32_t sceneResult = 1;
  int32_t presents = 0;
  int32_t dispatched = 0;
};
Fake* g_Fake = nullptr;

int64_t KeepClock() { return PerfClock::now * 1000 / PerfClock::frequency; }
int32_t RunSh4(int32_t budget) {
  g_Fake->budgets.push_back(budget);
  return budget < g_Fake->executeAtMost ? budget : g_Fake->executeAtMost;
}
uint32_t RunFlags() { return g_Fake->runFlags; }
void StepTiming(int32_t, int32_t count, int32_t) { g_Fake->timingCounts.push_back(count); }
int32_t Vmu() {
  ++g_Fake->vmuCalls;
  return g_Fake->vmuResult;
}
int32_t OpenScene(int32_t) { return g_Fake->sceneResult; }
int32_t Present() {
  ++g_Fake->presents;
  return 0;
}
int32_t CloseScene() { return 0; }

LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_USER && g_Fake) ++g_Fake->dispatched;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Fake = &fake;
    saved = Zelkora::g_LoopSteps;
    Zelkora::g_LoopSteps = {KeepClock, RunSh4, RunFlags, StepTiming, nullptr, nullptr, Vmu, OpenScene, Present,
                            CloseScene};
    PerfClock::frequency = kFrequency;
    PerfClock::now = 1000000;
    Zelkora::Sh4Pacer.SetRate(360000000, 1000, 20000);
    Zelkora::Sh4Pacer.Restart();
    Zelkora::UiPacer.SetRate(100, 1, 100);
    Zelkora::UiPacer.Restart();
    Zelkora::Sh4PacedTotal = Zelkora::Sh4ExecutedTotal = 0;
    FrameReady = 0;
    MSG m;
    while (zp::PeekQueue(&m, true)) {
    }
  }
  void TearDown() override {
    Zelkora::g_LoopSteps = saved;
    FrameReady = 0;
    g_Fake = nullptr;
    if (window) DestroyWindow(window);
  }
  int32_t Pass() {
    int32_t quit = 0;
    WPARAM code = 0;
    int32_t r = Zelkora::RunPass(&quit, &code);
    lastQuit = quit;
    lastCode = code;
    return r;
  }
  HWND CountingWindow() {
    static bool registered = false;
    if (!registered) {
      WNDCLASSEXA wc = {};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = CountingProc;
      wc.lpszClassName = "LoopTestWindow";
      registered = RegisterClassExA(&wc) != 0;
    }
    window = CreateWindowExA(0, "LoopTestWindow", "loop", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    return window;
  }
  Fake fake;
  Zelkora::LoopSteps saved;
  HWND window = nullptr;
  int32_t lastQuit = 0;
  WPARAM lastCode = 0;
};

TEST_F(MainLoopTest, GrantFollowsRealTimeAndUnusedUnitsStayDue) {
  PerfClock::now += 26;  // below one granule of 1000 instructions
  Pass();
  PerfClock::now += 1;  // 27 ticks: 972 instructions due
  Pass();
  PerfClock::now += 278;  // 10008 due, below the cap
  fake.executeAtMost = 5000;
  Pass();
  Pass();  // same instant: the 5008 granted but not executed are due again
  ASSERT_EQ(fake.budgets.size(), 4u);
  EXPECT_EQ(fake.budgets[0], 0);
  EXPECT_EQ(fake.budgets[1], 972);
  EXPECT_EQ(fake.budgets[2], 10008);
  EXPECT_NEAR(fake.budgets[3], 5008, 36);  // consumption is counted in whole ticks
  EXPECT_EQ(Zelkora::Sh4ExecutedTotal, 972 + 5000 + 5000);
}

TEST_F(MainLoopTest, StallGrantsTheCapAndDropsTheBacklog) {
  PerfClock::now += kFrequency;  // one second: 360 million due
  Pass();
  Pass();  // the backlog is gone and the grant ran ahead of real time
  PerfClock::now += 555;  // 19980 instructions' worth: still inside the 20000 consumed
  Pass();
  PerfClock::now += 28;
  Pass();
  ASSERT_EQ(fake.budgets.size(), 4u);
  EXPECT_EQ(fake.budgets[0], 20000);
  EXPECT_EQ(fake.budgets[1], 0);
  EXPECT_EQ(fake.budgets[2], 0);
  EXPECT_GT(fake.budgets[3], 0);
  EXPECT_LE(fake.budgets[3], 1080);
}

TEST_F(MainLoopTest, SleepingProcessorConsumesTheWholeGrant) {
  fake.runFlags = 0x1;  // sleep
  fake.executeAtMost = 10;
  PerfClock::now += 270;  // 9720 due
  Pass();
  Pass();  // all of the grant counted as used
  fake.runFlags = 0x2;  // standby counts the same
  PerfClock::now += 27;
  Pass();
  ASSERT_EQ(fake.budgets.size(), 3u);
  EXPECT_EQ(fake.budgets[0], 9720);
  EXPECT_EQ(fake.budgets[1], 0);
  EXPECT_EQ(fake.budgets[2], 972);
  // Video timing gets the complement of the executed count while asleep.
  EXPECT_EQ(fake.timingCounts[0], -11);
  EXPECT_EQ(fake.timingCounts[1], -1);
  // Paced total: the executed counts while asleep.
  EXPECT_EQ(Zelkora::Sh4PacedTotal, 20);
  EXPECT_EQ(Zelkora::Sh4ExecutedTotal, 20);
}

TEST_F(MainLoopTest, AwakeProcessorPacesByItsDueCount) {
  PerfClock::now += 270;
  Pass();
  EXPECT_EQ(Zelkora::Sh4PacedTotal, 9720);
  EXPECT_EQ(fake.timingCounts[0], 9720);
}

TEST_F(MainLoopTest, MessagesAreDrainedAtMostAHundredTimesASecond) {
  HWND w = CountingWindow();
  ASSERT_NE(w, nullptr);
  int drains = 0;
  for (int ms = 1; ms <= 1000; ++ms) {
    PerfClock::now += kFrequency / 1000;
    PostMessageA(w, WM_USER, 0, 0);
    int before = fake.dispatched;
    Pass();
    if (fake.dispatched > before) ++drains;
  }
  EXPECT_EQ(drains, 100);
  // Nothing is lost: the last drain (at 1000 ms) takes the last message.
  EXPECT_EQ(fake.dispatched, 1000);
}

TEST_F(MainLoopTest, QuitDuringDrainStillDispatchesTheRestAndShowsTheFrame) {
  HWND w = CountingWindow();
  PostMessageA(w, WM_USER, 0, 0);
  PostQuitMessage(7);
  PostMessageA(w, WM_USER, 0, 0);
  FrameReady = 1;
  PerfClock::now += kFrequency / 100;
  ASSERT_EQ(Pass(), 0);
  EXPECT_EQ(lastQuit, 1);
  EXPECT_EQ(lastCode, 7u);
  EXPECT_EQ(fake.dispatched, 2);
  EXPECT_EQ(fake.vmuCalls, 1);
  EXPECT_EQ(fake.presents, 1);
  EXPECT_EQ(FrameReady, 0);
}

TEST_F(MainLoopTest, BusyDeviceKeepsTheFrameForALaterPass) {
  FrameReady = 1;
  fake.sceneResult = 0;
  Pass();
  EXPECT_EQ(FrameReady, 1);
  EXPECT_EQ(fake.presents, 0);
  fake.sceneResult = 1;
  Pass();
  EXPECT_EQ(FrameReady, 0);
  EXPECT_EQ(fake.vmuCalls, 2);  // the memory-card service runs again with the retry
  EXPECT_EQ(fake.presents, 1);
}

TEST_F(MainLoopTest, FailingMemoryCardServiceEndsTheLoopWithItsCode) {
  FrameReady = 1;
  fake.vmuResult = -1014;
  EXPECT_EQ(Pass(), -1014);
  EXPECT_NE(ErrorChain::Get().Find("Zelkora.WinMain"), -1);
  EXPECT_EQ(fake.presents, 0);
  WPARAM code = 99;
  EXPECT_EQ(Zelkora::MainLoop(&code), -1014);
}

}  // namespace
