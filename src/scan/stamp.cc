#include "scan/stamp.h"

namespace tolvex {
namespace {

constexpr CharSet kStampDelims(" /:");

std::int32_t FullYear(std::int32_t year_word) {
  if (year_word == 98 || year_word == 99) return year_word + 1900;
  if (year_word <= 97) return static_cast<std::int32_t>(static_cast<std::uint32_t>(year_word) + 2000u);
  return year_word;
}

LineStamp StampOfWords(const std::string_view* words, int found) {
  std::int32_t v[6] = {0, 0, 0, 0, 0, 0};
  for (int i = 0; i < found; ++i) v[i] = TextToInt(words[i]);
  DateTimeFields fields;
  fields.day = v[0];
  fields.month = v[1];
  fields.year = FullYear(v[2]);
  fields.hour = v[3];
  fields.min = v[4];
  fields.sec = v[5];
  return {PackDateTime(fields), fields.year};
}

}  // namespace

LineStamp StampOfLine(std::string_view line) {
  std::string_view words[6];
  return StampOfWords(words, FirstWords(line, kStampDelims, words, 6));
}

LineStamp StampCache::Compute(std::string_view line) {
  std::string_view words[6];
  const int found = FirstWords(line, kStampDelims, words, 6);
  last_ = StampOfWords(words, found);
  // Reusable only when word 6 ends at a delimiter inside the line: then the
  // bytes up to and including that delimiter settle all six words. A key
  // longer than key_ holds (only a line past the longest text) is not kept.
  key_size_ = 0;
  if (found == 6) {
    const std::size_t end = static_cast<std::size_t>(words[5].data() - line.data()) + words[5].size();
    if (end < line.size() && end < sizeof(key_)) {
      key_size_ = end + 1;
      std::memcpy(key_, line.data(), key_size_);
    }
  }
  return last_;
}

}  // namespace tolvex
