#include "input/log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/all_lines.h"
#include "testing/compressed.h"
#include "testing/gzip.h"
#include "testing/memory_file_system.h"

namespace tolvex {
namespace {

using testing::Compress;
using testing::Compression;
using testing::Gzip;
using testing::MemoryFileSystem;
using testing::NoiseText;

// A pipe: not regular, no size, and at most `chunk` bytes a read; after the
// bytes, one read error when `fail_at_end`, and then the end.
class PipeFile : public ReadFile {
 public:
  PipeFile(std::string bytes, std::size_t chunk, bool fail_at_end = false)
      : bytes_(std::move(bytes)), chunk_(chunk), fail_at_end_(fail_at_end) {}
  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, chunk_, bytes_.size() - at_});
    if (n == 0 && fail_at_end_) {
      fail_at_end_ = false;
      return -1;
    }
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
  bool fail_at_end_;
  std::size_t at_ = 0;
};

std::vector<std::string> LinesOf(ReadFile& file) {
  const std::unique_ptr<LogReader> reader = MakeLogReader(file);
  return testing::AllLines(reader->lines());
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

TEST(MakeLogReader, XzZstdAndBzip2LogsGiveThePlainLogsLines) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"one line", "10/06/2025 06:00:01 Tosser started\r\n"},
      {"small", Log(50, 3)},
      // Larger than one small block compressed: decompressed on the
      // read-ahead thread.
      {"large", Log(4000, 4) + NoiseText(100000, 5) + "\r\n"},
  };
  for (const Compression compression :
       {Compression::kXz, Compression::kZstd, Compression::kBzip2}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(testing::NameOf(compression)) + " " + c.what);
      const std::vector<std::string> plain = LinesOfFile(c.text);
      const std::string packed = Compress(compression, c.text);
      EXPECT_EQ(LinesOfFile(packed), plain);
      EXPECT_EQ(LinesOfFile(packed + packed).size(), 2 * plain.size());
      for (std::size_t chunk : {std::size_t{1}, std::size_t{4096}}) {
        EXPECT_EQ(LinesOfPipe(packed, chunk), plain) << chunk;
      }
    }
  }
}

// A format is told by its whole magic; anything else is a plain log, its
// first bytes read as they are.
TEST(MakeLogReader, PlainLogsThatStartLikeXzZstdOrBzip2) {
  using Lines = std::vector<std::string>;
  const std::string xz_magic("\xfd\x37\x7a\x58\x5a\x00", 6);
  const struct {
    std::string bytes;
    Lines lines;
  } cases[] = {
      {xz_magic.substr(0, 5), {xz_magic.substr(0, 5)}},
      {xz_magic.substr(0, 5) + "\r\nx", {xz_magic.substr(0, 5), "x"}},
      {"\x28\xb5\x2f", {"\x28\xb5\x2f"}},
      {"\x28\xb5\x2f\xfe\r\n", {"\x28\xb5\x2f\xfe"}},
      {"BZh", {"BZh"}},
      {"BZh0\r\n", {"BZh0"}},
      {"BZhx", {"BZhx"}},
      // A whole magic and nothing more: a stream cut short, so no line.
      {xz_magic, {}},
      {"\x28\xb5\x2f\xfd", {}},
      {"BZh9", {}},
      {"BZh1"
       "10/06/2025 06:00:01 not compressed\r\n",
       {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LinesOfFile(c.bytes), c.lines) << c.bytes;
    EXPECT_EQ(LinesOfPipe(c.bytes, 1), c.lines) << c.bytes;
  }
}

// A read error among the first bytes, read to tell the format, is still a
// failure of the log, compressed or not.
TEST(MakeLogReader, ReadErrorInTheFirstBytesFails) {
  const std::string xz = Compress(Compression::kXz, "10/06/2025 06:00:01 Tosser started\r\n");
  // Nothing, plain text, and the magics (or parts) of each format.
  const std::string xz_head = xz.substr(0, 5);
  const std::string heads[] = {
      "",     "1",     "10/06",        "\x1f\x8b", "\x1f\x8b\x08", "\x28\xb5\x2f\xfd",
      "BZh9", xz_head, xz_head + xz[5]};
  for (const std::string& head : heads) {
    for (std::size_t chunk : {std::size_t{1}, std::size_t{64}}) {
      PipeFile pipe(head, chunk, /*fail_at_end=*/true);
      const std::unique_ptr<LogReader> reader = MakeLogReader(pipe);
      testing::AllLines(reader->lines());
      EXPECT_TRUE(reader->lines().Failed()) << head.size() << " bytes, chunk " << chunk;
    }
  }
}

}  // namespace
}  // namespace tolvex
