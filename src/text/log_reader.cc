#include "text/log_reader.h"

#include <cstddef>

#include "text/read_ahead.h"

namespace tolvex {
namespace {

// Larger than the historic 61,440 bytes: fewer hand-overs between the
// threads; with the reader's own room, a block fills whole 2 MiB pages.
constexpr std::size_t kLogBufferSize = (std::size_t{2} << 20) - kBlockOverhead;
// A log no larger than one block (it may still grow while it is read).
constexpr std::size_t kSmallLogBufferSize = 61440;

}  // namespace

std::unique_ptr<LineReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning) {
  if (tuning.block_bytes != 0) {
    if (tuning.read_ahead) return std::make_unique<ReadAheadReader>(log, tuning.block_bytes);
    return std::make_unique<LineReader>(log, tuning.block_bytes);
  }
  const bool regular = log.IsRegular();
  const bool large = regular && log.Size() > kLogBufferSize;
  const std::size_t buffer_size = regular && !large ? kSmallLogBufferSize : kLogBufferSize;
  if (large) return std::make_unique<ReadAheadReader>(log, buffer_size);
  return std::make_unique<LineReader>(log, buffer_size);
}

}  // namespace tolvex
