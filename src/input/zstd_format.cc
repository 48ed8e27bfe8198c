#include "input/zstd_format.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string_view>

namespace tolvex {
namespace {

// The window of a frame, at most kMaxDecoderMemory (2 to the 27th).
constexpr int kMaxWindowLog = std::countr_zero(kMaxDecoderMemory);
static_assert(std::has_single_bit(kMaxDecoderMemory));

// The size of a block's header, which libzstd asks for with the block before.
constexpr std::size_t kBlockHeaderSize = 3;

bool StartsZstdFrame(std::string_view magic) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(magic[i]); };
  const bool skippable =
      (byte(0) & 0xf0) == 0x50 && byte(1) == 0x2a && byte(2) == 0x4d && byte(3) == 0x18;
  return magic == kZstdMagic || skippable;
}

class ZstdDecoder final : public StreamDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {
    ready_ = context_ != nullptr &&
             !ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kMaxWindowLog));
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  Result Decode(Buffers& buffers) override {
    if (!ready_) return Result::kNoMemory;
    if (frame_start_) {
      // Frames of this format only: libzstd would also take its versions
      // before 1.0, even after the first byte, which goes alone (below).
      if (buffers.in_size < kZstdMagic.size()) return Result::kGoingOn;
      if (!StartsZstdFrame(std::string_view(buffers.in, kZstdMagic.size()))) {
        return Result::kBroken;
      }
      frame_start_ = false;
    }
    // libzstd writes nothing of a call that fails, so each call takes one
    // piece of the frame: what the last call asked for, less the next
    // block's header that it asks for ahead. So the text of the blocks before
    // a damaged one, or before a check sum that fails, is kept, however the
    // bytes come. The frame's first byte goes alone: given a whole frame from
    // its start, libzstd would decode all of it in one pass.
    const std::size_t piece = wanted_ > kBlockHeaderSize ? wanted_ - kBlockHeaderSize : wanted_;
    ZSTD_inBuffer in = {buffers.in, std::min(buffers.in_size, piece), 0};
    ZSTD_outBuffer out = {buffers.out, buffers.out_size, 0};
    // Stops at the end of a frame: 0 once it is decoded, checked and written.
    const std::size_t status = ZSTD_decompressStream(context_, &out, &in);
    if (!ZSTD_isError(status) && status != 0) wanted_ = status;
    buffers.in += in.pos;
    buffers.in_size -= in.pos;
    buffers.out += out.pos;
    buffers.out_size -= out.pos;
    if (ZSTD_isError(status)) {
      switch (ZSTD_getErrorCode(status)) {
        case ZSTD_error_frameParameter_windowTooLarge:
          return Result::kTooLarge;
        case ZSTD_error_memory_allocation:
          return Result::kNoMemory;
        default:
          return Result::kBroken;
      }
    }
    return status == 0 ? Result::kStreamEnd : Result::kGoingOn;
  }

  bool StartNextStream() override {
    frame_start_ = true;
    wanted_ = 1;
    return !ZSTD_isError(ZSTD_DCtx_reset(context_, ZSTD_reset_session_only));
  }

 private:
  ZSTD_DCtx* context_;
  bool ready_ = false;
  bool frame_start_ = true;  // The frame's magic is still to be seen.
  // The input the decoder asks for next.
  std::size_t wanted_ = 1;
};

std::unique_ptr<StreamDecoder> MakeZstdDecoder() { return std::make_unique<ZstdDecoder>(); }

constexpr CompressedFormat kZstd = {"zstd", kZstdMagic.size(), StartsZstdFrame, false,
                                    MakeZstdDecoder};

}  // namespace

const CompressedFormat& ZstdFormat() { return kZstd; }

}  // namespace tolvex
