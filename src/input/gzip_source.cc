#include "input/gzip_source.h"

#include <zlib.h>

#include <memory>

namespace tolvex {
namespace {

// 15 bits of window, plus 16: the gzip wrapper (header and trailer), not zlib's.
constexpr int kGzipWindowBits = 15 + 16;

class GzipDecoder final : public StreamDecoder {
 public:
  GzipDecoder() { initialised_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK; }
  ~GzipDecoder() override {
    if (initialised_) inflateEnd(&stream_);
  }
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  Result Decode(Buffers& buffers) override {
    if (!initialised_) return Result::kNoMemory;
    // The buffers are at most a few hundred KiB: they fit zlib's counts.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(buffers.in));
    stream_.avail_in = static_cast<uInt>(buffers.in_size);
    stream_.next_out = reinterpret_cast<Bytef*>(buffers.out);
    stream_.avail_out = static_cast<uInt>(buffers.out_size);
    const int status = inflate(&stream_, Z_NO_FLUSH);
    buffers.in = reinterpret_cast<const char*>(stream_.next_in);
    buffers.in_size = stream_.avail_in;
    buffers.out = reinterpret_cast<char*>(stream_.next_out);
    buffers.out_size = stream_.avail_out;
    switch (status) {
      case Z_OK:
      case Z_BUF_ERROR:  // No progress without more input or room.
        return Result::kGoingOn;
      case Z_STREAM_END:
        return Result::kStreamEnd;
      case Z_MEM_ERROR:
        return Result::kNoMemory;
      default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR.
        return Result::kBroken;
    }
  }

  bool StartNextStream() override { return inflateReset(&stream_) == Z_OK; }

 private:
  z_stream stream_{};
  bool initialised_ = false;
};

bool StartsGzipMember(std::string_view magic) { return magic == kGzipMagic; }

std::unique_ptr<StreamDecoder> MakeGzipDecoder() { return std::make_unique<GzipDecoder>(); }

constexpr CompressedFormat kGzip = {"gzip", kGzipMagic.size(), StartsGzipMember, false,
                                    MakeGzipDecoder};

}  // namespace

const CompressedFormat& GzipFormat() { return kGzip; }

}  // namespace tolvex
