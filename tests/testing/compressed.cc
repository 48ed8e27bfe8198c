/*
 * Compresses text as gzip, xz, zstd or bzip2, and decodes such bytes again through the libraries'
 * own calls. Compress picks one encoder by format and turns the effort into that library's level.
 * DecompressAll hands gzip whole to InflateAll; for the other formats it runs a decoder for one
 * stream at a time in a loop. Those decoders share a read position and one growing text, so each
 * stream starts where the last ended and the size limit covers all streams together. Encoder and
 * set-up failures throw, while damaged input is reported in the result.
 */
#include "testing/compressed.h"

#include <bzlib.h>
#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "input/bzip2_format.h"
#include "input/gzip_source.h"
#include "input/xz_format.h"
#include "input/zstd_format.h"
#include "testing/gzip.h"

namespace tolvex::testing {
namespace {

std::string Xz(std::string_view text, Effort effort) {
  // Indexed by the effort's numeric value, like the tables in the other encoders, so the order of
  // the Effort enumerators must fit all of them.
  const std::uint32_t presets[] = {0, 6, 6 | LZMA_PRESET_EXTREME};
  // Room for the worst case, since the encoder fails rather than grow the buffer. It advances size
  // from 0 by what it writes, and the resize below cuts off the rest.
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  if (lzma_easy_buffer_encode(presets[static_cast<int>(effort)], LZMA_CHECK_CRC64, nullptr,
                              reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                              reinterpret_cast<std::uint8_t*>(out.data()), &size,
                              out.size()) != LZMA_OK) {
    throw std::runtime_error("lzma_easy_buffer_encode failed");
  }
  out.resize(size);
  return out;
}

std::string Zstd(std::string_view text, Effort effort) {
  const int levels[] = {1, 3, 19};
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, levels[static_cast<int>(effort)]);
  // zstd writes no check sum unless asked; without one, a changed byte could decode to wrong text
  // unnoticed.
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  // Freed before the error test, so that the throw does not leak the context; size holds the error
  // code by itself.
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(size)) throw std::runtime_error("ZSTD_compress2 failed");
  out.resize(size);
  return out;
}

std::string Bzip2(std::string_view text, Effort effort) {
  const int block_sizes[] = {1, 9, 9};
  // The bound libbzip2 asks for, one percent and 600 bytes over the input: 1000 bytes of text get
  // 1000 + 10 + 600 = 1610. On input size is the room, on return the length written.
  std::string out(text.size() + text.size() / 100 + 600, '\0');
  auto size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()),
                               block_sizes[static_cast<int>(effort)], 0, 0) != BZ_OK) {
    throw std::runtime_error("BZ2_bzBuffToBuffCompress failed");
  }
  out.resize(size);
  return out;
}

bool StartsStream(Compression compression, std::string_view bytes) {
  switch (compression) {
    case Compression::kGzip:
      return bytes.starts_with("\x1f\x8b");
    case Compression::kXz:
      // The length is given because the signature ends in a null byte, which a plain literal would
      // lose.
      return bytes.starts_with(std::string_view("\xfd\x37\x7a\x58\x5a\x00", 6));
    case Compression::kZstd:
      // Either a zstd frame or a skippable one, whose first byte may be 0x50 to 0x5f: 0x5a & 0xf0
      // is 0x50. Skippable frames carry no text but must count as streams, or the frames after
      // them would not be decoded.
      return bytes.starts_with("\x28\xb5\x2f\xfd") ||
             (bytes.size() >= 4 && (bytes[0] & 0xf0) == 0x50 &&
              bytes.substr(1, 3) == "\x2a\x4d\x18");
    case Compression::kBzip2:
      return bytes.size() >= 4 && bytes.starts_with("BZh") && bytes[3] >= '1' && bytes[3] <= '9';
  }
  return false;
}

