#include "text/line_reader.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvex {
namespace {

constexpr char kEndOfFile = 0x1A;

}  // namespace

const char* FindLineEnd(const char* p, const char* end) {
  const char* line_end = FindCrOrLf(p, end);
  const void* eof = std::memchr(p, kEndOfFile, static_cast<std::size_t>(line_end - p));
  return eof != nullptr ? static_cast<const char*>(eof) : line_end;
}

const char* FindCrOrLf(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: one compare per line-end byte, OR-ed together.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

LineReader::LineReader(int fd, std::size_t buffer_size)
    : fd_(fd),
      capacity_(std::max<std::size_t>(buffer_size, 1)),
      buffer_(new char[capacity_]) {}

bool LineReader::Fill() {
  if (pos_ < end_) return true;
  if (eof_) return false;
  pos_ = end_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.get(), capacity_);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      // 0x1A ends the text: nothing from it on is data, and nothing more is read.
      if (const void* eof = std::memchr(buffer_.get(), kEndOfFile, end_)) {
        end_ = static_cast<std::size_t>(static_cast<const char*>(eof) - buffer_.get());
        eof_ = true;
      }
      return end_ > 0;
    }
    if (n < 0 && errno == EINTR) continue;
    // The end of the data, or a read error, which ends the text the same way.
    eof_ = true;
    return false;
  }
}

bool LineReader::AtEndSlow() {
  if (skip_lf_) {
    skip_lf_ = false;
    if (Fill() && buffer_[pos_] == '\n') ++pos_;
  }
  return !Fill();
}

void LineReader::AppendToScratch(std::size_t from, std::size_t to) {
  const std::size_t room = kMaxText - scratch_size_;
  const std::size_t n = std::min(room, to - from);
  std::memcpy(scratch_ + scratch_size_, buffer_.get() + from, n);
  scratch_size_ += n;
}

std::string_view LineReader::ReadLineSlow() {
  if (AtEnd()) return {};
  const char* base = buffer_.get();
  const char* found = FindCrOrLf(base + pos_, base + end_);
  if (found != base + end_) {
    const std::size_t start = pos_;
    const auto stop = static_cast<std::size_t>(found - base);
    ConsumeLineEnd(stop);
    return std::string_view(base + start, std::min(stop - start, kMaxText));
  }
  // The line runs past this block: keep its first bytes and read on.
  scratch_size_ = 0;
  AppendToScratch(pos_, end_);
  pos_ = end_;
  while (Fill()) {
    base = buffer_.get();
    found = FindCrOrLf(base + pos_, base + end_);
    const auto stop = static_cast<std::size_t>(found - base);
    AppendToScratch(pos_, stop);
    if (found != base + end_) {
      ConsumeLineEnd(stop);
      break;
    }
    pos_ = end_;
  }
  return std::string_view(scratch_, scratch_size_);
}

}  // namespace tolvex
