#ifndef TOLVEX_TEXT_LINE_READER_H_
#define TOLVEX_TEXT_LINE_READER_H_

// LineReader reads the lines of a text file from a file descriptor in one
// streaming pass through a fixed buffer.
//
// A line ends at CR, CR LF or a bare LF; the byte 0x1A ends the file as the
// physical end does, and a read error counts as the end too. Of a longer line
// only its first kMaxText bytes are handed out; the rest up to the line end
// is skipped. A read at the end gives the empty line.
//
// A line is handed out as a view into the reader's buffer (or into a small
// scratch area when it straddles two reads), so nothing is allocated per line.
// The view stays valid until the next call of AtEnd or ReadLine.
//
// Each block read is searched once for 0x1A, and the valid data is cut there;
// the search for line ends then only looks for CR and LF.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>

#include "text/text.h"

namespace tolvex {

/// The first CR, LF or 0x1A in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end);
/// The first CR or LF in [p, end), or end.
const char* FindCrOrLf(const char* p, const char* end);

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 61440;

  /// Reads `fd`, which the caller keeps open and closes.
  explicit LineReader(int fd, std::size_t buffer_size = kDefaultBufferSize);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// True when no line is left: the data is used up or 0x1A is next.
  bool AtEnd() {
    if (pos_ < end_ && !skip_lf_) return false;
    return AtEndSlow();
  }

  /// The next line without its line end, at most kMaxText bytes.
  std::string_view ReadLine() {
    if (pos_ < end_ && !skip_lf_) {
      const char* base = buffer_.get();
      const char* found = FindCrOrLf(base + pos_, base + end_);
      if (found != base + end_) {
        const std::size_t start = pos_;
        const auto stop = static_cast<std::size_t>(found - base);
        ConsumeLineEnd(stop);
        return std::string_view(base + start, std::min(stop - start, kMaxText));
      }
    }
    return ReadLineSlow();
  }

 private:
  bool AtEndSlow();
  std::string_view ReadLineSlow();
  /// Reads the next block when the buffer is used up. False at the end.
  bool Fill();
  /// Consumes the CR or LF at `end_pos`, and an LF that follows a CR.
  void ConsumeLineEnd(std::size_t end_pos) {
    const char c = buffer_[end_pos];
    pos_ = end_pos + 1;
    if (c == '\r') {
      if (pos_ < end_) {
        if (buffer_[pos_] == '\n') ++pos_;
      } else {
        // Looking further would refill the buffer under the line just found.
        skip_lf_ = true;
      }
    }
  }
  void AppendToScratch(std::size_t from, std::size_t to);

  int fd_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;   // Next unread byte of buffer_.
  std::size_t end_ = 0;   // One past the last valid byte of buffer_; never 0x1A.
  bool eof_ = false;      // Nothing more comes: the descriptor's end, an error, or 0x1A.
  bool skip_lf_ = false;  // A CR ended the last block: an LF next belongs to it.
  char scratch_[kMaxText];
  std::size_t scratch_size_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_TEXT_LINE_READER_H_
