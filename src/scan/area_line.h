#ifndef TOLVEX_SCAN_AREA_LINE_H_
#define TOLVEX_SCAN_AREA_LINE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/cpu.h"

namespace tolvex {

/// What an area line of an "E-STAT: " block holds: the tag from the second
/// character to before the first comma (empty without a comma, or when the
/// comma is the second character), and words 2 to 6 of the whole line on
/// blank, comma and slash as numbers: messages in, out, dupes, bad, bytes.
struct AreaLineFields {
  std::string_view name;
  std::int32_t values[5] = {0, 0, 0, 0, 0};
};

/// Bytes an area line reader may read past the end of its line.
inline constexpr std::size_t kAreaLinePadding = 72;

/// Reads an area line after which kAreaLinePadding bytes are readable
/// (whatever they hold), as they are after the log reader's lines: in place,
/// without a copy. Short lines are read through bit masks of their bytes;
/// longer ones, and lines of an unusual shape, word by word.
using AreaLineReader = AreaLineFields (*)(std::string_view line);

/// Every variant this processor runs, plainest first; "plain" reads word by
/// word.
std::vector<CpuVariant<AreaLineReader>> AreaLineReaders();

/// The best variant at the level in force.
AreaLineReader PaddedAreaLineReader();

/// The word by word reading, for any line.
AreaLineFields ReadAreaLineByWords(std::string_view line);

}  // namespace tolvex

#endif  // TOLVEX_SCAN_AREA_LINE_H_
