#include "input/gzip_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_limit.h"
#include "testing/gzip.h"

namespace tolvex {
namespace {

using testing::Gzip;
using testing::InflateAll;
using testing::NoiseText;

// Bytes given at most `chunk` at a time, as a pipe gives them; after the
// bytes, a read error when `fail_at_end`, else the end.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes, std::size_t chunk = SIZE_MAX,
                        bool fail_at_end = false)
      : rest_(bytes), chunk_(chunk), fail_at_end_(fail_at_end) {}

  std::int64_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = std::min({size, rest_.size(), chunk_});
    if (n == 0) return fail_at_end_ ? -1 : 0;
    std::memcpy(buffer, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<std::int64_t>(n);
  }

 private:
  std::string_view rest_;
  std::size_t chunk_;
  bool fail_at_end_;
};

// What a source gave: its text, and whether it ended in an error rather
// than at its end.
struct Given {
  std::string text;
  bool failed = false;
  friend bool operator==(const Given&, const Given&) = default;
};

void PrintTo(const Given& given, std::ostream* out) {
  *out << given.text.size() << " bytes" << (given.failed ? ", then an error" : ", then the end");
}

// A text that ends cleanly, or one that fails after it.
Given Whole(std::string text) { return {std::move(text), false}; }
Given Failed(std::string text) { return {std::move(text), true}; }

// Everything `source` gives, read `read_size` bytes at a time, and then one
// read more, which must end the same way.
Given ReadAll(ByteSource& source, std::size_t read_size) {
  Given given;
  std::vector<char> buffer(read_size);
  std::int64_t n;
  while ((n = source.Read(buffer.data(), buffer.size())) > 0) {
    EXPECT_LE(static_cast<std::size_t>(n), read_size);
    given.text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  given.failed = n < 0;
  const std::int64_t again = source.Read(buffer.data(), buffer.size());
  EXPECT_EQ(again < 0, given.failed) << "a read after the end";
  EXPECT_LE(again, 0) << "a read after the end";
  return given;
}

Given Inflate(std::string_view gzip, std::size_t read_size = 4096, std::size_t chunk = SIZE_MAX,
              std::string_view head = {}) {
  StringSource compressed(gzip, chunk);
  GzipSource source(compressed, head);
  return ReadAll(source, read_size);
}

// A tosser log of `lines` lines, some of them long.
std::string LogLines(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "10/06/2025 06:00:" + std::to_string(10 + i % 50) + "  area." + std::to_string(i) +
            ", " + std::to_string(i * 7) + "/" + std::to_string(i * 3) + ", 0, 0, " +
            std::to_string(i * 1000) +
            (i % 17 == 0 ? NoiseText(300, static_cast<std::uint32_t>(i)) : "") + "\r\n";
  }
  return text;
}

TEST(GzipSource, InflatesTheWholeText) {
  std::string all_bytes;
  for (int c = 0; c < 256; ++c) all_bytes.push_back(static_cast<char>(c));
  const std::string texts[] = {
      "",
      "one line\r\n",
      "no line end at the end",           // A clean end keeps the last line too.
      "a\r\n\x1a after the end of file",  // Bytes after 0x1A are the reader's business.
      all_bytes + all_bytes,
      LogLines(3000),                             // About 170 KiB.
      NoiseText(700000, 7),                       // Larger than the inflate buffer, one "line".
      std::string(1 << 20, '\n') + "compressed",  // Inflates from next to nothing.
  };
  // Read sizes below, at and above the inflate buffer; compressed bytes one at
  // a time, a few, or as many as asked.
  const struct {
    std::size_t read_size;
    std::size_t chunk;
  } ways[] = {{1, SIZE_MAX}, {7, 3}, {4096, 1}, {61440, SIZE_MAX}, {std::size_t{2} << 20, 5000}};
  for (const std::string& text : texts) {
    const std::string gzip = Gzip(text);
    for (const auto& way : ways) {
      if (way.read_size < 4096 && text.size() > 200000) continue;  // Slow, and nothing new.
      EXPECT_EQ(Inflate(gzip, way.read_size, way.chunk), Whole(text))
          << text.size() << " bytes, read " << way.read_size << ", chunk " << way.chunk;
    }
  }
}

TEST(GzipSource, HeadBytesAreInflatedFirst) {
  const std::string text = LogLines(40);
  const std::string gzip = Gzip(text);
  for (const std::size_t head : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{10}}) {
    StringSource rest(std::string_view(gzip).substr(head));
    GzipSource source(rest, std::string_view(gzip).substr(0, head));
    EXPECT_EQ(ReadAll(source, 100), Whole(text)) << head;
  }
}

TEST(GzipSource, ReadsMembersOneAfterAnother) {
  const std::string a = LogLines(30);
  const std::string b = "10/06/2025 07:00:00 second file\r\n";
  const std::string c = "10/06/2025 08:00:00 third, no line end";
  // As `cat a.gz b.gz ...` makes them; an empty member adds nothing.
  const std::string members = Gzip(a, 1) + Gzip(b, 9) + Gzip("") + Gzip(c);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, SIZE_MAX}) {
    EXPECT_EQ(Inflate(members, 4096, chunk), Whole(a + b + c)) << chunk;
  }
}

