#ifndef TOLVEX_INPUT_LINE_SPLIT_H_
#define TOLVEX_INPUT_LINE_SPLIT_H_

// Splitting a block of text into lines, for LineReader: the vectorised ways
// the processor can run, and a plain one.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/cpu.h"

namespace tolvex {

/// What splitting [from, size) of a block's storage found: `count` lines that
/// end there, listed in begins/ends; begins[count] is where the line after
/// them begins. `stop` is where the data ends (at 0x1A when `cut`), or, when
/// the block held more lines than wanted (`full`), where the unsplit rest
/// begins: at begins[count].
struct SplitResult {
  std::size_t count;
  std::uint32_t stop;
  bool cut;
  bool full;
};

/// Entries begins and ends need beyond `max_lines`: a split may list a
/// 64-byte chunk's worth of lines past it before it stops.
inline constexpr std::size_t kSplitSlack = 66;

/// Lists the lines ending in base[from, size): the first begins at
/// `first_begin`, each further one just after the line end before it (CR LF
/// counts as one). Ends are cut to kMaxText bytes past their begins. Stops at
/// the first 0x1A, or after `max_lines` entries (at least 1). begins and ends
/// have room for max_lines + kSplitSlack entries; base[size, size + 64) must
/// be readable.
///
/// Empty lines in a row whose line ends lie in the same 64 bytes from `from`
/// on are listed as one empty entry: a log of nothing but line ends then
/// takes an entry per 64 bytes, not one per byte. Its lines are the line
/// ends in [begins[i], begins[i + 1]) (see CountEmptyLines).
SplitResult SplitLines(const char* base, std::uint32_t from, std::uint32_t size,
                       std::uint32_t first_begin, std::size_t max_lines, std::uint32_t* begins,
                       std::uint32_t* ends);

/// The empty lines an empty entry [begin, next_begin) stands for: its bytes
/// are line ends only, and a CR LF among them counts once.
inline std::size_t CountEmptyLines(const char* begin, const char* next_begin) {
  std::size_t n = 0;
  for (const char* p = begin; p < next_begin; ++p) {
    n += static_cast<std::size_t>(*p == '\r' || p == begin || p[-1] != '\r');
  }
  return n;
}

using SplitFn = SplitResult (*)(const char* base, std::uint32_t from, std::uint32_t size,
                                std::uint32_t first_begin, std::size_t max_lines,
                                std::uint32_t* begins, std::uint32_t* ends);

/// Every way of splitting this processor can run, the plain one first;
/// SplitLines uses the best at the level in force.
std::vector<CpuVariant<SplitFn>> SplitVariants();

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LINE_SPLIT_H_
