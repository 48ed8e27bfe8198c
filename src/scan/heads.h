#ifndef TOLVEX_SCAN_HEADS_H_
#define TOLVEX_SCAN_HEADS_H_

#include <string_view>

namespace tolvex {

// What follows the date prefix of a line that begins a statistics block or
// a summary, or tells of an exported message.
inline constexpr std::string_view kAreaHead = "E-STAT: ";
inline constexpr std::string_view kLinkHead = "L-STAT: ";
inline constexpr std::string_view kSummaryHead = "M-STAT: ";
inline constexpr std::string_view kExportHead = "Vostak: Exporting ";

}  // namespace tolvex

#endif  // TOLVEX_SCAN_HEADS_H_
