/*
 * Checks the text results of RefString and also which strings share a counted block. Handle
 * identifies the block and ShareCount tells how many strings hold it, so the tests can tell a
 * share from a copy with equal text. Two rules run through them: an empty text has a null handle,
 * and changing one string must not change another that shared its block. The tests keep no common
 * state and build their own strings.
 */
#include "base/refstring.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Goes by the stored length instead of the terminator, so a wrong length fails the comparison too.
std::string S(const RefString& r) { return std::string(r.CStr(), r.Length()); }

TEST(RefString, EmptyTextsGiveTheNullHandle) {
  RefString a;
  RefString b("");
  RefString c(nullptr);
  RefString d("x");
  d.AssignCStr("");
  // A null handle still has to give a readable empty C string, so callers can use CStr without a
  // check.
  for (const RefString* r : {&a, &b, &c, &d}) {
    EXPECT_EQ(r->Handle(), nullptr);
    EXPECT_EQ(r->Length(), 0);
    ASSERT_NE(r->CStr(), nullptr);
    EXPECT_STREQ(r->CStr(), "");
  }
  RefString e("abc");
  e.Resize(0);
  EXPECT_EQ(e.Handle(), nullptr);
  EXPECT_EQ(RefString("abc").Left(0).Handle(), nullptr);
  EXPECT_EQ(RefString("abc").Right(0).Handle(), nullptr);
  // A NUL character counts as no character and gives the empty string, not a string of length 1.
  EXPECT_EQ(RefString::FromChar(0).Handle(), nullptr);
}

TEST(RefString, CopiesShareOneCountedBlock) {
  RefString a("hello");
  EXPECT_EQ(a.ShareCount(), 1);
  {
    RefString b(a);
    RefString c;
    c = b;
    EXPECT_EQ(a.Handle(), b.Handle());
    EXPECT_EQ(a.Handle(), c.Handle());
    // The holders are a, b and c. Moving c hands its share to the new string, so the count stays
    // at 3 and c becomes empty.
    EXPECT_EQ(a.ShareCount(), 3);
    RefString moved(std::move(c));
    EXPECT_EQ(c.Handle(), nullptr);
    EXPECT_EQ(a.ShareCount(), 3);
  }
  // The strings b and moved gave up their shares at the closing brace.
  EXPECT_EQ(a.ShareCount(), 1);

  RefString clone = a.Clone();
  EXPECT_NE(clone.Handle(), a.Handle());
  EXPECT_EQ(clone.ShareCount(), 1);
  EXPECT_EQ(S(clone), "hello");
  EXPECT_EQ(RefString().Clone().Handle(), nullptr);

  // Self-assignment and assignment of the own text keep the block.
  const void* h = a.Handle();
  a.Assign(a);
  // The argument points into the string's own block, so releasing that block before reading the
  // text would lose it.
  a.AssignCStr(a.CStr());
  EXPECT_EQ(a.Handle(), h);
  EXPECT_EQ(a.ShareCount(), 1);

  a.Release();
  EXPECT_EQ(a.Handle(), nullptr);
  a.Release();  // no effect on the empty string
}

TEST(RefString, FillCopiesASharedBlockFirst) {
  RefString a("abcdef");
  RefString b(a);
  // The arguments are character, start and count, and the result is the number of characters
  // written. The block is shared with b, so a must first get a block of its own.
  EXPECT_EQ(a.Fill('x', 1, 2), 2);
  EXPECT_EQ(S(a), "axxdef");
  EXPECT_EQ(S(b), "abcdef");
  EXPECT_NE(a.Handle(), b.Handle());
  EXPECT_EQ(a.ShareCount(), 1);
  EXPECT_EQ(b.ShareCount(), 1);

  // Unshared: in place.
  const void* h = a.Handle();
  // The count is cut at the end of the text: from position 4 of 6 characters only 2 can be filled.
  // A start at the end, as in position 6 below, writes nothing.
  EXPECT_EQ(a.Fill('-', 4, 10), 2);
  EXPECT_EQ(a.Handle(), h);
  EXPECT_EQ(S(a), "axxd--");
  EXPECT_EQ(a.Fill('z', 6, 1), 0);
  EXPECT_EQ(RefString().Fill('z', 0, 1), 0);
  EXPECT_EQ(S(a), "axxd--");
}

