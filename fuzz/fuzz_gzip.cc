// Fuzzes GzipSource against zlib inflating the same bytes in one go: the
// source must give what zlib inflates from every member, through the last
// one or up to a break, and after a break only up to the last whole line (a
// line of 255 bytes or more counts as whole) and then fail; a clean end is 0.
// A break never crashes, hangs or reads past the bytes.
//
// Input: one control byte, then the compressed bytes. The control byte picks
// how many bytes each read asks for (1 to 8 bytes, 4096, or a 2 MiB block as
// the log reader asks) and how many compressed bytes the source below gives
// at a time (one, a few, or as many as asked), so that headers, blocks,
// trailers and member boundaries straddle the reads.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_limit.h"
#include "fuzz_support.h"
#include "input/gzip_source.h"
#include "testing/gzip.h"

namespace {

// Inflating may multiply the size a thousandfold: kept small enough that
// even one-byte reads of the largest text stay fast.
constexpr std::size_t kMaxInput = 16 * 1024;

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

// What the source must give: zlib's text, cut after a break as described.
std::string Expected(std::string_view gzip) {
  const tolvex::testing::Inflated reference = tolvex::testing::InflateAll(gzip);
  std::string expected = reference.text;
  if (!reference.whole) {
    const std::size_t line_start = expected.find_last_of("\r\n\x1a") + 1;  // npos + 1 == 0.
    if (expected.size() - line_start < tolvex::kMaxText) expected.resize(line_start);
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  const std::size_t read_size = ReadSize(data[0]);
  const std::size_t chunk = ChunkSize(data[0] / 10);
  const std::string_view gzip(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::string got;
  bool failed = false;
  bool read_after_end_differs = false;
  {
    ChunkSource compressed(gzip, chunk);
    tolvex::GzipSource source(compressed);
    std::vector<char> buffer(read_size);
    for (;;) {
      const std::int64_t n = source.Read(buffer.data(), buffer.size());
      if (n > 0 && static_cast<std::size_t>(n) > read_size) {
        std::fprintf(stderr, "the source's Read gave %lld for %zu bytes\n",
                     static_cast<long long>(n), read_size);
        std::abort();
      }
      if (n <= 0) {
        failed = n < 0;
        break;
      }
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
    // The end, or the failure, stays.
    read_after_end_differs = (source.Read(buffer.data(), buffer.size()) < 0) != failed;
  }
  const std::string expected = Expected(gzip);
  const bool whole = tolvex::testing::InflateAll(gzip).whole;
  if (got != expected || failed == whole || read_after_end_differs) {
    std::fprintf(
        stderr, "the inflated text differs: read %zu, chunk %zu%s%s\n", read_size, chunk,
        failed == whole ? (failed ? ", failed on a whole stream" : ", no failure on a break") : "",
        read_after_end_differs ? ", a read after the end differs" : "");
    tolvex::fuzzing::PrintBytes("expected", expected);
    tolvex::fuzzing::PrintBytes("got", got);
    std::abort();
  }
  return 0;
}
