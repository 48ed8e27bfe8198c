#ifndef TOLVEX_SCAN_STAMP_H_
#define TOLVEX_SCAN_STAMP_H_

// The date-time prefix of a tosser log line: "DD/MM/YY HH:MM:SS " before
// 2000, "DD/MM/YYYY HH:MM:SS " from 2000 on.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "driver/calendar.h"
#include "text/text.h"

namespace tolvex {

struct LineStamp {
  PackedDateTime stamp = 0;
  std::int32_t year = 0;  // The full year, which decides the prefix width.
};

/// Words 1 to 6 of the line (on blank, "/" and ":") as day, month, year, hour,
/// minute and second, with no range checks; a missing or invalid word is 0.
/// Year words 98 and 99 mean 19xx, up to 97 mean 20xx, 100 on are full years.
LineStamp StampOfLine(std::string_view line);

/// The line without its prefix: 18 characters before 2000, else 20.
inline std::string_view CutPrefix(std::string_view line, std::int32_t year) {
  const std::size_t width = year < 2000 ? 18 : 20;
  return line.size() > width ? line.substr(width) : std::string_view();
}

/// Remembers the stamp of the last line. Words 1 to 6 depend only on the bytes
/// up to the delimiter after word 6, so a line that starts with the same bytes
/// has the same stamp; most lines of a log share their second with the line
/// before.
class StampCache {
 public:
  LineStamp Of(std::string_view line) {
    if (key_size_ != 0 && line.size() >= key_size_ && SameKey(line.data())) return last_;
    return Compute(line);
  }

 private:
  LineStamp Compute(std::string_view line);

  // Whether `p` starts with the key. The usual key of 18 or 20 bytes is
  // compared as three overlapping 8-byte words.
  bool SameKey(const char* p) const {
    if (key_size_ < 16 || key_size_ > 24) return std::memcmp(p, key_, key_size_) == 0;
    std::uint64_t a[3];
    std::uint64_t b[3];
    const std::size_t last = key_size_ - 8;
    std::memcpy(&a[0], p, 8);
    std::memcpy(&a[1], p + 8, 8);
    std::memcpy(&a[2], p + last, 8);
    std::memcpy(&b[0], key_, 8);
    std::memcpy(&b[1], key_ + 8, 8);
    std::memcpy(&b[2], key_ + last, 8);
    return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2])) == 0;
  }

  LineStamp last_;
  char key_[kMaxText];
  std::size_t key_size_ = 0;  // 0: nothing to reuse.
};

}  // namespace tolvex

#endif  // TOLVEX_SCAN_STAMP_H_
