#ifndef TOLVEX_TEXT_LINE_DATE_H_
#define TOLVEX_TEXT_LINE_DATE_H_

// The date and time a line of the tosser's log begins with.
//
// A line is dated when it begins "DD/MM/YY HH:MM:SS" or "DD/MM/YYYY
// HH:MM:SS", each letter a digit, followed by a blank or the line's end.
// Every other line (a banner, wrapped text, a byte-order mark) is undated:
// it carries no time and so can neither count nor end a period.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/calendar.h"

namespace tolvex {

struct LineDate {
  PackedDateTime stamp = 0;  // The fields as they are, unchecked.
  std::int32_t year = 0;     // The full year: 98-99 are 19xx, 00-97 20xx.
  std::size_t width = 0;     // Of the prefix: 18 after "YY", 20 after "YYYY".
};

/// The full year of a year as the log writes it.
inline std::int32_t FullYear(std::int32_t written, std::size_t digits) {
  if (digits == 4) return written;
  return written >= 98 ? 1900 + written : 2000 + written;
}

/// Whether the line is dated, without its date worked out.
bool IsDatedLine(std::string_view line);

/// The date of a dated line; none for an undated one.
std::optional<LineDate> DateOfLine(std::string_view line);

}  // namespace tolvex

#endif  // TOLVEX_TEXT_LINE_DATE_H_
