#include "text/line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolvex {
namespace {

constexpr char kEndOfFile = 0x1A;

// Room in front of a block's data for the head of a line begun in the block
// before, and behind it for the vectorised split to load past the data.
constexpr std::size_t kHeadroom = 256;
constexpr std::size_t kTailroom = 128;
// Line slots beyond one per byte: the last line of the text, which has no
// line end, and the begin after the last line.
constexpr std::size_t kSpareLines = 2;
// Blocks the reading thread may have ready ahead of the one in use.
constexpr std::size_t kReadAheadBlocks = 3;

static_assert(kHeadroom >= kMaxText);
static_assert(kTailroom >= LineReader::kPadding && kTailroom >= 64);

// What splitting [from, size) of a block's storage found: `count` lines that
// end there, listed in begins/ends; begins[count] is where the line after
// them begins; `stop` is where the data ends (at 0x1A when `cut`).
struct SplitResult {
  std::size_t count;
  std::uint32_t stop;
  bool cut;
};

// Lists the lines ending in base[from, size): the first begins at
// `first_begin`, each further one just after the line end before it (CR LF
// counts as one). Ends are cut to kMaxText bytes past their begins. Stops at
// the first 0x1A.
using SplitFn = SplitResult (*)(const char* base, std::uint32_t from, std::uint32_t size,
                                std::uint32_t first_begin, std::uint32_t* begins,
                                std::uint32_t* ends);

SplitResult SplitPlain(const char* base, std::uint32_t from, std::uint32_t size,
                       std::uint32_t first_begin, std::uint32_t* begins, std::uint32_t* ends) {
  std::size_t n = 0;
  begins[0] = first_begin;
  for (std::uint32_t i = from; i < size; ++i) {
    const char c = base[i];
    if (c == kEndOfFile) return {n, i, true};
    if (c != '\r' && c != '\n') continue;
    ends[n] = std::min<std::uint32_t>(i, begins[n] + static_cast<std::uint32_t>(kMaxText));
    if (c == '\r' && i + 1 < size && base[i + 1] == '\n') ++i;
    begins[++n] = i + 1;
  }
  return {n, size, false};
}

#if defined(__x86_64__)
// Bit k: byte k of lo:hi equals the byte in `bytes`.
__attribute__((target("avx2"), always_inline)) inline std::uint64_t MaskOf(__m256i lo, __m256i hi,
                                                                          __m256i bytes) {
  const auto l = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, bytes)));
  const auto h = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, bytes)));
  return static_cast<std::uint64_t>(h) << 32 | l;
}

// Sixty-four bytes at a time: bit masks of CR and LF, from which the line
// ends (a CR, or an LF not after a CR) and whether a CR is followed by LF;
// then one entry per line end. 0x1A is looked for with one test per chunk.
__attribute__((target("avx2,bmi,bmi2,popcnt"))) SplitResult SplitAvx2(
    const char* base, std::uint32_t from, std::uint32_t size, std::uint32_t first_begin,
    std::uint32_t* begins, std::uint32_t* ends) {
  const __m256i cr_bytes = _mm256_set1_epi8('\r');
  const __m256i lf_bytes = _mm256_set1_epi8('\n');
  const __m256i eof_bytes = _mm256_set1_epi8(kEndOfFile);
  std::size_t n = 0;
  begins[0] = first_begin;
  std::uint32_t begin = first_begin;  // Of the line whose end comes next.
  std::uint64_t cr_before = 0;        // Bit 0: the byte before the chunk is a CR.
  for (std::uint32_t i = from; i < size; i += 64) {
    const std::uint32_t left = size - i;
    const std::uint64_t valid = left >= 64 ? ~0ull : (1ull << left) - 1;
    const char* p = base + i;
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    std::uint64_t cr = MaskOf(lo, hi, cr_bytes) & valid;
    std::uint64_t lf = MaskOf(lo, hi, lf_bytes) & valid;
    // Bit k: byte i + k + 1 is an LF (the storage runs on past the data).
    const bool lf_after = left > 64 && p[64] == '\n';
    std::uint64_t lf_next = lf >> 1 | static_cast<std::uint64_t>(lf_after) << 63;
    const __m256i eof_any =
        _mm256_or_si256(_mm256_cmpeq_epi8(lo, eof_bytes), _mm256_cmpeq_epi8(hi, eof_bytes));
    std::uint64_t eof = 0;
    if (!_mm256_testz_si256(eof_any, eof_any)) {
      eof = MaskOf(lo, hi, eof_bytes) & valid;
      if (eof != 0) {
        // Nothing from the 0x1A on counts, nor does an LF there end a CR LF.
        const std::uint64_t before = (1ull << _tzcnt_u64(eof)) - 1;
        cr &= before;
        lf &= before;
        lf_next &= before >> 1;
      }
    }
    const std::uint64_t line_ends = cr | (lf & ~(cr << 1 | cr_before));
    const std::uint64_t cr_lf = cr & lf_next;
    cr_before = cr >> 63;
    for (std::uint64_t t = line_ends; t != 0; t = _blsr_u64(t)) {
      const auto k = static_cast<std::uint32_t>(_tzcnt_u64(t));
      const std::uint32_t end = i + k;
      ends[n] = std::min<std::uint32_t>(end, begin + static_cast<std::uint32_t>(kMaxText));
      begin = end + 1 + static_cast<std::uint32_t>((cr_lf >> k) & 1);
      begins[++n] = begin;
    }
    if (eof != 0) return {n, i + static_cast<std::uint32_t>(_tzcnt_u64(eof)), true};
  }
  return {n, size, false};
}

