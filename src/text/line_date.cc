/*
 * Recognises the fixed-width date and time at the head of a log line and turns it into numbers;
 * YearDigits alone decides whether the shape fits, and both public functions go by its result, so
 * DateOfLine converts the digits without checking them again.
 */
#include "text/line_date.h"

namespace tolvex {
namespace {

// A character below '0' wraps round to a large value, so one comparison checks both ends: '/'
// gives -1, which becomes 255.
inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline std::int32_t Two(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// The digits of the year of a dated line (2 or 4), 0 for an undated one.
std::size_t YearDigits(std::string_view line) {
  const char* p = line.data();
  const std::size_t size = line.size();
  if (size < 17 || !IsDigit(p[0]) || !IsDigit(p[1]) || p[2] != '/' || !IsDigit(p[3]) ||
      !IsDigit(p[4]) || p[5] != '/' || !IsDigit(p[6]) || !IsDigit(p[7])) {
    return 0;
  }
  std::size_t year_digits = 2;
  if (p[8] != ' ') {
    if (size < 19 || !IsDigit(p[8]) || !IsDigit(p[9]) || p[10] != ' ') return 0;
    year_digits = 4;
  }
  // Index 9 after a two-digit year, 11 after a four-digit one.
  const char* t = p + year_digits + 7;  // Past "DD/MM/" and the year and a blank.
  const std::size_t end = year_digits + 15;
  if (size < end || !IsDigit(t[0]) || !IsDigit(t[1]) || t[2] != ':' || !IsDigit(t[3]) ||
      !IsDigit(t[4]) || t[5] != ':' || !IsDigit(t[6]) || !IsDigit(t[7]) ||
      (end < size && p[end] != ' ')) {
    return 0;
  }
  return year_digits;
}

}  // namespace

bool IsDatedLine(std::string_view line) { return YearDigits(line) != 0; }

std::optional<LineDate> DateOfLine(std::string_view line) {
  const std::size_t year_digits = YearDigits(line);
  if (year_digits == 0) return std::nullopt;
  const char* p = line.data();
  const char* t = p + year_digits + 7;
  const std::int32_t written = year_digits == 2 ? Two(p + 6) : Two(p + 6) * 100 + Two(p + 8);
  LineDate date;
  date.year = FullYear(written, year_digits);
  date.stamp = PackDateTime({date.year, Two(p + 3), Two(p), Two(t), Two(t + 3), Two(t + 6)});
  // Counts the blank after the time even when the line ends there: a line of just 17 bytes gives
  // 18, one more than its size.
  date.width = year_digits + 16;
  return date;
}

}  // namespace tolvex
