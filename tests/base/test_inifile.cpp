#include "base/errors.h"
#include "base/inifile.h"
#include "text_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using texttest::ReadBytes;
using texttest::WriteBytes;

// Builds the text from pointer and length, so a comparison also fails when the stored length is
// wrong.
std::string S(const RefString& r) { return std::string(r.CStr(), r.Length()); }

// The value of section/key, or "<none>".
std::string Value(const IniFile& ini, const char* section, const char* key) {
  // Both lookups give a negative index for an unknown name, which must be caught before the index
  // is used.
  int32_t s = ini.FindSection(RefString(section));
  if (s < 0) return "<none>";
  int32_t k = ini.SectionAt(s)->FindKey(RefString(key));
  if (k < 0) return "<none>";
  return S(ini.SectionAt(s)->EntryAt(k)->value);
}

class IniFileTest : public ::testing::Test {
protected:
  void SetUp() override { dir = texttest::ScratchDir(); }
  std::string Path(const char* name) const { return dir + "/" + name; }
  // Reuses one file name, so each call replaces the previous input. The bytes are written as
  // given, which lets a case hold CR LF, Ctrl-Z or NUL.
  int32_t LoadText(IniFile& ini, const std::string& bytes) {
    WriteBytes(Path("in.ini"), bytes);
    return ini.Load(RefString(Path("in.ini").c_str()));
  }
  std::string dir;
};

TEST_F(IniFileTest, LoadsTheFormat) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
    int32_t sections;
    const char* section;
    const char* key;
    const char* value;
  };
  // Result is 0 or ERR_DATA, and sections is the count after loading, also after an error. The
  // first '=' splits a line, so "x==y" gives key x and value "=y". The NUL row passes the length
  // 13 because a plain C string would end at the NUL and lose the junk behind it.
  const Case cases[] = {
      {"entry before any header", "a=1", 0, 1, "", "a", "1"},
      {"CR LF and a trailing blank", "[Settings]\r\nSH4MIPS = 200 \r\n", 0, 1, "settings", "sh4mips", "200"},
      {"value with '='", "[s]\nx==y\n", 0, 1, "S", "X", "=y"},
      {"empty value", "[s]\nk =\n", 0, 1, "s", "k", ""},
      {"empty section name", "[]\nk=v\n", 0, 1, "", "k", "v"},
      {"comments only", "# one\n; two\n\n   \n", 0, 0, "", "", ""},
      {"repeated section and key", "[A]\nk=1\nz=0\n[a]\nK=2\n", 0, 1, "a", "k", "2"},
      {"Ctrl-Z ends the text", "[S]\r\nk=v\r\n\x1Aq=1\r\n", 0, 1, "s", "q", "<none>"},
      {"text up to a NUL byte", std::string("[S]\nk=v\0junk\n", 13), 0, 1, "s", "k", "v"},
      {"no line end at the end", "[S]\na=1\nb=2", 0, 1, "s", "b", "2"},
      {"ends inside a key", "[S]\na=1\nb", ERR_DATA, 1, "s", "a", "1"},
      {"section name with a digit first", "[1abc]\n", ERR_DATA, 0, "", "", ""},
      {"key with a digit first", "[s]\n9key=1\n", ERR_DATA, 1, "s", "9key", "<none>"},
      {"key with a blank", "[s]\nmy key=1\n", ERR_DATA, 1, "s", "my", "<none>"},
      {"empty key", "[s]\n=v\n", ERR_DATA, 1, "s", "", "<none>"},
      {"line without '='", "[s]\na=1\nbad line\nb=2\n", ERR_DATA, 1, "s", "a", "1"},
      {"section name with a blank", "[Sec tion]\n", ERR_DATA, 0, "", "", ""},
      {"lone '['", "[\n", ERR_DATA, 0, "", "", ""},
  };
  for (const Case& c : cases) {
    IniFile ini;
    EXPECT_EQ(LoadText(ini, c.bytes), c.result) << c.what;
    EXPECT_EQ(ini.sections.Count(), c.sections) << c.what;
    // Rows with an empty key have no value to look up and check just the result and the section
    // count.
    if (*c.key) {
      EXPECT_EQ(Value(ini, c.section, c.key), c.value) << c.what;
    }
  }
}

TEST_F(IniFileTest, MalformedLineKeepsWhatCameBefore) {
  IniFile ini;
  EXPECT_EQ(LoadText(ini, "[s]\na=1\n[t]\nb=2\nbad\nc=3\n"), ERR_DATA);
  EXPECT_EQ(Value(ini, "s", "a"), "1");
  EXPECT_EQ(Value(ini, "t", "b"), "2");
  EXPECT_EQ(Value(ini, "t", "c"), "<none>");
  EXPECT_EQ(ini.lineCount, 5);
}