TEST(RefString, BuildingSharesWhenOneSideIsEmpty) {
  RefString a("ab");
  RefString empty;
  // With nothing to add, the result is a share of the other string and no new block is made.
  EXPECT_EQ(RefString::Concat(a, empty).Handle(), a.Handle());
  EXPECT_EQ(RefString::Concat(empty, a).Handle(), a.Handle());
  EXPECT_EQ(RefString::ConcatCStr(a, "").Handle(), a.Handle());
  EXPECT_EQ(RefString::PrependCStr("", a).Handle(), a.Handle());
  EXPECT_EQ(RefString::ConcatChar(a, 0).Handle(), a.Handle());

  RefString t;
  t.Append(a);
  EXPECT_EQ(t.Handle(), a.Handle());
  t.Append(empty);
  t.AppendCStr("");
  t.AppendChar(0);  // a NUL character changes nothing
  EXPECT_EQ(t.Handle(), a.Handle());
  EXPECT_EQ(t.Length(), 2);

  // Changes of length always give a block of its own.
  t.AppendChar('c');
  EXPECT_NE(t.Handle(), a.Handle());
  EXPECT_EQ(S(t), "abc");
  EXPECT_EQ(S(a), "ab");
  // Once t has its own block, a is again the sole holder of the old one.
  EXPECT_EQ(a.ShareCount(), 1);
}

TEST(RefString, BuildingResults) {
  RefString a("ab");
  EXPECT_EQ(S(RefString::Concat(a, RefString("cd"))), "abcd");
  EXPECT_EQ(S(RefString::ConcatCStr(RefString(), "xy")), "xy");
  EXPECT_EQ(S(RefString::PrependCStr("<", a)), "<ab");
  EXPECT_EQ(S(RefString::PrependCStr("xy", RefString())), "xy");
  EXPECT_EQ(S(RefString::ConcatChar(RefString(), 'q')), "q");
  EXPECT_EQ(S(RefString::FromChar('\xB9')), "\xB9");
  EXPECT_EQ(S("[" + a + "]" + '!'), "[ab]!");
  EXPECT_EQ(S('<' + a), "<ab");

  RefString self("ab");
  self.Append(self);
  EXPECT_EQ(S(self), "abab");
  // Appends a part of the string's own text: "abab" from offset 2 is "ab", giving "ababab". The
  // source lies in the block being replaced, so it must be copied before that block goes.
  self.AppendCStr(self.CStr() + 2);
  EXPECT_EQ(S(self), "ababab");
  RefString r;
  r += "x";
  r += a;
  r += 'y';
  EXPECT_EQ(S(r), "xaby");
  EXPECT_EQ(S(a.Assign(r)), "xaby");
  // Assign makes a share of r, so a and r now hold one block.
  EXPECT_EQ(r.ShareCount(), 2);
}