SplitFn PickSplit() {
  __builtin_cpu_init();
  const bool fast = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                    __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  return fast ? SplitAvx2 : SplitPlain;
}

const SplitFn kSplit = PickSplit();
#else
constexpr SplitFn kSplit = SplitPlain;
#endif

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

LineReader::Block::Block(std::size_t capacity, bool with_marks)
    : storage(new char[kHeadroom + capacity + kTailroom]()),
      begins(new std::uint32_t[capacity + kSpareLines]),
      ends(new std::uint32_t[capacity + kSpareLines]),
      marks(with_marks ? new std::uint64_t[capacity + kSpareLines] : nullptr) {}

// Reads the file block by block, splits each into lines and marks them. The
// head of a line that runs past a block is carried in front of the next.
class LineReader::Filler {
 public:
  Filler(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {}

  void SetMarker(LineMarker marker) { marker_ = std::move(marker); }
  bool HasMarker() const { return static_cast<bool>(marker_); }

  /// Fills `block` with the next lines; after the last block, with none.
  void Fill(Block& block) {
    block.count = 0;
    block.last = true;
    if (done_) return;
    char* const base = block.storage.get();
    char* const data = base + kHeadroom;
    std::size_t size = 0;
    for (;;) {
      const ssize_t n = ::read(fd_, data, capacity_);
      if (n > 0) size = static_cast<std::size_t>(n);
      if (n >= 0 || errno != EINTR) break;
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
    const SplitResult split =
        kSplit(base, static_cast<std::uint32_t>(kHeadroom + from),
               static_cast<std::uint32_t>(kHeadroom + size), first_begin, block.begins.get(),
               block.ends.get());
    block.count = split.count;
    // 0x1A ends the text: nothing from it on is data, and nothing more is read.
    if (split.cut) last = true;

    const std::uint32_t tail = block.begins[split.count];
    if (last) {
      // A last line without a line end.
      if (tail < split.stop) {
        block.ends[block.count] =
            std::min<std::uint32_t>(split.stop, tail + static_cast<std::uint32_t>(kMaxText));
        ++block.count;
      }
      carry_size_ = 0;
      done_ = true;
    } else {
      carry_size_ = std::min<std::size_t>(split.stop - tail, kMaxText);
      std::memcpy(carry_, base + tail, carry_size_);
      skip_lf_ = data[size - 1] == '\r';
    }
    block.last = last;

    if (marker_ && block.count > 0) {
      marker_(LineSpans{base, block.begins.get(), block.ends.get(), block.count},
              block.marks.get());
    }
  }

 private:
  const int fd_;
  const std::size_t capacity_;
  LineMarker marker_;
  char carry_[kMaxText];          // The head of a line begun in an earlier block.
  std::size_t carry_size_ = 0;
  bool skip_lf_ = false;  // The block before ended with CR.
  bool done_ = false;     // The last block has been filled.
};

// The reading thread and its blocks: each is free (to be filled), ready (to
// be handed out, in file order) or in the hands of the reader.
class LineReader::ReadAhead {
 public:
  ReadAhead(Filler& filler, std::size_t capacity) : filler_(filler) {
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
  /// block of the file.
  Block* Exchange(Block* used) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (used != nullptr) {
      free_.push_back(used);
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty(); });
    Block* next = ready_.front();
    ready_.pop_front();
    return next;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !free_.empty(); });
      if (stop_) return;
      Block* block = free_.back();
      free_.pop_back();
      lock.unlock();
      filler_.Fill(*block);
      lock.lock();
      ready_.push_back(block);
      changed_.notify_all();
      if (block->last) return;
    }
  }

  Filler& filler_;
  std::vector<std::unique_ptr<Block>> blocks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block*> free_;
  std::deque<Block*> ready_;
  bool stop_ = false;
  std::thread thread_;
};

LineReader::LineReader(int fd, std::size_t buffer_size, bool read_ahead)
    : capacity_(std::clamp<std::size_t>(buffer_size, 1, std::size_t{1} << 30)),
      want_read_ahead_(read_ahead),
      filler_(std::make_unique<Filler>(fd, capacity_)),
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
    if (!own_block_) own_block_ = std::make_unique<Block>(capacity_, filler_->HasMarker());
    filler_->Fill(*own_block_);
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
