/*
 * Turns text into numbers and formats numbers, dates, times and IPv4 values as RefString. The
 * integer parsers share a digit loop that checks the limit before each step, and they store a
 * result only on success. Integer formatters produce digits in reverse, turn them round and pad
 * them in Field; FormatFloat lays out its own fixed form and uses Field just for exponent form.
 * Dates and times go through LocalTime, which copies the shared record under a mutex.
 */
#include "base/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// localtime hands out one shared record; copies are taken under this lock.
std::mutex g_LocalTimeLock;

bool LocalTime(time_t t, struct tm* out) {
  std::lock_guard<std::mutex> guard(g_LocalTimeLock);
  struct tm* r = localtime(&t);
  // localtime gives null for a time it cannot convert; the date and time formatters then return
  // the empty string.
  if (!r) return false;
  *out = *r;
  return true;
}

// Covers the space and the control characters from tab to carriage return, independent of the
// locale.
inline bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline int32_t DigitValue(char c, int32_t base) {
  int32_t d;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  else return -1;
  // A letter in base 10 is rejected here, so it ends the digit run just as punctuation does.
  return d < base ? d : -1;
}

// Digits in base 10 or 16 up to limit; 0, -1 (no digit) or -2 (overflow, *pos at the digit).
int32_t AccumulateDigits(const char* p, int32_t len, int32_t* pos, uint32_t base, uint32_t limit,
                         uint32_t* out) {
  int32_t i = *pos;
  uint32_t v = 0;
  int32_t digits = 0;
  for (; i < len; ++i) {
    int32_t d = DigitValue(p[i], static_cast<int32_t>(base));
    if (d < 0) break;
    // Tests v * base + d > limit without letting the product overflow. For limit 2147483647 and v
    // = 214748364, digit 7 passes, but digit 8 gives (limit - 8) / 10 = 214748363 and is refused.
    if (v > (limit - static_cast<uint32_t>(d)) / base) {
      *pos = i;
      return -2;
    }
    v = v * base + static_cast<uint32_t>(d);
    ++digits;
  }
  *pos = i;
  if (digits == 0) return -1;
  *out = v;
  return 0;
}

// Needs both characters within the length. Once the prefix is skipped a hex digit must follow, so
// ParseInt answers -1 for "0x" rather than reading the zero.
inline bool HasHexPrefix(const char* p, int32_t len, int32_t i) {
  return i + 1 < len && p[i] == '0' && (p[i + 1] == 'x' || p[i + 1] == 'X');
}

// Shared body of ParseInt and ParseUInt.
int32_t ParseInteger(const RefString& s, bool isSigned, bool* negative, uint32_t* magnitude,
                     int32_t* end) {
  const char* p = s.CStr();
  int32_t len = s.Length();
  int32_t i = 0;
  while (i < len && IsSpace(p[i])) ++i;
  *negative = false;
  if (i < len && (p[i] == '-' || p[i] == '+')) {
    *negative = p[i] == '-';
    ++i;
  }
  // An unsigned parse treats any minus sign as malformed, even in "-0".
  if (*negative && !isSigned) return -1;
  uint32_t base = 10;
  if (HasHexPrefix(p, len, i)) {
    base = 16;
    i += 2;
  }
  // The negative limit is one larger, so that -2147483648 can be read.
  uint32_t limit = isSigned ? (*negative ? 0x80000000u : 0x7FFFFFFFu) : 0xFFFFFFFFu;
  int32_t r = AccumulateDigits(p, len, &i, base, limit, magnitude);
  // On overflow end is the index of the digit that did not fit; on success it is the first
  // character not used.
  if (r == -2 && end) *end = i;
  if (r == 0 && end) *end = i;
  return r;
}

// ParseInteger as ParseInt and ParseUInt answer: 1 with end 0 when there is
// no place for the value, end 0 for a malformed text.
int32_t ParseWord(const RefString& s, bool isSigned, bool hasValue, bool* negative, uint32_t* magnitude,
                  int32_t* end) {
  if (!hasValue) {
    if (end) *end = 0;
    return 1;
  }
  int32_t r = ParseInteger(s, isSigned, negative, magnitude, end);
  if (r == -1 && end) *end = 0;
  return r;
}

// Fill characters, then the sign, then the text, to make up the field.
RefString Field(const char* digits, int32_t ndigits, char sign, int32_t field, char fill) {
  // The callers cap field at 18 or less and pass short digit runs, which keeps everything within
  // this buffer.
  char buf[96];
  int32_t n = 0;
  int32_t used = ndigits + (sign ? 1 : 0);
  // The fill goes before the sign, so -42 in a field of 5 with fill '0' becomes "00-42". Text
  // longer than the field is kept whole.
  for (int32_t k = used; k < field; ++k) buf[n++] = fill;
  if (sign) buf[n++] = sign;
  std::memcpy(buf + n, digits, ndigits);
  n += ndigits;
  return RefString::FromBytes(buf, n);
}

