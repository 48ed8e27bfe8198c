#ifndef TOLVEX_INPUT_GZIP_SOURCE_H_
#define TOLVEX_INPUT_GZIP_SOURCE_H_

// GzipSource inflates a gzip-compressed byte source, so that a rotated and
// compressed log ("tosser.log.1.gz", as logrotate leaves it) is read line by
// line like the plain one, without unpacking it first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/file_system.h"

namespace tolvex {

/// The two bytes every gzip member starts with.
inline constexpr std::string_view kGzipMagic = "\x1f\x8b";

/// The text inflated from the gzip stream that another source gives.
///
/// Members that follow one another (what `cat a.gz b.gz` makes) are read
/// through, as zcat reads them; bytes after a member that do not start
/// another one are left unread, as trailing zeros or garbage.
///
/// A stream that breaks (bad compressed data, a wrong check sum or length, a
/// bad header, a cut-off end or a read error) fails: the text runs to its
/// last whole line before the break, and the read after it gives an error.
/// A line cut short there could hold a number cut short, so it is never
/// handed out: bytes after the last line end are held back until the next
/// line end, or until the stream has ended cleanly. A line that already has
/// kMaxText bytes counts as whole, since readers keep no more of a line than
/// that, so at most kMaxText bytes are ever held back.
class GzipSource : public ByteSource {
 public:
  /// Reads `compressed`, which the caller keeps. `head` holds the first bytes
  /// of the stream when they have already been taken from `compressed` (to
  /// look for the magic); they are inflated before anything read after them.
  explicit GzipSource(ByteSource& compressed, std::string_view head = {});
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  /// Fills `buffer` as far as the text goes; 0 at its end, negative once the
  /// whole lines before a break have been given.
  std::int64_t Read(char* buffer, std::size_t size) override;

 private:
  class Inflater;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_GZIP_SOURCE_H_
