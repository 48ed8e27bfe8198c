#include "scan/part_start.h"

#include <algorithm>
#include <cstring>

#include "input/file_range.h"
#include "input/line_buffer.h"
#include "scan/heads.h"
#include "scan/stamp.h"
#include "text/line_date.h"

namespace tolvex {
namespace {

// The prefix widths of a line with a two-digit and a four-digit year.
constexpr std::size_t kWidths[] = {18, 20};

bool HoldsAt(std::string_view line, std::size_t width, std::string_view head) {
  const std::string_view rest = CutPrefixOf(line, width);
  return rest.size() >= head.size() && std::memcmp(rest.data(), head.data(), head.size()) == 0;
}

bool MayHoldSummaryHead(std::string_view line) {
  return std::any_of(std::begin(kWidths), std::end(kWidths),
                     [&](std::size_t w) { return HoldsAt(line, w, kSummaryHead); });
}

// Whether the line, taken as the head or a line of a block, keeps the block
// open, or opens one, at either prefix width.
bool MayKeepBlockOpen(std::string_view line) {
  return std::any_of(std::begin(kWidths), std::end(kWidths), [&](std::size_t w) {
    const std::string_view rest = CutPrefixOf(line, w);
    return (!rest.empty() && rest[0] == ' ') || HoldsAt(line, w, kAreaHead) ||
           HoldsAt(line, w, kLinkHead) || HoldsAt(line, w, kSummaryHead);
  });
}

// Bytes of a log read a fill at a time while a start is looked for: enough
// for many lines, little to read past the limit.
constexpr std::size_t kSearchBufferBytes = std::size_t{64} << 10;

// Walks the lines from the one in hand at `offset` - 1 on, as the rule says.
class StartSearch {
 public:
  StartSearch(const LineBuffer& buffer, std::uint64_t first, std::uint64_t limit)
      : buffer_(buffer), first_(first), limit_(limit) {}

  bool operator()(const char* line, std::size_t size) {
    // The line in hand at the byte before the offset (or the empty line
    // that byte ends) begins before it.
    if (!past_first_) {
      past_first_ = true;
      return false;
    }
    const std::uint64_t start = first_ + buffer_.SourceOffsetOf(line);
    if (dated_ >= 2 && !last_keeps_open_ && !before_last_summary_) {
      found_ = start;
      return true;
    }
    if (start >= limit_) {
      found_ = kPastPartLimit;
      return true;
    }
    // Undated and empty lines are passed over inside a block or a summary
    // as anywhere, so they are left out of the rule.
    const std::string_view text(line, size);
    if (IsDatedLine(text)) {
      before_last_summary_ = last_summary_;
      last_summary_ = MayHoldSummaryHead(text);
      last_keeps_open_ = MayKeepBlockOpen(text);
      ++dated_;
    }
    return false;
  }

  std::uint64_t found() const { return found_; }

 private:
  const LineBuffer& buffer_;
  const std::uint64_t first_;  // The place of the buffer's first byte.
  const std::uint64_t limit_;
  bool past_first_ = false;
  int dated_ = 0;  // Dated lines that begin at or after the offset.
  // Of the last two of them: whether the last keeps a block open or opens
  // one, and whether either holds a summary head.
  bool last_keeps_open_ = false;
  bool last_summary_ = false;
  bool before_last_summary_ = false;
  std::uint64_t found_ = 0;
};

}  // namespace

bool StartsAfresh(std::string_view before_last, std::string_view last) {
  return !MayKeepBlockOpen(last) && !MayHoldSummaryHead(before_last);
}

std::uint64_t PartStart(ReadFile& log, std::uint64_t size, std::uint64_t offset,
                        std::uint64_t limit) {
  if (offset == 0) return 0;
  if (offset >= size) return size;
  FileRange range(log);
  range.Reset(offset - 1, size);
  LineBuffer buffer(range, kSearchBufferBytes);
  StartSearch search(buffer, offset - 1, limit);
  switch (ReadLines(buffer, search)) {
    case LinesEnd::kStopped:
      return search.found();
    case LinesEnd::kFailed:
      return kNoPartStart;
    case LinesEnd::kEnd:
    case LinesEnd::kMark:
      break;
  }
  return size;
}

}  // namespace tolvex
