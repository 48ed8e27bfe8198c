#include "input/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/cpu.h"
#include "base/posix_file_system.h"
#include "input/read_ahead.h"
#include "testing/fakes.h"
#include "testing/references.h"

namespace tolvex {
namespace {

using testing::TempDir;

// A reader of `source` that reads in this thread, or one that reads ahead.
std::unique_ptr<LineReader> MakeReader(ByteSource& source, std::size_t buffer_size,
                                       bool read_ahead) {
  if (read_ahead) return std::make_unique<ReadAheadReader>(source, buffer_size);
  return std::make_unique<LineReader>(source, buffer_size);
}

// Small sizes split line ends across reads at every position; 16 and 17 sit
// on the edges of the sixteen-byte scan; the last is the log's own size.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 7, 16, 17, LineReader::kDefaultBufferSize};

// Every line readable from `fd`, read with the given buffer size the way the
// program reads: AtEnd, then ReadLine.
std::vector<std::string> ReadLines(int fd, std::size_t buffer_size, bool read_ahead = false) {
  std::vector<std::string> lines;
  FdSource source(fd);
  const std::unique_ptr<LineReader> reader_ptr = MakeReader(source, buffer_size, read_ahead);
  LineReader& reader = *reader_ptr;
  while (!reader.AtEnd()) {
    lines.emplace_back(reader.ReadLine());
    if (lines.size() > 100000) break;  // A reader that never ends.
  }
  // Past the end every read is empty and the reader stays at its end.
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
  return lines;
}

// The lines of `bytes`, written whole into a pipe first. The texts here are
// far below the pipe's capacity.
// Read once in this thread and once with a reading thread ahead, which must
// give the same lines (the thread hands over a block per read, so the
// smallest buffers are left to the plain reader).
std::vector<std::string> ReadAllLines(std::string_view bytes, std::size_t buffer_size) {
  std::vector<std::string> results[2];
  for (bool read_ahead : {false, true}) {
    if (read_ahead && buffer_size < 7) {
      results[1] = results[0];
      break;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      return {};
    }
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    results[read_ahead] = ReadLines(fds[0], buffer_size, read_ahead);
    ::close(fds[0]);
  }
  EXPECT_EQ(results[0], results[1]) << "with and without read-ahead, buffer " << buffer_size;
  return results[0];
}

// The reference split, as strings.
std::vector<std::string> ReferenceLines(std::string_view bytes) {
  const std::vector<std::string_view> lines = testing::ReferenceLines(bytes);
  return {lines.begin(), lines.end()};
}

struct LinesCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

std::vector<LinesCase> LinesCases() {
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  const std::string eof = "\x1A";
  return {
      {"empty file", "", {}},
      {"CR LF", "abc\r\n", {"abc"}},
      {"no final line end", "abc", {"abc"}},
      {"final line without end", "abc\r\ndef", {"abc", "def"}},
      {"CR, CR LF and bare LF", "a\rb\r\nc\nd\r\n", {"a", "b", "c", "d"}},
      {"LF CR is two line ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR is two line ends", "a\r\rb", {"a", "", "b"}},
      {"CR LF LF", "a\r\n\nb", {"a", "", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"a lone LF", "\n", {""}},
      {"a lone CR", "\r", {""}},
      {"blanks and tabs are kept", " \ta b\t\r\n", {" \ta b\t"}},
      {"NUL is an ordinary byte", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      {"0x1A at the start", eof + "abc\r\n", {}},
      {"0x1A mid-line", "ab" + eof + "cd\r\nef\r\n", {"ab"}},
      {"0x1A after a line end", "ab\r\n" + eof + "\r\nmore\r\n", {"ab"}},
      {"0x1A after a CR", "ab\r" + eof + "cd", {"ab"}},
      {"255 bytes are kept whole", x255 + "\r\nnext", {x255, "next"}},
      {"longer lines are cut", x300 + "\r\nnext\r\n", {x255, "next"}},
      {"a cut line ending at LF CR", x300 + "\n\rnext", {x255, "", "next"}},
      {"a cut line without end", x300, {x255}},
      {"a cut line ended by 0x1A", x300 + eof + "next", {x255}},
      {"256 bytes", x255 + "y\r\nz", {x255, "z"}},
  };
}

TEST(LineReader, SplitsLinesWithEveryBufferSize) {
  for (const LinesCase& c : LinesCases()) {
    for (std::size_t size : kBufferSizes) {
      EXPECT_EQ(ReadAllLines(c.bytes, size), c.lines) << c.name << ", buffer " << size;
    }
  }
}

TEST(LineReader, OneLineThenAtEnd) {
  TempDir dir;
  const std::string path = dir.Write("one", "abc\r\n");
  for (std::size_t size : kBufferSizes) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FdSource source(fd);
    LineReader reader(source, size);
    EXPECT_FALSE(reader.AtEnd()) << "buffer " << size;
    EXPECT_FALSE(reader.AtEnd()) << "asking twice changes nothing, buffer " << size;
    EXPECT_EQ(reader.ReadLine(), "abc") << "buffer " << size;
    EXPECT_TRUE(reader.AtEnd()) << "buffer " << size;
    ::close(fd);
  }
}

TEST(LineReader, ReadsARegularFile) {
  TempDir dir;
  const std::string path = dir.Write("file", "a\rb\r\nc\r");
  for (std::size_t size : kBufferSizes) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadLines(fd, size), (std::vector<std::string>{"a", "b", "c"})) << "buffer " << size;
    ::close(fd);
  }
}

TEST(LineReader, ReadLineAloneReadsEveryLineThenEmpty) {
  // The scanner reads the lines that follow a statistics head without AtEnd.
  TempDir dir;
  const std::string path = dir.Write("lines", "a\r\nb\r\n");
  for (std::size_t size : kBufferSizes) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FdSource source(fd);
    LineReader reader(source, size);
    EXPECT_EQ(reader.ReadLine(), "a") << "buffer " << size;
    EXPECT_EQ(reader.ReadLine(), "b") << "buffer " << size;
    EXPECT_EQ(reader.ReadLine(), "") << "buffer " << size;
    EXPECT_TRUE(reader.AtEnd()) << "buffer " << size;
    ::close(fd);
  }
}

