#include "text/line_reader.h"

#include <errno.h>
#include <sys/mman.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "text/line_split.h"

namespace tolvex {
namespace {

constexpr char kEndOfFile = 0x1A;

// Room in front of a block's data for the head of a line begun in the block
// before, and behind it for the vectorised split to load past the data.
constexpr std::size_t kHeadroom = 256;
constexpr std::size_t kTailroom = LineReader::kStorageOverhead - kHeadroom;
// Line slots of a block: one per 32 bytes of data on average, so that a text
// of nothing but line ends takes no more memory than a usual one; a block
// with more lines is handed out in parts. Beyond them, the slots the split
// may write ahead and the last line of the text, which has no line end.
constexpr std::size_t kBytesPerLineSlot = 32;
constexpr std::size_t kSpareLines = kSplitSlack + 1;
// The least a dense text is taken in at a time.
constexpr std::size_t kMinChunk = 4096;
// Blocks the reading thread may have ready ahead of the one in use.
constexpr std::size_t kReadAheadBlocks = 3;
// Storage from this size on is laid out in 2 MiB pages where the system
// offers them: the kernel copies reads into them faster.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

static_assert(kHeadroom >= kMaxText);
static_assert(kTailroom >= LineReader::kPadding && kTailroom >= 64);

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

const char* FindLineEnd(const char* p, const char* end) {
  const char* line_end = FindCrOrLf(p, end);
  const void* eof = std::memchr(p, kEndOfFile, static_cast<std::size_t>(line_end - p));
  return eof != nullptr ? static_cast<const char*>(eof) : line_end;
}

const char* FindCrOrLf(const char* p, const char* end) {
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

void LineReader::FreeStorage::operator()(char* p) const { std::free(p); }

LineReader::Block::Block(std::size_t capacity, bool with_marks)
    : storage(AllocateStorage(kHeadroom + capacity + kTailroom)),
      begins(new std::uint32_t[MaxLines(capacity) + kSpareLines]),
      ends(new std::uint32_t[MaxLines(capacity) + kSpareLines]),
      marks(with_marks ? new std::uint64_t[MaxLines(capacity) + kSpareLines] : nullptr) {}

// Marks the lines of `block` with `marker`, if any.
void MarkLines(LineReader::Block& block, LineMarker& marker) {
  if (marker && block.count > 0) {
    marker(LineSpans{block.storage.get(), block.begins.get(), block.ends.get(), block.count},
           block.marks.get());
  }
}

// Reads the file block by block and splits each into lines. The head of a
// line that runs past a block is carried in front of the next.
class LineReader::Filler {
 public:
  Filler(ByteSource& source, std::size_t capacity)
      : source_(source), capacity_(capacity), max_lines_(MaxLines(capacity)), chunk_(capacity) {}

  void SetMarker(LineMarker marker) { marker_ = std::move(marker); }
  bool HasMarker() const { return static_cast<bool>(marker_); }
  const LineMarker& Marker() const { return marker_; }

  /// Fills `block` with the next lines, not yet marked; after the last
  /// block, with none.
  void Fill(Block& block) {
    block.count = 0;
    block.last = true;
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
    }
    // An empty read is the end, and a read error ends the text the same way.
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
    if (split.cut) last = true;

    // A text dense with lines is taken in smaller pieces, as many bytes as
    // the slots held last time, growing again as lines get longer.
    if (split.full) {
      chunk_ =
          std::min(std::max<std::size_t>(split.stop - (kHeadroom + from), kMinChunk), capacity_);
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
        // A last line without a line end.
        if (tail < stop) {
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
  }

 private:
  ByteSource& source_;
  const std::size_t capacity_;
  const std::size_t max_lines_;
  LineMarker marker_;
  std::size_t chunk_;  // Bytes to take into the next block.
  // Data read but not yet split: rest_[rest_begin_, rest_end_).
  std::unique_ptr<char[]> rest_;
  std::size_t rest_begin_ = 0;
  std::size_t rest_end_ = 0;
  char carry_[kMaxText];  // The head of a line begun in an earlier block.
  std::size_t carry_size_ = 0;
  bool skip_lf_ = false;  // The block before ended with CR.
  bool done_ = false;     // The last block has been filled.
};

// The reading thread and its blocks: each is free (to be filled), ready (to
// be handed out, in file order) or in the hands of the reader. Marking the
// lines of a ready block falls to whichever thread comes to it first: the
// reading thread when it has no block to fill (the newest first), the reader
// when it takes one unmarked. Each thread marks with its own copy of the
// marker.
class LineReader::ReadAhead {
 public:
  ReadAhead(Filler& filler, std::size_t capacity)
      : filler_(filler), marker_(filler.Marker()), reader_marker_(filler.Marker()) {
    for (std::size_t i = 0; i < kReadAheadBlocks; ++i) {
      blocks_.push_back(std::make_unique<Block>(capacity, filler.HasMarker()));
      free_.push_back(blocks_.back().get());
    }
    thread_ = std::thread([this] { Loop(); });
  }

  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  /// Gives back `used` (unless null) to be filled again and takes the next
  /// block of the file, marked.
  Block* Exchange(Block* used) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (used != nullptr) {
      free_.push_back(used);
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty(); });
    Block* next = ready_.front();
    ready_.pop_front();
    if (next->marking == Block::Marking::kUnmarked) {
      // Out of ready_, the reading thread no longer sees it.
      lock.unlock();
      MarkLines(*next, reader_marker_);
      next->marking = Block::Marking::kMarked;
    } else {
      changed_.wait(lock, [next] { return next->marking == Block::Marking::kMarked; });
    }
    return next;
  }

 private:
  // The newest ready block still unmarked, or null.
  Block* Unmarked() const {
    for (auto it = ready_.rbegin(); it != ready_.rend(); ++it) {
      if ((*it)->marking == Block::Marking::kUnmarked) return *it;
    }
    return nullptr;
  }

  void Loop() {
    bool filled_last = false;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(
          lock, [&] { return stop_ || (!filled_last && !free_.empty()) || Unmarked() != nullptr; });
      if (stop_) return;
      if (!filled_last && !free_.empty()) {
        Block* block = free_.back();
        free_.pop_back();
        lock.unlock();
        filler_.Fill(*block);
        lock.lock();
        block->marking = marker_ ? Block::Marking::kUnmarked : Block::Marking::kMarked;
        ready_.push_back(block);
        filled_last = block->last;
      } else {
        Block* block = Unmarked();
        block->marking = Block::Marking::kMarking;
        lock.unlock();
        MarkLines(*block, marker_);
        lock.lock();
        block->marking = Block::Marking::kMarked;
      }
      changed_.notify_all();
      if (filled_last && Unmarked() == nullptr) return;
    }
  }

