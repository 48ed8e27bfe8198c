#ifndef TOLVEX_INPUT_LINE_READER_H_
#define TOLVEX_INPUT_LINE_READER_H_

// LineReader hands out the lines of a text from a byte source in one
// streaming pass through fixed blocks (see block_filler.h for how a text is
// cut into blocks and lines).
//
// A line is handed out as a view into a block, so nothing is allocated per
// line; it stays valid until the next call of AtEnd or ReadLine, and at least
// kLinePadding readable bytes follow it. A read at the end gives the empty
// line.
//
// A LineMarker set before the first read works on each block's lines before
// they are handed out, giving each a 64-bit mark (the scan marks lines with
// their date-time stamps). This reader fills and marks its blocks in the
// calling thread; ReadAheadReader (read_ahead.h) fills them in a second one.
// Lines, marks and their order are the same either way.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/file_system.h"
#include "input/block_filler.h"

namespace tolvex {

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 61440;
  /// Bytes readable past the end of every line handed out.
  static constexpr std::size_t kPadding = kLinePadding;
  /// How far ahead of a line handed out its block is fetched into the cache.
  static constexpr std::size_t kPrefetchAhead = 512;

  /// Reads `source`, which the caller keeps, in blocks of `buffer_size`
  /// bytes (1 up to 1 GiB).
  explicit LineReader(ByteSource& source, std::size_t buffer_size = kDefaultBufferSize);
  virtual ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Sets the marker; only before the first call of AtEnd or ReadLine.
  void SetMarker(LineMarker marker);

  /// True when no line is left: the data is used up or 0x1A is next, or a
  /// read failed (see Failed).
  bool AtEnd() {
    if (index_ < block_->count) return false;
    return AtEndSlow();
  }

  /// The next line without its line end, at most kMaxText bytes.
  std::string_view ReadLine() {
    if (index_ < block_->count) {
      const std::size_t i = index_;
      const std::uint32_t begin = block_->begins[i];
      const std::uint32_t end = block_->ends[i];
      if (begin == end) return ReadEmptyLine();
      ++index_;
      const char* line = block_->storage.get() + begin;
      // The block may have been filled on another core: fetch the bytes a
      // few lines ahead into this one's cache while this line is worked on,
      // also when it is passed by unread. (The address may lie past the
      // block; a prefetch is only a hint and never faults.)
      __builtin_prefetch(
          reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(line) + kPrefetchAhead));
      return std::string_view(line, end - begin);
    }
    return ReadLineSlow();
  }

  /// True once AtEnd (or a ReadLine at the end) found that the text ended
  /// because a read failed: the lines handed out were not the whole text. A
  /// reader left before its end never finds out, and need not: the bytes
  /// that failed were never wanted.
  bool Failed() const { return failed_; }

  /// True once AtEnd found that the text ended at 0x1A, before its bytes did.
  bool EndedAtMark() const { return filler_.EndedAtMark(); }

  /// How many bytes of the source lie up to the end of the block of the line
  /// ReadLine gave last: the bytes a reader that stops there has used (0
  /// before the first block).
  std::uint64_t SourceBytesUsed() const { return block_->source_end; }

  /// Reads on from the source's present place as a new reader would (the
  /// marker unset), keeping the block it allocated: for a reader that reads
  /// one part of a file after another. Not for a reader that reads ahead.
  void Restart();

  /// The marker's mark of the line ReadLine gave last; only with a marker,
  /// and only after a ReadLine that gave a line.
  std::uint64_t LineMark() const { return block_->marks[index_ - (empty_left_ == 0 ? 1 : 0)]; }

  /// What the marker left beside the block of the line ReadLine gave last
  /// (see LineMarker); only with a marker.
  const std::uint64_t* MarkerSideWords() const { return block_->side.get(); }

  // The calls below go by the block's entries: a line each, but one for a
  // row of empty lines (see SplitLines).

  /// Entries of the block in hand not yet handed out whole: while there are
  /// any, ReadLine stays in this block, so the views it gave stay valid.
  std::size_t LinesLeftInBlock() const { return block_->count - index_; }

  /// The marks of those entries, in order; only with a marker.
  const std::uint64_t* MarksLeftInBlock() const { return block_->marks.get() + index_; }

  /// Passes the next `n` entries by unread, at most LinesLeftInBlock(); of a
  /// row of empty lines partly handed out, the rest.
  void PassBy(std::size_t n) {
    index_ += n;
    if (n != 0) empty_left_ = 0;
  }

 protected:
  /// Gives back `used` (null at the first call) and gives the next block of
  /// the text, its lines marked when there is a marker.
  virtual Block* Exchange(Block* used);

  BlockFiller& filler() { return filler_; }
  const LineMarker& marker() const { return marker_; }

 private:
  bool AtEndSlow();
  std::string_view ReadLineSlow();
  std::string_view ReadEmptyLine();

  BlockFiller filler_;
  LineMarker marker_;
  bool started_ = false;              // A block has been asked for.
  std::unique_ptr<Block> own_block_;  // The block Exchange fills here.
  Block start_block_{0, false};       // Empty: what the reader starts from.
  Block* block_ = &start_block_;      // The block whose lines are handed out.
  std::size_t index_ = 0;             // The next entry of block_.
  std::size_t empty_left_ = 0;        // Lines of a row at index_ still to hand out after this one.
  bool failed_ = false;               // The end was a failed read.
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LINE_READER_H_
