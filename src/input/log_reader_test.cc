#include "input/log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/gzip.h"
#include "testing/memory_file_system.h"

namespace tolvex {
namespace {

using testing::Gzip;
using testing::MemoryFileSystem;
using testing::NoiseText;

// A pipe: not regular, no size, and at most `chunk` bytes a read.
class PipeFile : public ReadFile {
 public:
  PipeFile(std::string bytes, std::size_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, chunk_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }
  FileId Id() const override { return {}; }
  bool IsRegular() const override { return false; }
  std::uint64_t Size() const override { return 0; }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

std::vector<std::string> LinesOf(ReadFile& file) {
  const std::unique_ptr<LogReader> reader = MakeLogReader(file);
  std::vector<std::string> lines;
  while (!reader->lines().AtEnd()) lines.emplace_back(reader->lines().ReadLine());
  return lines;
}

std::vector<std::string> LinesOfFile(const std::string& bytes) {
  MemoryFileSystem files;
  files.Write("/log", bytes);
  const std::unique_ptr<ReadFile> file = files.OpenForReading("/log");
  return LinesOf(*file);
}

std::vector<std::string> LinesOfPipe(const std::string& bytes, std::size_t chunk) {
  PipeFile pipe(bytes, chunk);
  return LinesOf(pipe);
}

// A log with some lines longer than a line is kept.
std::string Log(int lines, std::uint32_t seed) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "10/06/2025 06:00:01 line " + std::to_string(i) + " " +
            NoiseText(static_cast<std::size_t>(i % 300), seed + static_cast<std::uint32_t>(i)) +
            "\r\n";
  }
  return text;
}

TEST(MakeLogReader, GzipLogGivesThePlainLogsLines) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"one line", "10/06/2025 06:00:01 Tosser started\r\n"},
      {"small", Log(50, 1)},
      // Compressed, larger than one small block: inflated on the read-ahead
      // thread.
      {"large", Log(4000, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> plain = LinesOfFile(c.text);
    const std::string gzip = Gzip(c.text);
    EXPECT_EQ(LinesOfFile(gzip), plain);
    EXPECT_EQ(LinesOfFile(gzip + Gzip(c.text)).size(), 2 * plain.size());
    for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
      EXPECT_EQ(LinesOfPipe(c.text, chunk), plain) << chunk;
      EXPECT_EQ(LinesOfPipe(gzip, chunk), plain) << chunk;
    }
  }
}

// The magic is looked for in the first two bytes only; anything else is a
// plain log, its first bytes read as they are.
TEST(MakeLogReader, PlainLogsThatStartLikeGzip) {
  using Lines = std::vector<std::string>;
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"\x1f", {"\x1f"}},
      {"\x1f\r\n\x8b", {"\x1f", "\x8b"}},
      {"\x8b\x1f\r\nx", {"\x8b\x1f", "x"}},
      {"a", {"a"}},
      {"\r\n", {""}},
      // The magic and nothing more: a gzip stream cut short, so no line.
      {"\x1f\x8b", {}},
      {"\x1f\x8b"
       "10/06/2025 06:00:01 not deflated\r\n",
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOfFile(c.bytes), c.lines) << c.bytes;
    EXPECT_EQ(LinesOfPipe(c.bytes, 1), c.lines) << c.bytes;
  }
}

}  // namespace
}  // namespace tolvex
