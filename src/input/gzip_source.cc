#include "input/gzip_source.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "base/text_limit.h"

namespace tolvex {
namespace {

// Compressed bytes taken from the source at a time.
constexpr std::size_t kInputSize = std::size_t{64} << 10;
// Inflated bytes kept between reads: a read of a large buffer inflates in
// steps of this size, straight from zlib's window into it after one copy.
constexpr std::size_t kOutputSize = std::size_t{256} << 10;
static_assert(kOutputSize > kMaxText, "the held-back tail must leave room to inflate into");

// 15 bits of window, plus 16: the gzip wrapper (header and trailer), not zlib's.
constexpr int kGzipWindowBits = 15 + 16;

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

}  // namespace

class GzipSource::Inflater {
 public:
  Inflater(ByteSource& compressed, std::string_view head)
      : compressed_(compressed),
        input_(std::make_unique_for_overwrite<char[]>(kInputSize)),
        output_(std::make_unique_for_overwrite<char[]>(kOutputSize)) {
    // The head is a few bytes read to look for the magic (none is no pointer).
    const std::size_t head_size = std::min(head.size(), kInputSize);
    if (head_size > 0) std::memcpy(input_.get(), head.data(), head_size);
    stream_.next_in = reinterpret_cast<Bytef*>(input_.get());
    stream_.avail_in = static_cast<uInt>(head_size);
    if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) {
      state_ = State::kBroken;
      return;
    }
    initialised_ = true;
  }

  ~Inflater() {
    if (initialised_) inflateEnd(&stream_);
  }

  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) {
    std::size_t given = 0;
    while (given < size) {
      if (out_begin_ < out_safe_) {
        const std::size_t n = std::min(size - given, out_safe_ - out_begin_);
        std::memcpy(buffer + given, output_.get() + out_begin_, n);
        out_begin_ += n;
        given += n;
        continue;
      }
      if (state_ != State::kInflating) break;
      InflateMore();
    }
    if (given == 0 && state_ == State::kBroken) return -1;
    return static_cast<std::int64_t>(given);
  }

 private:
  enum class State { kInflating, kEnded, kBroken };

  // Inflates the next piece of the stream behind the bytes held back, or
  // ends the text. Called only when every releasable byte has been given.
  void InflateMore() {
    // What is left is the held-back tail, shorter than a line: to the front.
    const std::size_t held = out_end_ - out_begin_;
    std::memmove(output_.get(), output_.get() + out_begin_, held);
    out_begin_ = 0;
    out_safe_ = 0;
    out_end_ = held;

    if (stream_.avail_in == 0 && !ReadInput()) {
      // The source ended inside a member: the stream is cut short.
      Break();
      return;
    }
    stream_.next_out = reinterpret_cast<Bytef*>(output_.get() + out_end_);
    stream_.avail_out = static_cast<uInt>(kOutputSize - out_end_);
    const int status = inflate(&stream_, Z_NO_FLUSH);
    out_end_ = kOutputSize - stream_.avail_out;
    switch (status) {
      case Z_OK:
      case Z_BUF_ERROR:  // No progress without more input: read more next time.
        MarkSafe();
        return;
      case Z_STREAM_END:
        MarkSafe();
        if (AnotherMemberFollows()) {
          if (inflateReset(&stream_) != Z_OK) Break();
          return;
        }
        // Whether another member would have followed the failed read cannot
        // be known: the text may go on there.
        if (source_failed_) {
          Break();
          return;
        }
        // Whatever follows the last member is not text; what came before it
        // is whole.
        out_safe_ = out_end_;
        state_ = State::kEnded;
        return;
      default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_MEM_ERROR, Z_STREAM_ERROR.
        Break();
        return;
    }
  }

  // Takes more compressed bytes behind those not yet inflated; false when the
  // source has none left (its end, or a read error: source_failed_).
  bool ReadInput() {
    if (source_ended_) return false;
    const std::size_t kept = stream_.avail_in;
    std::memmove(input_.get(), stream_.next_in, kept);
    stream_.next_in = reinterpret_cast<Bytef*>(input_.get());
    const std::int64_t n = compressed_.Read(input_.get() + kept, kInputSize - kept);
    if (n <= 0) {
      source_ended_ = true;
      source_failed_ = n < 0;
      return false;
    }
    stream_.avail_in = static_cast<uInt>(kept + static_cast<std::size_t>(n));
    return true;
  }

  // After a member's end: true when the next bytes start another member.
  bool AnotherMemberFollows() {
    while (stream_.avail_in < kGzipMagic.size()) {
      if (!ReadInput()) return false;
    }
    return std::memcmp(stream_.next_in, kGzipMagic.data(), kGzipMagic.size()) == 0;
  }

  // Releases the inflated bytes up to the last line end, and those of a line
  // that has reached kMaxText bytes.
  void MarkSafe() {
    const char* const out = output_.get();
    const std::size_t scan_from = std::max(out_safe_, out_end_ - std::min(out_end_, kMaxText));
    std::size_t p = out_end_;
    while (p > scan_from && !IsLineEnd(out[p - 1])) --p;
    if (p > scan_from) {
      out_safe_ = p;
      line_released_ = 0;
    }
    const std::size_t tail = out_end_ - out_safe_;
    if (line_released_ + tail >= kMaxText) {
      line_released_ = kMaxText;
      out_safe_ = out_end_;
    }
  }

  // Ends the text at the last whole line inflated before the break.
  void Break() {
    MarkSafe();
    out_end_ = out_safe_;
    state_ = State::kBroken;
  }

  ByteSource& compressed_;
  z_stream stream_{};
  bool initialised_ = false;
  bool source_ended_ = false;
  bool source_failed_ = false;
  State state_ = State::kInflating;
  std::unique_ptr<char[]> input_;
  // Inflated bytes: [out_begin_, out_safe_) may be given out,
  // [out_safe_, out_end_) are held back behind the last line end.
  std::unique_ptr<char[]> output_;
  std::size_t out_begin_ = 0;
  std::size_t out_safe_ = 0;
  std::size_t out_end_ = 0;
  // Bytes of the line at out_safe_ already released (kMaxText at most): a
  // line that long is released as it comes.
  std::size_t line_released_ = 0;
};

GzipSource::GzipSource(ByteSource& compressed, std::string_view head)
    : inflater_(std::make_unique<Inflater>(compressed, head)) {}

GzipSource::~GzipSource() = default;

std::int64_t GzipSource::Read(char* buffer, std::size_t size) {
  return inflater_->Read(buffer, size);
}

}  // namespace tolvex
