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

struct LineStamp {
  PackedDateTime stamp = 0;
  std::int32_t year = 0;    // The full year.
  std::uint32_t width = 0;  // Of the prefix, 18 or 20; 0 for an undated line.
};

/// The line without a prefix of `width` characters.
inline std::string_view CutPrefixOf(std::string_view line, std::size_t width) {
  return line.size() > width ? line.substr(width) : std::string_view();
}

/// Stamps lines faster by what it remembers of the lines before: most lines
/// of a log share their date and hour with the line before, so after such a
/// head only the minute and second are read. Gives what DateOfLine gives.
class StampCache {
 public:
  LineStamp Of(std::string_view line) {
    // The usual line: the date and hour of the last dated line, then "MM:SS"
    // and a blank or the end, read without a branch per byte.
    if (head_size_ != 0 && line.size() >= head_size_ + 5 && SameHead(line.data())) {
      if (line.size() >= head_size_ + 6) {
        // The commonest line of all: "MM:SS " tested as one word, from the
        // last two bytes of the head on.
        std::uint64_t w;
        std::memcpy(&w, line.data() + head_size_ - 2, 8);
        if ((w & kUsualMask) == kUsualBits &&
            (((w & kLowNibbles) + kNibbleCarry) & kHighNibbles) == 0) {
          const auto digit = [w](int byte) {
            return static_cast<std::uint32_t>((w >> (8 * byte)) & 0xF);
          };
          return Usual(digit(2) * 10 + digit(3), digit(5) * 10 + digit(6));
        }
      } else {
        // "MM:SS" ending the line.
        const char* t = line.data() + head_size_;
        const unsigned usual = DigitBit(t[0]) & DigitBit(t[1]) & Bit(t[2] == ':') &
                               DigitBit(t[3]) & DigitBit(t[4]);
        if (usual != 0) {
          const auto digit = [](char c) { return static_cast<std::uint32_t>(c - '0'); };
          return Usual(digit(t[0]) * 10 + digit(t[1]), digit(t[3]) * 10 + digit(t[4]));
        }
      }
    }
    return Compute(line);
  }

 private:
  LineStamp Compute(std::string_view line);

  // "MM:SS " after the head's last two bytes, as a little-endian word: the
  // high nibbles of the digits, the colon and the blank must be these, and
  // adding 6 to a digit's low nibble must not carry.
  static constexpr std::uint64_t kUsualMask = 0xFFF0F0FFF0F00000ull;
  static constexpr std::uint64_t kUsualBits = 0x2030303A30300000ull;
  static constexpr std::uint64_t kLowNibbles = 0x000F0F000F0F0000ull;
  static constexpr std::uint64_t kNibbleCarry = 0x0006060006060000ull;
  static constexpr std::uint64_t kHighNibbles = 0x00F0F000F0F00000ull;

  // The stamp of a line with the head's date and hour: PackDateTime of the
  // head's fields with these minutes and seconds (0 to 99), its date and
  // hour parts worked out once per head.
  LineStamp Usual(std::uint32_t min, std::uint32_t sec) const {
    const std::uint32_t packed =
        head_date_bits_ | ((head_hour_bits_ + min * 32u + sec / 2u) & 0xFFFFu);
    return {static_cast<PackedDateTime>(packed), head_year_, head_width_};
  }

  // Tests as 0 or 1, to be combined without a branch.
  static unsigned Bit(bool b) { return static_cast<unsigned>(b); }
  static unsigned DigitBit(char c) { return Bit(static_cast<unsigned char>(c - '0') < 10); }

  // Whether `p` starts with the head, of 12 or 14 bytes: two 8-byte words.
  bool SameHead(const char* p) const {
    std::uint64_t a[2];
    std::memcpy(&a[0], p, 8);
    std::memcpy(&a[1], p + head_size_ - 8, 8);
    return ((a[0] ^ head_words_[0]) | (a[1] ^ head_words_[1])) == 0;
  }

  // The last dated line: its bytes up to the colon after the hour, and what
  // its date and hour give. A line with the same head is read on from there.
  std::uint64_t head_words_[2] = {0, 0};
  std::size_t head_size_ = 0;  // 0: none.
  std::uint32_t head_date_bits_ = 0;  // The packed date, in the high half.
  std::uint32_t head_hour_bits_ = 0;  // The hour as PackDateTime weighs it.
  std::int32_t head_year_ = 0;
  std::uint32_t head_width_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_SCAN_STAMP_H_
