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
    lines.push_back(bytes.substr(i, std::min<std::size_t>(j - i, max_length)));
    if (j == bytes.size() || bytes[j] == '\x1A') break;
    if (bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

LineStamp ReferenceStamp(std::string_view line) {
  const CharSet delims(" /:");
  std::int32_t v[6];
  for (int i = 0; i < 6; ++i) v[i] = TextToInt(NthWord(i + 1, line, delims));
  std::int32_t year = v[2];
  if (year == 98 || year == 99) {
    year += 1900;
  } else if (year <= 97) {
    year = static_cast<std::int32_t>(static_cast<std::uint32_t>(year) + 2000u);
  }
  return {PackDateTime({year, v[1], v[0], v[3], v[4], v[5]}), year};
}

AreaLineFields ReferenceAreaLine(std::string_view line) {
  const CharSet delims(" ,/");
  AreaLineFields fields;
  const std::size_t comma = line.find(',');
  if (comma != std::string_view::npos && comma > 1) fields.name = line.substr(1, comma - 1);
  for (int i = 0; i < 5; ++i) fields.values[i] = TextToInt(NthWord(i + 2, line, delims));
  return fields;
}

}  // namespace tolvex::testing
