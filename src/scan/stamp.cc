#include "scan/stamp.h"

#include <optional>

namespace tolvex {

bool LineStamps::NewPrefix(const char* line, std::size_t size) {
  std::uint64_t w[2];
  std::memcpy(w, line, 16);
  const std::optional<LineDate> date = DateOfLine(std::string_view(line, size));
  if (!date) return false;
  // A line kept in the hour that ends here has its stamp made while the
  // hour is known.
  if (kept_time_ != 0) {
    kept_stamp_ = StampOf(kept_time_);
    kept_time_ = 0;
  }
  year_ = date->year;
  width_ = static_cast<std::uint32_t>(date->width);
  head_date_bits_ = static_cast<std::uint32_t>(date->stamp) & 0xFFFF0000u;
  // The hour as the time word weighs it, without the minutes (which may be
  // up to 99 and so reach into the hour's bits).
  const char* hour = line + date->width - 9;
  head_hour_bits_ = static_cast<std::uint32_t>((hour[0] - '0') * 10 + (hour[1] - '0')) * 2048u;
  // The minutes and seconds as they stand; the byte after them may be the
  // line's end, which the stamp does not read.
  std::memcpy(&time_, line + date->width - 8, 8);
  // The hour's stamps run from its minute 0 to its minute and second 99,
  // and keep to its date as long as they do not wrap.
  constexpr std::uint32_t kHourSpan = 99 * 32 + 99 / 2;
  hour_span_ = HourSpan::kUnknown;
  if (head_hour_bits_ + kHourSpan <= 0xFFFFu) {
    const auto first = static_cast<PackedDateTime>(head_date_bits_ | head_hour_bits_);
    const auto last = static_cast<PackedDateTime>(head_date_bits_ | (head_hour_bits_ + kHourSpan));
    if (first > after_ && last <= up_to_) hour_span_ = HourSpan::kInside;
    if (last <= after_) hour_span_ = HourSpan::kBefore;
  }
  passing_ = pass_before_ && hour_span_ == HourSpan::kBefore;
  if (size < date->width) {
    // A line of the prefix alone, without the blank: nothing to compare with.
    prefix_width_ = SIZE_MAX;
    return !passing_;
  }
  prefix_width_ = date->width;
  head_mask_ = ~std::uint64_t{0} >> (64 - 8 * (date->width - 14));  // 12 or 14 bytes.
  head_[0] = w[0];
  head_[1] = w[1];
  return !passing_;
}

}  // namespace tolvex