// Bytes after the last member are ignored, the last line without a line end
// is still text, and the end is clean.
TEST(GzipSource, BytesAfterTheLastMemberAreNotText) {
  const std::string text = "a\r\nb";
  const std::string gzip = Gzip(text);
  const std::string trailers[] = {
      std::string(512, '\0'),  // Padding, as some tape and copy tools leave.
      "garbage\r\n",
      "\x1f",      // Half a magic.
      "\x1f\x1f",  // A first byte of the magic, then not the second.
      "\x1f\x8c" + std::string(30, 'x'),
      "\x8b\x1f",  // The magic the wrong way round.
  };
  for (const std::string& trailer : trailers) {
    EXPECT_EQ(Inflate(gzip + trailer), Whole(text)) << trailer.size();
    EXPECT_EQ(Inflate(gzip + trailer, 4096, 1), Whole(text)) << trailer.size();
  }
  // A read that fails where another member could begin is a failure: the
  // text might go on there.
  StringSource failing(gzip, SIZE_MAX, /*fail_at_end=*/true);
  GzipSource source(failing);
  EXPECT_EQ(ReadAll(source, 64), Failed("a\r\n"));
}

// What zlib inflates from `gzip` in one go; after a break, up to the last
// whole line (the line being inflated at the break goes, unless it was long
// enough to be read as far as it is kept anyway), then the failure.
Given Expected(std::string_view gzip) {
  const testing::Inflated reference = InflateAll(gzip);
  std::string expected = reference.text;
  if (!reference.whole) {
    const std::size_t line_start = expected.find_last_of("\r\n\x1a") + 1;  // npos + 1 == 0.
    if (expected.size() - line_start < kMaxText) expected.resize(line_start);
  }
  return {expected, !reference.whole};
}

// Cut anywhere, the stream gives what zlib could inflate from the bytes up
// to the cut, up to its last whole line, and then fails.
TEST(GzipSource, CutShortFailsAfterTheLastWholeLine) {
  const std::string text = LogLines(25);
  const std::string gzip = Gzip(text);
  std::size_t last_size = 0;
  for (std::size_t cut = 0; cut < gzip.size(); ++cut) {
    const std::string_view part = std::string_view(gzip).substr(0, cut);
    const Given got = Inflate(part);
    ASSERT_EQ(got, Expected(part)) << "cut after " << cut << " of " << gzip.size() << " bytes";
    ASSERT_TRUE(got.failed) << "cut after " << cut;
    ASSERT_GE(got.text.size(), last_size) << "a longer part gave less, cut " << cut;
    ASSERT_EQ(text.compare(0, got.text.size(), got.text), 0) << "not the start, cut " << cut;
    last_size = got.text.size();
  }
  EXPECT_EQ(Inflate(gzip), Whole(text));
  // Only the 8-byte trailer missing: every line is there, but whether they
  // are right is not known.
  EXPECT_EQ(Inflate(std::string_view(gzip).substr(0, gzip.size() - 8)), Failed(text));
}

TEST(GzipSource, LineCutByTheBreakIsDroppedUnlessItIsAlreadyLong) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"a\r\nb", "a\r\n"},
      {"a\r\nb\r", "a\r\nb\r"},  // The CR ends the line; an LF may follow or not.
      {"a\r\n" + std::string(kMaxText - 1, 'x'), "a\r\n"},
      {"a\r\n" + std::string(kMaxText, 'x'), "a\r\n" + std::string(kMaxText, 'x')},
      {"a\r\n" + std::string(1000, 'x'), "a\r\n" + std::string(1000, 'x')},
      {"a\r\nb\x1a"
       "c",
       "a\r\nb\x1a"},  // 0x1A ends the text as a line end does.
      {std::string(kMaxText - 1, 'x'), ""},
  };
  for (const auto& c : cases) {
    // The check sum broken: every byte inflates, and the last line is in doubt.
    std::string gzip = Gzip(c.text);
    gzip[gzip.size() - 8] ^= 0x55;
    EXPECT_EQ(Inflate(gzip), Failed(c.kept)) << c.text.size();
    EXPECT_EQ(Inflate(gzip, 1, 1), Failed(c.kept)) << c.text.size();
    // The same when the source fails at the trailer.
    const std::string cut = Gzip(c.text).substr(0, gzip.size() - 8);
    StringSource failing(cut, 1000, /*fail_at_end=*/true);
    GzipSource source(failing);
    EXPECT_EQ(ReadAll(source, 64), Failed(c.kept)) << c.text.size();
  }
}

TEST(GzipSource, DamageFailsTheTextWhereItIsFound) {
  const std::string text = LogLines(60);
  const std::string gzip = Gzip(text);
  const std::string second = Gzip("10/06/2025 09:00:00 after the damage\r\n");

  std::string method = gzip;
  method[2] = 7;  // An unknown compression method in the header.
  std::string block = gzip;
  block[10] = 0x07;  // The first block of a reserved type.
  std::string length = gzip;
  length[length.size() - 1] ^= 0x01;  // The length in the trailer.
  std::string bad_second = gzip + second;
  bad_second[gzip.size() + 3] = static_cast<char>(0xe0);  // Reserved header flags.

  const struct {
    const char* what;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"unknown method", method, ""},
      {"reserved block", block, ""},
      {"no gzip at all", text, ""},
      {"wrong length", length, text},  // The text ends with its line end.
      {"bad second member", bad_second, text},
  };
  // Every case fails, after the whole lines before the damage.
  for (const auto& c : cases) {
    EXPECT_EQ(Inflate(c.bytes), Failed(c.expected)) << c.what;
  }

  // A byte changed anywhere in the compressed data: what inflates before the
  // damage is found, up to its last whole line.
  for (std::size_t at = 10; at < gzip.size() - 8; ++at) {
    std::string damaged = gzip;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xa5);
    ASSERT_EQ(Inflate(damaged, 1000, 100), Expected(damaged)) << "damage at " << at;
  }
}

}  // namespace
}  // namespace tolvex
