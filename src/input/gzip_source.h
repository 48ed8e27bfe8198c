#ifndef TOLVEX_INPUT_GZIP_SOURCE_H_
#define TOLVEX_INPUT_GZIP_SOURCE_H_

// The gzip format (zlib): GzipSource inflates a gzip-compressed byte source,
// so that a rotated and compressed log ("tosser.log.1.gz", as logrotate
// leaves it) is read line by line like the plain one, without unpacking it
// first.

#include <string_view>

#include "base/file_system.h"
#include "input/decompressing_source.h"

namespace tolvex {

/// The two bytes every gzip member starts with.
inline constexpr std::string_view kGzipMagic = "\x1f\x8b";

/// Gzip members, inflated by zlib.
const CompressedFormat& GzipFormat();

/// The text inflated from the gzip stream that another source gives, as
/// DecompressingSource reads it: members that follow one another (what
/// `cat a.gz b.gz` makes) are read through, as zcat reads them, and a broken
/// stream gives its whole lines and then an error.
class GzipSource : public DecompressingSource {
 public:
  /// Reads `compressed`, which the caller keeps. `head` holds the first bytes
  /// of the stream when they have already been taken from `compressed` (to
  /// look for the magic); they are inflated before anything read after them.
  explicit GzipSource(ByteSource& compressed, std::string_view head = {})
      : DecompressingSource(compressed, GzipFormat(), head) {}
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_GZIP_SOURCE_H_
