#ifndef TOLVEX_REPORT_FILTERS_H_
#define TOLVEX_REPORT_FILTERS_H_

// Masks with "*" (any run, the empty one included) and "?" (one character);
// every other byte stands for itself, letter case included.

#include <string>
#include <string_view>

#include "stats/tables.h"

namespace tolvex {

/// Every run of "*" and "?" that holds a "*" becomes a single "*".
std::string NormalizeMask(std::string_view mask);

/// Whether the whole text matches the mask (after NormalizeMask). Takes time
/// at most proportional to text length times mask length.
bool MatchMask(std::string_view text, std::string_view mask);

/// "zone:net/node.point", the point always written: "2:5020/100.0".
std::string LinkMaskText(const LinkAddress& address);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_FILTERS_H_
