/*
 * Checks the conversions between text and numbers, and the formatting of addresses, dates and
 * times. The parsers return a status, write the value through a pointer and can report where they
 * stopped, so the tests preset both outputs and see whether a failure left the value alone. The
 * formatters return a RefString that is compared as text. Cases sit in tables, with the odd calls,
 * such as null pointers, written out below them.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

std::string S(const RefString& r) { return std::string(r.CStr(), r.Length()); }

// Preset for outputs that a failed parse must not write.
constexpr int32_t kUntouched = 0x5A5A5A5A;

TEST(Text, ParseInt) {
  struct Case {
    const char* text;
    int32_t result;
    int32_t value;
    int32_t end;
  };
  // Status 0 is success, -1 means no number and -2 out of range. On success end is the index
  // behind the last character used, so "12ab" gives 2. On overflow it is the index of the digit
  // that went too far: in "2147483648" the last digit, index 9. Without a number it is 0, even
  // after leading blanks. A bare "0x" is no number, not a zero followed by x.
  const Case cases[] = {
      {" -0x10", 0, -16, 6},
      {"0x80000000", -2, kUntouched, 9},
      {"-0x80000000", 0, INT32_MIN, 11},
      {"-0x80000001", -2, kUntouched, 10},
      {"-2147483648", 0, INT32_MIN, 11},
      {"2147483647", 0, INT32_MAX, 10},
      {"2147483648", -2, kUntouched, 9},
      {"-2147483649", -2, kUntouched, 10},
      {"abc", -1, kUntouched, 0},
      {"+", -1, kUntouched, 0},
      {"-", -1, kUntouched, 0},
      {"", -1, kUntouched, 0},
      {" \t\r\n", -1, kUntouched, 0},
      {"12ab", 0, 12, 2},
      {"0x", -1, kUntouched, 0},
      {"0xg", -1, kUntouched, 0},
      {"+7", 0, 7, 2},
      {"\t\n42 ", 0, 42, 4},
      {"0X1f", 0, 31, 4},
      {"- 5", -1, kUntouched, 0},
      {" 0x 5", -1, kUntouched, 0},
      {"007", 0, 7, 3},
  };
  for (const Case& c : cases) {
    int32_t v = kUntouched, end = -99;
    EXPECT_EQ(Text::ParseInt(RefString(c.text), &v, &end), c.result) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    EXPECT_EQ(end, c.end) << '"' << c.text << '"';
  }
  int32_t end = -99;
  // A null value pointer gives status 1, and end is still set, to 0.
  EXPECT_EQ(Text::ParseInt(RefString("12"), nullptr, &end), 1);
  EXPECT_EQ(end, 0);
  int32_t v = 0;
  EXPECT_EQ(Text::ParseInt(RefString("-9"), &v), 0);
  EXPECT_EQ(v, -9);
}

TEST(Text, ParseUIntAndHex) {
  struct Case {
    bool hex;
    const char* text;
    int32_t result;
    uint32_t value;
    int32_t end;
  };
  const uint32_t u = 0xA5A5A5A5u;
  // ParseUInt refuses a minus sign, even in "-0", and accepts a 0x prefix. ParseHex knows no
  // prefix: "0x1F" is read as 0 and stops at the x, index 1.
  const Case cases[] = {
      {false, "4294967295", 0, 0xFFFFFFFFu, 10},
      {false, "4294967296", -2, u, 9},
      {false, "-1", -1, u, 0},
      {false, "-0", -1, u, 0},
      {false, "0xFFFFFFFF", 0, 0xFFFFFFFFu, 10},
      {false, "0x100000000", -2, u, 10},
      {false, " +0", 0, 0, 3},
      {false, "x", -1, u, 0},
      {true, "0x1F", 0, 0, 1},
      {true, "ff", 0, 255, 2},
      {true, "FFFFFFFF", 0, 0xFFFFFFFFu, 8},
      {true, "100000000", -2, u, 8},
      {true, "-1", -1, u, 0},
      {true, "+a", 0, 10, 2},
      {true, " 8c0000A0z", 0, 0x8C0000A0u, 9},
      {true, "g", -1, u, 0},
      {true, "+", -1, u, 0},
  };
  for (const Case& c : cases) {
    uint32_t v = u;
    int32_t end = -99;
    int32_t r = c.hex ? Text::ParseHex(RefString(c.text), &v, &end) : Text::ParseUInt(RefString(c.text), &v, &end);
    EXPECT_EQ(r, c.result) << (c.hex ? "hex " : "uint ") << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
  int32_t end = -99;
  EXPECT_EQ(Text::ParseHex(RefString("1"), nullptr, &end), 1);
  EXPECT_EQ(end, 0);
  EXPECT_EQ(Text::ParseUInt(RefString("1"), nullptr), 1);
}

TEST(Text, ParseDouble) {
  struct Case {
    const char* text;
    int32_t result;
    double value;
    int32_t end;
  };
  const double d = -777.0;
  // There is no exponent form, so "1e5" is 1.0 and stops at the e. Hex numbers have no fraction:
  // "-0x1.8" gives -1.0 and stops at the point, index 4. A digit on one side of the point is
  // enough, but a lone "." is no number.
  const Case cases[] = {
      {"1.5", 0, 1.5, 3},       {"-0.25", 0, -0.25, 5},   {"0x10", 0, 16.0, 4},  {" +3", 0, 3.0, 3},
      {"5.", 0, 5.0, 2},        {".5", 0, 0.5, 2},        {".", -1, d, 0},       {"1e5", 0, 1.0, 1},
      {"abc", -1, d, 0},        {"-", -1, d, 0},          {"", -1, d, 0},        {"12.34x", 0, 12.34, 5},
      {"0x", -1, d, 0},         {"-0x1.8", 0, -1.0, 4},   {"200 ", 0, 200.0, 3},
  };
  for (const Case& c : cases) {
    double v = d;
    int32_t end = -99;
    EXPECT_EQ(Text::ParseDouble(RefString(c.text), &v, &end), c.result) << c.text;
    EXPECT_NEAR(v, c.value, 1e-12) << c.text;
    EXPECT_EQ(end, c.end) << c.text;
  }
  // A number of 400 nines is beyond the largest double, about 1.8e308, so the status is -2 and the
  // value stays unwritten.
  std::string huge(400, '9');
  double v = d;
  EXPECT_EQ(Text::ParseDouble(RefString(huge.c_str()), &v), -2);
  EXPECT_EQ(v, d);
  EXPECT_EQ(Text::ParseDouble(RefString("1"), nullptr), 1);
}

TEST(Text, FormatIntegerFields) {
  struct Case {
    RefString result;
    const char* expected;
  };
  // A negative width asks for a plus sign and its size is the field width: 7 in -3 gives " +7".
  // The fill goes in front of the sign, so -5 in 4 with '0' gives "00-5". Width is a minimum and
  // longer numbers are not cut. Hex takes the size of a negative width but shows no plus sign.
  const Case cases[] = {
      {Text::FormatInt(-1012, 1, ' '), "-1012"},
      {Text::FormatInt(7, 2, '0'), "07"},
      {Text::FormatInt(7, -3, ' '), " +7"},
      {Text::FormatInt(-5, 4, '0'), "00-5"},
      {Text::FormatInt(-5, 4, ' '), "  -5"},
      {Text::FormatInt(0, 0, ' '), "0"},
      {Text::FormatInt(0, -1, ' '), "+0"},
      {Text::FormatInt(INT32_MIN, 0, ' '), "-2147483648"},
      {Text::FormatInt(INT32_MAX, -1, ' '), "+2147483647"},
      {Text::FormatInt(1, 20, '.'), "...........1"},   // 12 characters at most
      {Text::FormatInt(-1, 20, '.'), ".........-1"},   // 11 with a sign
      {Text::FormatInt(1, -20, ' '), "         +1"},
      {Text::FormatUInt(4294967295u, 0, ' '), "4294967295"},
      {Text::FormatUInt(42, 5, '0'), "00042"},
      {Text::FormatUInt(42, -5, ' '), "  +42"},
      {Text::FormatHex(0x8C0000A0u, 8, '0'), "8c0000a0"},
      {Text::FormatHex(5, 20, '0'), "000000000005"},
      {Text::FormatHex(0xABCu, -6, ' '), "   abc"},
      {Text::FormatHex(0, 0, '0'), "0"},
      {Text::FormatHex(0xFFFFFFFFu, 2, '0'), "ffffffff"},
      {Text::FormatIPv4(0xC0A80001u), "192.168.0.1"},
      {Text::FormatIPv4(0xFFFFFFFFu), "255.255.255.255"},
      {Text::FormatIPv4(0), "0.0.0.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(c.result), c.expected);
}

// Gives exact control over the sign and the quiet bit of a NaN, which ordinary arithmetic does not
// promise to keep. Copying the bytes avoids reading an integer through a double pointer.
double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

TEST(Text, FormatFloat) {
  struct Case {
    double value;
    int32_t width, decimals;
    char fill;
    const char* expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Width covers the sign and the integer part, not the decimals: 3.75 in 6 with one decimal gives
  // "000003" and then ".7". A wide field takes room from the decimals, so width 17 leaves one of
  // two and width 18 none. Plain form holds 18 characters with the sign: -2.5e17 has 18 digits
  // plus a sign and changes to exponent form. That form stops at 12 decimals. Infinities and NaNs
  // ignore width and fill.
  const Case cases[] = {
      {0.125, 0, 2, ' ', "0.12"},
      {-1.5, 0, 1, ' ', "-1.5"},
      {2.5, -4, 1, ' ', "  +2.5"},
      {3.75, 6, 1, '0', "000003.7"},
      {0.5, 0, 0, ' ', "0"},
      {-0.0, 0, 1, ' ', "0.0"},
      {-0.25, 0, 1, ' ', "-0.2"},
      {1e-5, 0, 3, ' ', "0.000"},
      {0.999, 0, 2, ' ', "0.99"},  // cut off, never rounded up
      {1.25, 17, 2, ' ', "                1.2"},
      {1.25, 18, 2, ' ', "                 1"},
      {200.0, 0, 0, ' ', "200"},
      {123.456, 0, 3, ' ', "123.456"},
      {123456789012345678.0, 0, 2, ' ', "123456789012345680"},
      {999999999999999872.0, 0, 0, ' ', "999999999999999872"},
      // Integer parts past the field are written in exponent form.
      {1.5e18, 0, 1, ' ', "1.5e+18"},
      {1e18, 0, 0, ' ', "1e+18"},
      {-2.5e17, 0, 2, ' ', "-2.50e+17"},
      {2.5e17, -1, 1, ' ', "+2.5e+17"},
      {2e20, 10, 1, ' ', "   2.0e+20"},
      {1e300, 0, 3, ' ', "1.000e+300"},
      {1.234567e19, 0, 30, ' ', "1.234567000000e+19"},
      {inf, 8, 2, '0', "+INF"},
      {-inf, 0, 2, ' ', "-INF"},
      {FromBits(0x7FF8000000000000ull), 0, 2, ' ', "+qNAN"},
      {FromBits(0xFFF8000000000000ull), 0, 2, ' ', "-qNAN"},
      {FromBits(0x7FF0000000000001ull), 0, 2, ' ', "+sNAN"},
      {FromBits(0xFFF0000000000001ull), 0, 2, ' ', "-sNAN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(Text::FormatFloat(c.value, c.width, c.decimals, c.fill)), c.expected)
        << c.value << " width " << c.width << " decimals " << c.decimals;
}

TEST(Text, FormatDateAndTimeUseLocalTime) {
  // The fields are local time, and mktime turns them into the matching time_t, so the result does
  // not depend on the time zone of the machine. Years count from 1900 and months from 0, so 4 is
  // May. The -1 lets the library find out whether daylight saving time applies.
  struct tm tm = {};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 1;
  tm.tm_hour = 18;
  tm.tm_min = 2;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  EXPECT_EQ(S(Text::FormatDate(t)), "2024-05-01");
  EXPECT_EQ(S(Text::FormatTime(t)), "18:02:07");
  EXPECT_EQ(S(Text::FormatDateTime(t)), "2024-05-01 18:02:07");
}

}  // namespace
