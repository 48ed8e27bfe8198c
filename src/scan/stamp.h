#ifndef TOLVEX_SCAN_STAMP_H_
#define TOLVEX_SCAN_STAMP_H_

// The date-time prefix of a tosser log line: "DD/MM/YY HH:MM:SS " before
// 2000, "DD/MM/YYYY HH:MM:SS " from 2000 on.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/calendar.h"
#include "text/text.h"

namespace tolvex {

struct LineStamp {
  PackedDateTime stamp = 0;
  std::int32_t year = 0;  // The full year, which decides the prefix width.
};

/// The width of the prefix: 18 characters before 2000, else 20.
inline std::size_t PrefixWidth(std::int32_t year) { return year < 2000 ? 18 : 20; }

/// The line without a prefix of `width` characters.
inline std::string_view CutPrefixOf(std::string_view line, std::size_t width) {
  return line.size() > width ? line.substr(width) : std::string_view();
}

/// The line without its prefix, whose width the full year decides.
inline std::string_view CutPrefix(std::string_view line, std::int32_t year) {
  return CutPrefixOf(line, PrefixWidth(year));
}

/// Stamps lines faster by what it remembers of the lines before. Most lines
/// of a log share their date and hour with the line before, so after such a
/// head only the minute and second are read. Otherwise words 1 to 6 depend
/// only on the bytes up to the delimiter after word 6, so a line that starts
/// with the same bytes as the last one has its stamp.
class StampCache {
 public:
  LineStamp Of(std::string_view line) {
    // The usual line: the date and hour of the last fixed-format line, then
    // "MM:SS" and a delimiter or the end, read without a branch per byte.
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
      }
      const char* t = line.data() + head_size_;
      const std::size_t end = head_size_ + 5;
      const char after = end < line.size() ? line[end] : ' ';
      const unsigned usual = DigitBit(t[0]) & DigitBit(t[1]) & Bit(t[2] == ':') & DigitBit(t[3]) &
                             DigitBit(t[4]) &
                             (Bit(after == ' ') | Bit(after == '/') | Bit(after == ':'));
      if (usual != 0) {
        const auto digit = [](char c) { return static_cast<std::uint32_t>(c - '0'); };
        return Usual(digit(t[0]) * 10 + digit(t[1]), digit(t[3]) * 10 + digit(t[4]));
      }
    }
    if (key_size_ != 0 && line.size() >= key_size_ && SameKey(line.data())) return Last();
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
  LineStamp Usual(std::uint32_t min, std::uint32_t sec) {
    const std::uint32_t packed =
        head_date_bits_ | ((head_hour_bits_ + min * 32u + sec / 2u) & 0xFFFFu);
    last_ = head_year_bits_ | packed;
    key_size_ = 0;  // The key belonged to the stamp before.
    return {static_cast<PackedDateTime>(packed), head_fields_.year};
  }

  // The usual key of 18 or 20 bytes is kept and compared as three
  // overlapping 8-byte words; kept as words, it is read back the way it was
  // stored, which the processor can forward at once.
  static bool IsWordKey(std::size_t size) { return size >= 16 && size <= 24; }
  static void LoadWords(const char* p, std::size_t size, std::uint64_t (&w)[3]) {
    std::memcpy(&w[0], p, 8);
    std::memcpy(&w[1], p + 8, 8);
    std::memcpy(&w[2], p + size - 8, 8);
  }

  // Whether `p` starts with the key.
  bool SameKey(const char* p) const {
    if (!IsWordKey(key_size_)) return std::memcmp(p, key_, key_size_) == 0;
    std::uint64_t a[3];
    LoadWords(p, key_size_, a);
    return ((a[0] ^ key_words_[0]) | (a[1] ^ key_words_[1]) | (a[2] ^ key_words_[2])) == 0;
  }

  // Tests as 0 or 1, to be combined without a branch.
  static unsigned Bit(bool b) { return static_cast<unsigned>(b); }
  static unsigned DigitBit(char c) { return Bit(static_cast<unsigned char>(c - '0') < 10); }

  // Whether `p` starts with head_, of 12 or 14 bytes: two 8-byte words.
  bool SameHead(const char* p) const {
    std::uint64_t a[2];
    std::memcpy(&a[0], p, 8);
    std::memcpy(&a[1], p + head_size_ - 8, 8);
    return ((a[0] ^ head_words_[0]) | (a[1] ^ head_words_[1])) == 0;
  }

  /// Keeps the bytes of `line` that settle its stamp, when they can be told:
  /// word 6 ends at `end` (0: unknown). Reusable only when word 6 ends at a
  /// delimiter inside the line: then the bytes up to and including that
  /// delimiter settle all six words. A key longer than key_ holds (only a
  /// line past the longest text) is not kept.
  void Remember(std::string_view line, std::size_t end) {
    key_size_ = 0;
    if (end != 0 && end < line.size() && end < sizeof(key_)) {
      key_size_ = end + 1;
      if (IsWordKey(key_size_)) {
        LoadWords(line.data(), key_size_, key_words_);
      } else {
        std::memcpy(key_, line.data(), key_size_);
      }
    }
  }

  // The stamp of the last line, kept as one 64-bit word: written and read
  // back whole, which the processor forwards at once.
  LineStamp Last() const {
    return {static_cast<PackedDateTime>(static_cast<std::uint32_t>(last_)),
            static_cast<std::int32_t>(static_cast<std::uint32_t>(last_ >> 32))};
  }
  void SetLast(const LineStamp& s) {
    last_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.year)) << 32 |
            static_cast<std::uint32_t>(s.stamp);
  }

  std::uint64_t last_ = 0;
  char key_[kMaxText];  // An unusual key, of another size.
  std::uint64_t key_words_[3] = {0, 0, 0};
  std::size_t key_size_ = 0;  // 0: nothing to reuse.

  // The last line in the usual fixed format: its bytes up to the colon after
  // the hour, and its fields. A line with the same head is read on from there.
  std::uint64_t head_words_[2] = {0, 0};
  std::size_t head_size_ = 0;  // 0: none.
  DateTimeFields head_fields_;
  std::uint32_t head_date_bits_ = 0;  // The packed date, in the high half.
  std::uint32_t head_hour_bits_ = 0;  // The hour as PackDateTime weighs it.
  std::uint64_t head_year_bits_ = 0;  // The full year as last_ keeps it.
};

}  // namespace tolvex

#endif  // TOLVEX_SCAN_STAMP_H_
