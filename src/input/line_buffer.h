#ifndef TOLVEX_INPUT_LINE_BUFFER_H_
#define TOLVEX_INPUT_LINE_BUFFER_H_

// LineBuffer: the text of a byte source read in one pass through one
// buffer, and ReadLines, which hands its lines to a handler.
//
// Each fill reads up to `capacity` bytes behind the unfinished last line of
// the fill before, which moves to the front first (its first kMaxText bytes:
// no more of a line is ever wanted). A CR that ends a fill ends its line; an
// LF that begins the next fill is then the rest of that CR LF. The lines are
// views into the buffer, valid until the next fill, with kPadding readable
// bytes after each, whatever they hold.
//
// A read error ends the text as a failure: a line that it cut short, with
// no line end yet, is no line. 0x1A ends the text as its end does.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/file_system.h"
#include "base/text_limit.h"
#include "input/line_ends.h"

namespace tolvex {

class LineBuffer {
 public:
  /// Bytes read at a fill when the program chooses: with the room in front
  /// and behind, a buffer fills whole 2 MiB pages.
  static constexpr std::size_t kDefaultCapacity = (std::size_t{2} << 20) - 384;
  /// Bytes readable past the end of every line, whatever they hold.
  static constexpr std::size_t kPadding = 72;

  /// Reads `source`, which the caller keeps, `capacity` bytes a fill (1 up
  /// to 1 GiB).
  LineBuffer(ByteSource& source, std::size_t capacity);
  ~LineBuffer();
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  /// Moves [rest, end()) (the unfinished line; null for none) to the front
  /// and reads the next bytes after it. False when none came: the text is
  /// over, or a read failed (Failed), and [begin(), end()) is its last line.
  bool Fill(const char* rest);

  /// The bytes of the last fill, from where its first line begins.
  const char* begin() const { return begin_; }
  const char* end() const { return end_; }

  /// Whether a read failed: the lines handed out were not the whole text.
  bool Failed() const { return failed_; }

  /// Bytes read from the source so far.
  std::uint64_t SourceBytesRead() const { return source_bytes_; }

  /// How many bytes of the source lie before the line at `line`, one that
  /// the walk of the last fill handed out.
  std::uint64_t SourceOffsetOf(const char* line) const {
    return line >= fresh_ ? fresh_offset_ + static_cast<std::uint64_t>(line - fresh_)
                          : rest_offset_ + static_cast<std::uint64_t>(line - storage_.get());
  }

  /// Reads on from the source's present place as a new buffer would: for a
  /// buffer that reads one part of a file after another.
  void Restart();

 private:
  ByteSource& source_;
  const std::size_t capacity_;
  std::unique_ptr<char[], void (*)(char*)> storage_;
  const char* begin_;
  const char* end_;
  const char* fresh_;               // Where the bytes read at the last fill begin,
  std::uint64_t fresh_offset_ = 0;  // at this place of the source;
  std::uint64_t rest_offset_ = 0;   // the place of the line moved to the front.
  bool skip_lf_ = false;  // The fill before ended with a CR.
  bool failed_ = false;
  std::uint64_t source_bytes_ = 0;
};

/// How the lines of a text ran out for ReadLines.
enum class LinesEnd {
  kEnd,      // The bytes ran out.
  kMark,     // 0x1A came first.
  kFailed,   // A read failed.
  kStopped,  // The handler said stop.
};

/// Hands every line of `buffer`'s text, in order, to `handler` (see
/// line_ends.h), the last one too where the text does not end with a line
/// end, unless a failed read cut it short.
template <typename Handler>
LinesEnd ReadLines(LineBuffer& buffer, Handler& handler) {
  const char* rest = nullptr;
  for (;;) {
    const bool more = buffer.Fill(rest);
    const LineWalk walk = WalkLines(buffer.begin(), buffer.end(), handler);
    if (walk.stopped) return LinesEnd::kStopped;
    const char* last_end = walk.mark != nullptr ? walk.mark : buffer.end();
    if (walk.mark != nullptr || !more) {
      if (buffer.Failed() && walk.mark == nullptr) return LinesEnd::kFailed;
      const auto size = static_cast<std::size_t>(last_end - walk.rest);
      if (size > 0 && handler(walk.rest, size < kMaxText ? size : kMaxText)) {
        return LinesEnd::kStopped;
      }
      if (walk.mark != nullptr) return LinesEnd::kMark;
      return buffer.Failed() ? LinesEnd::kFailed : LinesEnd::kEnd;
    }
    rest = walk.rest;
  }
}

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LINE_BUFFER_H_
