#include "input/xz_format.h"

#include <lzma.h>

#include <cstdint>
#include <memory>

namespace tolvex {
namespace {

class XzDecoder final : public StreamDecoder {
 public:
  XzDecoder() { StartNextStream(); }
  ~XzDecoder() override { lzma_end(&stream_); }
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;

  Result Decode(Buffers& buffers) override {
    if (!ready_) return Result::kNoMemory;
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(buffers.in);
    stream_.avail_in = buffers.in_size;
    stream_.next_out = reinterpret_cast<std::uint8_t*>(buffers.out);
    stream_.avail_out = buffers.out_size;
    const lzma_ret status = lzma_code(&stream_, LZMA_RUN);
    buffers.in = reinterpret_cast<const char*>(stream_.next_in);
    buffers.in_size = stream_.avail_in;
    buffers.out = reinterpret_cast<char*>(stream_.next_out);
    buffers.out_size = stream_.avail_out;
    switch (status) {
      case LZMA_OK:
      case LZMA_BUF_ERROR:  // No progress without more input or room.
        return Result::kGoingOn;
      case LZMA_STREAM_END:
        return Result::kStreamEnd;
      case LZMA_MEMLIMIT_ERROR:
        return Result::kTooLarge;
      case LZMA_MEM_ERROR:
        return Result::kNoMemory;
      default:  // Damage, an unknown filter.
        return Result::kBroken;
    }
  }

  // One stream at a time (no LZMA_CONCATENATED): the reader decides what
  // follows a stream, for every format alike. liblzma reuses the stream's
  // decoder when it sets up the next.
  bool StartNextStream() override {
    ready_ = lzma_stream_decoder(&stream_, kMaxDecoderMemory, 0) == LZMA_OK;
    return ready_;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool ready_ = false;
};

bool StartsXzStream(std::string_view magic) { return magic == kXzMagic; }

std::unique_ptr<StreamDecoder> MakeXzDecoder() { return std::make_unique<XzDecoder>(); }

constexpr CompressedFormat kXz = {"xz", kXzMagic.size(), StartsXzStream, true, MakeXzDecoder};

}  // namespace

const CompressedFormat& XzFormat() { return kXz; }

}  // namespace tolvex
