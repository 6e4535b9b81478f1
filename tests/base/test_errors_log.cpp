/*
 * Checks the process-wide error chain and the log file that writes stamped, level-filtered lines.
 * Log tests write through LogFile, close it, then read the file back with LogLines, which checks
 * and removes the stamps so that only the text is compared. The chain outlives each test, so its
 * tests either allow for items left by earlier ones or add enough to push those out. The last test
 * drives both from several threads at once.
 */
#include "base/errors.h"
#include "base/logfile.h"
#include "text_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using texttest::HasStamp;
using texttest::ReadBytes;

// Copies by stored length, so a comparison also catches a wrong Length.
std::string S(const RefString& r) { return std::string(r.CStr(), r.Length()); }

// Keeps empty parts: n separators give n + 1 parts, and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

// CR LF lines with the time stamp cut off (the stamp itself is checked).
std::vector<std::string> LogLines(const std::string& path) {
  std::string bytes = ReadBytes(path);
  std::vector<std::string> lines;
  if (bytes.empty()) return lines;
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  // The final CR LF is cut off first, or Split would return an extra empty line that has no stamp.
  for (const std::string& line : Split(bytes.substr(0, bytes.size() - 2), "\r\n")) {
    EXPECT_TRUE(HasStamp(line)) << line;
    // The stamp takes the first 19 characters. A shorter line is kept as it is, since substr past
    // the end would throw.
    lines.push_back(line.size() >= 19 ? line.substr(19) : line);
  }
  return lines;
}

TEST(ErrorChain, DescribeCode) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // The last four codes stand for values outside the table: positive, zero and negative ones all
  // get the fallback text.
  const Case cases[] = {
      {ERR_OUT_OF_MEMORY, "Out of memory"},  {ERR_SYSTEM, "System error"},
      {ERR_INTERNAL, "Internal error"},      {ERR_DATA, "Data error"},
      {ERR_FILE_CREATE, "File creation error"}, {ERR_FILE_OPEN, "File open error"},
      {ERR_READ, "Read error"},              {ERR_WRITE, "Write error"},
      {ERR_SEEK, "Seek error"},              {ERR_SENSE, "Sense error"},
      {ERR_DIRECTDRAW, "DirectDraw error"},  {ERR_DIRECT3D, "Direct3D error"},
      {ERR_DIRECTSOUND, "DirectSound error"}, {ERR_DIRECTINPUT, "DirectInput error"},
      {ERR_DIRECTPLAY, "DirectPlay error"},  {1, "Unknown error"},
      {0, "Unknown error"},                  {-1, "Unknown error"},
      {-1003, "Unknown error"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(ErrorChain::DescribeCode(c.code)), c.text) << c.code;
}

// The chain is process-wide and never cleared, so these tests look at its front.
TEST(ErrorChain, NewestItemStandsFirst) {
  // Remembers whether other tests have already added items. Exact comparison is possible only on
  // an empty chain; otherwise just the front is compared.
  std::string before = S(ErrorChain::Get());
  ErrorChain::Add(RefString("MMAP"), RefString("WczytajROM (x)"));
  std::string expected = "MMAP.WczytajROM (x)";
  if (before.empty()) {
    EXPECT_EQ(S(ErrorChain::Get()), expected);
  }
  ErrorChain::Add(RefString("Zelkora"), RefString("Przygotuj"));
  expected = "Zelkora.Przygotuj -> MMAP.WczytajROM (x)";
  std::string chain = S(ErrorChain::Get());
  EXPECT_EQ(chain.substr(0, expected.size()), expected);
  if (before.empty()) {
    EXPECT_EQ(chain, expected);
  } else {
    EXPECT_EQ(chain.substr(expected.size(), 4), " -> ");
  }

  // Copies handed out are blocks of their own.
  RefString a = ErrorChain::Get(), b = ErrorChain::Get();
  EXPECT_NE(a.Handle(), b.Handle());
  // The caller is the sole holder of its copy, so later additions to the chain cannot change it.
  EXPECT_EQ(a.ShareCount(), 1);
}

