#include "scan/line_fields.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlank(" ");
constexpr CharSet kBlankComma(" ,");
constexpr CharSet kBlankCommaSlash(" ,/");
constexpr CharSet kAddressDelims("./:");
constexpr CharSet kBlankPoint(" .");
constexpr CharSet kBlankPointS(" .s");
constexpr CharSet kBlankK(" K");
constexpr CharSet kBlankM(" M");

// Word n (from 1) of `words` as a number; a missing word gives 0.
inline std::int32_t WordValue(const std::string_view* words, int found, int n) {
  return n <= found ? TextToInt(words[n - 1]) : 0;
}

// A run of 1 to 9 digits at `p` (at most the end of its line, after which
// the first byte is no digit), as TextToInt reads it, moving `p` past it;
// false when there is none or a longer one. Each usual reader looks at the
// byte after its line first, so that no run of digits needs a test for the
// line's end.
inline bool ReadDigits(const char*& p, std::int32_t& value) {
  const char* const after = line_fields::ReadNumber(p, value);
  if (after == nullptr) return false;
  p = after;
  return true;
}

inline bool ReadLiteral(const char*& p, const char* end, std::string_view text) {
  if (static_cast<std::size_t>(end - p) < text.size() ||
      std::memcmp(p, text.data(), text.size()) != 0) {
    return false;
  }
  p += text.size();
  return true;
}

// The usual third line, "toss time: S.F sec KBKb SPEEDKb/s MSGSMsg/s" with
// numbers of at most nine digits, read in one walk: on it the word rules give
// exactly these numbers (the hundredths are the first two digits of F), and
// whatever follows changes no word before it. False for any other shape,
// which is read by words.
bool ReadUsualTossTime(std::string_view line, TossTime& t) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (line.empty() || line_fields::DigitOf(*end) <= 9) return false;
  if (!ReadLiteral(p, end, "toss time: ") || !ReadDigits(p, t.seconds) ||
      !ReadLiteral(p, end, ".")) {
    return false;
  }
  const char* const fraction = p;
  std::int32_t all_digits;
  if (!ReadDigits(p, all_digits)) return false;
  t.hundredths = p - fraction == 1 ? fraction[0] - '0' : (fraction[0] - '0') * 10 + (fraction[1] - '0');
  return ReadLiteral(p, end, " sec ") && ReadDigits(p, t.kb) && ReadLiteral(p, end, "Kb ") &&
         ReadDigits(p, t.kb_per_sec) && ReadLiteral(p, end, "Kb/s ") &&
         ReadDigits(p, t.msgs_per_sec) && ReadLiteral(p, end, "Msg/s");
}

// The third line of any shape, by the word rules: each number is a word of
// the whole line on blanks and one more delimiter.
TossTime TossTimeByWords(std::string_view line) {
  TossTime t;
  t.seconds = TextToInt(NthWord(3, line, kBlankPoint));
  t.hundredths = TextToInt(NthWord(4, line, kBlankPointS).substr(0, 2));
  t.kb = TextToInt(NthWord(5, line, kBlankK));
  t.kb_per_sec = TextToInt(NthWord(7, line, kBlankK));
  t.msgs_per_sec = TextToInt(NthWord(7, line, kBlankM));
  return t;
}


// The usual second line of a summary, "N personal, N dupes, N bad, N sent,
// N netmail, N areafix": words on blanks, the odd ones numbers of at most
// nine digits, read in one walk (words missing at the end are 0, as by the
// word rules). False for any other shape.
bool ReadUsualSummaryCounts(std::string_view line, SummaryCounts& c) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (line.empty() || line_fields::DigitOf(*end) <= 9) return false;
  for (std::int32_t& value : c.values) {
    while (p < end && *p == ' ') ++p;
    if (p == end) return true;
    // A number ended by a blank or the line's end, then a word of any bytes.
    if (!ReadDigits(p, value) || (p < end && *p != ' ')) return false;
    while (p < end && *p == ' ') ++p;
    while (p < end && *p != ' ') ++p;
  }
  return true;
}

}  // namespace

SummaryCounts ReadSummaryCounts(std::string_view line) {
  SummaryCounts c;
  if (ReadUsualSummaryCounts(line, c)) return c;
  c = SummaryCounts();
  std::string_view words[11];
  const int found = FirstWords(line, kBlank, words, 11);
  for (int i = 0; i < 6; ++i) c.values[i] = WordValue(words, found, 2 * i + 1);
  return c;
}

AreaLineFields ReadAreaLineByWords(std::string_view line) {
  AreaLineFields fields;
  const std::size_t comma = line.find(',');
  fields.name = comma != std::string_view::npos && comma > 1 ? line.substr(1, comma - 1)
                                                            : line.substr(0, 0);
  std::string_view words[6];
  const int found = FirstWords(line, kBlankCommaSlash, words, 6);
  for (int i = 0; i < 5; ++i) fields.values[i] = WordValue(words, found, i + 2);
  return fields;
}

LinkLineFields ReadLinkLine(std::string_view line) {
  LinkLineFields f;
  const char* const end = line.data() + line.size();
  const auto take = [&f](const LinkAddress& address, std::int32_t in, std::int32_t out) {
    f = {address, in, out};
  };
  if (!line.empty() && ReadUsualLinkLine(line.data(), end, take) == end) return f;
  const std::string_view address_text = NthWord(1, line, kBlankComma);
  std::string_view parts[4];
  const int part_count = FirstWords(address_text, kAddressDelims, parts, 4);
  f.address = {WordValue(parts, part_count, 1), WordValue(parts, part_count, 2),
               WordValue(parts, part_count, 3), WordValue(parts, part_count, 4)};
  std::string_view words[8];
  const int found = FirstWords(line, kBlankCommaSlash, words, 8);
  f.bytes_in = WordValue(words, found, 7);
  f.bytes_out = WordValue(words, found, 8);
  return f;
}

TossTime ReadTossTime(std::string_view line) {
  TossTime t;
  if (ReadUsualTossTime(line, t)) return t;
  return TossTimeByWords(line);
}

}  // namespace tolvex
