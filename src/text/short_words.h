#ifndef TOLVEX_TEXT_SHORT_WORDS_H_
#define TOLVEX_TEXT_SHORT_WORDS_H_

// FirstWords for the short statistics lines of a log, without a branch per
// byte: the delimiter bytes of a text of at most 64 bytes become one bit mask
// (sixteen bytes per compare), and the words are read off the mask. Gives
// exactly what FirstWords gives, to which longer texts go.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/cpu.h"
#include "text/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex {

#if defined(__SSE2__)
/// The words of `text` (1 to 64 bytes), whose bytes are readable at `bytes`
/// with 64 bytes readable in all.
template <char D1, char D2, char D3>
int ShortWordsAt(const char* bytes, std::string_view text, std::string_view* words, int max_words) {
  const std::size_t n = text.size();
  const __m128i d1 = _mm_set1_epi8(D1);
  const __m128i d2 = _mm_set1_epi8(D2);
  const __m128i d3 = _mm_set1_epi8(D3);
  std::uint64_t delim_mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d1), _mm_cmpeq_epi8(v, d2)),
                                      _mm_cmpeq_epi8(v, d3));
    delim_mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hits)))
                  << (16 * i);
  }
  const std::uint64_t valid = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const std::uint64_t in_word = ~delim_mask & valid;
  std::uint64_t starts = in_word & ~(in_word << 1);
  int found = 0;
  while (starts != 0 && found < max_words) {
    const int start = __builtin_ctzll(starts);
    // The word runs to the next zero bit of in_word; above bit 63 all are zero.
    const std::uint64_t rest = ~(in_word >> start);
    const int length = rest == 0 ? 64 - start : __builtin_ctzll(rest);
    words[found++] = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    starts &= starts - 1;
  }
  return found;
}
#endif

/// FirstWords for a text after which at least 64 bytes are readable
/// (whatever they hold), as the log reader's lines are: read in place.
/// Delimiters: up to three bytes, given again as `delims` for long texts.
template <char D1, char D2, char D3>
struct PaddedShortWords {
  using Fn = int (*)(std::string_view text, const CharSet& delims, std::string_view* words,
                     int max_words);

  static int Plain(std::string_view text, const CharSet& delims, std::string_view* words,
                   int max_words) {
    return FirstWords(text, delims, words, max_words);
  }

#if defined(__SSE2__)
  static int Sse2(std::string_view text, const CharSet& delims, std::string_view* words,
                  int max_words) {
    const std::size_t n = text.size();
    if (n == 0 || n > 64) return FirstWords(text, delims, words, max_words);
    return ShortWordsAt<D1, D2, D3>(text.data(), text, words, max_words);
  }
#endif

  /// Every variant, plainest first.
  static constexpr CpuVariant<Fn> kVariants[] = {
      {CpuLevel::kPlain, "plain", Plain},
#if defined(__SSE2__)
      {CpuLevel::kSse2, "sse2", Sse2},
#endif
  };

  /// The best variant at the level in force.
  static Fn Pick() { return PickVariant(kVariants, ActiveCpuLevel()).fn; }
};

}  // namespace tolvex

#endif  // TOLVEX_TEXT_SHORT_WORDS_H_
