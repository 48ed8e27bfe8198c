#ifndef TOLVEX_SCAN_STAMP_H_
#define TOLVEX_SCAN_STAMP_H_

// The date-time prefix of a tosser log line: "DD/MM/YY HH:MM:SS " or
// "DD/MM/YYYY HH:MM:SS " (see text/line_date.h), stamped fast for the scan.

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/calendar.h"
#include "stats/day_series.h"
#include "text/line_date.h"

namespace tolvex {

/// The line without a prefix of `width` characters.
inline std::string_view CutPrefixOf(std::string_view line, std::size_t width) {
  return line.size() > width ? line.substr(width) : std::string_view();
}

/// Stamps the lines of a log by what it remembers of the last dated one: a
/// line that begins with its date and hour (compared as words) has only its
/// minutes and seconds checked, in line, and kept as they stand; any other
/// is read whole. The stamp is made of them only when asked for: most lines
/// need no more than to be dated, and, in an hour that lies wholly inside
/// the period scanned, to be known to lie in it. Gives what DateOfLine
/// gives. The lines handed in have 24 bytes readable from their start,
/// whatever they hold.
class LineStamps {
 public:
  LineStamps() = default;
  /// Stamps of a scan of the period (after, up_to], which hour_span tells
  /// of.
  LineStamps(PackedDateTime after, PackedDateTime up_to) : after_(after), up_to_(up_to) {}

  /// Stamps a line; false for an undated one, which leaves what the last
  /// dated line gave, and for one passed over (see PassOverHoursBefore).
  bool Stamp(const char* line, std::size_t size) {
    // Loads of their own: an array would go through the stack.
    std::uint64_t a, b;
    std::memcpy(&a, line, 8);
    std::memcpy(&b, line + 8, 8);
    if (size >= prefix_width_ && a == head_[0] && ((b ^ head_[1]) & head_mask_) == 0) {
      if (passing_) return false;
      std::uint64_t time;
      std::memcpy(&time, line + prefix_width_ - 8, 8);
      if (IsTimeWord(time)) [[likely]] {
        time_ = time;
        return true;
      }
    }
    return NewPrefix(line, size);
  }

  /// Of the last dated line.
  PackedDateTime stamp() const { return StampOf(time_); }
  PackedDate date() const { return static_cast<PackedDate>(head_date_bits_ >> 16); }
  std::int32_t year() const { return year_; }
  std::uint32_t width() const { return width_; }
  /// Where the lines of the last dated line's date and hour lie, whatever
  /// their minutes and seconds: all in the period, all before it, or not
  /// known without their stamps.
  enum class HourSpan : std::uint8_t { kInside, kBefore, kUnknown };
  HourSpan hour_span() const { return hour_span_; }
  /// While on, a line of an hour wholly before the period is passed over
  /// on its date and hour, its minutes and seconds unread, and what is
  /// known of the last dated line is then known of none: for a scan before
  /// its first line counted, to which such a line and an undated one are
  /// alike nothing.
  void PassOverHoursBefore(bool on) {
    pass_before_ = on;
    passing_ = on && hour_span_ == HourSpan::kBefore;
  }

  /// Keeps the last dated line as the one whose stamp Kept gives.
  void Keep() { kept_time_ = time_; }
  /// The stamp of the line kept last; 0 before any.
  PackedDateTime Kept() const { return kept_time_ != 0 ? StampOf(kept_time_) : kept_stamp_; }

  /// A line's prefix and the blank after it, as words to compare lines
  /// with: a line with that prefix and a blank after it has the line's
  /// stamp, where Stamp would read it.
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
  /// Of `line`, the last dated line, which had more than its prefix.
  BlockPrefix BlockPrefixOf(const char* line) const {
    std::uint64_t w[3];
    std::memcpy(w, line, 24);
    const std::size_t blank = 8 * (prefix_width_ - 16);  // Its place in the third word.
    const std::uint64_t mask = ~std::uint64_t{0} >> (64 - 8 * (prefix_width_ - 16)) |
                               std::uint64_t{0xFF} << blank;
    return {{w[0], w[1], (w[2] & mask) | std::uint64_t{' '} << blank}, mask};
  }

 private:
  // Whether the eight bytes before a prefix's end ("H:MM:SS ") hold minutes
  // and seconds and the blank after them, each digit and delimiter checked
  // at once; the hour's bytes (the first two) are the head's, a digit and
  // the colon.
  static bool IsTimeWord(std::uint64_t time) {
    // The digits to 0 to 9 and the delimiters to 0, if they are.
    const std::uint64_t d = time ^ 0x2030303A30303A30u;
    // Adding 0x76 to a byte sets its top bit from 10 on, adding 0x7F from
    // 1 on; a byte that carries into the next has its own top bit set, and
    // the hour's bytes carry nothing.
    return (((d + 0x7F76767F76760000u) | d) & 0x8080808080800000u) == 0;
  }

  // The stamp of a line of the head's date and hour whose time word (see
  // IsTimeWord) is `time`.
  PackedDateTime StampOf(std::uint64_t time) const {
    // The digits to 0 to 9, each pair as tens and ones: minutes in byte 3,
    // seconds in byte 6 (no carries: each stays below 100).
    const std::uint64_t pairs = ((time ^ 0x0030300030300000u) & 0x00FFFF00FFFF0000u) * 0x0A01;
    const auto minutes = static_cast<std::uint32_t>(pairs >> 24) & 0xFFu;
    const auto seconds = static_cast<std::uint32_t>(pairs >> 48) & 0xFFu;
    // PackDateTime of the head's fields with these minutes and seconds
    // (0 to 99), wrapping as it does.
    return static_cast<PackedDateTime>(
        head_date_bits_ | ((head_hour_bits_ + minutes * 32u + seconds / 2u) & 0xFFFFu));
  }

  // Any other line: read whole, and remembered when dated.
  bool NewPrefix(const char* line, std::size_t size);

  // The last dated line's first two words, its head (the bytes up to the
  // colon after the hour) in them, and which bytes of the second the head
  // takes; none while prefix_width_ is SIZE_MAX, after a line of the
  // prefix alone.
  std::uint64_t head_[2] = {0, 0};
  std::uint64_t head_mask_ = 0;
  std::size_t prefix_width_ = SIZE_MAX;
  std::uint64_t time_ = 0;          // Of the last dated line (see IsTimeWord).
  std::uint32_t head_date_bits_ = 0;  // The packed date, in the high half.
  std::uint32_t head_hour_bits_ = 0;  // The hour as the time word weighs it.
  HourSpan hour_span_ = HourSpan::kUnknown;
  bool pass_before_ = false;  // See PassOverHoursBefore;
  bool passing_ = false;      // and the head's hour is one to pass over.
  // Without a period, no hour is known to lie inside or before it.
  PackedDateTime after_ = std::numeric_limits<PackedDateTime>::min();
  PackedDateTime up_to_ = std::numeric_limits<PackedDateTime>::min();
  std::uint64_t kept_time_ = 0;  // Of a line kept in the head's hour; else 0,
  PackedDateTime kept_stamp_ = 0;  // and this is the kept line's stamp.
  std::int32_t year_ = 0;
  std::uint32_t width_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_SCAN_STAMP_H_
