// Conversions between RefString and numbers, dates, times and addresses.
// Parsers: 0 success, -1 no number, -2 out of range (result untouched), 1 null result pointer.
#pragma once
#include "base/refstring.h"
#include <cstdint>
#include <ctime>

namespace Text {
int32_t ParseInt(const RefString& s, int32_t* value, int32_t* end = nullptr);
int32_t ParseUInt(const RefString& s, uint32_t* value, int32_t* end = nullptr);
int32_t ParseHex(const RefString& s, uint32_t* value, int32_t* end = nullptr);
int32_t ParseDouble(const RefString& s, double* value, int32_t* end = nullptr);

// A negative width asks for "+" on non-negative values.
RefString FormatInt(int32_t value, int32_t width = 0, char fill = ' ');
RefString FormatUInt(uint32_t value, int32_t width = 0, char fill = ' ');
RefString FormatHex(uint32_t value, int32_t width = 0, char fill = '0');
// Integer parts too long for the 18-character field (17 with a sign) are written
// in exponent form, e.g. 1.5e+18.
RefString FormatFloat(double value, int32_t width, int32_t decimals, char fill = ' ');
RefString FormatDate(time_t t);      // 2024-05-01 (local time)
RefString FormatTime(time_t t);      // 18:02:07
RefString FormatDateTime(time_t t);  // 2024-05-01 18:02:07
RefString FormatIPv4(uint32_t value);
}  // namespace Text
