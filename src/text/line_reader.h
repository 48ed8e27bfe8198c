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

#include <cstddef>
#include <memory>
#include <string_view>

#include "text/text.h"

namespace tolvex {

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 61440;

  /// Reads `fd`, which the caller keeps open and closes.
  explicit LineReader(int fd, std::size_t buffer_size = kDefaultBufferSize);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// True when no line is left: the data is used up or 0x1A is next.
  bool AtEnd();
  /// The next line without its line end, at most kMaxText bytes.
  std::string_view ReadLine();

 private:
  /// Reads the next block when the buffer is used up. False at the end.
  bool Fill();
  /// Consumes the line end at `end_pos` (CR, LF or 0x1A).
  void ConsumeLineEnd(std::size_t end_pos);
  void AppendToScratch(std::size_t from, std::size_t to);

  int fd_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t pos_ = 0;  // Next unread byte of buffer_.
  std::size_t end_ = 0;  // One past the last valid byte of buffer_.
  bool eof_ = false;     // The descriptor gave its end (or an error).
  bool ended_ = false;   // 0x1A was met: nothing after it is read.
  bool skip_lf_ = false; // A CR ended the last block: an LF next belongs to it.
  char scratch_[kMaxText];
  std::size_t scratch_size_ = 0;
};

/// The first CR, LF or 0x1A in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end);

}  // namespace tolvex

#endif  // TOLVEX_TEXT_LINE_READER_H_