// How one stream came out: decoded to its end, damaged or cut short, or stopped because the text
// grew past the limit.
enum class Outcome { kEnded, kBroken, kOverLimit };

// Decodes the stream at `at`, appending its text; `at` moves past the bytes
// the library took.
Outcome XzStream(std::string_view bytes, std::size_t& at, std::string& text, std::size_t limit) {
  lzma_stream stream = LZMA_STREAM_INIT;
  // Without the flag for concatenated streams the decoder stops after one, leaving the rest to
  // DecompressAll. A stream that needs more memory than the limit ends as kBroken.
  if (lzma_stream_decoder(&stream, kMaxDecoderMemory, 0) != LZMA_OK) {
    throw std::runtime_error("lzma_stream_decoder failed");
  }
  stream.next_in = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
  stream.avail_in = bytes.size() - at;
  Outcome outcome = Outcome::kBroken;
  for (;;) {
    std::uint8_t buffer[4096];
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    // No more input will come: a stream cut short gives LZMA_BUF_ERROR.
    const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
    // Appended before the status is looked at, so text decoded ahead of an error is kept.
    text.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
    // Tested once per buffer, so the text can pass the limit by up to 4096 bytes: with a limit of
    // 10000, full buffers stop at 12288.
    if (text.size() > limit) {
      outcome = Outcome::kOverLimit;
      break;
    }
    if (status == LZMA_STREAM_END) outcome = Outcome::kEnded;
    if (status != LZMA_OK) break;
  }
  // The unread count runs back from the end of the input: of 100 bytes with 35 unread, the next
  // stream starts at 65.
  at = bytes.size() - stream.avail_in;
  lzma_end(&stream);
  return outcome;
}

Outcome ZstdStream(std::string_view bytes, std::size_t& at, std::string& text, std::size_t limit) {
  // Frames of this format only: libzstd would also take its versions before
  // 1.0.
  if (!StartsStream(Compression::kZstd, bytes.substr(at))) return Outcome::kBroken;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  // The window limit is given as a power of two, so the trailing zero bits of the memory limit
  // serve as its logarithm. A frame with a larger window fails as kBroken.
  ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax, std::countr_zero(kMaxDecoderMemory));
  // libzstd writes nothing of a call that fails: given all of a frame at
  // once, a failed check sum would leave no text at all. Each call takes
  // what the last asked for, less the next block's header (3 bytes) that it
  // asks for ahead: one block, or the check sum. The frame's first byte goes
  // alone (from its start, a whole frame is decoded in one pass), and there
  // is room for a whole block, so that a call that fails writes nothing but
  // the block it failed on.
  const std::size_t buffer_size = ZSTD_DStreamOutSize();
  const auto buffer = std::make_unique_for_overwrite<char[]>(buffer_size);
  std::size_t wanted = 1;
  Outcome outcome = Outcome::kBroken;
  for (;;) {
    const std::size_t left = bytes.size() - at;
    // A wish for 1003 bytes becomes 1000, but one of 3 or less stays as it is, since taking 3 off
    // would leave nothing to feed.
    const std::size_t piece = wanted > 3 ? wanted - 3 : wanted;
    // May be empty when the last call took all input but filled the buffer; the call then only
    // brings out text still held back.
    ZSTD_inBuffer in = {bytes.data() + at, std::min(left, piece), 0};
    ZSTD_outBuffer out = {buffer.get(), buffer_size, 0};
    const std::size_t status = ZSTD_decompressStream(context, &out, &in);
    text.append(buffer.get(), out.pos);
    at += in.pos;
    if (text.size() > limit) {
      outcome = Outcome::kOverLimit;
      break;
    }
    if (ZSTD_isError(status)) break;
    // Zero means the frame is fully decoded and written out; other values that are not errors hint
    // at the next input size.
    if (status == 0) {
      outcome = Outcome::kEnded;
      break;
    }
    wanted = status;
    // Room left: everything decodable was written, and the input is all
    // taken: the frame is cut short.
    if (at == bytes.size() && out.pos < out.size) break;
  }
  ZSTD_freeDCtx(context);
  return outcome;
}

