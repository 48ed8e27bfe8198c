/*
 * Compares two byte strings whole and, if they differ, finds the first differing offset and
 * renders a window of each around it. Both windows start at the same offset and agree up to it, so
 * their markers line up.
 */
#include "testing/same_bytes.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tolvex::testing {
namespace {

constexpr std::size_t kContext = 40;

// Bytes around `at`, escaped so that line ends and control bytes show.
std::string Around(std::string_view bytes, std::size_t at) {
  // Compared before subtracting, as an unsigned difference would wrap near the start.
  const std::size_t begin = at > kContext ? at - kContext : 0;
  const std::size_t end = std::min(bytes.size(), at + kContext);
  std::string shown = begin > 0 ? "..." : "";
  for (std::size_t i = begin; i < end; ++i) {
    if (i == at) shown += "[>]";
    // Where char is signed, a byte such as 0xE9 would otherwise be negative and print as more than
    // two hex digits.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  // When one text is a prefix of the other, the loop never reaches `at` in the shorter: "ab"
  // against "abc" shows ab[>]<end> and ab[>]c.
  if (at >= bytes.size()) shown += "[>]<end>";
  if (end < bytes.size()) shown += "...";
  return shown;
}

}  // namespace

::testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto mismatch =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  const auto at = static_cast<std::size_t>(mismatch.first - actual.begin());
  return ::testing::AssertionFailure()
         << "actual " << actual.size() << " bytes, expected " << expected.size()
         << "; first difference at byte " << at << "\n  actual:   " << Around(actual, at)
         << "\n  expected: " << Around(expected, at);
}

}  // namespace tolvex::testing