TEST(LineReader, CrAtTheEndOfOneReadAndLfAtTheStartOfTheNext) {
  // A pipe hands out what has been written so far, so the CR and the LF
  // arrive in two reads even with a large buffer.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  FdSource source(fds[0]);
  LineReader reader(source);
  ASSERT_EQ(::write(fds[1], "ab\r", 3), 3);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "ab");
  ASSERT_EQ(::write(fds[1], "\ncd\r", 4), 4);
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "cd");
  ASSERT_EQ(::write(fds[1], "\r\n", 2), 2);
  ::close(fds[1]);
  // The CR after "cd" was a line end of its own, so an empty line follows.
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.AtEnd());
  ::close(fds[0]);
}

TEST(LineReader, LineAcrossPipeReads) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  ASSERT_EQ(::write(fds[1], "def\n", 4), 4);
  ::close(fds[1]);
  FdSource source(fds[0]);
  LineReader reader(source, 4);
  EXPECT_EQ(reader.ReadLine(), "abcdef");
  EXPECT_TRUE(reader.AtEnd());
  ::close(fds[0]);
}

TEST(LineReader, MatchesReferenceOnGeneratedText) {
  // Texts built mostly from line ends, short words and now and then a run
  // long enough to be cut, so that every split of CR LF across reads occurs.
  constexpr std::string_view kLineEnds[] = {"\r", "\n", "\r\n"};
  std::mt19937 random(20000307);
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      const auto kind = random() % 12;
      if (kind < 3) {
        bytes += kLineEnds[kind];
      } else if (kind == 3) {
        bytes.append(250 + random() % 12, 'L');
      } else {
        bytes.append(random() % 5, static_cast<char>('a' + random() % 26));
      }
    }
    if (round % 10 == 0) bytes.insert(random() % (bytes.size() + 1), 1, '\x1A');
    const std::vector<std::string> expected = ReferenceLines(bytes);
    for (std::size_t size : kBufferSizes) {
      ASSERT_EQ(ReadAllLines(bytes, size), expected) << "round " << round << ", buffer " << size;
    }
  }
}

TEST(LineReader, TextOfMostlyLineEnds) {
  // Far more lines than a block has slots for: each block is handed out in
  // parts, the rest of it split from a copy.
  std::mt19937 random(20000307);
  std::string bytes;
  for (int i = 0; i < 90000; ++i) bytes += "\r\n\r\nab"[random() % 6];
  bytes += "\x1A\r\n";
  const std::vector<std::string> expected = ReferenceLines(bytes);
  for (std::size_t size : {std::size_t{4096}, LineReader::kDefaultBufferSize}) {
    for (bool read_ahead : {false, true}) {
      int fds[2];
      ASSERT_EQ(::pipe(fds), 0);
      // More than a pipe holds: written from a thread while the reader reads.
      std::thread writer([&] {
        for (std::size_t done = 0; done < bytes.size();) {
          const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
          if (n <= 0) break;
          done += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
      });
      EXPECT_EQ(ReadLines(fds[0], size, read_ahead), expected) << "buffer " << size;
      writer.join();
      ::close(fds[0]);
    }
  }
}

TEST(LineReader, EveryLineIsMarkedOnce) {
  // Many blocks, read ahead: the reading thread and the reader share the
  // marking; each line's mark must be its own, and no block marked twice.
  std::mt19937 random(20000307);
  std::string bytes;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line(random() % 40, static_cast<char>('a' + random() % 26));
    expected.push_back(line);
    bytes += line + "\r\n";
  }
  TempDir dir;
  const std::string path = dir.Write("text", bytes);
  for (bool read_ahead : {false, true}) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto calls = std::make_shared<std::atomic<std::size_t>>(0);
    FdSource source(fd);
    const std::unique_ptr<LineReader> reader_ptr = MakeReader(source, 4096, read_ahead);
    LineReader& reader = *reader_ptr;
    reader.SetMarker([calls](const LineSpans& lines, std::uint64_t* marks, MarkerSide) {
      for (std::size_t i = 0; i < lines.count; ++i) {
        const std::string_view line(lines.base + lines.begins[i], lines.ends[i] - lines.begins[i]);
        // Empty lines in a row may share an entry and its mark.
        if (!line.empty()) calls->fetch_add(1);
        marks[i] = line.size() * 1000 + (line.empty() ? 0 : static_cast<unsigned char>(line[0]));
      }
    });
    std::size_t n = 0;
    while (!reader.AtEnd()) {
      const std::string_view line = reader.ReadLine();
      ASSERT_LT(n, expected.size());
      ASSERT_EQ(line, expected[n]);
      const std::uint64_t want =
          line.size() * 1000 + (line.empty() ? 0 : static_cast<unsigned char>(line[0]));
      ASSERT_EQ(reader.LineMark(), want) << "line " << n << ", read-ahead " << read_ahead;
      ++n;
    }
    EXPECT_EQ(n, expected.size());
    const auto with_text = static_cast<std::size_t>(std::count_if(
        expected.begin(), expected.end(), [](const std::string& line) { return !line.empty(); }));
    EXPECT_EQ(calls->load(), with_text) << "read-ahead " << read_ahead;
    ::close(fd);
  }
}

