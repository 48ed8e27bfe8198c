#ifndef TOLVEX_SCAN_STAMP_H_
#define TOLVEX_SCAN_STAMP_H_

// The date-time prefix of a tosser log line: "DD/MM/YY HH:MM:SS " or
// "DD/MM/YYYY HH:MM:SS " (see text/line_date.h), stamped fast for the scan.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/calendar.h"
#include "text/line_date.h"

namespace tolvex {

/// The line without a prefix of `width` characters.
inline std::string_view CutPrefixOf(std::string_view line, std::size_t width) {
  return line.size() > width ? line.substr(width) : std::string_view();
}

/// Stamps the lines of a log by what it remembers of the last dated one: a
/// line that begins with its prefix and the blank after it (compared as
/// three words) has its stamp; one that shares its date and hour has only
/// its minutes and seconds read, in line; any other is read whole. Gives
/// what DateOfLine gives. The lines handed in have 24 bytes readable from
/// their start, whatever they hold.
class LineStamps {
 public:
  /// Stamps a line; false for an undated one, which leaves what the last
  /// dated line gave.
  bool Stamp(const char* line, std::size_t size) {
    // Three loads of their own: an array would go through the stack.
    std::uint64_t a, b, c;
    std::memcpy(&a, line, 8);
    std::memcpy(&b, line + 8, 8);
    std::memcpy(&c, line + 16, 8);
    if (size >= prefix_width_ && a == words_[0]) {
      const std::uint64_t changed = b ^ words_[1];
      if ((changed | ((c ^ words_[2]) & prefix_mask_)) == 0) return true;
      if ((changed & head_mask_) == 0 && NewTime(line)) {
        words_[1] = b;
        words_[2] = c & prefix_mask_;
        return true;
      }
    }
    return NewPrefix(line, size);
  }

  /// The last dated line's prefix and the blank of a block's line after
  /// it, as words to compare lines with: of a line with that prefix and a
  /// blank after it, it has the line's stamp, where Stamp would read it.
  struct BlockPrefix {
    std::uint64_t words[3];
    std::uint64_t mask;  // Of the third word.
    /// Whether `line` (24 bytes readable) begins so.
    bool Begins(const char* line) const {
      std::uint64_t a, b, c;
      std::memcpy(&a, line, 8);
      std::memcpy(&b, line + 8, 8);
      std::memcpy(&c, line + 16, 8);
      return ((a ^ words[0]) | (b ^ words[1]) | ((c ^ words[2]) & mask)) == 0;
    }
  };
  /// Of the last dated line, which had more than its prefix.
  BlockPrefix BlockPrefixOf() const {
    const std::size_t blank = 8 * (prefix_width_ - 16);  // Its place in the third word.
    return {{words_[0], words_[1], words_[2] | std::uint64_t{' '} << blank},
            prefix_mask_ | std::uint64_t{0xFF} << blank};
  }

  /// Of the last dated line.
  PackedDateTime stamp() const { return stamp_; }
  std::int32_t year() const { return year_; }
  std::uint32_t width() const { return width_; }

 private:
  // A line of the last one's date and hour whose "MM:SS " comes next: its
  // stamp, from the eight bytes before the prefix's end ("H:MM:SS "), each
  // digit and delimiter checked at once.
  bool NewTime(const char* line) {
    std::uint64_t t;
    std::memcpy(&t, line + prefix_width_ - 8, 8);
    // The digits to 0 to 9, the colon and the blank to 0; the hour's
    // bytes (the first two) left out.
    const std::uint64_t d = (t ^ 0x2030303A30300000u) & 0xFFFFFFFFFFFF0000u;
    // Adding 0x76 to a byte below 0x80 sets its top bit from 10 on, adding
    // 0x7F from 1 on.
    if ((((d & 0x7F7F7F7F7F7F0000u) + 0x7F76767F76760000u) | d) & 0x8080808080800000u) {
      return false;
    }
    // Each pair of digits as tens and ones: minutes in byte 3, seconds in
    // byte 6 (no carries: each stays below 100).
    const std::uint64_t pairs = d * 0x0A01;
    const auto minutes = static_cast<std::uint32_t>(pairs >> 24) & 0xFFu;
    const auto seconds = static_cast<std::uint32_t>(pairs >> 48) & 0xFFu;
    // PackDateTime of the head's fields with these minutes and seconds
    // (0 to 99), wrapping as it does.
    stamp_ = static_cast<PackedDateTime>(
        head_date_bits_ | ((head_hour_bits_ + minutes * 32u + seconds / 2u) & 0xFFFFu));
    return true;
  }

  // Any other line: read whole, and remembered when dated.
  bool NewPrefix(const char* line, std::size_t size);

  // The last dated line's prefix and blank as three words, the last masked
  // to the prefix (none while prefix_width_ is SIZE_MAX, after a line of
  // the prefix alone), and which bytes of the second word its head (the
  // bytes up to the colon after the hour) takes.
  std::uint64_t words_[3] = {0, 0, 0};
  std::uint64_t prefix_mask_ = 0;
  std::uint64_t head_mask_ = 0;
  std::size_t prefix_width_ = SIZE_MAX;
  std::uint32_t head_date_bits_ = 0;  // The packed date, in the high half.
  std::uint32_t head_hour_bits_ = 0;  // The hour as the time word weighs it.
  PackedDateTime stamp_ = 0;
  std::int32_t year_ = 0;
  std::uint32_t width_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_SCAN_STAMP_H_
