// The C runtime's low-level file calls: flags, text mode, offsets, paths.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileFixture : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "zpfiles_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  // The same file in the system's own notation.
  std::string Win(const char* name) const { return dir + "\\" + name; }
  std::string Host(const char* name) const { return dir + "/" + name; }
  std::string RawContents(const char* name) const {
    std::string out;
    FILE* f = fopen(Host(name).c_str(), "rb");
    if (!f) return "<missing>";
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<char>(c));
    fclose(f);
    return out;
  }
  void WriteRaw(const char* name, const std::string& bytes) const {
    FILE* f = fopen(Host(name).c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
};

}  // namespace

TEST_F(FileFixture, TextModeRoundTrip) {
  int fd = _open(Win("a.txt").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  const char text[] = "line one\nline two\r\n\nend";
  // The caller's count comes back, not the bytes on disk.
  EXPECT_EQ(_write(fd, text, sizeof text - 1), static_cast<int>(sizeof text - 1));
  EXPECT_EQ(_close(fd), 0);
  EXPECT_EQ(RawContents("a.txt"), std::string("line one\r\nline two\r\r\n\r\nend"));

  fd = _open(Win("a.txt").c_str(), _O_RDONLY);  // text is the default
  ASSERT_GE(fd, 0);
  char buf[64];
  EXPECT_EQ(_eof(fd), 0);
  int n = _read(fd, buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, n), std::string("line one\nline two\r\n\nend"));
  EXPECT_EQ(_read(fd, buf, sizeof buf), 0);
  EXPECT_EQ(_eof(fd), 1);
  _close(fd);
}

TEST_F(FileFixture, TextReadsAcrossBufferEdgesAndStopAtCtrlZ) {
  WriteRaw("b.txt", std::string("ab\r\ncd\r\rx\r\n\x1A" "after"));
  int fd = _open(Win("b.txt").c_str(), _O_RDONLY | _O_TEXT);
  ASSERT_GE(fd, 0);
  // One byte at a time: a CR LF split over two reads is still one "\n".
  std::string got;
  char c;
  int n;
  while ((n = _read(fd, &c, 1)) == 1) got.push_back(c);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, std::string("ab\ncd\r\rx\n"));
  EXPECT_EQ(_eof(fd), 1);
  // The position stays at the Ctrl-Z; seeking clears the end.
  EXPECT_EQ(_lseek(fd, 0, SEEK_CUR), 11);
  EXPECT_EQ(_lseek(fd, 12, SEEK_SET), 12);
  EXPECT_EQ(_eof(fd), 0);
  char buf[16];
  n = _read(fd, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "after");
  _close(fd);

  // Binary mode keeps every byte.
  fd = _open(Win("b.txt").c_str(), _O_RDONLY | _O_BINARY);
  char all[32];
  n = _read(fd, all, sizeof all);
  EXPECT_EQ(std::string(all, n), std::string("ab\r\ncd\r\rx\r\n\x1A" "after"));
  _close(fd);
}

TEST_F(FileFixture, BinaryFlagsAsTheSerialPortFilePassesThem) {
  // 0x8301: write-only, create, truncate, binary.
  WriteRaw("s.bin", "old contents");
  int fd = _open(Win("s.bin").c_str(), 0x8301, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_write(fd, "\n\n", 2), 2);
  _close(fd);
  EXPECT_EQ(RawContents("s.bin"), "\n\n");
  // Append, exclusive creation, and the permission of a read-only creation.
  fd = _open(Win("s.bin").c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
  _write(fd, "z", 1);
  _close(fd);
  EXPECT_EQ(RawContents("s.bin"), "\n\nz");
  EXPECT_EQ(_open(Win("s.bin").c_str(), _O_WRONLY | _O_CREAT | _O_EXCL, _S_IWRITE), -1);
  EXPECT_EQ(errno, EEXIST);
  fd = _open(Win("ro.bin").c_str(), _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD);
  ASSERT_GE(fd, 0);
  _close(fd);
  struct stat st;
  ASSERT_EQ(stat(Host("ro.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Bad flag combinations and missing files fail.
  EXPECT_EQ(_open(Win("s.bin").c_str(), 3), -1);
  EXPECT_EQ(_open(Win("s.bin").c_str(), _O_TEXT | _O_BINARY), -1);
  EXPECT_EQ(_open(Win("missing.bin").c_str(), _O_RDONLY), -1);
  EXPECT_EQ(_eof(-5), -1);
}

TEST_F(FileFixture, CreatedFilesBelongToTheOwnerAlone) {
  // The log, the settings files and the serial-port file are created with
  // read and write for the owner (0x180 = 0600), nothing for anyone else.
  mode_t saved = umask(0);
  struct Case {
    const char* name;
    int oflag;
    int pmode;
    mode_t expected;
  };
  const Case cases[] = {
      {"log.txt", _O_WRONLY | _O_APPEND | _O_CREAT | _O_TEXT, _S_IREAD | _S_IWRITE, 0600},
      {"scif.txt", 0x8301, 0x180, 0600},
      {"w.bin", _O_WRONLY | _O_CREAT | _O_BINARY, _S_IWRITE, 0600},
      {"r.bin", _O_WRONLY | _O_CREAT | _O_BINARY, _S_IREAD, 0400},
  };
  for (const Case& c : cases) {
    int fd = _open(Win(c.name).c_str(), c.oflag, c.pmode);
    EXPECT_GE(fd, 0) << c.name;
    if (fd >= 0) _close(fd);
    struct stat st;
    ASSERT_EQ(stat(Host(c.name).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.expected) << c.name;
  }
  umask(saved);
}

TEST_F(FileFixture, SixtyFourBitOffsets) {
  int fd = _open(Win("big.bin").c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  const long long far = 5LL << 30;  // past 4 GB: a sparse file
  ASSERT_EQ(_lseeki64(fd, far, SEEK_SET), far);
  ASSERT_EQ(_write(fd, "x", 1), 1);
  EXPECT_EQ(_lseeki64(fd, 0, SEEK_END), far + 1);
  EXPECT_EQ(_eof(fd), 1);
  ASSERT_EQ(_lseeki64(fd, far, SEEK_SET), far);
  EXPECT_EQ(_eof(fd), 0);
  char c = 0;
  EXPECT_EQ(_read(fd, &c, 1), 1);
  EXPECT_EQ(c, 'x');
  // The 32-bit form reports what it cannot hold.
  errno = 0;
  EXPECT_EQ(_lseek(fd, 0, SEEK_END), -1L);
  EXPECT_EQ(errno, EOVERFLOW);
  EXPECT_EQ(_lseek(fd, 0, 7), -1L);
  _close(fd);
}

TEST_F(FileFixture, ReplaceFileSwapsInTheFinishedTemporary) {
  WriteRaw("flash.bin", "old");
  WriteRaw("flash.tmp", "new");
  EXPECT_EQ(zp::ReplaceFile(Win("flash.tmp").c_str(), Win("flash.bin").c_str()), 0);
  EXPECT_EQ(RawContents("flash.bin"), "new");
  EXPECT_EQ(RawContents("flash.tmp"), "<missing>");
  EXPECT_EQ(zp::ReplaceFile(Win("flash.tmp").c_str(), Win("flash.bin").c_str()), -1);
  EXPECT_EQ(RawContents("flash.bin"), "new");
}
