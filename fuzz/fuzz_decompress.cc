// Fuzzes DecompressingSource on each compressed format (xz, zstd, bzip2 and
// gzip) against its library decompressing the same bytes in one go: the
// source must give the library's text through the last stream, and after a
// break only whole lines (a line of 255 bytes or more counts as whole). A
// break never crashes, hangs or reads past the bytes.
//
// zlib finds damage where it is, and libzstd block by block, so there the
// text must be the library's exactly. liblzma and libbz2 find damage a
// little sooner or later by how the bytes come, and write nothing of the call
// that finds it: after a break there, the text must agree with the library's
// as far as both go.
//
// Input: a format byte, a control byte, then the compressed bytes. The
// control byte picks how many bytes each read asks for (1 to 8 bytes, 4096,
// or a 2 MiB block as the log reader asks) and how many compressed bytes the
// source below gives at a time (one, a few, or as many as asked), so that
// headers, blocks, checks and stream boundaries straddle the reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/text_limit.h"
#include "fuzz_support.h"
#include "input/decompressing_source.h"
#include "testing/compressed.h"

namespace {

using tolvex::testing::Compression;

// The compressed bytes are kept small, and the text compared no longer than
// this: a few bytes of zstd or bzip2 decompress to megabytes.
constexpr std::size_t kMaxInput = 16 * 1024;
constexpr std::size_t kMaxCompared = std::size_t{1} << 20;

// The compressed bytes, at most `chunk` a read.
class ChunkSource : public tolvex::ByteSource {
 public:
  ChunkSource(std::string_view bytes, std::size_t chunk) : rest_(bytes), chunk_(chunk) {}

  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, chunk_, rest_.size()});
    if (n > 0) std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view rest_;
  std::size_t chunk_;
};

std::size_t ReadSize(unsigned choice) {
  switch (choice % 10) {
    case 8:
      return 4096;
    case 9:
      return (std::size_t{2} << 20) - 384;
    default:
      return choice % 10 + 1;
  }
}

std::size_t ChunkSize(unsigned choice) {
  switch (choice % 3) {
    case 0:
      return 1;
    case 1:
      return 7;
    default:
      return SIZE_MAX;
  }
}

// Bytes after the last line end of `text`, where a line is whole.
std::size_t CutLine(std::string_view text) {
  const std::size_t line_start = text.find_last_of("\r\n\x1a") + 1;  // npos + 1 == 0.
  return text.size() - line_start;
}

[[noreturn]] void Disagree(const char* what, Compression compression, std::size_t read_size,
                           std::size_t chunk, std::string_view expected, std::string_view got) {
  std::fprintf(stderr, "%s: %s, read %zu, chunk %zu\n", what, tolvex::testing::NameOf(compression),
               read_size, chunk);
  tolvex::fuzzing::PrintBytes("expected", expected);
  tolvex::fuzzing::PrintBytes("got", got);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const Compression formats[] = {Compression::kXz, Compression::kZstd, Compression::kBzip2,
                                 Compression::kGzip};
  const Compression compression = formats[data[0] % 4];
  const std::size_t read_size = ReadSize(data[1]);
  const std::size_t chunk = ChunkSize(data[1] / 10);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::string got;
  bool failed = false;
  bool read_after_end_differs = false;
  {
    ChunkSource compressed(bytes, chunk);
    tolvex::DecompressingSource source(compressed, tolvex::testing::FormatOf(compression));
    // Not zeroed: a 2 MiB block set each run would be most of the time.
    const auto buffer = std::make_unique_for_overwrite<char[]>(read_size);
    std::int64_t n;
    while (got.size() <= kMaxCompared && (n = source.Read(buffer.get(), read_size)) != 0) {
      if (n < 0) {
        failed = true;
        break;
      }
      if (static_cast<std::size_t>(n) > read_size) {
        std::fprintf(stderr, "the source's Read gave %lld for %zu bytes\n",
                     static_cast<long long>(n), read_size);
        std::abort();
      }
      got.append(buffer.get(), static_cast<std::size_t>(n));
    }
    // The end, or the failure, stays.
    if (got.size() <= kMaxCompared) {
      const std::int64_t again = source.Read(buffer.get(), read_size);
      read_after_end_differs = failed ? again >= 0 : again != 0;
    }
  }
  if (read_after_end_differs)
    Disagree("a read after the end differs", compression, read_size, chunk, "", got);

  const tolvex::testing::Decompressed reference =
      tolvex::testing::DecompressAll(compression, bytes, kMaxCompared);
  if (reference.over_limit || got.size() > kMaxCompared) {
    // Only the start is compared: as far as both go.
    const std::size_t common = std::min(got.size(), reference.text.size());
    if (got.compare(0, common, reference.text, 0, common) != 0) {
      Disagree("the long text differs", compression, read_size, chunk, reference.text, got);
    }
    return 0;
  }
  if (failed == reference.whole) {
    Disagree(failed ? "a failure where the library ended cleanly"
                    : "a clean end where the library broke",
             compression, read_size, chunk, reference.text, got);
  }
  std::string expected = reference.text;
  if (!reference.whole && CutLine(expected) < tolvex::kMaxText) {
    expected.resize(expected.size() - CutLine(expected));
  }
  if (reference.whole || compression == Compression::kZstd || compression == Compression::kGzip) {
    if (got != expected) Disagree("the text differs", compression, read_size, chunk, expected, got);
    return 0;
  }
  const std::size_t common = std::min(got.size(), reference.text.size());
  if (got.compare(0, common, reference.text, 0, common) != 0) {
    Disagree("the text before the break differs", compression, read_size, chunk, expected, got);
  }
  const std::size_t cut = CutLine(got);
  if (cut > 0 && cut < tolvex::kMaxText) {
    Disagree("a line cut short by the break", compression, read_size, chunk, expected, got);
  }
  return 0;
}