TEST_F(IniFileTest, UnreadableFilesReportAndKeepTheSettings) {
  IniFile ini;
  ASSERT_EQ(LoadText(ini, "[s]\na=1\n"), 0);
  // A failed load must leave the object as it was. The missing file fails at opening, the folder
  // at reading, and the setting from the first load survives both.
  EXPECT_EQ(ini.Load(RefString(Path("missing.ini").c_str())), ERR_FILE_OPEN);
  std::filesystem::create_directory(Path("folder.ini"));
  EXPECT_EQ(ini.Load(RefString(Path("folder.ini").c_str())), ERR_READ);
  EXPECT_EQ(Value(ini, "s", "a"), "1");
  EXPECT_EQ(ini.sections.Count(), 1);
}

TEST_F(IniFileTest, LongLinesAcrossReadBoundaries) {
  // Lengths around the 1024-byte reads, CR LF split across them, and 100 KB.
  for (int32_t n : {1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 2047, 2048, 100 * 1024}) {
    std::string value(n, 'v');
    // Puts position-dependent letters into the run of 'v', so a lost or repeated piece shows up.
    // For example, i = 97 gives 97 % 26 = 19, the letter 't'. The 'q' at both ends makes a cut at
    // either end visible.
    for (int32_t i = 0; i < n; i += 97) value[i] = static_cast<char>('a' + i % 26);
    value.front() = value.back() = 'q';
    IniFile ini;
    // Counted from the start of its line, the CR stands at n + 2, so n = 1021 puts CR at 1023 and
    // LF at 1024. The "after" key proves that the next line still starts in the right place.
    EXPECT_EQ(LoadText(ini, "[s]\r\nk=" + value + "\r\nafter=1\r\n"), 0) << n;
    EXPECT_EQ(Value(ini, "s", "k"), value) << n;
    EXPECT_EQ(Value(ini, "s", "after"), "1") << n;
    // Here the value runs up to the last byte of the file, with no line end to close it.
    EXPECT_EQ(LoadText(ini, "[s]\r\nlast=" + value), 0) << n;
    EXPECT_EQ(Value(ini, "s", "last"), value) << n;
  }
}

