#ifndef TOLVEX_TESTS_TESTING_REFERENCES_H_
#define TOLVEX_TESTS_TESTING_REFERENCES_H_

// Slow, plainly correct versions of what the program does fast, written
// straight from the rules, for tests and fuzz targets to compare with: the
// lines of a text, the stamp of a log line, the fields of an area line.
// (The mask matcher's reference is reference_match.h.)

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "scan/line_fields.h"

namespace tolvex::testing {

/// The lines of a whole text in memory: each ends at CR, CR LF or a bare LF;
/// 0x1A ends the text; each is cut to `max_length` bytes (a log's lines to
/// 255, a configuration's not at all).
std::vector<std::string_view> ReferenceLines(std::string_view bytes, std::size_t max_length = 255);

/// What a log line's date prefix gives.
struct LineStamp {
  PackedDateTime stamp = 0;
  std::int32_t year = 0;    // The full year.
  std::uint32_t width = 0;  // Of the prefix, 18 or 20; 0 for an undated line.
};

/// The stamp of a log line: a line that begins "DD/MM/YY HH:MM:SS" or
/// "DD/MM/YYYY HH:MM:SS" (D a digit) and then a blank or its end gives its
/// fields without range checks, two-digit years 98 and 99 as 19xx and the
/// others as 20xx, and the prefix width 18 or 20 by the year's digits; any
/// other line gives all zeros (undated).
LineStamp ReferenceStamp(std::string_view line);

/// The fields of an area line by the word rules: the tag from the second
/// character to before the first comma (empty without a comma, or when the
/// comma is the second character), and words 2 to 6 of the whole line on
/// blank, comma and slash as numbers.
AreaLineFields ReferenceAreaLine(std::string_view line);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_REFERENCES_H_
