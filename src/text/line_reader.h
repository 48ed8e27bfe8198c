#ifndef TOLVEX_TEXT_LINE_READER_H_
#define TOLVEX_TEXT_LINE_READER_H_

// LineReader reads the lines of a text from a byte source (a file, a pipe)
// in one streaming pass through fixed buffers.
//
// A line ends at CR, CR LF or a bare LF; the byte 0x1A ends the file as the
// physical end does, and a read error counts as the end too. Of a longer line
// only its first kMaxText bytes are handed out; the rest up to the line end
// is skipped. A read at the end gives the empty line.
//
// A line is handed out as a view into the reader's buffer, so nothing is
// allocated per line. The view stays valid until the next call of AtEnd or
// ReadLine.
//
// Each block read is split into its lines in one vectorised pass that also
// stops at 0x1A; handing out a line is then a step along that list. The head
// of a line that runs past the end of a block is copied in front of the next
// block, so every line lies whole in one buffer. A block has a line slot per
// 32 bytes; a text denser with lines is handed out in smaller blocks.
//
// A LineMarker may work on each block's lines before they are handed out,
// giving each a 64-bit mark (the scan marks lines with their date-time
// stamps). With read-ahead (for regular files, whose reads never wait for a
// writer) a second thread reads and splits the next blocks while this one's
// lines are handed out; marking a block falls to whichever thread comes to it
// first. Lines, marks and their order are the same either way.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "base/file_system.h"
#include "text/text.h"

namespace tolvex {

/// The first CR, LF or 0x1A in [p, end), or end.
const char* FindLineEnd(const char* p, const char* end);
/// The first CR or LF in [p, end), or end.
const char* FindCrOrLf(const char* p, const char* end);

/// The lines of a block: line i is [base + begins[i], base + ends[i]),
/// already cut to kMaxText bytes.
struct LineSpans {
  const char* base;
  const std::uint32_t* begins;
  const std::uint32_t* ends;
  std::size_t count;
};

/// Fills marks[i] for each line of a block, from the line alone. With
/// read-ahead each thread calls its own copy, for some of the blocks, in no
/// set order; a marker keeps any state of its own by value.
using LineMarker = std::function<void(const LineSpans& lines, std::uint64_t* marks)>;

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 61440;

  /// Bytes readable past the end of every line handed out, whatever they
  /// hold, so that a short line may be read with whole vector loads.
  static constexpr std::size_t kPadding = 72;
  /// Bytes of a block's storage beyond its data: a buffer size of 2 MiB less
  /// these fills whole 2 MiB pages.
  static constexpr std::size_t kStorageOverhead = 384;
  /// How far ahead of a line handed out its block is fetched into the cache.
  static constexpr std::size_t kPrefetchAhead = 512;

  /// Reads `source`, which the caller keeps. With read-ahead the reading
  /// thread starts at the first read and is the only one to read `source`.
  explicit LineReader(ByteSource& source, std::size_t buffer_size = kDefaultBufferSize,
                      bool read_ahead = false);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// Sets the marker; only before the first call of AtEnd or ReadLine.
  void SetMarker(LineMarker marker);

  /// True when no line is left: the data is used up or 0x1A is next.
  bool AtEnd() {
    if (index_ < block_->count) return false;
    return AtEndSlow();
  }

  /// The next line without its line end, at most kMaxText bytes.
  std::string_view ReadLine() {
    if (index_ < block_->count) {
      const std::size_t i = index_++;
      const std::uint32_t begin = block_->begins[i];
      const char* line = block_->storage.get() + begin;
      // The block was filled on another core: fetch the bytes a few lines
      // ahead into this one's cache while this line is worked on, also when
      // it is passed by unread. (The address may lie past the block; a
      // prefetch is only a hint and never faults.)
      __builtin_prefetch(
          reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(line) + kPrefetchAhead));
      return std::string_view(line, block_->ends[i] - begin);
    }
    return ReadLineSlow();
  }

  /// The marker's mark of the line ReadLine gave last; only with a marker,
  /// and only after a ReadLine that gave a line.
  std::uint64_t LineMark() const { return block_->marks[index_ - 1]; }

  struct FreeStorage {
    void operator()(char* p) const;
  };

  /// A block of the file split into lines. Its storage holds room in front
  /// for the head of a line begun in the block before.
  struct Block {
    Block(std::size_t capacity, bool with_marks);
    std::unique_ptr<char[], FreeStorage> storage;
    std::unique_ptr<std::uint32_t[]> begins;  // Positions in storage.
    std::unique_ptr<std::uint32_t[]> ends;
    std::unique_ptr<std::uint64_t[]> marks;  // Only with a marker.
    std::size_t count = 0;                   // Lines to hand out.
    bool last = false;                       // Nothing follows: the end, a read error, or 0x1A.
    enum class Marking { kUnmarked, kMarking, kMarked };
    Marking marking = Marking::kMarked;  // Between threads: under their lock.
  };

  class Filler;

 private:
  class ReadAhead;

  bool AtEndSlow();
  std::string_view ReadLineSlow();
  /// Takes the next block when this one's lines are used up. False at the end.
  bool NextBlock();

  std::size_t capacity_;
  bool want_read_ahead_;
  std::unique_ptr<Filler> filler_;
  std::unique_ptr<Block> start_block_;     // Empty: what the reader starts from.
  std::unique_ptr<Block> own_block_;       // The block filled in this thread.
  LineMarker own_marker_;                  // Marks own_block_.
  std::unique_ptr<ReadAhead> read_ahead_;  // Absent: blocks are filled here.
  Block* block_;                           // The block whose lines are handed out.
  std::size_t index_ = 0;                  // The next line of block_.
};

}  // namespace tolvex

#endif  // TOLVEX_TEXT_LINE_READER_H_