  Filler& filler_;
  LineMarker marker_;         // The reading thread's copy.
  LineMarker reader_marker_;  // The reader's copy.
  std::vector<std::unique_ptr<Block>> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> free_;
  std::deque<Block*> ready_;
  bool stop_ = false;
  std::thread thread_;
};

LineReader::LineReader(ByteSource& source, std::size_t buffer_size, bool read_ahead)
    : capacity_(std::clamp<std::size_t>(buffer_size, 1, std::size_t{1} << 30)),
      want_read_ahead_(read_ahead),
      filler_(std::make_unique<Filler>(source, capacity_)),
      start_block_(std::make_unique<Block>(0, false)),
      block_(start_block_.get()) {
  start_block_->last = false;
}

LineReader::~LineReader() = default;

void LineReader::SetMarker(LineMarker marker) { filler_->SetMarker(std::move(marker)); }

bool LineReader::NextBlock() {
  if (block_->last) return false;
  if (want_read_ahead_) {
    want_read_ahead_ = false;
    try {
      read_ahead_ = std::make_unique<ReadAhead>(*filler_, capacity_);
    } catch (const std::system_error&) {
      // No thread to be had: read in this one.
    }
  }
  if (read_ahead_) {
    block_ = read_ahead_->Exchange(block_ == start_block_.get() ? nullptr : block_);
  } else {
    if (!own_block_) {
      own_block_ = std::make_unique<Block>(capacity_, filler_->HasMarker());
      own_marker_ = filler_->Marker();
    }
    filler_->Fill(*own_block_);
    MarkLines(*own_block_, own_marker_);
    block_ = own_block_.get();
  }
  index_ = 0;
  return true;
}

bool LineReader::AtEndSlow() {
  while (index_ >= block_->count) {
    if (!NextBlock()) return true;
  }
  return false;
}

std::string_view LineReader::ReadLineSlow() {
  if (AtEnd()) return {};
  return ReadLine();
}

}  // namespace tolvex
