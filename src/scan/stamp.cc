#include "scan/stamp.h"

#include <algorithm>
#include <optional>

namespace tolvex {

bool LineStamps::Stamp(const char* line, std::size_t size) {
  std::uint64_t w[3];
  std::memcpy(w, line, 24);
  // Mostly the date and hour are the last prefix's: only the minutes and
  // seconds are read then, "MM:SS" and a blank after them.
  if (size >= prefix_width_ && w[0] == words_[0] && ((w[1] ^ words_[1]) & head_mask_) == 0) {
    const char* t = line + prefix_width_ - 6;
    const auto digit = [](char c) {
      return static_cast<unsigned>(static_cast<unsigned char>(c - '0'));
    };
    const unsigned m1 = digit(t[0]), m2 = digit(t[1]), s1 = digit(t[3]), s2 = digit(t[4]);
    // Each is a digit when 6 more stays below 16.
    if (((m1 + 6) | (m2 + 6) | (s1 + 6) | (s2 + 6)) < 16 && t[2] == ':' && t[5] == ' ') {
      // PackDateTime of the head's fields with these minutes and seconds
      // (0 to 99), wrapping as it does.
      stamp_ = static_cast<PackedDateTime>(
          head_date_bits_ |
          ((head_hour_bits_ + (m1 * 10 + m2) * 32u + (s1 * 10 + s2) / 2u) & 0xFFFFu));
      words_[1] = w[1];
      words_[2] = w[2] & prefix_mask_;
      return true;
    }
  }
  const std::optional<LineDate> date = DateOfLine(std::string_view(line, size));
  if (!date) return false;
  stamp_ = date->stamp;
  year_ = date->year;
  width_ = static_cast<std::uint32_t>(date->width);
  if (size < date->width) {
    // A line of the prefix alone, without the blank: nothing to compare with.
    prefix_width_ = SIZE_MAX;
    return true;
  }
  prefix_width_ = date->width;
  prefix_mask_ = ~std::uint64_t{0} >> (64 - 8 * (date->width - 16));
  head_mask_ = ~std::uint64_t{0} >> (64 - 8 * (date->width - 14));  // 12 or 14 bytes.
  words_[0] = w[0];
  words_[1] = w[1];
  words_[2] = w[2] & prefix_mask_;
  head_date_bits_ = static_cast<std::uint32_t>(date->stamp) & 0xFFFF0000u;
  // The hour as the time word weighs it, without the minutes (which may be
  // up to 99 and so reach into the hour's bits).
  const char* hour = line + date->width - 9;
  head_hour_bits_ = static_cast<std::uint32_t>((hour[0] - '0') * 10 + (hour[1] - '0')) * 2048u;
  return true;
}

LineStamp LineStamps::Of(std::string_view line) {
  // The line with readable bytes after it that no line end could be.
  char padded[kMaxLine + 24];
  const std::size_t size = std::min(line.size(), kMaxLine);
  std::memset(padded, 0, sizeof padded);
  if (size > 0) std::memcpy(padded, line.data(), size);
  if (!SamePrefix(padded, size) && !Stamp(padded, size)) return {};
  return {stamp_, year_, width_};
}

}  // namespace tolvex