TEST(ErrorChain, RepeatedFailuresKeepTheChainBounded) {
  for (int i = 0; i < 3000; ++i)
    ErrorChain::Add(RefString("HOLLY/PVR"), RefString(("Render/Frame " + std::to_string(i)).c_str()));
  std::string chain = S(ErrorChain::Get());
  EXPECT_LE(chain.size(), static_cast<size_t>(ErrorChain::kMaxLength));
  // The oldest items are dropped whole, so the unused room stays below one item with its
  // separator: 27 + 4 = 31 characters for "HOLLY/PVR.Render/Frame 2999", within the 40 allowed
  // here.
  EXPECT_GT(chain.size(), static_cast<size_t>(ErrorChain::kMaxLength) - 40);
  std::vector<std::string> items = Split(chain, " -> ");
  ASSERT_GT(items.size(), 100u);
  // Whole items only, newest first, none missing in between.
  for (size_t k = 0; k < items.size(); ++k)
    EXPECT_EQ(items[k], "HOLLY/PVR.Render/Frame " + std::to_string(2999 - k));

  // A single item longer than the cap is still kept whole, as the newest.
  std::string big(5000, 'z');
  ErrorChain::Add(RefString("M"), RefString(big.c_str()));
  EXPECT_EQ(S(ErrorChain::Get()), "M." + big);
  ErrorChain::Add(RefString("N"), RefString("f"));
  // The oversized item no longer fits behind a newer one, so it is dropped entirely rather than
  // cut.
  EXPECT_EQ(S(ErrorChain::Get()), "N.f");
}

class LogFileTest : public ::testing::Test {
protected:
  void SetUp() override { dir = texttest::ScratchDir(); }
  std::string Path(const char* name) const { return dir + "/" + name; }
  std::string dir;
};

TEST(LogFile, SetLevelWidensTheMask) {
  struct Case {
    int32_t mask, stored;
  };
  // Levels from 8 to 0x40 bring in the lower ones down to 4: 0x41 gains 0x3C and becomes 0x7D. Bit
  // 2 is not added by any of them, and 0x100 brings in nothing.
  const Case cases[] = {{0x41, 0x7D}, {9, 0xD}, {5, 5}, {0x10, 0x1C}, {0x20, 0x3C}, {0x40, 0x7C}, {0, 0}, {1, 1}, {0x100, 0x100}};
  for (const Case& c : cases) {
    LogFile log;
    log.SetLevel(c.mask);
    EXPECT_EQ(log.LevelMask(), c.stored) << c.mask;
  }
  // The constructor widens its mask the same way as SetLevel, and leaves the file unopened.
  LogFile named(RefString("x.txt"), 0x41);
  EXPECT_EQ(named.LevelMask(), 0x7D);
  EXPECT_EQ(S(named.FileName()), "x.txt");
  EXPECT_FALSE(named.IsOpen());
}

TEST_F(LogFileTest, LinesInWindows1250WithOpeningAndClosingLines) {
  std::string path = Path("Dziennik.txt");
  {
    LogFile log = LogFile::LogFileWithName(RefString(path.c_str()), 5);
    ASSERT_EQ(log.Open(), 0);
    // A second Open succeeds without writing another opening line, as the four expected lines
    // confirm.
    EXPECT_EQ(log.Open(), 0);  // already open
    EXPECT_EQ(log.Write(RefString("HOLLY"), 4, RefString("text")), 0);
    // The literal is split because a hex escape takes in every hex digit that follows, and "d" is
    // one. The two high bytes must reach the file unchanged.
    EXPECT_EQ(log.Write(RefString("Zelkora"), 2, RefString("b\xB3\xB9" "d")), 0);
    EXPECT_EQ(log.Close(), 0);
    EXPECT_EQ(log.Close(), 0);  // closed: nothing written
  }
  const std::vector<std::string> expected = {
      " --- Dziennik otwarty. ---",
      " > HOLLY: text",
      " > Zelkora: b\xB3\xB9" "d",
      " --- Dziennik zamkni\xEAty. ---",
  };
  EXPECT_EQ(LogLines(path), expected);

  // Appends; the destructor writes the closing line.
  {
    LogFile log(RefString(path.c_str()), 5);
    ASSERT_EQ(log.Open(), 0);
  }
  std::vector<std::string> lines = LogLines(path);
  // Four lines from the first log plus an opening and a closing line from the second.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4], expected[0]);
  EXPECT_EQ(lines[5], expected[3]);
}

TEST_F(LogFileTest, LevelsDecideWhatIsWritten) {
  struct Case {
    int32_t mask, level;
    bool written;
  };
  // Bit 0 is the main switch: mask 4 without it writes nothing, even at level 4. With it, level 2
  // always passes and the other levels need their own bit, which widening may supply: 0x11 is
  // stored as 0x1D, so 8 passes and 0x20 does not.
  const Case cases[] = {{5, 2, true},     {5, 4, true},     {5, 8, false},  {4, 2, false}, {4, 4, false},
                        {0x11, 8, true},  {0x11, 0x20, false}, {0x41, 0x40, true}, {1, 2, true}, {1, 4, false}};
  for (const Case& c : cases) {
    // Mask and level go into the name to give each case its own file; logs append, so a shared one
    // would spoil the line counts.
    std::string path = Path(("mask" + std::to_string(c.mask) + "_" + std::to_string(c.level) + ".txt").c_str());
    LogFile log(RefString(path.c_str()), c.mask);
    ASSERT_EQ(log.Open(), 0);
    EXPECT_EQ(log.Write(RefString("M"), c.level, RefString("t")), 0);
    ASSERT_EQ(log.Close(), 0);
    // Opening and closing lines ignore the mask, so a filtered message still leaves two lines.
    // Filtering is not an error either, as Write returns 0.
    EXPECT_EQ(LogLines(path).size(), c.written ? 3u : 2u) << c.mask << " level " << c.level;
  }
}

