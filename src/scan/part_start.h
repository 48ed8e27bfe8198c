#ifndef TOLVEX_SCAN_PART_START_H_
#define TOLVEX_SCAN_PART_START_H_

// Where a part of a log may begin, so that parts scanned each on its own
// add up to what one scan of the whole log gives.
//
// A scan reads a line afresh (as the possible head of a block) unless a
// block or a summary before it takes the line as one of its own. A line is
// surely read afresh when the dated line before it neither begins with a
// blank after its prefix nor holds the head of an area block, a link block
// or a summary, and the dated line before that holds no summary head: no
// block is open across it then, whatever came earlier. Undated and empty
// lines between them change nothing, as the scan passes them over even
// inside a block. Both prefix widths are tried, as the width that counts is
// that of a line perhaps far back.

#include <cstdint>
#include <limits>
#include <string_view>

#include "base/file_system.h"

namespace tolvex {

/// Whether a scan reads afresh a line that follows the dated lines
/// `before_last` and `last` (each whole, or at least its first 64 bytes).
bool StartsAfresh(std::string_view before_last, std::string_view last);

/// Given when the bytes needed to find a part's start could not be read.
inline constexpr std::uint64_t kNoPartStart = std::numeric_limits<std::uint64_t>::max();
/// Given when no start was found before a line that begins at or after the
/// limit: the part after would find the same.
inline constexpr std::uint64_t kPastPartLimit = kNoPartStart - 1;

/// The place in `log` (of `size` bytes) of the first line that a scan
/// reads afresh, once two dated lines that begin at or after `offset` lie
/// before it; 0 for an offset of 0; `size` when there is none, or when 0x1A
/// ends the text first; kNoPartStart when a read failed; kPastPartLimit
/// when the line it comes to begins at or after `limit` first. The places
/// found grow with the offsets.
std::uint64_t PartStart(ReadFile& log, std::uint64_t size, std::uint64_t offset,
                        std::uint64_t limit = kNoPartStart);

}  // namespace tolvex

#endif  // TOLVEX_SCAN_PART_START_H_
