#include "scan/stamp.h"

namespace tolvex {
namespace {

constexpr CharSet kStampDelims(" /:");

std::int32_t FullYear(std::int32_t year_word) {
  if (year_word == 98 || year_word == 99) return year_word + 1900;
  if (year_word <= 97) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(year_word) + 2000u);
  }
  return year_word;
}

LineStamp StampOfValues(const std::int32_t (&v)[6], DateTimeFields& fields) {
  fields.day = v[0];
  fields.month = v[1];
  fields.year = FullYear(v[2]);
  fields.hour = v[3];
  fields.min = v[4];
  fields.sec = v[5];
  return {PackDateTime(fields), fields.year};
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The usual prefix, "DD/MM/YYYY HH:MM:SS" or "DD/MM/YY HH:MM:SS", read
// without splitting words: when every digit and separator stands in its
// place, the six words are exactly these digit groups. Gives the position
// just past the seconds, or 0 when the line has another shape.
std::size_t ReadFixedPrefix(std::string_view line, std::int32_t (&v)[6]) {
  const char* p = line.data();
  const std::size_t size = line.size();
  if (size < 17 || !IsDigit(p[0]) || !IsDigit(p[1]) || p[2] != '/' || !IsDigit(p[3]) ||
      !IsDigit(p[4]) || p[5] != '/' || !IsDigit(p[6]) || !IsDigit(p[7])) {
    return 0;
  }
  const auto two = [p](std::size_t at) { return (p[at] - '0') * 10 + (p[at + 1] - '0'); };
  std::size_t time_at;
  if (p[8] == ' ') {
    v[2] = two(6);
    time_at = 9;
  } else if (size >= 19 && IsDigit(p[8]) && IsDigit(p[9]) && p[10] == ' ') {
    v[2] = two(6) * 100 + two(8);
    time_at = 11;
  } else {
    return 0;
  }
  const char* t = p + time_at;
  const std::size_t end = time_at + 8;
  if (size < end || !IsDigit(t[0]) || !IsDigit(t[1]) || t[2] != ':' || !IsDigit(t[3]) ||
      !IsDigit(t[4]) || t[5] != ':' || !IsDigit(t[6]) || !IsDigit(t[7])) {
    return 0;
  }
  // The seconds word must end here, at a delimiter or at the end of the line.
  if (end < size && !kStampDelims.Has(p[end])) return 0;
  v[0] = two(0);
  v[1] = two(3);
  v[3] = two(time_at);
  v[4] = two(time_at + 3);
  v[5] = two(time_at + 6);
  return end;
}

}  // namespace

LineStamp StampCache::Compute(std::string_view line) {
  std::int32_t v[6] = {0, 0, 0, 0, 0, 0};
  std::size_t end = ReadFixedPrefix(line, v);
  head_size_ = 0;
  if (end != 0) {
    // "HH:MM:SS" ends the prefix; the head runs to the colon after the hour.
    head_size_ = end - 5;
    std::memcpy(&head_words_[0], line.data(), 8);
    std::memcpy(&head_words_[1], line.data() + head_size_ - 8, 8);
  } else {
    std::string_view words[6];
    const int found = FirstWords(line, kStampDelims, words, 6);
    for (int i = 0; i < found; ++i) v[i] = TextToInt(words[i]);
    if (found == 6) end = static_cast<std::size_t>(words[5].data() - line.data()) + words[5].size();
  }
  SetLast(StampOfValues(v, head_fields_));
  if (head_size_ != 0) {
    DateTimeFields hour_only = head_fields_;
    hour_only.min = 0;
    hour_only.sec = 0;
    const auto packed = static_cast<std::uint32_t>(PackDateTime(hour_only));
    head_date_bits_ = packed & 0xFFFF0000u;
    head_hour_bits_ = packed & 0xFFFFu;
    head_year_bits_ = static_cast<std::uint64_t>(static_cast<std::uint32_t>(head_fields_.year))
                      << 32;
  }
  Remember(line, end);
  return Last();
}

}  // namespace tolvex