TEST_F(LogFileTest, ClosedAndFailedLogs) {
  std::string path = Path("log.txt");
  LogFile log(RefString(path.c_str()), 5);
  // The level is tested before the open state: a message that would pass fails on a closed log,
  // while a filtered one succeeds.
  EXPECT_EQ(log.Write(RefString("M"), 4, RefString("t")), ERR_INTERNAL);
  EXPECT_EQ(log.Write(RefString("M"), 8, RefString("t")), 0);  // would not pass anyway
  EXPECT_FALSE(std::filesystem::exists(path));

  ASSERT_EQ(log.Open(), 0);
  // The name is fixed while the log is open; a refused change leaves the old one in place.
  EXPECT_EQ(log.SetFileName(RefString("other.txt")), ERR_INTERNAL);
  EXPECT_EQ(S(log.FileName()), path);
  ASSERT_EQ(log.Close(), 0);
  // Setting a name does not check the path. The missing directory shows up only in Open, which
  // does not create it.
  EXPECT_EQ(log.SetFileName(RefString(Path("no/such/dir/log.txt").c_str())), 0);
  EXPECT_EQ(log.Open(), ERR_FILE_OPEN);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.Write(RefString("M"), 2, RefString("t")), ERR_INTERNAL);
  EXPECT_EQ(log.Close(), 0);

  // The disk is full: the opening line comes up short, the log stays open.
  ASSERT_EQ(log.SetFileName(RefString(path.c_str())), 0);
  std::string old = ReadBytes(path);
  {
    // The limit equals the present size, so not even one more byte can be appended.
    texttest::FileSizeLimit limit(old.size());
    EXPECT_EQ(log.Open(), ERR_WRITE);
    // An error from Open does not always mean a closed log: after ERR_WRITE the caller still has
    // to close it, whereas after ERR_FILE_OPEN there is nothing to close.
    EXPECT_TRUE(log.IsOpen());
    EXPECT_EQ(log.Write(RefString("M"), 4, RefString("t")), ERR_WRITE);
    // The closing line fails too, but the file is closed all the same.
    EXPECT_EQ(log.Close(), ERR_WRITE);
  }
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(ReadBytes(path), old);
  log.Destroy();
  EXPECT_EQ(S(log.FileName()), "");
}

TEST_F(LogFileTest, ThreadsShareTheChainAndTheLog) {
  std::string path = Path("threads.txt");
  LogFile log(RefString(path.c_str()), 5);
  ASSERT_EQ(log.Open(), 0);
  constexpr int kThreads = 4, kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop changes it while earlier threads may
    // still be running.
    threads.emplace_back([&log, t] {
      RefString module(("T" + std::to_string(t)).c_str());
      for (int i = 0; i < kLines; ++i) {
        RefString text(("line " + std::to_string(i)).c_str());
        log.Write(module, 4, text);
        ErrorChain::Add(module, text);
        RefString chain = ErrorChain::Get();
        if (chain.Length() > ErrorChain::kMaxLength) ADD_FAILURE() << "chain too long";
      }
    });
  }
  for (std::thread& th : threads) th.join();
  ASSERT_EQ(log.Close(), 0);
  std::vector<std::string> lines = LogLines(path);
  ASSERT_EQ(lines.size(), 2u + kThreads * kLines);
  std::vector<int> next(kThreads, 0);
  // Skips the opening and closing lines. Threads may interleave in any order, but each line must
  // be whole and each thread's own lines must stay in sequence, which next tracks per thread.
  for (size_t k = 1; k + 1 < lines.size(); ++k) {
    const std::string& l = lines[k];
    ASSERT_EQ(l.substr(0, 4), " > T") << l;
    // Reads a single digit, so this check works for at most ten threads.
    int t = l[4] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << l;
    EXPECT_EQ(l.substr(5), ": line " + std::to_string(next[t]++));
  }
  // 1200 additions of at least nine characters each far exceed the cap, so items from other tests
  // are gone. Any item that does not start with T would point to a torn update.
  for (const std::string& item : Split(S(ErrorChain::Get()), " -> "))
    EXPECT_EQ(item.substr(0, 1), "T") << item;
}

}  // namespace
