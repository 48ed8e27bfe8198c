#include "input/decompressing_source.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/text_limit.h"

namespace tolvex {
namespace {

// Compressed bytes taken from the source at a time.
constexpr std::size_t kInputSize = std::size_t{64} << 10;
// Decompressed bytes kept between reads: a read of a large buffer decodes in
// steps of this size, straight from the decoder into it after one copy.
constexpr std::size_t kOutputSize = std::size_t{256} << 10;
static_assert(kOutputSize > kMaxText, "the held-back tail must leave room to decode into");

bool IsLineEnd(char c) { return c == '\r' || c == '\n' || c == '\x1a'; }

}  // namespace

class DecompressingSource::Reader {
 public:
  Reader(ByteSource& compressed, const CompressedFormat& format, std::string_view head)
      : compressed_(compressed),
        format_(format),
        decoder_(format.make_decoder()),
        input_(std::make_unique_for_overwrite<char[]>(kInputSize)),
        output_(std::make_unique_for_overwrite<char[]>(kOutputSize)) {
    // The head is a few bytes read to look for the magic (none is no pointer).
    in_end_ = std::min(head.size(), kInputSize);
    if (in_end_ > 0) std::memcpy(input_.get(), head.data(), in_end_);
  }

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
      if (state_ != State::kDecoding) break;
      DecodeMore();
    }
    if (given == 0 && state_ == State::kBroken) return -1;
    return static_cast<std::int64_t>(given);
  }

  FileError Error() const {
    if (state_ != State::kBroken) return {};
    const std::string format = format_.name;
    switch (break_) {
      case Break::kDamage:
        return FileError::InWords("damaged " + format + " data");
      case Break::kCutShort:
        return FileError::InWords(format + " data cut short");
      case Break::kTooLarge:
        return FileError::InWords(format + " data that needs more than " +
                                  std::to_string(kMaxDecoderMemory >> 20) +
                                  " MiB of memory to decompress");
      case Break::kNoMemory:
        return FileError::OfSystem(ENOMEM);
      case Break::kSourceFailed:
        return compressed_.Error();
    }
    return {};
  }

 private:
  enum class State { kDecoding, kEnded, kBroken };
  // What broke the stream.
  enum class Break { kDamage, kCutShort, kTooLarge, kNoMemory, kSourceFailed };

  // Decodes the next piece of the stream behind the bytes held back, or ends
  // the text. Called only when every releasable byte has been given.
  void DecodeMore() {
    // What is left is the held-back tail, shorter than a line: to the front.
    const std::size_t held = out_end_ - out_begin_;
    std::memmove(output_.get(), output_.get() + out_begin_, held);
    out_begin_ = 0;
    out_safe_ = 0;
    out_end_ = held;

    // A decoder that made no progress on the bytes it had wants more; so does
    // one that has none. Without more, it may still write what it holds; once
    // it makes no progress even so, the stream was cut short.
    if ((in_begin_ == in_end_ || stalled_) && !ReadInput() && stalled_) {
      // No more input: a read error, the source's end inside a stream, or a
      // buffer full of input that the decoder cannot go on from.
      BreakOff(source_failed_  ? Break::kSourceFailed
               : source_ended_ ? Break::kCutShort
                               : Break::kDamage);
      return;
    }
    StreamDecoder::Buffers buffers{input_.get() + in_begin_, in_end_ - in_begin_,
                                   output_.get() + out_end_, kOutputSize - out_end_};
    const StreamDecoder::Result result = decoder_->Decode(buffers);
    const std::size_t in_begin = static_cast<std::size_t>(buffers.in - input_.get());
    const std::size_t out_end = static_cast<std::size_t>(buffers.out - output_.get());
    stalled_ = in_begin == in_begin_ && out_end == out_end_;
    in_begin_ = in_begin;
    out_end_ = out_end;
    switch (result) {
      case StreamDecoder::Result::kGoingOn:
        MarkSafe();
        return;
      case StreamDecoder::Result::kStreamEnd:
        MarkSafe();
        stalled_ = false;
        if (AnotherStreamFollows()) {
          if (!decoder_->StartNextStream()) BreakOff(Break::kNoMemory);
          return;
        }
        // Whether another stream would have followed the failed read cannot
        // be known: the text may go on there.
        if (source_failed_) {
          BreakOff(Break::kSourceFailed);
          return;
        }
        // Whatever follows the last stream is not text; what came before it
        // is whole.
        out_safe_ = out_end_;
        state_ = State::kEnded;
        return;
      case StreamDecoder::Result::kBroken:
        BreakOff(Break::kDamage);
        return;
      case StreamDecoder::Result::kTooLarge:
        BreakOff(Break::kTooLarge);
        return;
      case StreamDecoder::Result::kNoMemory:
        BreakOff(Break::kNoMemory);
        return;
    }
  }

  // Takes more compressed bytes behind those not yet decoded; false when
  // there are none (the source's end, or a read error: source_failed_).
  bool ReadInput() {
    if (source_ended_) return false;
    const std::size_t kept = in_end_ - in_begin_;
    std::memmove(input_.get(), input_.get() + in_begin_, kept);
    in_begin_ = 0;
    in_end_ = kept;
    // A decoder stalled on a full buffer would never go on: no format needs
    // that much before it can decode, so that is damage.
    if (kept == kInputSize) return false;
    const std::int64_t n = compressed_.Read(input_.get() + kept, kInputSize - kept);
    if (n <= 0) {
      source_ended_ = true;
      source_failed_ = n < 0;
      return false;
    }
    in_end_ += static_cast<std::size_t>(n);
    return true;
  }

  // After a stream's end: true when the next bytes start another stream
  // (after zero bytes of padding, where the format allows them).
  bool AnotherStreamFollows() {
    for (;;) {
      if (format_.zero_padding) {
        while (in_begin_ < in_end_ && input_[in_begin_] == '\0') ++in_begin_;
      }
      if (in_end_ - in_begin_ >= format_.magic_size) break;
      if (!ReadInput()) return false;
    }
    return format_.starts_stream(std::string_view(input_.get() + in_begin_, format_.magic_size));
  }

  // Releases the decoded bytes up to the last line end, and those of a line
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

  // Ends the text at the last whole line decoded before the break.
  void BreakOff(Break why) {
    MarkSafe();
    out_end_ = out_safe_;
    state_ = State::kBroken;
    break_ = why;
  }

  ByteSource& compressed_;
  const CompressedFormat& format_;
  std::unique_ptr<StreamDecoder> decoder_;
  bool source_ended_ = false;
  bool source_failed_ = false;
  // The last Decode took no input and wrote no output.
  bool stalled_ = false;
  State state_ = State::kDecoding;
  Break break_ = Break::kDamage;  // Once state_ is kBroken.
  // Compressed bytes: [in_begin_, in_end_) are not yet decoded.
  std::unique_ptr<char[]> input_;
  std::size_t in_begin_ = 0;
  std::size_t in_end_ = 0;
  // Decompressed bytes: [out_begin_, out_safe_) may be given out,
  // [out_safe_, out_end_) are held back behind the last line end.
  std::unique_ptr<char[]> output_;
  std::size_t out_begin_ = 0;
  std::size_t out_safe_ = 0;
  std::size_t out_end_ = 0;
  // Bytes of the line at out_safe_ already released (kMaxText at most): a
  // line that long is released as it comes.
  std::size_t line_released_ = 0;
};

DecompressingSource::DecompressingSource(ByteSource& compressed, const CompressedFormat& format,
                                         std::string_view head)
    : reader_(std::make_unique<Reader>(compressed, format, head)) {}

DecompressingSource::~DecompressingSource() = default;

std::int64_t DecompressingSource::Read(char* buffer, std::size_t size) {
  return reader_->Read(buffer, size);
}

FileError DecompressingSource::Error() const { return reader_->Error(); }

}  // namespace tolvex
