#ifndef TOLVEX_SCAN_AREA_LINE_H_
#define TOLVEX_SCAN_AREA_LINE_H_

#include <cstdint>
#include <string_view>

namespace tolvex {

/// What an area line of an "E-STAT: " block holds: the tag from the second
/// character to before the first comma (empty without a comma, or when the
/// comma is the second character), and words 2 to 6 of the whole line on
/// blank, comma and slash as numbers: messages in, out, dupes, bad, bytes.
struct AreaLineFields {
  std::string_view name;
  std::int32_t values[5] = {0, 0, 0, 0, 0};
};

AreaLineFields ReadAreaLine(std::string_view line);

/// Bytes ReadPaddedAreaLine may read past the end of its line.
inline constexpr std::size_t kAreaLinePadding = 72;

/// ReadAreaLine for a line after which kAreaLinePadding bytes are readable
/// (whatever they hold), as they are after the log reader's lines: read in
/// place, without a copy.
AreaLineFields ReadPaddedAreaLine(std::string_view line);

/// The same by the word rules alone, word by word; ReadAreaLine takes a
/// faster road for the usual short line.
AreaLineFields ReadAreaLineByWords(std::string_view line);

}  // namespace tolvex

#endif  // TOLVEX_SCAN_AREA_LINE_H_
