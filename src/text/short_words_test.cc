/*
 * Puts random texts to the variants of PaddedShortWords that this machine can run and expects the
 * same words as FirstWords finds. The fixed seed makes a failing trial come back on the next run.
 */
#include "text/short_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {
namespace {

std::vector<std::string> Words(const std::string_view* words, int found) {
  return std::vector<std::string>(words, words + found);
}

// The quick reading against FirstWords, on texts of every length around the
// 64-byte edge, with bytes after the text that must not count.
TEST(PaddedShortWords, EveryVariantEqualsFirstWords) {
  using Words3 = PaddedShortWords<' ', ',', '/'>;
  static constexpr std::string_view kBytes = " ,/,  ab19\x80\xff";
  constexpr CharSet kDelims(" ,/");
  std::mt19937 rng(20000307);
  for (int trial = 0; trial < 20000; ++trial) {
    // Lengths 0 to 71 reach the empty text and those over 64 bytes, which Sse2 hands to
    // FirstWords, as well as its own range.
    const std::size_t length = rng() % 72;
    std::string padded;
    // The 64 extra bytes keep the fixed-size load inside the string even at length 0.
    for (std::size_t i = 0; i < length + 64; ++i) padded += kBytes[rng() % kBytes.size()];
    const std::string_view text = std::string_view(padded).substr(0, length);
    // At most 9, so the arrays of 10 always have room.
    const int max_words = static_cast<int>(rng() % 10);
    std::string_view want[10], in_place[10];
    const int want_found = FirstWords(text, kDelims, want, max_words);
    for (const auto& variant : Words3::kVariants) {
      if (variant.level > MachineCpuLevel()) continue;
      const int in_place_found = variant.fn(text, kDelims, in_place, max_words);
      ASSERT_EQ(Words(in_place, in_place_found), Words(want, want_found))
          << variant.name << " [" << text << "]";
    }
  }
}

}  // namespace
}  // namespace tolvex