TEST_F(IniFileTest, SaveWritesCrLfAndLoadsBack) {
  IniFile ini;
  // Selecting an unknown name adds the section and makes it current, so currentSection can be used
  // as an index right away.
  ASSERT_GE(ini.SelectSection(RefString("Settings")), 0);
  IniSection* s = ini.SectionAt(ini.currentSection);
  s->SetValue(RefString("a"), RefString("1"));
  // An empty value is written as "b = " and must come back as a present key with an empty value,
  // not as a missing key.
  s->SetValue(RefString("b"), RefString());
  ini.SelectSection(RefString("Other"));
  ini.SectionAt(1)->SetValue(RefString("Path"), RefString("C:\\x = y"));
  std::string path = Path("out.ini");
  ASSERT_EQ(ini.Save(RefString(path.c_str())), 0);

  std::string bytes = ReadBytes(path);
  ASSERT_GT(bytes.size(), 7u);
  // The header is "#", CR LF and "# ", which is 5 bytes, then a 19-character time stamp. The stamp
  // differs from run to run, so its form is checked apart and the fixed text is compared from
  // behind its CR LF.
  EXPECT_EQ(bytes.substr(0, 5), "#\r\n# ");
  size_t stampEnd = bytes.find("\r\n", 5);
  ASSERT_NE(stampEnd, std::string::npos);
  EXPECT_TRUE(texttest::HasStamp(bytes.substr(5, stampEnd - 5))) << bytes;
  EXPECT_EQ(stampEnd - 5, 19u);
  EXPECT_EQ(bytes.substr(stampEnd + 2),
            "#\r\n\r\n[Settings]\r\na = 1\r\nb = \r\n\r\n[Other]\r\nPath = C:\\x = y\r\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  IniFile back;
  ASSERT_EQ(back.Load(RefString(path.c_str())), 0);
  EXPECT_EQ(back.sections.Count(), 2);
  EXPECT_EQ(Value(back, "SETTINGS", "A"), "1");
  EXPECT_EQ(Value(back, "settings", "b"), "");
  EXPECT_EQ(Value(back, "other", "path"), "C:\\x = y");
}

TEST_F(IniFileTest, FailedSaveLeavesTheOldFile) {
  std::string path = Path("keep.ini");
  // The old file is longer than the 100-byte limit used below, so a save that wrote straight into
  // it could not leave it whole.
  const std::string old = "[Old]\r\nvalue=precious\r\n" + std::string(200, '#') + "\r\n";
  IniFile ini;
  ini.SelectSection(RefString("New"));
  ini.SectionAt(0)->SetValue(RefString("k"), RefString(std::string(300, 'n').c_str()));

  // The temporary file cannot be created.
  WriteBytes(path, old);
  // A folder with the temporary file's name blocks its creation. It has to go again afterwards, or
  // the next saves to this path would fail at the same point and never reach the write.
  std::filesystem::create_directory(path + ".tmp");
  EXPECT_EQ(ini.Save(RefString(path.c_str())), ERR_FILE_CREATE);
  EXPECT_EQ(ReadBytes(path), old);
  std::filesystem::remove(path + ".tmp");
  EXPECT_EQ(ini.Save(RefString(Path("no/such/folder/x.ini").c_str())), ERR_FILE_CREATE);

  // The disk fills up in the middle of the write.
  {
    // The 300-byte value cannot fit in 100 bytes, so the write fails part way. The braces end the
    // limit before the later save, which has to succeed.
    texttest::FileSizeLimit limit(100);
    EXPECT_EQ(ini.Save(RefString(path.c_str())), ERR_WRITE);
  }
  EXPECT_EQ(ReadBytes(path), old);
  // The half-written temporary file is removed after the failure.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  ASSERT_EQ(ini.Save(RefString(path.c_str())), 0);
  IniFile back;
  ASSERT_EQ(back.Load(RefString(path.c_str())), 0);
  // The failed saves did not harm the settings in memory: the same object now saves completely and
  // replaces the old content.
  EXPECT_EQ(Value(back, "new", "k"), std::string(300, 'n'));
  EXPECT_EQ(Value(back, "old", "value"), "<none>");
}

TEST(IniFile, CheckName) {
  struct Case {
    const char* name;
    int32_t expected;
  };
  // The result is 0 for a good name, -1 for an empty one, otherwise the 1-based position of the
  // first bad character. In "ab c" the blank is the third character, so the result is 3. A digit
  // is refused in first place but accepted later, as in "ok_Name.1".
  const Case cases[] = {{"", -1},     {"1a", 1},    {" a", 1},   {"\x80", 1},        {"ab c", 3},
                        {"a\xB9", 2}, {"ab\x7F", 0}, {"x", 0},    {"ok_Name.1", 0},   {"a\tb", 2}};
  for (const Case& c : cases) EXPECT_EQ(IniFile::CheckName(RefString(c.name)), c.expected) << c.name;
}

TEST(IniFile, SectionsEntriesAndTheCurrentSection) {
  IniFile ini;
  EXPECT_EQ(ini.SelectSection(RefString("A")), 0);
  EXPECT_EQ(ini.SelectSection(RefString("B")), 1);
  EXPECT_EQ(ini.SelectSection(RefString("C")), 2);
  // Names match without regard to case, so "b" finds "B" at index 1 and adds nothing.
  EXPECT_EQ(ini.SelectSection(RefString("b")), 1);
  EXPECT_EQ(ini.SelectSection(RefString("C")), 2);

  // Deleting an earlier section keeps the current one current.
  ini.DeleteSectionAt(0);
  // Section C moves from index 2 to 1, and currentSection has to move with it. The parsed line
  // then lands in C.
  EXPECT_EQ(ini.currentSection, 1);
  ASSERT_EQ(ini.ParseLine(RefString("k=v")), 0);
  EXPECT_EQ(Value(ini, "c", "k"), "v");

  // Deleting the current section leaves no current section, and selecting an
  // existing name again finds it instead of adding a second one.
  ini.DeleteSection(RefString("c"));
  EXPECT_EQ(ini.currentSection, -1);
  EXPECT_EQ(ini.SelectSection(RefString("B")), 0);
  EXPECT_EQ(ini.sections.Count(), 1);
  ini.DeleteSection(RefString("nothing"));
  ini.DeleteSectionAt(0);
  EXPECT_EQ(ini.currentSection, -1);
  // Without a current section, an entry goes into a section with an empty name, which is created
  // for it.
  ASSERT_EQ(ini.ParseLine(RefString("x=1")), 0);
  EXPECT_EQ(Value(ini, "", "x"), "1");

  IniSection* s = ini.SectionAt(0);
  // The section already holds x at index 0, so the new key gets index 1. Setting "KEY" finds the
  // same entry, replaces the value and keeps the first spelling of the key.
  EXPECT_EQ(s->SetValue(RefString("Key"), RefString("1")), 1);
  EXPECT_EQ(s->SetValue(RefString("KEY"), RefString("2")), 1);
  EXPECT_EQ(S(s->EntryAt(1)->key), "Key");
  EXPECT_EQ(S(s->EntryAt(1)->value), "2");
  s->DeleteKey(RefString("key"));
  // Deleting a key that is already gone has no effect, and the entry x stays.
  s->DeleteKey(RefString("key"));
  EXPECT_EQ(s->FindKey(RefString("Key")), -1);
  EXPECT_EQ(s->entries.Count(), 1);

  EXPECT_GT(ini.lineCount, 0);
  ini.Clear();
  EXPECT_EQ(ini.sections.Count(), 0);
  EXPECT_EQ(ini.lineCount, 0);
  EXPECT_EQ(ini.currentSection, -1);
}

}  // namespace