Outcome Bzip2Stream(std::string_view bytes, std::size_t& at, std::string& text, std::size_t limit) {
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) {
    throw std::runtime_error("BZ2_bzDecompressInit failed");
  }
  stream.next_in = const_cast<char*>(bytes.data() + at);
  stream.avail_in = static_cast<unsigned>(bytes.size() - at);
  Outcome outcome = Outcome::kBroken;
  for (;;) {
    char buffer[4096];
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    const int status = BZ2_bzDecompress(&stream);
    text.append(buffer, sizeof buffer - stream.avail_out);
    if (text.size() > limit) {
      outcome = Outcome::kOverLimit;
      break;
    }
    if (status == BZ_STREAM_END) outcome = Outcome::kEnded;
    if (status != BZ_OK) break;
    // Unlike liblzma, libbz2 still returns BZ_OK when input runs out, so without this test a cut
    // stream would loop for ever. Unused output room shows that no text is waiting.
    if (stream.avail_in == 0 && stream.avail_out > 0) break;  // Cut short.
  }
  at = bytes.size() - stream.avail_in;
  BZ2_bzDecompressEnd(&stream);
  return outcome;
}

}  // namespace

const char* NameOf(Compression compression) { return FormatOf(compression).name; }

const CompressedFormat& FormatOf(Compression compression) {
  switch (compression) {
    case Compression::kGzip:
      return GzipFormat();
    case Compression::kXz:
      return XzFormat();
    case Compression::kZstd:
      return ZstdFormat();
    case Compression::kBzip2:
      // Leaves the switch for the return below, which also takes any value without a case of its
      // own.
      break;
  }
  return Bzip2Format();
}

std::string Compress(Compression compression, std::string_view text, Effort effort) {
  switch (compression) {
    case Compression::kGzip: {
      const int levels[] = {1, 6, 9};
      return Gzip(text, levels[static_cast<int>(effort)]);
    }
    case Compression::kXz:
      return Xz(text, effort);
    case Compression::kZstd:
      return Zstd(text, effort);
    case Compression::kBzip2:
      break;
  }
  return Bzip2(text, effort);
}

Decompressed DecompressAll(Compression compression, std::string_view bytes, std::size_t limit) {
  Decompressed result;
  if (compression == Compression::kGzip) {
    Inflated inflated = InflateAll(bytes);
    result.text = std::move(inflated.text);
    result.whole = inflated.whole;
    // InflateAll takes no limit, so the size is judged afterwards and the text stays at full
    // length.
    if (result.text.size() > limit) {
      result.whole = false;
      result.over_limit = true;
    }
    return result;
  }
  std::size_t at = 0;
  for (;;) {
    Outcome outcome;
    switch (compression) {
      case Compression::kXz:
        outcome = XzStream(bytes, at, result.text, limit);
        break;
      case Compression::kZstd:
        outcome = ZstdStream(bytes, at, result.text, limit);
        break;
      default:
        outcome = Bzip2Stream(bytes, at, result.text, limit);
        break;
    }
    // Leaves whole unset but keeps the text so far. Empty input ends here too, as no decoder
    // reaches a stream's end on it.
    if (outcome != Outcome::kEnded) {
      result.over_limit = outcome == Outcome::kOverLimit;
      return result;
    }
    // The xz format allows null bytes as padding after a stream; they must be passed over for the
    // next signature to be found.
    if (compression == Compression::kXz) {
      while (at < bytes.size() && bytes[at] == '\0') ++at;
    }
    // True at the end of the input and also before bytes that start no stream of this format:
    // these are ignored, and the result still counts as whole.
    if (!StartsStream(compression, bytes.substr(at))) {
      result.whole = true;
      return result;
    }
  }
}

}  // namespace tolvex::testing
