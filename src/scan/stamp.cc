#include "scan/stamp.h"

#include <optional>

namespace tolvex {

LineStamp StampCache::Compute(std::string_view line) {
  const std::optional<LineDate> date = DateOfLine(line);
  // An undated line leaves the head of the last dated one to the next.
  if (!date) return {};
  // "HH:MM:SS" ends the date; the head runs to the colon after the hour.
  head_size_ = date->width - 6;
  std::memcpy(&head_words_[0], line.data(), 8);
  std::memcpy(&head_words_[1], line.data() + head_size_ - 8, 8);
  const auto packed = static_cast<std::uint32_t>(date->stamp);
  head_date_bits_ = packed & 0xFFFF0000u;
  // The hour as the time word weighs it, without the minutes (which may be
  // up to 99 and so reach into the hour's bits).
  const char* hour = line.data() + date->width - 9;
  head_hour_bits_ = static_cast<std::uint32_t>((hour[0] - '0') * 10 + (hour[1] - '0')) * 2048u;
  head_year_ = date->year;
  head_width_ = static_cast<std::uint32_t>(date->width);
  return {date->stamp, date->year, head_width_};
}

}  // namespace tolvex