// Hands out its text in reads of the given sizes, as a file or pipe may.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string text, std::vector<std::size_t> reads)
      : text_(std::move(text)), reads_(std::move(reads)) {}
  std::int64_t Read(char* buffer, std::size_t size) override {
    std::size_t n = std::min(size, text_.size() - at_);
    if (next_ < reads_.size()) n = std::min(n, reads_[next_++]);
    std::memcpy(buffer, text_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string text_;
  std::vector<std::size_t> reads_;
  std::size_t next_ = 0;
  std::size_t at_ = 0;
};

TEST(LineReader, CrEndingAReadOnA64ByteEdgeAndItsLfInTheNext) {
  // The vectorised split looks at 64 bytes at a time: a read that ends with a
  // CR exactly at a chunk's end leaves its LF to the next read, where it must
  // not make an empty line.
  for (const std::size_t first : {std::size_t{64}, std::size_t{128}, std::size_t{4096}}) {
    std::string text(first - 1, 'a');
    text += "\r\nnext line\r\n";
    for (const std::size_t buffer : {first, first + 1, LineReader::kDefaultBufferSize}) {
      for (const bool read_ahead : {false, true}) {
        ChunkedSource source(text, {first});
        const std::unique_ptr<LineReader> reader = MakeReader(source, buffer, read_ahead);
        std::vector<std::string> lines;
        while (!reader->AtEnd()) lines.emplace_back(reader->ReadLine());
        const std::string head(std::min<std::size_t>(first - 1, 255), 'a');
        EXPECT_EQ(lines, (std::vector<std::string>{head, "next line"}))
            << "first read " << first << ", buffer " << buffer << ", read-ahead " << read_ahead;
      }
    }
  }
}

// A block is filled again and again; a short read leaves the bytes of the
// read before standing past its data. No line may come from them, under any
// way of splitting: here the stale bytes are dense with line ends, and the
// short read holds none.
TEST(LineReader, ShortReadIntoAReusedBlockSeesNoStaleBytes) {
  constexpr std::size_t kBlock = 4096;
  std::string dense;
  while (dense.size() < kBlock) dense += "ab\r\n";
  const std::string text = dense + "cdefg" + "h\r\n" + dense.substr(0, 64) + "tail";
  const std::vector<std::string> expected = ReferenceLines(text);
  for (const CpuLevel level : RunnableCpuLevels()) {
    const ScopedCpuLevel scoped(level);
    for (const bool read_ahead : {false, true}) {
      ChunkedSource source(text, {kBlock, 5, 3, 1});
      const std::unique_ptr<LineReader> reader = MakeReader(source, kBlock, read_ahead);
      std::vector<std::string> lines;
      while (!reader->AtEnd()) lines.emplace_back(reader->ReadLine());
      EXPECT_EQ(lines, expected) << CpuLevelName(level) << (read_ahead ? ", read ahead" : "");
    }
  }
}

TEST(LineReaderDeathTest, MarkerAfterTheFirstReadIsRefused) {
  // Blocks handed out before, or filled meanwhile by a reading thread, would
  // be without marks.
  ChunkedSource source("a\r\nb\r\n", {});
  LineReader reader(source, 16);
  reader.ReadLine();
  EXPECT_DEATH(reader.SetMarker([](const LineSpans&, std::uint64_t*, MarkerSide) {}), "SetMarker");
}

}  // namespace
}  // namespace tolvex