RefString FormatDecimal(uint32_t magnitude, bool negative, int32_t width, char fill) {
  char sign = negative ? '-' : 0;
  if (width < 0) {
    width = -width;
    // A negative width asks for the plus sign: 7 with width -4 and fill ' ' gives two spaces and
    // "+7".
    if (!negative) sign = '+';
  }
  // Limits the padding, not the digits; the field includes the sign, so signed results are padded
  // to at most 11 characters and others to 12.
  int32_t maximum = sign ? 11 : 12;
  int32_t field = width < maximum ? width : maximum;
  char digits[16];
  int32_t n = 0;
  char rev[16];
  // The body runs at least once, so zero yields one digit.
  do {
    rev[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  for (int32_t k = 0; k < n; ++k) digits[k] = rev[n - 1 - k];
  return Field(digits, n, sign, field, fill);
}

}  // namespace

namespace Text {

int32_t ParseInt(const RefString& s, int32_t* value, int32_t* end) {
  bool negative;
  uint32_t magnitude;
  int32_t r = ParseWord(s, true, value != nullptr, &negative, &magnitude, end);
  // Negating in unsigned arithmetic avoids signed overflow for the magnitude 0x80000000, which has
  // no positive int32_t counterpart.
  if (r == 0) *value = negative ? static_cast<int32_t>(0u - magnitude) : static_cast<int32_t>(magnitude);
  return r;
}

int32_t ParseUInt(const RefString& s, uint32_t* value, int32_t* end) {
  bool negative;
  uint32_t magnitude;
  int32_t r = ParseWord(s, false, value != nullptr, &negative, &magnitude, end);
  if (r == 0) *value = magnitude;
  return r;
}

int32_t ParseHex(const RefString& s, uint32_t* value, int32_t* end) {
  if (!value) {
    if (end) *end = 0;
    return 1;
  }
  const char* p = s.CStr();
  int32_t len = s.Length();
  int32_t i = 0;
  while (i < len && IsSpace(p[i])) ++i;
  if (i < len && p[i] == '-') {
    if (end) *end = 0;
    return -1;
  }
  if (i < len && p[i] == '+') ++i;
  uint32_t v;
  // No prefix is skipped here: "0x1F" stops at the x, giving 0 with end at 1.
  int32_t r = AccumulateDigits(p, len, &i, 16, 0xFFFFFFFFu, &v);
  if (end) *end = r == -1 ? 0 : i;
  if (r != 0) return r;
  *value = v;
  return 0;
}

// Reads hex integers, or decimals with an optional fraction; "5." and ".5" both count. Exponents
// are not read, so "1e5" gives 1 with end at 1.
int32_t ParseDouble(const RefString& s, double* value, int32_t* end) {
  if (!value) {
    if (end) *end = 0;
    return 1;
  }
  const char* p = s.CStr();
  int32_t len = s.Length();
  int32_t i = 0;
  while (i < len && IsSpace(p[i])) ++i;
  bool negative = false;
  if (i < len && (p[i] == '-' || p[i] == '+')) {
    negative = p[i] == '-';
    ++i;
  }
  double v = 0.0;
  int32_t digits = 0;
  if (HasHexPrefix(p, len, i)) {
    i += 2;
    for (int32_t d; i < len && (d = DigitValue(p[i], 16)) >= 0; ++i, ++digits) v = v * 16.0 + d;
  } else {
    for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i, ++digits) v = v * 10.0 + (p[i] - '0');
    if (i < len && p[i] == '.') {
      int32_t dot = i++;
      double w = 0.1;
      int32_t fraction = 0;
      // Each fraction digit is added with a weight ten times smaller than the one before: "1.25"
      // is built as 1 + 0.2 + 0.05.
      for (; i < len && p[i] >= '0' && p[i] <= '9'; ++i, ++fraction) {
        v += (p[i] - '0') * w;
        w *= 0.1;
      }
      digits += fraction;
      if (digits == 0) i = dot;
    }
  }
  if (digits == 0) {
    if (end) *end = 0;
    return -1;
  }
  if (end) *end = i;
  // Too many digits drive v to infinity. Here end lies after the whole number, unlike the integer
  // parsers, which stop at the digit that overflows.
  if (!std::isfinite(v)) return -2;
  *value = negative ? -v : v;
  return 0;
}

RefString FormatInt(int32_t value, int32_t width, char fill) {
  // The magnitude is formed in unsigned arithmetic, so the smallest int32_t becomes 2147483648
  // without overflow.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  return FormatDecimal(magnitude, value < 0, width, fill);
}

RefString FormatUInt(uint32_t value, int32_t width, char fill) {
  return FormatDecimal(value, false, width, fill);
}

// Writes lowercase digits, four bits at a time from the low end. A negative width counts as its
// positive value and adds no sign, so 0x1F with width 4 and fill '0' gives "001f".
RefString FormatHex(uint32_t value, int32_t width, char fill) {
  if (width < 0) width = -width;
  int32_t field = width < 12 ? width : 12;
  static const char kHex[] = "0123456789abcdef";
  char rev[8];
  int32_t n = 0;
  do {
    rev[n++] = kHex[value & 15];
    value >>= 4;
  } while (value);
  char digits[8];
  for (int32_t k = 0; k < n; ++k) digits[k] = rev[n - 1 - k];
  return Field(digits, n, 0, field, fill);
}

RefString FormatFloat(double value, int32_t width, int32_t decimals, char fill) {
  // The sign is taken from the bits because comparisons with a NaN are false; bit 51, the top
  // mantissa bit, separates quiet from signaling NaNs.
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  bool negative = (bits >> 63) != 0;
  if (std::isinf(value)) return RefString(negative ? "-INF" : "+INF");
  if (std::isnan(value)) {
    bool quiet = (bits >> 51) & 1;
    return RefString(negative ? (quiet ? "-qNAN" : "-sNAN") : (quiet ? "+qNAN" : "+sNAN"));
  }
  char sign = 0;
  negative = value < 0.0;  // -0.0 is written as 0
  if (negative) {
    sign = '-';
    value = -value;
  }
  if (width < 0) {
    width = -width;
    if (!negative) sign = '+';
  }
  int32_t maximum = sign ? 17 : 18;
  // Width covers the sign and integer part only; the point and fraction follow it. So 3.14159 with
  // width 4 and 2 decimals becomes three spaces and "3.14".
  int32_t field = width < maximum ? width : maximum;
  int32_t fractionDigits = decimals < 16 ? decimals : 16;
  if (fractionDigits < 0) fractionDigits = 0;
  if (field + fractionDigits > maximum) fractionDigits = maximum - field;

  double integral;
  double fraction = std::modf(value, &integral);
  char text[64];
  int32_t n = 0;
  // 10^maximum and more do not fit the field: exponent form, mantissa digits cut off.
  static const double kPow10[] = {1e17, 1e18};
  // The table index follows the sign: a signed value switches to exponent form at 1e17, an
  // unsigned one at 1e18.
  if (integral >= kPow10[maximum - 17]) {
    char e[48];
    std::snprintf(e, sizeof e, "%.17e", value);  // d.ddddddddddddddddde+NN
    const char* ePos = std::strchr(e, 'e');
    int32_t expLen = static_cast<int32_t>(std::strlen(ePos));
    // For 1.5e18 without a sign, the exponent "e+18" takes 4 characters, leaving room = 13. One of
    // these goes to the point, so at most 12 fraction digits are copied.
    int32_t room = maximum - 1 - expLen;  // after the leading digit
    int32_t frac = decimals < 16 ? decimals : 16;
    if (frac > room - 1) frac = room - 1;
    text[n++] = e[0];
    if (frac > 0) {
      text[n++] = '.';
      std::memcpy(text + n, e + 2, frac);
      n += frac;
    }
    std::memcpy(text + n, ePos, expLen);
    n += expLen;
    return Field(text, n, sign, field, fill);
  }

  // Below 10^18 the integer part converts exactly.
  uint64_t whole = static_cast<uint64_t>(integral);
  char rev[24];
  int32_t nd = 0;
  do {
    rev[nd++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  for (int32_t used = nd + (sign ? 1 : 0); used < field; ++used) text[n++] = fill;
  if (sign) text[n++] = sign;
  for (int32_t k = nd - 1; k >= 0; --k) text[n++] = rev[k];

  // Can be negative: a signed value with 17 integer digits already has n = 18 against a maximum of
  // 17, and the fraction is then dropped.
  int32_t room = maximum - n;
  if (room > 0 && fractionDigits > 0) {
    int32_t count = room < fractionDigits ? room : fractionDigits;
    text[n++] = '.';
    for (int32_t k = 0; k < count; ++k) {
      // The fraction keeps growing and fmod picks out its last integer digit. Digits are cut off,
      // not rounded: 2.75 with one decimal gives "2.7".
      fraction *= 10.0;
      text[n++] = static_cast<char>('0' + static_cast<int32_t>(std::fmod(fraction, 10.0)));
    }
  }
  return RefString::FromBytes(text, n);
}

RefString FormatDate(time_t t) {
  struct tm tm;
  if (!LocalTime(t, &tm)) return RefString();
  char buf[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return RefString::FromBytes(buf, n);
}

RefString FormatTime(time_t t) {
  struct tm tm;
  if (!LocalTime(t, &tm)) return RefString();
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return RefString::FromBytes(buf, n);
}

RefString FormatDateTime(time_t t) {
  // One conversion supplies both halves, so the date and the time belong to the same moment.
  struct tm tm;
  if (!LocalTime(t, &tm)) return RefString();
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                        tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return RefString::FromBytes(buf, n);
}

RefString FormatIPv4(uint32_t value) {
  // Four numbers of up to three digits, three dots and the NUL need exactly 16 bytes. The highest
  // byte of the value is written first.
  char buf[16];
  int n = std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (value >> 24) & 255u, (value >> 16) & 255u,
                        (value >> 8) & 255u, value & 255u);
  return RefString::FromBytes(buf, n);
}

}  // namespace Text
