#ifndef TOLVEX_TESTS_TESTING_COMPRESSED_H_
#define TOLVEX_TESTS_TESTING_COMPRESSED_H_

// Compressed streams for tests in each format a rotated log comes in, made
// with the format's library as its command-line tool makes them, and a plain
// reference decompression to compare a reader against.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/decompressing_source.h"

namespace tolvex::testing {

enum class Compression { kGzip, kXz, kZstd, kBzip2 };

/// "gzip", "xz", "zstd", "bzip2".
const char* NameOf(Compression compression);

/// The format the program reads it as.
const CompressedFormat& FormatOf(Compression compression);

/// The presets of the tools: gzip -1, -6, -9; xz -0, -6, -6e; zstd -1, -3,
/// -19; bzip2 -1, -9, -9.
enum class Effort { kFastest, kDefault, kBest };

/// `text` as one stream, with the check the tool writes (zstd's check sum
/// too).
std::string Compress(Compression compression, std::string_view text,
                     Effort effort = Effort::kDefault);

/// Everything the library decompresses from the streams in `bytes`, given all
/// of them at once, up to the first break (damage, or the end inside a
/// stream) or the first bytes after a stream that do not start another (xz:
/// after zero bytes of padding). No more than `limit` bytes of text are
/// decompressed: more than that is `over_limit` (and not whole).
struct Decompressed {
  std::string text;
  bool whole = false;  // Every stream ended cleanly: no break.
  bool over_limit = false;
};
Decompressed DecompressAll(Compression compression, std::string_view bytes,
                           std::size_t limit = SIZE_MAX);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_COMPRESSED_H_
