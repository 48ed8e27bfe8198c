/*
 * Splits byte texts into words and lines, lower-cases and pads them, and turns numbers into text
 * and back. The word functions share one rule, a word being an unbroken run of non-delimiters, and
 * the views they and TextLines give point into the caller's text, which must outlive them. Numbers
 * go out through IntToText, whose result GroupThousands and TwoDigits dress further, and come in
 * through ReadInt, whose refusal TextToIntGeneral turns into 0. No state is kept between calls.
 */
#include "text/text.h"

#include <algorithm>

namespace tolvex {

char LowerChar(char c) {
  // Plain char may be signed, and bytes from 0x80 up would then be negative and miss the ranges
  // below.
  const auto b = static_cast<unsigned char>(c);
  if (b >= 0x41 && b <= 0x5A) return static_cast<char>(b + 0x20);
  if (b >= 0x80 && b <= 0x8F) return static_cast<char>(b + 0x20);
  // The second half of the capitals needs its own offset because the small letters are split: 0x8F
  // goes to 0xAF, but 0x90 goes to 0xE0.
  if (b >= 0x90 && b <= 0x9F) return static_cast<char>(b + 0x50);
  if (b == 0xF0) return static_cast<char>(0xF1);
  return c;
}

std::string LowerText(std::string_view text) {
  std::string out(CutText(text));
  for (char& c : out) c = LowerChar(c);
  return out;
}

// Scans from the start on each call, so for several words of one text FirstWords does less work. A
// missing word is a default view whose data pointer is null, not a place in text.
std::string_view NthWord(int n, std::string_view text, const CharSet& delims) {
  if (n <= 0) return {};
  std::size_t i = 0;
  const std::size_t size = text.size();
  for (int word = 1;; ++word) {
    while (i < size && delims.Has(text[i])) ++i;
    if (i == size) return {};
    const std::size_t start = i;
    while (i < size && !delims.Has(text[i])) ++i;
    if (word == n) return text.substr(start, i - start);
  }
}

int FirstWords(std::string_view text, const CharSet& delims, std::string_view* words,
               int max_words) {
  // Entries of words from the returned count on are left as they were, and a max_words of 0 or
  // less reads nothing.
  int found = 0;
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (found < max_words) {
    while (i < size && delims.Has(text[i])) ++i;
    if (i == size) break;
    const std::size_t start = i;
    while (i < size && !delims.Has(text[i])) ++i;
    words[found++] = text.substr(start, i - start);
  }
  return found;
}

int CountWords(std::string_view text, const CharSet& delims) {
  int count = 0;
  bool in_word = false;
  for (char c : text) {
    const bool delim = delims.Has(c);
    // A word is counted at its first byte, so one that runs to the end of the text needs no extra
    // step.
    if (!delim && !in_word) ++count;
    in_word = !delim;
  }
  return count;
}

std::string PadLeft(std::string_view text, char fill, int width) {
  // A negative width must become 0 before the cast, or it would turn into a huge unsigned number
  // and ask for that much fill.
  if (text.size() >= static_cast<std::size_t>(std::max(width, 0))) return std::string(text);
  std::string out(static_cast<std::size_t>(width) - text.size(), fill);
  out.append(text);
  return out;
}

std::string PadRight(std::string_view text, char fill, int width) {
  std::string out(text);
  if (out.size() < static_cast<std::size_t>(std::max(width, 0))) {
    out.append(static_cast<std::size_t>(width) - out.size(), fill);
  }
  return out;
}

std::string IntToText(std::int64_t n) {
  // Work on the magnitude as unsigned so the lowest value has no overflow.
  std::uint64_t magnitude =
      n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  // The longest result, the lowest 64-bit number, takes 19 digits and a sign, 20 bytes in all.
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  // The test comes after the first digit so that 0 gives "0" and not an empty text.
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) *--p = '-';
  return std::string(p, end);
}

std::string GroupThousands(std::string_view digits) {
  // Build from the right, a "," after every third character taken; then
  // drop what that leaves in front of the number.
  std::string reversed;
  int taken = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    reversed.push_back(*it);
    // The sign is counted like a digit, so "-123456" becomes "-,123,456" once turned round. The
    // sign is taken off below, the leading comma dropped, and the sign put back.
    if (++taken % 3 == 0) reversed.push_back(',');
  }
  std::string out(reversed.rbegin(), reversed.rend());
  bool negative = false;
  if (!out.empty() && out.front() == '-') {
    negative = true;
    out.erase(0, 1);
  }
  out.erase(0, out.find_first_not_of(','));
  if (negative) out.insert(out.begin(), '-');
  return std::string(CutText(out));
}

std::string IntToGroupedText(std::int64_t n) { return GroupThousands(IntToText(n)); }

std::vector<std::string_view> TextLines(std::string_view text) {
  // Without a 0x1A find gives npos, and substr then keeps the whole text.
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    // Only CR LF is taken as a pair: "a\n\rb" gives "a", an empty line and "b". For a CR that is
    // the last byte, compare sees one byte only and the step is 1.
    begin = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::string TwoDigits(std::int32_t n) {
  std::string out = IntToText(n);
  // Goes by the number of characters, not by the value, so -5 stays "-5".
  if (out.size() == 1) out.insert(out.begin(), '0');
  return out;
}

std::int32_t TextToIntGeneral(std::string_view text) { return ReadInt(text).value_or(0); }

// Refuses by returning nullopt, which keeps a bad text apart from a real 0. The sign is applied
// last, so "-2147483648" is refused in decimal although it would fit.
std::optional<std::int32_t> ReadInt(std::string_view text) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  while (i < size && text[i] == ' ') ++i;
  if (i == size) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    if (++i == size) return std::nullopt;
  }
  std::uint32_t value = 0;
  if (text[i] == '$') {
    if (++i == size) return std::nullopt;
    int significant = 0;
    for (; i < size; ++i) {
      const char c = text[i];
      unsigned digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else {
        return std::nullopt;
      }
      // Counting starts at the first digit that is not 0, so leading zeros use up no room. Eight
      // digits fill the 32 bits exactly, and the shift below never loses one.
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return std::nullopt;
      value = (value << 4) | digit;
    }
  } else {
    // The magnitude is checked before each step can leave 32 bits, so that a
    // long number is refused rather than read modulo 2^32.
    for (; i < size; ++i) {
      const char c = text[i];
      if (c < '0' || c > '9') return std::nullopt;
      const auto digit = static_cast<std::uint32_t>(c - '0');
      // With value 214748364 a digit 7 passes, as (2147483647 - 7) / 10 is 214748364, while a
      // digit 8 gives 214748363 and is refused.
      if (value > (2147483647u - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
    }
  }
  // Two's complement on unsigned values: "$80000000" is the lowest number.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace tolvex
