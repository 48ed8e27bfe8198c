#include "input/block_filler.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "input/line_split.h"

namespace tolvex {
namespace {

// Room in front of a block's data for the head of a line begun in the block
// before, and behind it for the vectorised split to load past the data.
constexpr std::size_t kHeadroom = 256;
constexpr std::size_t kTailroom = kBlockOverhead - kHeadroom;
// Line slots of a block: one per 32 bytes of data on average, so that a text
// of nothing but line ends takes no more memory than a usual one; a block
// with more lines is handed out in parts. Beyond them, the slots the split
// may write ahead and the last line of the text, which has no line end.
constexpr std::size_t kBytesPerLineSlot = 32;
constexpr std::size_t kSpareLines = kSplitSlack + 1;
// The least a dense text is taken in at a time.
constexpr std::size_t kMinChunk = 4096;
// Storage from this size on is laid out in 2 MiB pages where the system
// offers them: the kernel copies reads into them faster.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

static_assert(kHeadroom >= kMaxText);
static_assert(kTailroom >= kLinePadding && kTailroom >= 64);

std::size_t MaxLines(std::size_t capacity) {
  return std::max<std::size_t>(capacity / kBytesPerLineSlot, 1);
}

// Zeroed storage of at least `size` bytes (the split may read its tail
// before any data lands there).
char* AllocateStorage(std::size_t size) {
  if (size >= kHugePage / 2) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    void* p = nullptr;
    if (::posix_memalign(&p, kHugePage, rounded) == 0) {
#if defined(MADV_HUGEPAGE)
      ::madvise(p, rounded, MADV_HUGEPAGE);  // Only advice: small pages serve as well.
#endif
      std::memset(p, 0, rounded);
      return static_cast<char*>(p);
    }
  }
  void* p = std::calloc(size, 1);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

void Block::FreeStorage::operator()(char* p) const { std::free(p); }

Block::Block(std::size_t capacity, bool with_marks)
    : storage(AllocateStorage(kHeadroom + capacity + kTailroom)),
      begins(new std::uint32_t[MaxLines(capacity) + kSpareLines]),
      ends(new std::uint32_t[MaxLines(capacity) + kSpareLines]),
      marks(with_marks ? new std::uint64_t[MaxLines(capacity) + kSpareLines] : nullptr),
      side(with_marks ? new std::uint64_t[SideWords(capacity)] : nullptr),
      side_size(with_marks ? SideWords(capacity) : 0) {}

void MarkLines(Block& block, LineMarker& marker, bool with_side) {
  if (marker && block.count > 0) {
    marker(block.Lines(), block.marks.get(), {block.side.get(), with_side ? block.side_size : 0});
  }
}

BlockFiller::BlockFiller(ByteSource& source, std::size_t capacity)
    : source_(source),
      capacity_(std::clamp<std::size_t>(capacity, 1, std::size_t{1} << 30)),
      max_lines_(MaxLines(capacity_)),
      chunk_(capacity_) {}

BlockFiller::~BlockFiller() = default;

std::unique_ptr<Block> BlockFiller::NewBlock(bool with_marks) const {
  return std::make_unique<Block>(capacity_, with_marks);
}

void BlockFiller::Restart() {
  chunk_ = capacity_;
  rest_begin_ = 0;
  rest_end_ = 0;
  carry_size_ = 0;
  skip_lf_ = false;
  done_ = false;
  failed_ = false;
  ended_at_mark_ = false;
  source_bytes_ = 0;
}

void BlockFiller::Fill(Block& block) {
  block.count = 0;
  block.last = true;
  block.failed = failed_;
  block.source_end = source_bytes_;
  if (done_) return;
  char* const base = block.storage.get();
  char* const data = base + kHeadroom;
  std::size_t size = 0;
  const bool from_rest = rest_begin_ < rest_end_;
  if (from_rest) {
    // Data read earlier that did not fit a block's line slots.
    size = std::min(rest_end_ - rest_begin_, chunk_);
    std::memcpy(data, rest_.get() + rest_begin_, size);
    rest_begin_ += size;
  } else {
    const std::int64_t n = source_.Read(data, chunk_);
    if (n > 0) size = static_cast<std::size_t>(n);
    if (n < 0) failed_ = true;
    source_bytes_ += size;
  }
  // An empty read is the end; a failed one ends the text too.
  bool last = size == 0;

  // An LF right after a CR that ended the block before belongs to that CR.
  std::size_t from = 0;
  if (size > 0) {
    if (skip_lf_ && data[0] == '\n') from = 1;
    skip_lf_ = false;
  }
  std::uint32_t first_begin = static_cast<std::uint32_t>(kHeadroom + from);
  if (carry_size_ > 0) {
    std::memcpy(data - carry_size_, carry_, carry_size_);
    first_begin = static_cast<std::uint32_t>(kHeadroom - carry_size_);
  }
  const auto data_end = static_cast<std::uint32_t>(kHeadroom + size);
  const SplitResult split =
      SplitLines(base, static_cast<std::uint32_t>(kHeadroom + from), data_end, first_begin,
                 max_lines_, block.begins.get(), block.ends.get());
  block.count = split.count;
  // 0x1A ends the text: nothing from it on is data, and nothing more is read.
  if (split.cut) {
    last = true;
    ended_at_mark_ = true;
  }

  // A text dense with lines is taken in smaller pieces, as many bytes as
  // the slots held last time, growing again as lines get longer.
  if (split.full) {
    chunk_ = std::min(std::max<std::size_t>(split.stop - (kHeadroom + from), kMinChunk), capacity_);
  } else {
    chunk_ = std::min(chunk_ * 2, capacity_);
  }
  if (split.full && split.stop < data_end) {
    // The lines after the slots are split at the next fill.
    const std::size_t unsplit = data_end - split.stop;
    if (from_rest) {
      rest_begin_ -= unsplit;  // The same bytes still stand there.
    } else {
      if (!rest_) rest_ = std::make_unique<char[]>(capacity_);
      std::memcpy(rest_.get(), base + split.stop, unsplit);
      rest_begin_ = 0;
      rest_end_ = unsplit;
    }
    carry_size_ = 0;
  } else {
    const std::uint32_t tail = block.begins[split.count];
    const std::uint32_t stop = split.full ? data_end : split.stop;
    if (last) {
      // A last line without a line end; one that a failed read cut short
      // may have lost its end, numbers and all, and is not a line.
      if (tail < stop && !failed_) {
        block.ends[block.count] =
            std::min<std::uint32_t>(stop, tail + static_cast<std::uint32_t>(kMaxText));
        ++block.count;
      }
      carry_size_ = 0;
      done_ = true;
    } else {
      carry_size_ = std::min<std::size_t>(stop - tail, kMaxText);
      std::memcpy(carry_, base + tail, carry_size_);
      skip_lf_ = data[size - 1] == '\r';
    }
  }
  block.last = last;
  block.failed = failed_;
  block.source_end = source_bytes_;
}

}  // namespace tolvex
