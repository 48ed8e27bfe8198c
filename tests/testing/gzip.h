#ifndef TOLVEX_TESTS_TESTING_GZIP_H_
#define TOLVEX_TESTS_TESTING_GZIP_H_

// Gzip streams for tests, made with zlib as gzip(1) makes them, and a plain
// reference inflate to compare a reader against.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::testing {

/// `text` as one gzip member, compressed at `level` (1 fastest, 9 best).
std::string Gzip(std::string_view text, int level = 6);

/// Everything zlib inflates from the gzip members in `bytes`, read in one
/// go, up to the first break (damage, or the end inside a member) or the
/// first bytes after a member that do not start another.
struct Inflated {
  std::string text;
  bool whole = false;  // Every member ended cleanly: no break.
};
Inflated InflateAll(std::string_view bytes);

/// Deterministic bytes of `size` that compress poorly, so that a small log
/// still makes a large gzip file.
std::string NoiseText(std::size_t size, std::uint32_t seed);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_GZIP_H_
