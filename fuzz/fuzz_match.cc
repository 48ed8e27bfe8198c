// Fuzzes MatchMask against slow matchers that follow the matching rules
// step by step: normalise the mask, then at each "*" try the final parts of
// the text from the longest to the shortest.
//
// Input: the text, a line feed, the mask (neither holds a line feed in the
// program: both come from lines). Each is cut at 255 bytes like every text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "filters/masks.h"
#include "text/text.h"

#ifdef TOLVEX_FUZZ_HAVE_REFERENCE_MATCH
#include "fuzz_support.h"
#include "testing/reference_match.h"
#endif

namespace {

constexpr std::size_t kMaxInput = 4096;

bool IsWild(char c) { return c == '*' || c == '?'; }

// Runs of wildcards that hold a "*" become that "*".
std::string PlainNormalize(std::string_view mask) {
  std::string out;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (!IsWild(mask[i])) {
      out.push_back(mask[i]);
      continue;
    }
    std::size_t end = i;
    while (end < mask.size() && IsWild(mask[end])) ++end;
    const std::string_view run = mask.substr(i, end - i);
    if (run.find('*') != std::string_view::npos) {
      out.push_back('*');
    } else {
      out.append(run);
    }
    i = end - 1;
  }
  return out;
}

// The recursive matcher of the rules. Whether mask[m..] covers text[t..]
// depends on (t, m) alone, so a failure is remembered and never tried again;
// that keeps masks with many "*" fast without changing any answer.
class MemoMatcher {
 public:
  MemoMatcher(std::string_view text, std::string_view mask)
      : text_(text), mask_(mask), failed_((text.size() + 1) * (mask.size() + 1), 0) {}

  bool Covers(std::size_t t, std::size_t m) {
    const std::size_t cell = t * (mask_.size() + 1) + m;
    if (failed_[cell] != 0) return false;
    const bool result = CoversUncached(t, m);
    if (!result) failed_[cell] = 1;
    return result;
  }

 private:
  bool CoversUncached(std::size_t t, std::size_t m) {
    if (m == mask_.size()) return t == text_.size();
    if (mask_[m] == '*') {
      if (m + 1 == mask_.size()) return true;
      // The longest final part first: the "*" covering nothing.
      for (std::size_t rest = t; rest <= text_.size(); ++rest) {
        if (Covers(rest, m + 1)) return true;
      }
      return false;
    }
    if (t == text_.size()) return false;
    if (mask_[m] != '?' && mask_[m] != text_[t]) return false;
    return Covers(t + 1, m + 1);
  }

  std::string_view text_;
  std::string_view mask_;
  std::vector<char> failed_;  // 1 where (t, m) is known not to cover.
};

bool PlainMatch(std::string_view text, std::string_view mask) {
  if (mask.find_first_of("*?") == std::string_view::npos) return text == mask;
  const std::string normalized = PlainNormalize(mask);
  return MemoMatcher(text, normalized).Covers(0, 0);
}

using ::tolvex::fuzzing::PrintBytes;

[[noreturn]] void Disagree(const char* what, std::string_view text, std::string_view mask) {
  std::fprintf(stderr, "%s\n", what);
  PrintBytes("text", text);
  PrintBytes("mask", mask);
  std::abort();
}

#ifdef TOLVEX_FUZZ_HAVE_REFERENCE_MATCH
// The unmemoised reference tries up to (text length + 1) ^ stars ways; it is
// asked only when that stays small.
bool ReferenceIsCheap(std::string_view text, std::string_view normalized) {
  double ways = 1;
  for (char c : normalized) {
    if (c == '*') ways *= static_cast<double>(text.size() + 1);
    if (ways > 200000) return false;
  }
  return true;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view text = tolvex::CutText(input.substr(0, newline));
  const std::string_view mask = newline == std::string_view::npos
                                    ? std::string_view()
                                    : tolvex::CutText(input.substr(newline + 1));

  const std::string normalized = tolvex::NormalizeMask(mask);
  if (normalized != PlainNormalize(mask)) {
    Disagree("NormalizeMask differs (its result shown as text)", normalized, mask);
  }
  const bool matched = tolvex::MatchMask(text, mask);
  if (matched != PlainMatch(text, mask)) {
    Disagree(matched ? "MatchMask matched, the rules say no match"
                     : "MatchMask did not match, the rules say match",
             text, mask);
  }
  // A normalised mask matches the same texts as the mask it came from.
  if (mask.find_first_of("*?") != std::string_view::npos &&
      tolvex::MatchMask(text, normalized) != matched) {
    Disagree("MatchMask changes with a normalised mask", text, mask);
  }
#ifdef TOLVEX_FUZZ_HAVE_REFERENCE_MATCH
  if (normalized != tolvex::testing::ReferenceNormalizeMask(mask)) {
    Disagree("NormalizeMask differs from ReferenceNormalizeMask (its result shown as text)",
             normalized, mask);
  }
  if (ReferenceIsCheap(text, normalized) &&
      matched != tolvex::testing::ReferenceMatchMask(text, mask)) {
    Disagree(matched ? "MatchMask matched, ReferenceMatchMask did not"
                     : "ReferenceMatchMask matched, MatchMask did not",
             text, mask);
  }
#endif
  return 0;
}
