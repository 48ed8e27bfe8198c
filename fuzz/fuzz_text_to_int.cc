// Fuzzes the number and word helpers: TextToInt against a plain reading of
// its rules with 64-bit sums, and NthWord, FirstWords and CountWords against
// one another and against a plain split, on the delimiter sets the program
// uses and on one taken from the input.
//
// Input: the whole input is one text for TextToInt. For the words, its first
// byte (mod 5) says how many of the following bytes form the delimiter set;
// the rest is the text that is split.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace {

using tolvex::CharSet;

constexpr std::size_t kMaxInput = 4096;
// NthWord is called once per word, so its cost grows with the square of
// the text; the program's texts are at most 255 bytes anyway.
constexpr std::size_t kMaxWordsText = 600;

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s; text (%zu bytes):", what, text.size());
  for (const char c : text) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number rules read one by one: blanks, a sign, "$" and hex digits or
// decimal digits up to the end, with the range checked on a 64-bit sum.
std::int32_t ReferenceTextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
    if (i == text.size()) return 0;
  }
  std::int64_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return 0;
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(text[i]);
      if (digit < 0) return 0;
      if (significant > 0 || digit != 0) ++significant;
      if (significant > 8) return 0;
      magnitude = magnitude * 16 + digit;
    }
    // The 32 bits are a signed number: $FFFFFFFF is -1.
    if (magnitude > INT32_MAX) magnitude -= std::int64_t{1} << 32;
  } else {
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return 0;
      magnitude = magnitude * 10 + (text[i] - '0');
      if (magnitude > INT32_MAX) return 0;
    }
  }
  if (negative) magnitude = -magnitude;
  // -$80000000 is $80000000 again, as 32 bits wrap.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude & 0xFFFFFFFF));
}

struct Word {
  std::size_t start;
  std::string_view text;
};

std::vector<Word> SplitWords(std::string_view text, const CharSet& delims) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    if (delims.Has(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && !delims.Has(text[i])) ++i;
    words.push_back({start, text.substr(start, i - start)});
  }
  return words;
}

bool SameView(std::string_view a, const Word& b, std::string_view text) {
  return a.data() == text.data() + b.start && a.size() == b.text.size();
}

void CheckWords(std::string_view text, const CharSet& delims, std::size_t first_words_limit) {
  const std::vector<Word> words = SplitWords(text, delims);
  const int count = static_cast<int>(words.size());
  if (tolvex::CountWords(text, delims) != count) Fail("CountWords differs from the split", text);
  if (!tolvex::NthWord(0, text, delims).empty()) Fail("NthWord(0) is not empty", text);
  for (int n = 1; n <= count; ++n) {
    if (!SameView(tolvex::NthWord(n, text, delims), words[static_cast<std::size_t>(n - 1)], text)) {
      Fail("NthWord differs from the split", text);
    }
  }
  if (!tolvex::NthWord(count + 1, text, delims).empty()) Fail("NthWord past the end", text);

  // FirstWords into an array of exactly the size asked for, so that a write
  // past it is caught; once with room for all, once with a smaller limit.
  for (std::size_t limit : {words.size() + 1, first_words_limit}) {
    std::vector<std::string_view> first(limit);
    const int found = tolvex::FirstWords(text, delims, first.data(), static_cast<int>(limit));
    if (found != std::min(count, static_cast<int>(limit))) Fail("FirstWords count", text);
    for (int i = 0; i < found; ++i) {
      if (!SameView(first[static_cast<std::size_t>(i)], words[static_cast<std::size_t>(i)], text)) {
        Fail("FirstWords differs from NthWord", text);
      }
    }
  }
}

// The delimiter sets of the configuration, the command line and the log.
const CharSet kProgramSets[] = {
    CharSet(" \t"), CharSet("/"),   CharSet(".:"), CharSet(" /:"), CharSet("./:"), CharSet(" "),
    CharSet(" ,"),  CharSet(" ,/"), CharSet(" ."), CharSet(" .s"), CharSet(" K"),  CharSet(" M"),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const std::int32_t value = tolvex::TextToInt(input);
  if (value != ReferenceTextToInt(input)) {
    std::fprintf(stderr, "TextToInt gave %d, the rules give %d\n", value,
                 ReferenceTextToInt(input));
    Fail("TextToInt", input);
  }
  // Written back, every number but the lowest reads as itself.
  const std::string written = tolvex::IntToText(value);
  if (value != INT32_MIN && tolvex::TextToInt(written) != value) {
    Fail("IntToText round trip", input);
  }
  std::string ungrouped;
  for (char c : tolvex::IntToGroupedText(value)) {
    if (c != ',') ungrouped.push_back(c);
  }
  if (ungrouped != written) Fail("IntToGroupedText differs from IntToText", input);

  if (input.empty()) return 0;
  const std::size_t set_size =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 5, input.size() - 1);
  const CharSet own_set(input.substr(1, set_size));
  const std::string_view text = input.substr(1 + set_size).substr(0, kMaxWordsText);
  const std::size_t limit = static_cast<unsigned char>(input[0]) / 5 % 8;
  CheckWords(text, own_set, limit);
  for (const CharSet& set : kProgramSets) CheckWords(text, set, limit);
  // The program reads numbers out of words.
  for (std::string_view word :
       {tolvex::NthWord(1, text, own_set), tolvex::NthWord(2, text, own_set)}) {
    if (tolvex::TextToInt(word) != ReferenceTextToInt(word)) Fail("TextToInt of a word", word);
  }
  return 0;
}
