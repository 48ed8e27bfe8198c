#include "input/file_range.h"

#include <algorithm>

namespace tolvex {

std::int64_t FileRange::Read(char* buffer, std::size_t size) {
  std::uint64_t end = end_;
  if (tail_ != nullptr && end > tail_->begin()) {
    // Up to the unfinished line first; there, whether it is wanted.
    if (next_ < tail_->begin()) {
      end = tail_->begin();
    } else if (!tail_->Wanted()) {
      end_ = next_;
      return 0;
    }
  }
  const std::uint64_t left = end - std::min(next_, end);
  const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  if (want == 0) return 0;
  const std::int64_t n = file_.ReadAt(next_, buffer, want);
  // A file that ends before the range did shrank since it was measured: the
  // bytes the range promised cannot be had.
  if (n == 0) return -1;
  if (n > 0) next_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace tolvex
