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
// Each block read is cut at its first 0x1A, and the positions of all its CR
// and LF bytes are listed in one vectorised pass; handing out a line is then
// a step along that list.
//
// With read-ahead (for regular files, whose reads never wait for a writer) a
// second thread reads and lists the next block into a spare buffer while this
// one's lines are handed out; the buffers change hands in Fill, where views
// into the old buffer end anyway. Lines and their order are the same either
// way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
  explicit LineReader(int fd, std::size_t buffer_size = kDefaultBufferSize,
                      bool read_ahead = false);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// True when no line is left: the data is used up or 0x1A is next.
  bool AtEnd() {
    if (pos_ < block_.size && !skip_lf_) return false;
    return AtEndSlow();
  }

  /// The next line without its line end, at most kMaxText bytes.
  std::string_view ReadLine() {
    if (pos_ < block_.size && !skip_lf_) {
      const std::size_t stop = NextLineEnd();
      if (stop != block_.size) {
        const std::size_t start = pos_;
        ConsumeLineEnd(stop);
        return std::string_view(block_.data.get() + start, std::min(stop - start, kMaxText));
      }
    }
    return ReadLineSlow();
  }

  /// A block of the file with the positions of its CR and LF bytes.
  struct Block {
    explicit Block(std::size_t capacity);
    std::unique_ptr<char[]> data;
    std::unique_ptr<std::uint32_t[]> ends;  // Ascending positions of CR and LF.
    std::size_t size = 0;                   // Valid bytes, cut before any 0x1A.
    std::size_t end_count = 0;
    bool last = false;  // Nothing follows: the end, a read error, or 0x1A.
  };

 private:
  class ReadAhead;

  bool AtEndSlow();
  std::string_view ReadLineSlow();
  /// Reads the next block when the buffer is used up. False at the end.
  bool Fill();

  /// The position of the first CR or LF at pos_ or later, or block_.size.
  std::size_t NextLineEnd() {
    while (end_index_ < block_.end_count && block_.ends[end_index_] < pos_) ++end_index_;
    return end_index_ < block_.end_count ? block_.ends[end_index_] : block_.size;
  }

  /// Consumes the CR or LF at `end_pos`, the line end NextLineEnd gave, and
  /// an LF that follows a CR; both are passed in block_.ends as well.
  void ConsumeLineEnd(std::size_t end_pos) {
    const char c = block_.data[end_pos];
    pos_ = end_pos + 1;
    ++end_index_;
    if (c == '\r') {
      if (pos_ < block_.size) {
        if (block_.data[pos_] == '\n') {
          ++pos_;
          ++end_index_;
        }
      } else {
        // Looking further would refill the buffer under the line just found.
        skip_lf_ = true;
      }
    }
  }
  void AppendToScratch(std::size_t from, std::size_t to);

  int fd_;
  std::size_t capacity_;
  Block block_;                            // The block whose lines are handed out.
  std::unique_ptr<ReadAhead> read_ahead_;  // Absent: Fill reads itself.
  std::size_t pos_ = 0;        // Next unread byte of the block.
  std::size_t end_index_ = 0;  // Where NextLineEnd goes on in block_.ends.
  bool eof_ = false;           // The block in hand is the last one.
  bool skip_lf_ = false;       // A CR ended the last block: an LF next belongs to it.
  char scratch_[kMaxText];
  std::size_t scratch_size_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_TEXT_LINE_READER_H_
