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
#include "input/log_set.h"
#include "input/read_ahead.h"
#include "input/unfinished_line.h"
#include "input/xz_format.h"
#include "input/zstd_format.h"

namespace tolvex {
namespace {

// A large log is read 2 MiB a fill: few reads, and the buffer fills whole
// 2 MiB pages.
constexpr std::size_t kLogBufferSize = LineBuffer::kDefaultCapacity;
// A log no larger than this (it may still grow while it is read), a pipe
// or a device: read in small fills, as the scan asks. A compressed log from
// this size on decompresses to more than a fill or so: decompressing on the
// second thread then pays for it.
constexpr std::size_t kSmallLogBufferSize = 61440;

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

// A text whose first read fails: of a log that is damaged from its start.
class FailingText : public ByteSource {
 public:
  explicit FailingText(FileError error) : error_(std::move(error)) {}
  std::int64_t Read(char* /*buffer*/, std::size_t /*size*/) override { return -1; }
  FileError Error() const override { return error_; }

 private:
  FileError error_;
};

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
  });
}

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
  FileError Error() const override { return rest_.Error(); }

 private:
  ByteSource& rest_;
  char head_[kHeadSize];
  std::size_t head_size_;
  std::size_t head_given_ = 0;
  bool ended_;   // The reads came to the end (or an error).
  bool failed_;  // That end was a read error.
};

// A text read through a source it keeps: the bytes of a log as the reader
// takes them from its file, with the text made of them on top.
class TextOver : public ByteSource {
 public:
  TextOver(std::unique_ptr<ByteSource> bytes, std::unique_ptr<ByteSource> text)
      : bytes_(std::move(bytes)), text_(std::move(text)) {}

  std::int64_t Read(char* buffer, std::size_t size) override { return text_->Read(buffer, size); }
  FileError Error() const override { return text_->Error(); }

 private:
  // Declared first: the text reads from it to the last.
  std::unique_ptr<ByteSource> bytes_;
  std::unique_ptr<ByteSource> text_;
};

// A compressed log's text, decompressed from the log's bytes that it holds.
class DecompressedLog : public ByteSource {
 public:
  DecompressedLog(std::unique_ptr<ByteSource> compressed, const CompressedFormat& format)
      : compressed_(std::move(compressed)), text_(*compressed_, format) {}

  std::int64_t Read(char* buffer, std::size_t size) override { return text_.Read(buffer, size); }
  FileError Error() const override { return text_.Error(); }

 private:
  std::unique_ptr<ByteSource> compressed_;
  DecompressingSource text_;
};

// What reads `source`: a line buffer of `capacity` bytes, and a second
// thread ahead of it as `read_ahead` says; unless `tuning` says otherwise.
struct Lines {
  std::unique_ptr<ByteSource> read_ahead;
  std::unique_ptr<LineBuffer> buffer;
};
Lines LinesOf(ByteSource& source, std::size_t capacity, bool read_ahead,
              const ReadTuning& tuning) {
  if (tuning.block_bytes != 0) {
    capacity = tuning.block_bytes;
    read_ahead = tuning.read_ahead;
  }
  Lines lines;
  if (read_ahead) lines.read_ahead = std::make_unique<ReadAheadSource>(source, capacity);
  lines.buffer = std::make_unique<LineBuffer>(read_ahead ? *lines.read_ahead : source, capacity);
  return lines;
}

// Reads the first kHeadSize bytes of a log into `head` through `read`
// (which reads on from where it stopped), fewer at its end or at a failed
// read, which sets `failed`: a short read is no end on a pipe, so it reads
// until the longest magic is whole. Gives the bytes read.
template <typename Read>
std::size_t ReadHead(Read read, char* head, bool& failed) {
  std::size_t head_size = 0;
  while (head_size < kHeadSize) {
    const std::int64_t n = read(head + head_size, kHeadSize - head_size);
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    head_size += static_cast<std::size_t>(n);
  }
  return head_size;
}

}  // namespace

const CompressedFormat* FormatNamedBy(std::string_view name) {
  const struct {
    std::string_view suffix;
    const CompressedFormat& format;
  } names[] = {
      {".gz", GzipFormat()}, {".xz", XzFormat()}, {".zst", ZstdFormat()}, {".bz2", Bzip2Format()}};
  for (const auto& n : names) {
    if (EndsWithNoCase(name, n.suffix)) return &n.format;
  }
  return nullptr;
}

