#ifndef TOLVEX_INPUT_BLOCK_FILLER_H_
#define TOLVEX_INPUT_BLOCK_FILLER_H_

// Blocks of a text split into lines, and the BlockFiller that reads a byte
// source into them.
//
// A block holds up to `capacity` bytes of the text read at once, with room in
// front for the head of a line begun in the block before (so that every line
// lies whole in one block) and readable room behind (so that a short line
// may be read with whole vector loads). Beside the bytes it lists its lines,
// found in one vectorised pass that also stops at 0x1A, and optionally a
// 64-bit mark per entry (see LineMarker); empty lines in a row share an
// entry. A block has an entry slot per 32 bytes of data; a text denser with
// lines is handed out in smaller blocks, so that memory stays bounded
// whatever the text.
//
// A line ends at CR, CR LF or a bare LF; 0x1A ends the text as the physical
// end does. A read error ends the text too, but as a failure: the block that
// meets it says so, and a line cut short by it is not listed. Of a longer
// line only its first kMaxText bytes are listed; the rest up to the line end
// is skipped.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/file_system.h"
#include "base/text_limit.h"

namespace tolvex {

/// The lines of a block: entry i is the line [base + begins[i], base +
/// ends[i]), already cut to kMaxText bytes, or, when empty, a row of empty
/// lines (see SplitLines).
struct LineSpans {
  const char* base;
  const std::uint32_t* begins;
  const std::uint32_t* ends;
  std::size_t count;
};

/// Words a marker may fill beside a block's marks, for the block's reader:
/// what it worked out of some lines, found through their marks.
struct MarkerSide {
  std::uint64_t* words;
  std::size_t size;  // Words.
};

/// Fills marks[i] for each entry of a block, from its line alone (a row of
/// empty lines is marked once, as an empty line), and as much of `side` as
/// it likes. With read-ahead each thread calls its own copy, for some of the
/// blocks, in no set order; a marker keeps any state of its own by value.
using LineMarker =
    std::function<void(const LineSpans& lines, std::uint64_t* marks, MarkerSide side)>;

/// Bytes readable past the end of every line of a block, whatever they hold.
inline constexpr std::size_t kLinePadding = 72;
/// Bytes of a block's storage beyond its data: a capacity of 2 MiB less
/// these fills whole 2 MiB pages.
inline constexpr std::size_t kBlockOverhead = 384;

struct Block {
  Block(std::size_t capacity, bool with_marks);
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  LineSpans Lines() const { return {storage.get(), begins.get(), ends.get(), count}; }

  struct FreeStorage {
    void operator()(char* p) const;
  };
  std::unique_ptr<char[], FreeStorage> storage;
  std::unique_ptr<std::uint32_t[]> begins;  // Positions in storage.
  std::unique_ptr<std::uint32_t[]> ends;
  std::unique_ptr<std::uint64_t[]> marks;  // Only with a marker.
  std::unique_ptr<std::uint64_t[]> side;   // Only with a marker.
  std::size_t side_size = 0;               // Words of side: SideWords(capacity).
  std::size_t count = 0;                   // Lines to hand out.
  bool last = false;                       // Nothing follows: the end, a read error, or 0x1A.
  bool failed = false;                     // Last, because a read failed.
  std::uint64_t source_end = 0;            // Bytes read from the source when it was filled.
};

/// Words of a block's marker side: one per 32 bytes of data.
inline std::size_t SideWords(std::size_t capacity) { return capacity / 32; }

/// Marks the lines of `block` with `marker`, if there is one, and gives it
/// the block's side when `with_side`.
void MarkLines(Block& block, LineMarker& marker, bool with_side = true);

/// Reads a byte source block by block and splits each into lines. The head
/// of a line that runs past a block is carried in front of the next. One
/// thread at a time may fill; the blocks it fills are then the caller's.
class BlockFiller {
 public:
  /// Blocks of `capacity` bytes of data (1 up to 1 GiB) from `source`,
  /// which the caller keeps.
  BlockFiller(ByteSource& source, std::size_t capacity);
  ~BlockFiller();
  BlockFiller(const BlockFiller&) = delete;
  BlockFiller& operator=(const BlockFiller&) = delete;

  std::size_t capacity() const { return capacity_; }

  /// A block this filler can fill, with room for marks when `with_marks`.
  std::unique_ptr<Block> NewBlock(bool with_marks) const;

  /// Fills `block` with the next lines, not yet marked; after the last
  /// block, with none (and `last` set, and `failed` when a read failed).
  void Fill(Block& block);

  /// Whether the text ended at 0x1A, before its bytes did.
  bool EndedAtMark() const { return ended_at_mark_; }

  /// Starts again from the source's present place, as a new filler would,
  /// keeping what it allocated.
  void Restart();

 private:
  ByteSource& source_;
  const std::size_t capacity_;
  const std::size_t max_lines_;
  std::size_t chunk_;  // Bytes to take into the next block.
  // Data read but not yet split: rest_[rest_begin_, rest_end_).
  std::unique_ptr<char[]> rest_;
  std::size_t rest_begin_ = 0;
  std::size_t rest_end_ = 0;
  char carry_[kMaxText];  // The head of a line begun in an earlier block.
  std::size_t carry_size_ = 0;
  bool skip_lf_ = false;  // The block before ended with CR.
  bool done_ = false;     // The last block has been filled.
  bool failed_ = false;   // A read failed: the text ends there.
  bool ended_at_mark_ = false;
  std::uint64_t source_bytes_ = 0;  // Read from the source since the start.
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_BLOCK_FILLER_H_
