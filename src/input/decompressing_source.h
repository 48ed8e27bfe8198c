#ifndef TOLVEX_INPUT_DECOMPRESSING_SOURCE_H_
#define TOLVEX_INPUT_DECOMPRESSING_SOURCE_H_

// DecompressingSource: the text of a compressed byte source, decompressed as
// it is read, so that a rotated and compressed log ("tosser.log.1.gz",
// "tosser.log.2.xz", as logrotate leaves them) is read line by line like the
// plain one, without unpacking it first.
//
// What is the same for every format lives here: streams read one after
// another, the end after the last one, and the lines held back so that a
// break never hands out a line cut short. What differs is a format's
// CompressedFormat: the bytes that start a stream, and a StreamDecoder over
// the format's library.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/file_system.h"

namespace tolvex {

/// The most memory a decoder may take for its own state (a window, a
/// dictionary): what the compressors make at their strongest presets.
/// A stream that asks for more is taken for damage, whatever it claims,
/// so that no input can make a source take more than that.
inline constexpr std::uint64_t kMaxDecoderMemory = std::uint64_t{128} << 20;

/// Decodes the streams of one compressed format (gzip members, xz streams,
/// zstd frames, bzip2 streams), one after another, through its library.
class StreamDecoder {
 public:
  enum class Result {
    kGoingOn,    // Wants more input, or more room for its output.
    kStreamEnd,  // A stream has ended: the input left starts after it.
    kBroken,     // Damage: bad data, a failed check, a bad header.
    kTooLarge,   // A stream whose decoder would take more than kMaxDecoderMemory.
    kNoMemory,   // The decoder's memory could not be had.
  };

  /// Decode takes bytes from the front of `in` and writes to the front of
  /// `out`, moving both past what it took and wrote.
  struct Buffers {
    const char* in;
    std::size_t in_size;
    char* out;
    std::size_t out_size;
  };

  virtual ~StreamDecoder() = default;

  /// Decodes as far as the input and the room allow. With no input it may
  /// still write output it holds.
  virtual Result Decode(Buffers& buffers) = 0;

  /// Makes ready for the stream after the one that ended; false when that
  /// fails (no memory).
  virtual bool StartNextStream() = 0;
};

/// A compressed format, as the log reader tells it by its first bytes and
/// DecompressingSource reads it.
struct CompressedFormat {
  const char* name;
  /// How many bytes tell that a stream starts: those given to StartsStream.
  std::size_t magic_size;
  bool (*starts_stream)(std::string_view magic);
  /// Zero bytes may stand between streams (xz's stream padding).
  bool zero_padding;
  /// A decoder ready for the first stream; one that could not be made (no
  /// memory) may be returned, and reports kNoMemory.
  std::unique_ptr<StreamDecoder> (*make_decoder)();

  bool StartsStream(std::string_view bytes) const {
    return bytes.size() >= magic_size && starts_stream(bytes.substr(0, magic_size));
  }
};

/// The text decompressed from the streams of `format` that another source
/// gives.
///
/// Streams that follow one another (what `cat a.xz b.xz` makes) are read
/// through, as the format's cat tool (zcat, xzcat, zstdcat, bzcat) reads
/// them; bytes after a stream that do not start another one are left unread,
/// as trailing zeros or garbage.
///
/// A stream that breaks (bad compressed data, a failed check, a bad header, a
/// decoder beyond kMaxDecoderMemory, a cut-off end or a read error) fails:
/// the text runs to its last whole line before the break, and the read after
/// it gives an error. A line cut short there could hold a number cut short,
/// so it is never handed out: bytes after the last line end are held back
/// until the next line end, or until the stream has ended cleanly. A line
/// that already has kMaxText bytes counts as whole, since readers keep no
/// more of a line than that, so at most kMaxText bytes are ever held back.
/// Error then says what broke, in words that name the format ("damaged gzip
/// data", "xz data cut short"), or gives the compressed source's own error
/// for a read error.
///
/// Its own buffers take 320 KiB, whatever the input; the decoder's state
/// comes on top (at most kMaxDecoderMemory).
class DecompressingSource : public ByteSource {
 public:
  /// Reads `compressed`, which the caller keeps. `head` holds the first bytes
  /// of the stream when they have already been taken from `compressed` (to
  /// look for the magic); they are decompressed before anything read after
  /// them.
  DecompressingSource(ByteSource& compressed, const CompressedFormat& format,
                      std::string_view head = {});
  ~DecompressingSource() override;
  DecompressingSource(const DecompressingSource&) = delete;
  DecompressingSource& operator=(const DecompressingSource&) = delete;

  /// Fills `buffer` as far as the text goes; 0 at its end, negative once the
  /// whole lines before a break have been given.
  std::int64_t Read(char* buffer, std::size_t size) override;
  FileError Error() const override;

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_DECOMPRESSING_SOURCE_H_
