#include "input/line_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpu.h"
#include "input/line_ends.h"
#include "testing/all_lines.h"
#include "testing/references.h"

namespace tolvex {
namespace {

using testing::AllLines;

// Bytes given at most `chunk` at a read (as a pipe gives them), and a failed
// read once `fail_after` bytes are given.
class ChunkSource : public ByteSource {
 public:
  ChunkSource(std::string_view bytes, std::size_t chunk, std::size_t fail_after = SIZE_MAX)
      : bytes_(bytes), chunk_(chunk), fail_after_(fail_after) {}
  std::int64_t Read(char* buffer, std::size_t size) override {
    ++reads_;
    if (at_ >= fail_after_) return -1;
    const std::size_t n = std::min({size, chunk_, bytes_.size() - at_, fail_after_ - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }
  int reads() const { return reads_; }

 private:
  std::string_view bytes_;
  std::size_t chunk_;
  std::size_t fail_after_;
  std::size_t at_ = 0;
  int reads_ = 0;
};

std::vector<std::string> Reference(std::string_view bytes) {
  const std::vector<std::string_view> lines = testing::ReferenceLines(bytes);
  return {lines.begin(), lines.end()};
}

// Capacities and read sizes that put line ends, CR LF pairs and 0x1A at
// every place of a fill and of the walk's 64-byte steps.
constexpr std::size_t kCapacities[] = {1, 2, 3, 7, 61, 63, 64, 65, 97, 4096};

struct LinesCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> lines;
};

std::vector<LinesCase> LinesCases() {
  const std::string x300(300, 'x');
  const std::string x255(255, 'x');
  const std::string eot = "\x1A";
  return {
      {"empty text", "", {}},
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
      {"NUL is an ordinary byte", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
      // Their low seven bits are CR's and LF's, and 0x1A's.
      {"high bytes are ordinary", "a\x8d\x8a\x9a" "b\r\n", {"a\x8d\x8a\x9a" "b"}},
      {"0x1A at the start", eot + "abc\r\n", {}},
      {"0x1A mid-line", "ab" + eot + "cd\r\nef\r\n", {"ab"}},
      {"0x1A after a line end", "ab\r\n" + eot + "\r\nmore\r\n", {"ab"}},
      {"0x1A after a CR", "ab\r" + eot + "cd", {"ab"}},
      {"255 bytes are kept whole", x255 + "\r\nnext", {x255, "next"}},
      {"longer lines are cut", x300 + "\r\nnext\r\n", {x255, "next"}},
      {"a cut line ending at LF CR", x300 + "\n\rnext", {x255, "", "next"}},
      {"a cut line without end", x300, {x255}},
      {"a cut line ended by 0x1A", x300 + eot + "next", {x255}},
      {"a CR LF after a cut line", x300 + "\r\n\r\nz", {x255, "", "z"}},
  };
}

TEST(LineBuffer, LinesAtEveryCapacityReadSizeAndLevel) {
  for (const CpuLevel level : RunnableCpuLevels()) {
    const ScopedCpuLevel scoped(level);
    for (const LinesCase& c : LinesCases()) {
      for (const std::size_t capacity : kCapacities) {
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
          ChunkSource source(c.bytes, chunk);
          LineBuffer buffer(source, capacity);
          LinesEnd end;
          EXPECT_EQ(AllLines(buffer, &end), c.lines)
              << c.name << ", capacity " << capacity << ", reads of " << chunk << ", "
              << CpuLevelName(level);
          EXPECT_EQ(end, c.bytes.find('\x1A') != std::string::npos ? LinesEnd::kMark
                                                                    : LinesEnd::kEnd)
              << c.name;
        }
      }
    }
  }
}

// Texts made mostly of line-end bytes, 0x1A now and then, and lines around
// the length that is kept, against the reference split.
TEST(LineBuffer, GeneratedTextsMatchTheReference) {
  std::mt19937 random(20260104);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int trial = 0; trial < 400; ++trial) {
    std::string text;
    const int pieces = pick(40);
    for (int i = 0; i < pieces; ++i) {
      switch (pick(8)) {
        case 0: text += '\r'; break;
        case 1: text += '\n'; break;
        case 2: text += "\r\n"; break;
        case 3: if (pick(10) == 0) text += '\x1A'; break;
        case 4: text += std::string(static_cast<std::size_t>(250 + pick(10)), 'y'); break;
        default: text += std::string(static_cast<std::size_t>(pick(70)), 'a' + static_cast<char>(pick(26)));
      }
    }
    const CpuLevel level = RunnableCpuLevels()[static_cast<std::size_t>(trial) %
                                               RunnableCpuLevels().size()];
    const ScopedCpuLevel scoped(level);
    const std::size_t capacity = kCapacities[static_cast<std::size_t>(trial) % std::size(kCapacities)];
    ChunkSource source(text, 1 + static_cast<std::size_t>(pick(130)));
    LineBuffer buffer(source, capacity);
    EXPECT_EQ(AllLines(buffer), Reference(text))
        << "trial " << trial << ", capacity " << capacity << ", " << CpuLevelName(level);
  }
}

// The walk's own promise: where the line after the last one begins lies in
// the text, also after a CR that ends it with an LF past the end.
TEST(LineWalk, ACrAtTheEndEndsTheText) {
  for (const CpuLevel level : RunnableCpuLevels()) {
    const ScopedCpuLevel scoped(level);
    for (const std::size_t at : {std::size_t{2}, std::size_t{63}, std::size_t{64}, std::size_t{100}}) {
      std::string bytes(at, 'a');
      bytes += "\r\n";
      bytes.resize(bytes.size() + kLineWalkOverread, '\n');
      std::vector<std::string> lines;
      auto collect = [&lines](const char* line, std::size_t size) {
        lines.emplace_back(line, size);
        return false;
      };
      const char* const end = bytes.data() + at + 1;
      const LineWalk walk = WalkLines(bytes.data(), end, collect);
      EXPECT_EQ(lines, std::vector<std::string>{std::string(at, 'a')}) << at;
      EXPECT_EQ(walk.rest, end) << at << ", " << CpuLevelName(level);
    }
  }
}

// A failed read ends the text as a failure: the lines whose ends came before
// it are lines, one it cut short is none.
TEST(LineBuffer, AFailedReadDropsTheLineItCutShort) {
  const struct {
    std::string bytes;
    std::size_t fail_after;
    std::vector<std::string> lines;
  } cases[] = {
      {"ab\r\ncd\r\n", 6, {"ab"}},
      {"ab\r\ncd\r\n", 4, {"ab"}},
      {"ab\r\ncd\r\n", 5, {"ab"}},         // The LF of the pair is not needed.
      {"ab\rcd\r\n", 3, {"ab"}},           // A CR that ends the bytes ends its line.
      {"ab\r\ncd\r\n", 0, {}},
      {"ab\r\ncd\r\n", 8, {"ab", "cd"}},   // The failure after the last line end.
  };
  for (const auto& c : cases) {
    for (const std::size_t capacity : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      ChunkSource source(c.bytes, SIZE_MAX, c.fail_after);
      LineBuffer buffer(source, capacity);
      LinesEnd end;
      EXPECT_EQ(AllLines(buffer, &end), c.lines) << c.bytes << " failing after " << c.fail_after;
      EXPECT_EQ(end, LinesEnd::kFailed);
      EXPECT_TRUE(buffer.Failed());
    }
  }
}

// A handler that says stop reads no further: the bytes after the fill of its
// line are never asked for, so a failure there is never met.
TEST(LineBuffer, AStopReadsNoFurther) {
  const std::string text = "one\r\ntwo\r\nthree\r\nfour\r\n";
  ChunkSource source(text, SIZE_MAX, 12);
  LineBuffer buffer(source, 10);
  std::vector<std::string> lines;
  auto until_two = [&lines](const char* line, std::size_t size) {
    lines.emplace_back(line, size);
    return lines.back() == "two";
  };
  EXPECT_EQ(ReadLines(buffer, until_two), LinesEnd::kStopped);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_FALSE(buffer.Failed());
  EXPECT_EQ(source.reads(), 1);
}

}  // namespace
}  // namespace tolvex
