// Fuzzes LineReader against a plain split of the same bytes: lines end at
// CR, CR LF or LF, 0x1A ends the text, a line keeps its first 255 bytes, and
// a read past the end gives the empty line.
//
// Input: two control bytes, then the file. Byte 0 picks the buffer size
// (small sizes, so that lines and CR LF pairs straddle blocks, and the sizes
// the program uses) and whether a second thread reads ahead. Byte 1 is a
// pattern that says before which reads AtEnd is asked too: the configuration
// reader asks before every line, the scanner reads on without asking.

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
#include "input/line_reader.h"
#include "input/read_ahead.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

// The file's bytes as a regular file gives them: every read as much as is
// asked for, up to the end. Kept in memory, so no input touches the disk.
class StringSource : public tolvex::ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : rest_(bytes) {}

  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, rest_.size());
    if (n > 0) std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view rest_;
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
  const bool read_ahead = (data[0] & 0x20) != 0;
  const unsigned ask_pattern = data[1];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::vector<std::string_view> expected = ReferenceLines(bytes);
  std::size_t next = 0;  // Index of the line the next read must give.
  const char* failure = nullptr;
  std::string got;
  {
    StringSource source(bytes);
    std::unique_ptr<tolvex::LineReader> reader_ptr;
    if (read_ahead) {
      reader_ptr = std::make_unique<tolvex::ReadAheadReader>(source, buffer_size);
    } else {
      reader_ptr = std::make_unique<tolvex::LineReader>(source, buffer_size);
    }
    tolvex::LineReader& reader = *reader_ptr;
    // Every line, then two reads past the end.
    for (unsigned step = 0; next < expected.size() + 2 && failure == nullptr; ++step) {
      const bool at_end = next >= expected.size();
      if ((ask_pattern >> (step % 8) & 1) != 0 && reader.AtEnd() != at_end) {
        failure = at_end ? "AtEnd is false after the last line" : "AtEnd is true before a line";
        break;
      }
      const std::string_view line = reader.ReadLine();
      const std::string_view want = at_end ? std::string_view() : expected[next];
      if (line != want) {
        got = line;  // A copy: the view dies with the reader.
        failure = "ReadLine gave another line";
        break;
      }
      ++next;
    }
    if (failure == nullptr && !reader.AtEnd()) failure = "AtEnd is false at the end";
  }
  if (failure != nullptr) {
    std::fprintf(stderr, "%s: line %zu of %zu, buffer %zu bytes, read-ahead %d\n", failure, next,
                 expected.size(), buffer_size, read_ahead);
    if (next < expected.size()) PrintBytes("expected", expected[next]);
    PrintBytes("got", got);
    PrintBytes("file", bytes);
    std::abort();
  }
  return 0;
}
