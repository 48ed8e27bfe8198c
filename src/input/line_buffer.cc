#include "input/line_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tolvex {
namespace {

// Room in front of the bytes read for the unfinished line moved there, and
// behind them for the walk's loads and the readers' padding.
constexpr std::size_t kFrontRoom = 256;
constexpr std::size_t kBackRoom = 128;
static_assert(kFrontRoom >= kMaxText);
static_assert(kBackRoom >= LineBuffer::kPadding && kBackRoom >= kLineWalkOverread);

// Storage from this size on is laid out in 2 MiB pages where the system
// offers them: the kernel copies reads into them faster.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Zeroed storage of at least `size` bytes: the walk may load bytes behind
// the data before any data lands there.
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

void FreeStorage(char* p) { std::free(p); }

}  // namespace

LineBuffer::LineBuffer(ByteSource& source, std::size_t capacity)
    : source_(source),
      capacity_(std::clamp<std::size_t>(capacity, 1, std::size_t{1} << 30)),
      storage_(AllocateStorage(kFrontRoom + capacity_ + kBackRoom), FreeStorage),
      begin_(storage_.get()),
      end_(storage_.get()),
      fresh_(storage_.get()) {}

LineBuffer::~LineBuffer() = default;

void LineBuffer::Restart() {
  begin_ = end_ = fresh_ = storage_.get();
  fresh_offset_ = rest_offset_ = 0;
  skip_lf_ = false;
  failed_ = false;
  source_bytes_ = 0;
}

bool LineBuffer::Fill(const char* rest) {
  char* const front = storage_.get();
  std::size_t kept = 0;
  if (rest != nullptr && rest < end_) {
    kept = std::min(static_cast<std::size_t>(end_ - rest), kMaxText);
    rest_offset_ = SourceOffsetOf(rest);
    std::memmove(front, rest, kept);
  }
  begin_ = front;
  end_ = fresh_ = front + kept;
  fresh_offset_ = source_bytes_;
  if (failed_) return false;
  const std::int64_t n = source_.Read(front + kept, capacity_);
  if (n <= 0) {
    failed_ = n < 0;
    return false;
  }
  source_bytes_ += static_cast<std::uint64_t>(n);
  end_ += n;
  // The LF of a CR LF whose CR ended the fill before (and its line).
  if (skip_lf_ && kept == 0 && *begin_ == '\n') ++begin_;
  skip_lf_ = end_[-1] == '\r';
  return true;
}

}  // namespace tolvex
