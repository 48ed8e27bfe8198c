#include "input/log_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "input/bzip2_format.h"
#include "input/decompressing_source.h"
#include "input/gzip_source.h"
#include "input/read_ahead.h"
#include "input/xz_format.h"
#include "input/zstd_format.h"

namespace tolvex {
namespace {

// Larger than the historic 61,440 bytes: fewer hand-overs between the
// threads; with the reader's own room, a block fills whole 2 MiB pages.
constexpr std::size_t kLogBufferSize = (std::size_t{2} << 20) - kBlockOverhead;
// A log no larger than one block (it may still grow while it is read).
constexpr std::size_t kSmallLogBufferSize = 61440;
// A compressed log from this size on decompresses to more than a block or
// so: decompressing on the second thread then pays for it.
constexpr std::size_t kLargeCompressedLogSize = kSmallLogBufferSize;

// The formats of compressed logs, told by their first bytes.
const CompressedFormat* FormatOf(std::string_view head) {
  for (const CompressedFormat* format :
       {&GzipFormat(), &XzFormat(), &ZstdFormat(), &Bzip2Format()}) {
    if (format->StartsStream(head)) return format;
  }
  return nullptr;
}

// The first bytes read to tell the format: enough for the longest magic.
constexpr std::size_t kHeadSize = kXzMagic.size();

// The bytes of a log whose first bytes were already read to look at them:
// those first, then the rest of the log.
class HeadThenRest : public ByteSource {
 public:
  // `ended`: the reads of the head came to the end already; `failed`: to a
  // read error, which comes after the head bytes.
  HeadThenRest(ByteSource& rest, std::string_view head, bool ended, bool failed)
      : rest_(rest), head_size_(head.size()), ended_(ended), failed_(failed) {
    std::memcpy(head_, head.data(), std::min(head.size(), sizeof head_));
  }

  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t from_head = std::min(size, head_size_ - head_given_);
    std::memcpy(buffer, head_ + head_given_, from_head);
    head_given_ += from_head;
    if (from_head == size) return static_cast<std::int64_t>(from_head);
    if (ended_) {
      if (from_head == 0 && failed_) return -1;
      return static_cast<std::int64_t>(from_head);
    }
    const std::int64_t n = rest_.Read(buffer + from_head, size - from_head);
    if (n > 0) return static_cast<std::int64_t>(from_head) + n;
    if (from_head == 0) return n;
    // The end or a read error after the head bytes: those first, then it.
    ended_ = true;
    failed_ = n < 0;
    return static_cast<std::int64_t>(from_head);
  }

 private:
  ByteSource& rest_;
  char head_[kHeadSize];
  std::size_t head_size_;
  std::size_t head_given_ = 0;
  bool ended_;   // The reads came to the end (or an error).
  bool failed_;  // That end was a read error.
};

// A compressed log's text, decompressed from the log's bytes that it holds.
class DecompressedLog : public ByteSource {
 public:
  DecompressedLog(std::unique_ptr<ByteSource> compressed, const CompressedFormat& format)
      : compressed_(std::move(compressed)), text_(*compressed_, format) {}

  std::int64_t Read(char* buffer, std::size_t size) override { return text_.Read(buffer, size); }

 private:
  std::unique_ptr<ByteSource> compressed_;
  DecompressingSource text_;
};

}  // namespace

std::unique_ptr<LogReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning) {
  // A short read is no end on a pipe: read until the longest magic is whole.
  char head[kHeadSize];
  std::size_t head_size = 0;
  bool ended = false;
  bool failed = false;
  while (head_size < sizeof head) {
    const std::int64_t n = log.Read(head + head_size, sizeof head - head_size);
    if (n <= 0) {
      ended = true;
      failed = n < 0;
      break;
    }
    head_size += static_cast<std::size_t>(n);
  }
  const std::string_view head_bytes(head, head_size);

  const bool regular = log.IsRegular();
  // The head bytes are read again from here, and a read error in them comes
  // after them, for a compressed log too.
  std::unique_ptr<ByteSource> source =
      std::make_unique<HeadThenRest>(log, head_bytes, ended, failed);
  bool large;
  if (const CompressedFormat* format = FormatOf(head_bytes)) {
    source = std::make_unique<DecompressedLog>(std::move(source), *format);
    large = regular && log.Size() > kLargeCompressedLogSize;
  } else {
    large = regular && log.Size() > kLogBufferSize;
  }
  const std::size_t buffer_size = regular && !large ? kSmallLogBufferSize : kLogBufferSize;
  std::size_t block_bytes = buffer_size;
  bool read_ahead = large;
  if (tuning.block_bytes != 0) {
    block_bytes = tuning.block_bytes;
    read_ahead = tuning.read_ahead;
  }
  std::unique_ptr<LineReader> lines;
  if (read_ahead) {
    lines = std::make_unique<ReadAheadReader>(*source, block_bytes);
  } else {
    lines = std::make_unique<LineReader>(*source, block_bytes);
  }
  return std::make_unique<LogReader>(std::move(source), std::move(lines));
}

}  // namespace tolvex
