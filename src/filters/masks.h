#ifndef TOLVEX_FILTERS_MASKS_H_
#define TOLVEX_FILTERS_MASKS_H_

// Masks with "*" (any run, the empty one included) and "?" (one character);
// every other byte stands for itself, letter case included. A link or area
// is left out of the report when an exclude mask matches it and no remain
// mask does.

#include <string>
#include <string_view>

#include "base/link_address.h"
#include "base/settings.h"

namespace tolvex {

/// Every run of "*" and "?" that holds a "*" becomes a single "*".
std::string NormalizeMask(std::string_view mask);

/// Whether the whole text matches the mask (after NormalizeMask). Takes time
/// at most proportional to text length times mask length.
bool MatchMask(std::string_view text, std::string_view mask);

/// "zone:net/node.point", the point always written: "2:5020/100.0".
std::string LinkMaskText(const LinkAddress& address);

/// Whether a link or area survives the exclude and remain masks.
bool LinkPasses(const MaskLists& masks, const LinkAddress& address);
bool AreaPasses(const MaskLists& masks, std::string_view name);

}  // namespace tolvex

#endif  // TOLVEX_FILTERS_MASKS_H_
