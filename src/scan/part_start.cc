#include "scan/part_start.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "scan/heads.h"
#include "scan/stamp.h"
#include "text/line_date.h"

namespace tolvex {
namespace {

// The prefix widths of a line with a two-digit and a four-digit year.
constexpr std::size_t kWidths[] = {18, 20};
// What of a line the rule needs: the widest prefix and the longest head.
constexpr std::size_t kKept = 64;
static_assert(kKept >= 20 + kSummaryHead.size() + 1);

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

// The bytes of a log from a place on, read a window at a time.
class Bytes {
 public:
  Bytes(ReadFile& log, std::uint64_t size, std::uint64_t from)
      : log_(log), size_(size), place_(from), window_(new char[kWindow]) {}

  // The next byte, or -1 at the end, or -2 when a read failed.
  int Next() {
    if (at_ == filled_) {
      if (place_ >= size_) return -1;
      const std::int64_t n =
          log_.ReadAt(place_, window_.get(),
                      static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - place_)));
      if (n < 0) return -2;
      if (n == 0) return -1;
      at_ = 0;
      filled_ = static_cast<std::size_t>(n);
      place_ += static_cast<std::uint64_t>(n);
    }
    return static_cast<unsigned char>(window_[at_++]);
  }
  // The place of the byte Next gives next.
  std::uint64_t Place() const { return place_ - (filled_ - at_); }
  // Takes back the byte Next gave last.
  void Unread() { --at_; }

 private:
  static constexpr std::size_t kWindow = 16384;
  ReadFile& log_;
  const std::uint64_t size_;
  std::uint64_t place_;  // Of the byte after the window.
  std::unique_ptr<char[]> window_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
};

constexpr int kFailed = -2;
constexpr int kTextEnd = 0x1A;

// Reads on past the end of the line in hand (the CR LF pair whole), keeping
// its first bytes in `kept`. Gives the byte that stopped it: '\n' when a
// line end was passed, else -1 at the end, kFailed or kTextEnd.
int PassLine(Bytes& bytes, std::string* kept) {
  for (;;) {
    const int c = bytes.Next();
    if (c < 0 || c == kTextEnd) return c;
    if (c == '\n') return '\n';
    if (c == '\r') {
      const int after = bytes.Next();
      if (after == kFailed) return kFailed;
      if (after >= 0 && after != '\n') bytes.Unread();
      return '\n';
    }
    if (kept != nullptr && kept->size() < kKept) kept->push_back(static_cast<char>(c));
  }
}

}  // namespace

bool StartsAfresh(std::string_view before_last, std::string_view last) {
  return !MayKeepBlockOpen(last) && !MayHoldSummaryHead(before_last);
}

std::uint64_t PartStart(ReadFile& log, std::uint64_t size, std::uint64_t offset) {
  if (offset == 0) return 0;
  if (offset >= size) return size;
  Bytes bytes(log, size, offset - 1);
  // Onto the first line that begins at or after the offset: past the line
  // end the byte before it may end, or past the rest of the line in hand.
  const int before = bytes.Next();
  if (before == kFailed) return kNoPartStart;
  if (before == kTextEnd) return size;
  int stop = '\n';
  if (before == '\r') {
    const int after = bytes.Next();
    if (after == kFailed) return kNoPartStart;
    if (after >= 0 && after != '\n') bytes.Unread();
  } else if (before != '\n') {
    stop = PassLine(bytes, nullptr);
  }
  // The two dated lines before the one in hand: [0] the earlier. Undated
  // and empty lines are passed over inside a block or a summary as
  // anywhere, so they are left out of the rule.
  std::string lines[2];
  std::string line;
  for (int dated = 0;;) {
    if (stop == kFailed) return kNoPartStart;
    if (stop != '\n') return size;
    if (dated >= 2 && StartsAfresh(lines[0], lines[1])) return bytes.Place();
    // A line's start is no start when nothing follows it.
    const std::uint64_t start = bytes.Place();
    if (start >= size) return size;
    line.clear();
    stop = PassLine(bytes, &line);
    if (DateOfLine(line)) {
      lines[0].swap(lines[1]);
      lines[1].swap(line);
      ++dated;
    }
  }
}

}  // namespace tolvex
