#ifndef TOLVEX_TEXT_TEXT_H_
#define TOLVEX_TEXT_TEXT_H_

// Small pure functions on the program's texts: byte strings of at most 255
// characters in code page 866. Functions that build a text never return more
// than kMaxText bytes; views returned by NthWord point into their argument.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_limit.h"

namespace tolvex {

/// A set of delimiter bytes; any of the 256 values may be a member.
class CharSet {
 public:
  constexpr explicit CharSet(std::string_view members) {
    for (char c : members) bits_[static_cast<unsigned char>(c)] = true;
  }
  constexpr bool Has(char c) const { return bits_[static_cast<unsigned char>(c)]; }

 private:
  std::array<bool, 256> bits_{};
};

/// Lower-cases Latin capitals and the Russian capitals of code page 866
/// (0x80..0x9F, and 0xF0 for IO); every other byte stays as it is.
char LowerChar(char c);
/// LowerChar applied to every byte; the length does not change.
std::string LowerText(std::string_view text);

/// Word n (counted from 1) of text, words being maximal runs of bytes not in
/// `delims`. Empty when n is 0 or the text has fewer than n words.
std::string_view NthWord(int n, std::string_view text, const CharSet& delims);
/// Puts the first `max_words` words of text into `words` in one pass and
/// gives how many there were; words[i] is what NthWord(i + 1, ...) gives.
int FirstWords(std::string_view text, const CharSet& delims, std::string_view* words,
               int max_words);
/// The number of words of text for `delims`.
int CountWords(std::string_view text, const CharSet& delims);

/// Right-aligns text in a column of `width`; a wider text comes back whole.
std::string PadLeft(std::string_view text, char fill, int width);
/// Left-aligns text in a column of `width`; a wider text comes back whole.
std::string PadRight(std::string_view text, char fill, int width);

/// Decimal digits with a leading "-" for negative numbers.
std::string IntToText(std::int64_t n);
/// Puts "," between groups of three digits counted from the right, keeping a
/// leading "-" in front: "-1234" gives "-1,234".
std::string GroupThousands(std::string_view digits);
/// GroupThousands(IntToText(n)).
std::string IntToGroupedText(std::int64_t n);
/// IntToText with a "0" in front of a single character: 7 gives "07".
std::string TwoDigits(std::int32_t n);

/// TextToInt for texts that are not simply up to nine decimal digits.
std::int32_t TextToIntGeneral(std::string_view text);

/// The number TextToInt reads, or none where it would give 0 for a text
/// that is no number.
std::optional<std::int32_t> ReadInt(std::string_view text);

/// The lines of a whole text, each taken whole however long: a line ends at
/// CR, CR LF or a bare LF, the byte 0x1A ends the text, and a last line
/// without a line end counts.
std::vector<std::string_view> TextLines(std::string_view text);

/// Reads a signed 32-bit number: leading blanks, an optional sign, then
/// decimal digits (magnitude at most 2147483647) or "$" and at most 8
/// significant hex digits, up to the very end of the text. Anything else,
/// the empty text included, gives 0.
inline std::int32_t TextToInt(std::string_view text) {
  // The numbers of a log are mostly plain digits that cannot overflow.
  if (!text.empty() && text.size() <= 9) {
    std::int32_t value = 0;
    for (char c : text) {
      const auto digit = static_cast<unsigned char>(c - '0');
      if (digit > 9) return TextToIntGeneral(text);
      value = value * 10 + digit;
    }
    return value;
  }
  return TextToIntGeneral(text);
}

}  // namespace tolvex

#endif  // TOLVEX_TEXT_TEXT_H_
