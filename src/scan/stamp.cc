#include "scan/stamp.h"

#include <optional>

namespace tolvex {

bool LineStamps::NewPrefix(const char* line, std::size_t size) {
  std::uint64_t w[3];
  std::memcpy(w, line, 24);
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

}  // namespace tolvex
