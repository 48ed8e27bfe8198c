#include "input/bzip2_format.h"

#include <bzlib.h>

#include <memory>
#include <string_view>

namespace tolvex {
namespace {

class Bzip2Decoder final : public StreamDecoder {
 public:
  Bzip2Decoder() { StartNextStream(); }
  ~Bzip2Decoder() override { End(); }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  Result Decode(Buffers& buffers) override {
    if (!ready_) return Result::kNoMemory;
    // The buffers are at most a few hundred KiB: they fit libbz2's counts.
    stream_.next_in = const_cast<char*>(buffers.in);
    stream_.avail_in = static_cast<unsigned>(buffers.in_size);
    stream_.next_out = buffers.out;
    stream_.avail_out = static_cast<unsigned>(buffers.out_size);
    const int status = BZ2_bzDecompress(&stream_);
    buffers.in = stream_.next_in;
    buffers.in_size = stream_.avail_in;
    buffers.out = stream_.next_out;
    buffers.out_size = stream_.avail_out;
    switch (status) {
      case BZ_OK:
        return Result::kGoingOn;
      case BZ_STREAM_END:
        return Result::kStreamEnd;
      case BZ_MEM_ERROR:
        return Result::kNoMemory;
      default:  // BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC.
        return Result::kBroken;
    }
  }

  // libbz2 has no reset: the next stream gets a decoder of its own.
  bool StartNextStream() override {
    End();
    // Not the small mode: that takes 2.3 MiB instead of 3.5, at half the speed.
    ready_ = BZ2_bzDecompressInit(&stream_, /*verbosity=*/0, /*small=*/0) == BZ_OK;
    return ready_;
  }

 private:
  void End() {
    if (ready_) BZ2_bzDecompressEnd(&stream_);
    ready_ = false;
  }

  bz_stream stream_{};
  bool ready_ = false;
};

bool StartsBzip2Stream(std::string_view magic) {
  return magic.starts_with("BZh") && magic[3] >= '1' && magic[3] <= '9';
}

std::unique_ptr<StreamDecoder> MakeBzip2Decoder() { return std::make_unique<Bzip2Decoder>(); }

constexpr CompressedFormat kBzip2 = {"bzip2", 4, StartsBzip2Stream, false, MakeBzip2Decoder};

}  // namespace

const CompressedFormat& Bzip2Format() { return kBzip2; }

}  // namespace tolvex
