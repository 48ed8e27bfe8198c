#ifndef TOLVEX_SCAN_LINE_FIELDS_H_
#define TOLVEX_SCAN_LINE_FIELDS_H_

// The numbers of the statistics lines: area and link lines, and the second
// and third lines of a summary. Each is defined by the word rules (the words of the
// whole line on some delimiters, each read by TextToInt); the usual shape of
// each line is read in one walk, which gives exactly what the word rules
// give, and any other shape by the word rules themselves.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/link_address.h"

namespace tolvex {

/// Bytes a reader may read past the end of its line (whatever they hold).
inline constexpr std::size_t kLineFieldsPadding = 32;

/// What an area line of an "E-STAT: " block holds: the tag from the second
/// character to before the first comma (empty without a comma, or when the
/// comma is the second character), and words 2 to 6 of the whole line on
/// blank, comma and slash as numbers: messages in, out, dupes, bad, bytes.
struct AreaLineFields {
  std::string_view name;
  std::int32_t values[5] = {0, 0, 0, 0, 0};
};

/// An area line, after which kLineFieldsPadding bytes are readable.
AreaLineFields ReadAreaLine(std::string_view line);

/// The same by the word rules alone, for any line.
AreaLineFields ReadAreaLineByWords(std::string_view line);

/// What a link line of an "L-STAT: " block holds: the address is word 1 on
/// blank and comma, cut into zone, net, node and point at point, slash and
/// colon (missing parts 0); the bytes in and out are words 7 and 8 on blank,
/// comma and slash.
struct LinkLineFields {
  LinkAddress address;
  std::int32_t bytes_in = 0;
  std::int32_t bytes_out = 0;
};

LinkLineFields ReadLinkLine(std::string_view line);

/// What the second line of a summary holds: words 1, 3, 5, 7, 9 and 11 on
/// blanks as numbers: personal, dupes, bad, sent, netmail, areafix.
struct SummaryCounts {
  std::int32_t values[6] = {0, 0, 0, 0, 0, 0};
};

SummaryCounts ReadSummaryCounts(std::string_view line);

/// What the third line of a summary holds: the seconds are word 3 on blank
/// and point, the hundredths the first two bytes of word 4 on blank, point
/// and "s", the Kb word 5 and the Kb speed word 7 on blank and "K", the
/// message speed word 7 on blank and "M".
struct TossTime {
  std::int32_t seconds = 0;
  std::int32_t hundredths = 0;
  std::int32_t kb = 0;
  std::int32_t kb_per_sec = 0;
  std::int32_t msgs_per_sec = 0;
};

TossTime ReadTossTime(std::string_view line);

}  // namespace tolvex

#endif  // TOLVEX_SCAN_LINE_FIELDS_H_
