/*
 * Searches backwards from the file's limit for the last line end, then lets the forward reader
 * past that place only after a single check of whether the file has grown.
 */
#include "input/unfinished_line.h"

#include <algorithm>
#include <cstddef>

namespace tolvex {
namespace {

constexpr std::size_t kLookBack = 4096;

// The place after the last CR or LF of the first `end` bytes of `file`; 0
// when there is none, `end` when a read fails.
std::uint64_t AfterLastLineEnd(ReadFile& file, std::uint64_t end) {
  char chunk[kLookBack];
  std::uint64_t to = end;
  while (to > 0) {
    // The last step is shorter: with `end` 10000 the looks cover 5904 to 10000, 1808 to 5904, then
    // 0 to 1808.
    const std::uint64_t from = to - std::min<std::uint64_t>(to, kLookBack);
    const auto want = static_cast<std::size_t>(to - from);
    std::size_t got = 0;
    while (got < want) {
      const std::int64_t n = file.ReadAt(from + got, chunk + got, want - got);
      if (n <= 0) return end;
      got += static_cast<std::size_t>(n);
    }
    for (std::size_t i = want; i > 0; --i) {
      if (chunk[i - 1] == '\r' || chunk[i - 1] == '\n') return from + i;
    }
    to = from;
  }
  return 0;
}

}  // namespace

UnfinishedLine::UnfinishedLine(ReadFile& file)
    : file_(file), begin_(AfterLastLineEnd(file, file.Limit())) {}

bool UnfinishedLine::Wanted() {
  std::call_once(decided_, [&] {
    // When the text ends in a line end, begin_ equals the limit and growth is not asked about.
    if (begin_ < file_.Limit() && file_.Grown()) wanted_ = false;
  });
  return wanted_;
}

std::int64_t FinishedLinesOf::Read(char* buffer, std::size_t size) {
  if (!tail_) tail_.emplace(file_);
  std::size_t want = size;
  if (offset_ < tail_->begin()) {
    // Cut at begin(), so that no byte of the unfinished line is given before Wanted() decides: at
    // offset 7 with begin() 10, at most 3 bytes are asked for.
    want = static_cast<std::size_t>(std::min<std::uint64_t>(size, tail_->begin() - offset_));
  } else if (!tail_->Wanted()) {
    return 0;
  }
  const std::int64_t n = file_.Read(buffer, want);
  if (n > 0) offset_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace tolvex