std::unique_ptr<ByteSource> OpenLogText(ReadFile& log, std::string_view name, bool* compressed) {
  // A log file named to be read, rather than standard input, may be the
  // tosser's own, being written: its last line is read only once whole.
  std::unique_ptr<ByteSource> finished;
  if (log.IsRegular() && !name.empty()) finished = std::make_unique<FinishedLinesOf>(log);
  ByteSource& bytes = finished ? *finished : static_cast<ByteSource&>(log);
  char head[kHeadSize];
  bool failed = false;
  const std::size_t head_size = ReadHead(
      [&](char* buffer, std::size_t size) { return bytes.Read(buffer, size); }, head, failed);
  const std::string_view head_bytes(head, head_size);
  const CompressedFormat* format = FormatOf(head_bytes);
  if (compressed != nullptr) *compressed = format != nullptr;
  // Named for a format it is not in: never read as plain text, which would
  // make a quiet week of a damaged archive. (Unless its first bytes could not
  // be read at all: then that is what failed.)
  const CompressedFormat* named = FormatNamedBy(name);
  if (named != nullptr && format != named) {
    return std::make_unique<FailingText>(failed ? log.Error()
                                                : FileError::InWords("not in the " +
                                                                     std::string(named->name) +
                                                                     " format its name says"));
  }
  // The head bytes are read again from here, and a read error in them comes
  // after them, for a compressed log too.
  std::unique_ptr<ByteSource> source =
      std::make_unique<HeadThenRest>(bytes, head_bytes, head_size < kHeadSize, failed);
  if (format != nullptr) source = std::make_unique<DecompressedLog>(std::move(source), *format);
  if (finished) source = std::make_unique<TextOver>(std::move(finished), std::move(source));
  return source;
}

bool IsPlainRegularLog(ReadFile& log, std::string_view name) {
  if (!log.IsRegular() || FormatNamedBy(name) != nullptr) return false;
  char head[kHeadSize];
  bool failed = false;
  std::uint64_t offset = 0;
  const std::size_t head_size = ReadHead(
      [&](char* buffer, std::size_t size) {
        const std::int64_t n = log.ReadAt(offset, buffer, size);
        if (n > 0) offset += static_cast<std::uint64_t>(n);
        return n;
      },
      head, failed);
  // A failing head is read as a stream, which meets the failure in its turn.
  return !failed && FormatOf(std::string_view(head, head_size)) == nullptr;
}

std::unique_ptr<LogReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning,
                                         std::string_view name) {
  bool compressed = false;
  std::unique_ptr<ByteSource> source = OpenLogText(log, name, &compressed);
  const bool regular = log.IsRegular();
  const bool large =
      regular && log.Size() > (compressed ? kSmallLogBufferSize : kLogBufferSize);
  Lines lines = LinesOf(*source, regular && !large ? kSmallLogBufferSize : kLogBufferSize, large,
                        tuning);
  ByteSource* text = source.get();
  return std::make_unique<LogReader>(std::move(source), std::move(lines.read_ahead),
                                     std::move(lines.buffer),
                                     [text, compressed](bool lines_failed, std::uint64_t /*used*/) {
                                       if (lines_failed || (compressed && !ReadToEnd(*text)))
                                         return ReadOutcome::kFailed;
                                       return ReadOutcome::kRead;
                                     });
}

LogSetProbe ProbeLogFiles(FileSystem& files, const std::vector<std::string>& names) {
  return ProbeLogSet(files, names, [](ReadFile& file, const std::string& name, bool* compressed) {
    return OpenLogText(file, name, compressed);
  });
}

std::unique_ptr<LogReader> MakeLogSetReader(FileSystem& files, std::vector<LogSetMember> members,
                                            PackedDateTime period_start, const ReadTuning& tuning) {
  auto set =
      std::make_unique<LogSetSource>(files, std::move(members), period_start,
                                     [](ReadFile& file, const std::string& name, bool* compressed) {
                                       return OpenLogText(file, name, compressed);
                                     });
  LogSetSource* set_view = set.get();
  Lines lines = LinesOf(*set, kLogBufferSize, true, tuning);
  return std::make_unique<LogReader>(
      std::move(set), std::move(lines.read_ahead), std::move(lines.buffer),
      [set_view](bool lines_failed, std::uint64_t used) {
        return set_view->Finish(lines_failed, used);
      },
      [set_view] { return set_view->FailedName(); },
      [set_view](std::uint64_t offset) { return set_view->PlaceOf(offset); });
}

}  // namespace tolvex
