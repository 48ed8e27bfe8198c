// Fuzzes the line buffer and its walk against a plain split of the same
// bytes: lines end at CR, CR LF or LF, 0x1A ends the text, and a line keeps
// its first 255 bytes.
//
// Input: two control bytes, then the file. Byte 0 picks the buffer's
// capacity (small sizes, so that lines and CR LF pairs straddle fills, and
// the sizes the program uses). Byte 1 picks the size of each read (as a
// pipe gives them: its low five bits, 0 for as much as is asked) and the
// instruction-set level of the walk (its top two bits).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "fuzz_support.h"
#include "base/cpu.h"
#include "input/line_buffer.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

// The file's bytes, `chunk` at most a read (0: as many as are asked for).
// Kept in memory, so no input touches the disk.
class StringSource : public tolvex::ByteSource {
 public:
  StringSource(std::string_view bytes, std::size_t chunk) : rest_(bytes), chunk_(chunk) {}

  std::int64_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, rest_.size());
    if (chunk_ != 0) n = std::min(n, chunk_);
    if (n > 0) std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view rest_;
  std::size_t chunk_;
};

std::size_t BufferSize(unsigned choice) {
  switch (choice % 32) {
    case 28:
      return 4096;  // The configuration reader's.
    case 29:
      return 61440;
    case 30:
      return 255;
    case 31:
      return 256;
    default:
      return choice % 32 + 1;  // 1 to 28 bytes.
  }
}

using ::tolvex::fuzzing::ReferenceLines;

using ::tolvex::fuzzing::PrintBytes;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const std::size_t buffer_size = BufferSize(data[0]);
  const std::size_t chunk = data[1] & 0x1F;
  const std::vector<tolvex::CpuLevel> levels = tolvex::RunnableCpuLevels();
  const tolvex::ScopedCpuLevel level(levels[static_cast<std::size_t>(data[1] >> 6) % levels.size()]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<std::string_view> expected = ReferenceLines(bytes);
  std::vector<std::string> got;
  StringSource source(bytes, chunk);
  tolvex::LineBuffer buffer(source, buffer_size);
  auto collect = [&got](const char* line, std::size_t line_size) {
    got.emplace_back(line, line_size);
    return false;
  };
  tolvex::ReadLines(buffer, collect);
  for (std::size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
    if (i < got.size() && i < expected.size() && got[i] == expected[i]) continue;
    std::fprintf(stderr, "line %zu of %zu (%zu got), capacity %zu, reads of %zu\n", i,
                 expected.size(), got.size(), buffer_size, chunk);
    if (i < expected.size()) PrintBytes("expected", expected[i]);
    if (i < got.size()) PrintBytes("got", got[i]);
    PrintBytes("file", bytes);
    std::abort();
  }
  return 0;
}
