#include "testing/reference_match.h"

namespace tolvex::testing {
namespace {

// Whether mask[m..] covers text[t..] whole; the mask is normalised.
bool Covers(std::string_view text, std::size_t t, std::string_view mask, std::size_t m) {
  while (m < mask.size()) {
    const char c = mask[m];
    if (c == '*') {
      // A "*" at the end covers whatever is left.
      if (m + 1 == mask.size()) return true;
      // The "*" covering nothing leaves the longest final part; then it
      // covers one character more each time.
      for (std::size_t rest = t; rest <= text.size(); ++rest) {
        if (Covers(text, rest, mask, m + 1)) return true;
      }
      return false;
    }
    if (t == text.size()) return false;
    if (c != '?' && c != text[t]) return false;
    ++m;
    ++t;
  }
  return t == text.size();
}

}  // namespace

std::string ReferenceNormalizeMask(std::string_view mask) {
  std::string result(mask);
  for (bool changed = true; changed;) {
    changed = false;
    std::string next;
    std::size_t i = 0;
    while (i < result.size()) {
      const char c = result[i];
      const char following = i + 1 < result.size() ? result[i + 1] : '\0';
      const bool has_following = i + 1 < result.size();
      if (has_following && c == '?' && following == '*') {
        // "?*": the "?" goes.
        ++i;
        changed = true;
      } else if (has_following && c == '*' && following == '?') {
        // "*?": the "?" goes.
        next.push_back('*');
        i += 2;
        changed = true;
      } else if (has_following && c == '*' && following == '*') {
        // "**": one "*" goes.
        ++i;
        changed = true;
      } else {
        next.push_back(c);
        ++i;
      }
    }
    result = next;
  }
  return result;
}

bool ReferenceMatchMask(std::string_view text, std::string_view mask) {
  if (mask.find_first_of("*?") == std::string_view::npos) return text == mask;
  const std::string normalised = ReferenceNormalizeMask(mask);
  return Covers(text, 0, normalised, 0);
}

}  // namespace tolvex::testing
