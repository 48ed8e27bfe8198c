#include "text/line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolvex {
namespace {

constexpr char kEndOfFile = 0x1A;

// Writes the positions of the CR and LF bytes of [p, p + n) to `out`, which
// has room for n of them; gives how many there are.
std::size_t ListLineEndsPlain(const char* p, std::size_t n, std::uint32_t* out) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n') out[count++] = static_cast<std::uint32_t>(i);
  }
  return count;
}

#if defined(__x86_64__)
// Thirty-two bytes at a time: a bit mask of the line-end bytes, then one
// output per set bit.
__attribute__((target("avx2"))) std::size_t ListLineEndsAvx2(const char* p, std::size_t n,
                                                              std::uint32_t* out) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    auto mask = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf))));
    while (mask != 0) {
      out[count++] = static_cast<std::uint32_t>(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
  const std::size_t rest = ListLineEndsPlain(p + i, n - i, out + count);
  for (std::size_t k = count; k < count + rest; ++k) out[k] += static_cast<std::uint32_t>(i);
  return count + rest;
}

using ListLineEndsFn = std::size_t (*)(const char*, std::size_t, std::uint32_t*);

ListLineEndsFn PickListLineEnds() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? ListLineEndsAvx2 : ListLineEndsPlain;
}

const ListLineEndsFn kListLineEnds = PickListLineEnds();
#else
constexpr auto kListLineEnds = ListLineEndsPlain;
#endif

// Reads the next block of `fd` into `block`.
void ReadBlock(int fd, std::size_t capacity, LineReader::Block& block) {
  for (;;) {
    const ssize_t n = ::read(fd, block.data.get(), capacity);
    if (n > 0) {
      block.size = static_cast<std::size_t>(n);
      block.last = false;
      // 0x1A ends the text: nothing from it on is data, and nothing more is read.
      if (const void* eof = std::memchr(block.data.get(), kEndOfFile, block.size)) {
        block.size = static_cast<std::size_t>(static_cast<const char*>(eof) - block.data.get());
        block.last = true;
      }
      block.end_count = kListLineEnds(block.data.get(), block.size, block.ends.get());
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end of the data, or a read error, which ends the text the same way.
    block.size = 0;
    block.end_count = 0;
    block.last = true;
    return;
  }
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

LineReader::Block::Block(std::size_t capacity)
    : data(new char[capacity]), ends(new std::uint32_t[capacity]) {}

// The reading thread and the spare block it fills. The spare is either being
// filled (ready_ false) or holds the next block (ready_ true) until Exchange
// takes it and hands back the used-up one.
class LineReader::ReadAhead {
 public:
  ReadAhead(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity), spare_(capacity) {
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

  /// Takes the block read ahead into `block` and gives the old one back to be
  /// filled with the block after it.
  void Exchange(Block& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
    std::swap(block, spare_);
    ready_ = false;
    lock.unlock();
    changed_.notify_all();
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !ready_; });
      if (stop_) return;
      lock.unlock();
      ReadBlock(fd_, capacity_, spare_);
      lock.lock();
      ready_ = true;
      changed_.notify_all();
      if (spare_.last) return;
    }
  }

  const int fd_;
  const std::size_t capacity_;
  Block spare_;  // Owned by the thread while ready_ is false.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  bool stop_ = false;
  std::thread thread_;
};

LineReader::LineReader(int fd, std::size_t buffer_size, bool read_ahead)
    : fd_(fd), capacity_(std::clamp<std::size_t>(buffer_size, 1, UINT32_MAX)), block_(capacity_) {
  if (read_ahead) {
    try {
      read_ahead_ = std::make_unique<ReadAhead>(fd_, capacity_);
    } catch (const std::system_error&) {
      // No thread to be had: read in this one.
    }
  }
}

LineReader::~LineReader() = default;

bool LineReader::Fill() {
  if (pos_ < block_.size) return true;
  if (eof_) return false;
  if (read_ahead_) {
    read_ahead_->Exchange(block_);
  } else {
    ReadBlock(fd_, capacity_, block_);
  }
  pos_ = 0;
  end_index_ = 0;
  eof_ = block_.last;
  return block_.size > 0;
}

bool LineReader::AtEndSlow() {
  if (skip_lf_) {
    skip_lf_ = false;
    if (Fill() && block_.data[pos_] == '\n') ++pos_;
  }
  return !Fill();
}

void LineReader::AppendToScratch(std::size_t from, std::size_t to) {
  const std::size_t room = kMaxText - scratch_size_;
  const std::size_t n = std::min(room, to - from);
  std::memcpy(scratch_ + scratch_size_, block_.data.get() + from, n);
  scratch_size_ += n;
}

std::string_view LineReader::ReadLineSlow() {
  if (AtEnd()) return {};
  std::size_t stop = NextLineEnd();
  if (stop != block_.size) {
    const std::size_t start = pos_;
    ConsumeLineEnd(stop);
    return std::string_view(block_.data.get() + start, std::min(stop - start, kMaxText));
  }
  // The line runs past this block: keep its first bytes and read on.
  scratch_size_ = 0;
  AppendToScratch(pos_, block_.size);
  pos_ = block_.size;
  while (Fill()) {
    stop = NextLineEnd();
    AppendToScratch(pos_, stop);
    if (stop != block_.size) {
      ConsumeLineEnd(stop);
      break;
    }
    pos_ = block_.size;
  }
  return std::string_view(scratch_, scratch_size_);
}

}  // namespace tolvex
