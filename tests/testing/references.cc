/*
 * Three stateless functions, independent of one another, work from the bytes passed in.
 * ReferenceLines returns views, so the caller's buffer must outlive them. ReferenceStamp matches
 * the prefix shape before reading any digits, as its number helper checks nothing.
 */
#include "testing/references.h"

#include <algorithm>

#include "base/calendar.h"
#include "text/text.h"

namespace tolvex::testing {

std::vector<std::string_view> ReferenceLines(std::string_view bytes, std::size_t max_length) {
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1A') {
    std::size_t j = i;
    while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n' && bytes[j] != '\x1A') ++j;
    // Only the view is cut: j stays at the real line end, so the excess is dropped.
    lines.push_back(bytes.substr(i, std::min<std::size_t>(j - i, max_length)));
    if (j == bytes.size() || bytes[j] == '\x1A') break;
    // With "a\r\nb", j moves from 1 to 2 and the next line starts at 3; otherwise the LF would add
    // an empty line.
    if (bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

LineStamp ReferenceStamp(std::string_view line) {
  // The shape, one byte at a time: D = a digit, anything else itself.
  const auto fits = [line](std::string_view shape) {
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
      const bool ok = shape[i] == 'D' ? line[i] >= '0' && line[i] <= '9' : line[i] == shape[i];
      if (!ok) return false;
    }
    return line.size() == shape.size() || line[shape.size()] == ' ';
  };
  const auto number = [line](std::size_t at, std::size_t digits) {
    std::int32_t n = 0;
    for (std::size_t i = 0; i < digits; ++i) n = n * 10 + (line[at + i] - '0');
    return n;
  };
  std::size_t year_digits;
  // A four-digit year fails here at index 8, a digit where the blank belongs.
  if (fits("DD/DD/DD DD:DD:DD")) {
    year_digits = 2;
  } else if (fits("DD/DD/DDDD DD:DD:DD")) {
    year_digits = 4;
  } else {
    return {};  // Undated.
  }
  std::int32_t year = number(6, year_digits);
  if (year_digits == 2) year += year >= 98 ? 1900 : 2000;
  // The hour starts at 9 or 11, by the year's width.
  const std::size_t t = year_digits + 7;
  return {PackDateTime({year, number(3, 2), number(0, 2), number(t, 2), number(t + 3, 2),
                        number(t + 6, 2)}),
          year, static_cast<std::uint32_t>(year_digits + 16)};
}

AreaLineFields ReferenceAreaLine(std::string_view line) {
  const CharSet delims(" ,/");
  AreaLineFields fields;
  const std::size_t comma = line.find(',');
  // A comma at 0 would make comma - 1 wrap around and take the rest of the line.
  if (comma != std::string_view::npos && comma > 1) fields.name = line.substr(1, comma - 1);
  for (int i = 0; i < 5; ++i) fields.values[i] = TextToInt(NthWord(i + 2, line, delims));
  return fields;
}

}  // namespace tolvex::testing