TEST(RefString, SubstringsAndTrims) {
  struct Case {
    const char* what;
    RefString result;
    const char* expected;
  };
  RefString abc("abc");
  RefString abcdef("abcdef");
  // Lengths past the end are cut: Mid(4, 10) of six characters gives the last two. Trimming
  // removes more than blanks and line ends, as the rows with 0x01, 0xA0 and 0xB9 show. The literal
  // is split after \x01 because the letters "ab" would otherwise be read as further hex digits.
  const Case cases[] = {
      {"Mid(abcdef, 4, 10)", abcdef.Mid(4, 10), "ef"},
      {"Mid(abcdef, 1, 2)", abcdef.Mid(1, 2), "bc"},
      {"Mid(abcdef, 6, 1)", abcdef.Mid(6, 1), ""},
      {"Mid(abcdef, 2, 0)", abcdef.Mid(2, 0), ""},
      {"Left(abcdef, 2)", abcdef.Left(2), "ab"},
      {"Left(abcdef, 99)", abcdef.Left(99), "abcdef"},
      {"Right(abcdef, 2)", abcdef.Right(2), "ef"},
      {"Right(abcdef, 6)", abcdef.Right(6), "abcdef"},
      {"Trim(blanks)", RefString(" \t \r\n ").Trim(), ""},
      {"TrimRight(blanks)", RefString("    ").TrimRight(), ""},
      {"TrimRight(ab + 0xB9)", RefString("ab\xB9").TrimRight(), "ab"},
      {"TrimLeft(0xA0 0x01 ab )", RefString("\xA0\x01" "ab ").TrimLeft(), "ab "},
      {"Trim( a b )", RefString("  a b \n").Trim(), "a b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(S(c.result), c.expected) << c.what;
    // An empty result must be the null handle, not a block of length 0.
    if (!*c.expected) {
      EXPECT_EQ(c.result.Handle(), nullptr) << c.what;
    }
  }
  // Whole-string results are shares.
  EXPECT_EQ(abc.Mid(0, 3).Handle(), abc.Handle());
  EXPECT_EQ(abc.Mid(0, 30).Handle(), abc.Handle());
  EXPECT_EQ(abc.Left(3).Handle(), abc.Handle());
  EXPECT_EQ(abc.Right(5).Handle(), abc.Handle());
  EXPECT_EQ(abc.Trim().Handle(), abc.Handle());
  // The shares returned above were temporaries and have given their counts back.
  EXPECT_EQ(abc.ShareCount(), 1);
}

TEST(RefString, ResizeCutsOrPadsWithBlanks) {
  RefString ab("ab");
  ab.Resize(4);
  EXPECT_EQ(S(ab), "ab  ");
  RefString abcd("abcd");
  abcd.Resize(2);
  EXPECT_EQ(S(abcd), "ab");
  RefString empty;
  empty.Resize(3);
  EXPECT_EQ(S(empty), "   ");
  const void* h = abcd.Handle();
  abcd.Resize(2);
  // Resizing to the present length keeps the block. Resizing a shared string, as below, leaves the
  // other holder's text alone.
  EXPECT_EQ(abcd.Handle(), h);
  RefString shared(abcd);
  abcd.Resize(1);
  EXPECT_EQ(S(shared), "ab");
  EXPECT_EQ(S(abcd), "a");
}

TEST(RefString, CompareTakesBytesAsSigned) {
  struct Case {
    const char* a;
    const char* b;
    int32_t caseSensitive;
    int32_t expected;
  };
  // The result is the difference of the first two characters that differ, with the end of a text
  // counting as 0: "ab" against "abc" gives 0 - 'c'. Without case sensitivity the letters are
  // compared in lower case, so 'c' against 'D' gives 'c' - 'd'. Bytes from 0x80 are negative: 0xB9
  // is 185 - 256 = -71, which sorts before 'a'.
  const Case cases[] = {
      {"abc", "ABD", 0, 'c' - 'd'},
      {"ab", "abc", 1, -'c'},
      {"abc", "ab", 1, 'c'},
      {"Abc", "abc", 0, 0},
      {"Abc", "abc", 1, 'A' - 'a'},
      {"", "x", 1, -'x'},
      {"x", "", 1, 'x'},
      {"", "", 1, 0},
      {"\xB9", "a", 1, -71 - 'a'},  // 0xB9 counts as -71
      {"a", "\xB9", 0, 'a' + 71},
  };
  for (const Case& c : cases) {
    RefString a(c.a), b(c.b);
    EXPECT_EQ(a.Compare(b, c.caseSensitive), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(a.CompareCStr(c.b, c.caseSensitive), c.expected) << c.a << " vs text " << c.b;
  }
  RefString s("same");
  RefString share(s);
  EXPECT_EQ(s.Compare(s, 1), 0);
  EXPECT_EQ(s.Compare(share, 1), 0);
  EXPECT_EQ(s.CompareCStr(s.CStr(), 1), 0);
  // A null pointer compares like an empty text, which leaves 's' - 0.
  EXPECT_EQ(s.CompareCStr(nullptr, 1), 's');
}

TEST(RefString, EqualsAndFind) {
  RefString abc("abc");
  EXPECT_EQ(abc.Equals(RefString("abc")), 1);
  EXPECT_EQ(abc.Equals(RefString("abd")), 0);
  EXPECT_EQ(abc.Equals(RefString("ab")), 0);
  EXPECT_EQ(abc.Equals(RefString()), 0);
  EXPECT_EQ(RefString().Equals(RefString()), 1);
  EXPECT_EQ(abc.EqualsCStr("abc"), 1);
  EXPECT_EQ(abc.EqualsCStr("abcd"), 0);
  EXPECT_EQ(abc.EqualsCStr("ab"), 0);
  EXPECT_EQ(abc.EqualsCStr(""), 0);
  EXPECT_EQ(RefString().EqualsCStr(""), 1);
  EXPECT_EQ(RefString().EqualsCStr("a"), 0);
  EXPECT_TRUE(abc == "abc");
  EXPECT_TRUE(abc != RefString("ABC"));

  struct Case {
    const char* hay;
    const char* needle;
    int32_t caseSensitive;
    int32_t expected;
  };
  // The result is the 0-based position of the first match, or -1. An empty needle is never found.
  // In "aab" the search for "ab" fails at 0 after one matching letter and must try again from 1.
  const Case cases[] = {
      {"hello world", "world", 1, 6}, {"Hello", "hELLO", 0, 0}, {"Hello", "hELLO", 1, -1},
      {"aab", "ab", 1, 1},            {"abc", "abcd", 1, -1},   {"abc", "", 1, -1},
      {"", "a", 1, -1},               {"x=y=z", "=", 1, 1},     {"abcabc", "cab", 1, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefString(c.hay).Find(RefString(c.needle), c.caseSensitive), c.expected)
        << c.hay << " / " << c.needle;
    EXPECT_EQ(RefString(c.hay).FindCStr(c.needle, c.caseSensitive), c.expected) << c.hay << " / " << c.needle;
  }
  EXPECT_EQ(abc.FindCStr(nullptr), -1);
  EXPECT_EQ(abc.FindCStr(abc.CStr()), 0);
  EXPECT_EQ(RefString("\xB9x").CharAt(0), -71);
}

}  // namespace
