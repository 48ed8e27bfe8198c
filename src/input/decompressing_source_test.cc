#include "input/decompressing_source.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_limit.h"
#include "testing/compressed.h"
#include "testing/gzip.h"

namespace tolvex {
namespace {

using testing::Compress;
using testing::Compression;
using testing::Effort;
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
  // The error a failing disk gives.
  FileError Error() const override {
    return fail_at_end_ && rest_.empty() ? FileError::OfSystem(EIO) : FileError();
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

// Every format, through the one reader: each test runs once per format.
class DecompressingSourceTest : public ::testing::TestWithParam<Compression> {
 protected:
  Compression compression() const { return GetParam(); }
  const CompressedFormat& format() const { return testing::FormatOf(GetParam()); }

  std::string Pack(std::string_view text, Effort effort = Effort::kDefault) const {
    return Compress(compression(), text, effort);
  }

  Given Unpack(std::string_view bytes, std::size_t read_size = 4096,
               std::size_t chunk = SIZE_MAX) const {
    StringSource compressed(bytes, chunk);
    DecompressingSource source(compressed, format());
    return ReadAll(source, read_size);
  }

  // Unpacked from a source that fails after `bytes`.
  Given UnpackFailing(std::string_view bytes, std::size_t chunk = SIZE_MAX) const {
    StringSource compressed(bytes, chunk, /*fail_at_end=*/true);
    DecompressingSource source(compressed, format());
    return ReadAll(source, 64);
  }

  // What the library decompresses from `bytes` in one go; after a break, up
  // to the last whole line (the line being decompressed at the break goes,
  // unless it was long enough to be read as far as it is kept anyway), then
  // the failure.
  Given Expected(std::string_view bytes) const {
    const testing::Decompressed reference = testing::DecompressAll(compression(), bytes);
    std::string expected = reference.text;
    if (!reference.whole) {
      const std::size_t line_start = expected.find_last_of("\r\n\x1a") + 1;  // npos + 1 == 0.
      if (expected.size() - line_start < kMaxText) expected.resize(line_start);
    }
    return {expected, !reference.whole};
  }

  // Whether `got` is what the library gives from `bytes`, where they break.
  // zlib finds damage where it is, and libzstd block by block, so their text
  // is Expected's; liblzma and libbz2 find it a little sooner or later by
  // how the bytes come, and leave out the text of the call that found it. Of
  // those, the text must agree with the library's as far as both go, and
  // hold no line cut short.
  ::testing::AssertionResult AgreesOnDamage(const Given& got, std::string_view bytes) const {
    const Given expected = Expected(bytes);
    if (compression() == Compression::kGzip || compression() == Compression::kZstd ||
        !expected.failed) {
      if (got == expected) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure() << "gave " << ::testing::PrintToString(got)
                                           << ", expected " << ::testing::PrintToString(expected);
    }
    const std::string reference = testing::DecompressAll(compression(), bytes).text;
    const std::size_t common = std::min(got.text.size(), reference.size());
    const std::size_t line_start = got.text.find_last_of("\r\n\x1a") + 1;  // npos + 1 == 0.
    const std::size_t cut = got.text.size() - line_start;
    if (!got.failed) return ::testing::AssertionFailure() << "no failure";
    if (got.text.compare(0, common, reference, 0, common) != 0) {
      return ::testing::AssertionFailure() << "another text than the library's";
    }
    if (cut > 0 && cut < kMaxText) {
      return ::testing::AssertionFailure() << "a line of " << cut << " bytes cut short";
    }
    return ::testing::AssertionSuccess();
  }

  // A byte of the stream's last check (after all its text), and a change to
  // it that the check catches: gzip's CRC-32, the CRC-32 of xz's index,
  // zstd's check sum, and the last bits of bzip2's stream CRC, which end
  // the stream in the top bits of its last byte.
  std::size_t CheckFromEnd() const {
    const std::size_t from_end[] = {8, 16, 1, 1};
    return from_end[static_cast<int>(compression())];
  }
  char CheckFlip() const { return compression() == Compression::kBzip2 ? '\x80' : '\x55'; }
};

TEST_P(DecompressingSourceTest, DecompressesTheWholeText) {
  std::string all_bytes;
  for (int c = 0; c < 256; ++c) all_bytes.push_back(static_cast<char>(c));
  const std::string texts[] = {
      "",
      "one line\r\n",
      "no line end at the end",           // A clean end keeps the last line too.
      "a\r\n\x1a after the end of file",  // Bytes after 0x1A are the reader's business.
      all_bytes + all_bytes,
      LogLines(3000),                             // About 170 KiB.
      NoiseText(700000, 7),                       // Larger than the output buffer, one "line".
      std::string(1 << 20, '\n') + "compressed",  // Decompresses from next to nothing.
  };
  // Read sizes below, at and above the output buffer; compressed bytes one at
  // a time, a few, or as many as asked.
  const struct {
    std::size_t read_size;
    std::size_t chunk;
  } ways[] = {{1, SIZE_MAX}, {7, 3}, {4096, 1}, {61440, SIZE_MAX}, {std::size_t{2} << 20, 5000}};
  for (const std::string& text : texts) {
    const std::string packed = Pack(text);
    for (const auto& way : ways) {
      if (way.read_size < 4096 && text.size() > 200000) continue;  // Slow, and nothing new.
      EXPECT_EQ(Unpack(packed, way.read_size, way.chunk), Whole(text))
          << text.size() << " bytes, read " << way.read_size << ", chunk " << way.chunk;
    }
  }
}

TEST_P(DecompressingSourceTest, HeadBytesAreDecompressedFirst) {
  const std::string text = LogLines(40);
  const std::string packed = Pack(text);
  for (const std::size_t head :
       {std::size_t{0}, std::size_t{1}, format().magic_size, std::size_t{10}}) {
    StringSource rest(std::string_view(packed).substr(head));
    DecompressingSource source(rest, format(), std::string_view(packed).substr(0, head));
    EXPECT_EQ(ReadAll(source, 100), Whole(text)) << head;
  }
}

TEST_P(DecompressingSourceTest, ReadsStreamsOneAfterAnother) {
  const std::string a = LogLines(30);
  const std::string b = "10/06/2025 07:00:00 second file\r\n";
  const std::string c = "10/06/2025 08:00:00 third, no line end";
  // As `cat a b ...` makes them; an empty stream adds nothing.
  const std::string streams =
      Pack(a, Effort::kFastest) + Pack(b, Effort::kBest) + Pack("") + Pack(c);
  for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, SIZE_MAX}) {
    EXPECT_EQ(Unpack(streams, 4096, chunk), Whole(a + b + c)) << chunk;
  }
}

// Bytes after the last stream are ignored, the last line without a line end
// is still text, and the end is clean.
TEST_P(DecompressingSourceTest, BytesAfterTheLastStreamAreNotText) {
  const std::string text = "a\r\nb";
  const std::string packed = Pack(text);
  const std::string magic = packed.substr(0, format().magic_size);
  std::string wrong_magic = magic;
  wrong_magic.back() = static_cast<char>(wrong_magic.back() ^ 0x40);
  const std::string trailers[] = {
      std::string(512, '\0'),  // Padding, as some tape and copy tools leave.
      "garbage\r\n",
      magic.substr(0, magic.size() - 1),  // Part of a magic.
      wrong_magic + std::string(30, 'x'),
      std::string(3, '\0') + "garbage",
  };
  for (const std::string& trailer : trailers) {
    EXPECT_EQ(Unpack(packed + trailer), Whole(text)) << trailer.size();
    EXPECT_EQ(Unpack(packed + trailer, 4096, 1), Whole(text)) << trailer.size();
  }
  // A read that fails where another stream could begin is a failure: the
  // text might go on there.
  EXPECT_EQ(UnpackFailing(packed), Failed("a\r\n"));
}

// Cut anywhere, the stream gives what the library could decompress from the
// bytes up to the cut, up to its last whole line, and then fails.
//
// The sweeps here and below decompress thousands of times: at the fastest
// preset, whose decoders set up the least memory (xz's dictionary, bzip2's
// block), they stay quick under the sanitizers.
TEST_P(DecompressingSourceTest, CutShortFailsAfterTheLastWholeLine) {
  const std::string text = LogLines(25);
  const std::string packed = Pack(text, Effort::kFastest);
  std::size_t last_size = 0;
  for (std::size_t cut = 0; cut < packed.size(); ++cut) {
    const std::string_view part = std::string_view(packed).substr(0, cut);
    const Given got = Unpack(part);
    ASSERT_EQ(got, Expected(part)) << "cut after " << cut << " of " << packed.size() << " bytes";
    ASSERT_TRUE(got.failed) << "cut after " << cut;
    ASSERT_GE(got.text.size(), last_size) << "a longer part gave less, cut " << cut;
    ASSERT_EQ(text.compare(0, got.text.size(), got.text), 0) << "not the start, cut " << cut;
    last_size = got.text.size();
  }
  EXPECT_EQ(Unpack(packed), Whole(text));
  // Only the last byte missing: every line is there, but whether they are
  // right is not known.
  EXPECT_EQ(Unpack(std::string_view(packed).substr(0, packed.size() - 1)), Failed(text));
}

TEST_P(DecompressingSourceTest, LineCutByTheBreakIsDroppedUnlessItIsAlreadyLong) {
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
    // The last check broken: every byte decompresses, and the last line is
    // in doubt.
    const std::string packed = Pack(c.text);
    std::string broken = packed;
    const std::size_t check = packed.size() - CheckFromEnd();
    broken[check] = static_cast<char>(broken[check] ^ CheckFlip());
    EXPECT_EQ(Unpack(broken), Failed(c.kept)) << c.text.size();
    EXPECT_EQ(Unpack(broken, 1, 1), Failed(c.kept)) << c.text.size();
    // The same when the source fails at that check.
    EXPECT_EQ(UnpackFailing(std::string_view(packed).substr(0, check), 1000), Failed(c.kept))
        << c.text.size();
  }
}

TEST_P(DecompressingSourceTest, DamageFailsTheTextWhereItIsFound) {
  const std::string text = LogLines(60);
  const std::string packed = Pack(text, Effort::kFastest);
  const std::string second_magic = Pack("x").substr(0, format().magic_size);

  const struct {
    const char* what;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"not compressed at all", text, ""},
      {"a magic and garbage", second_magic + std::string(100, 'g'), ""},
      {"garbage after a second magic", packed + second_magic + std::string(100, 'g'), text},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Unpack(c.bytes), Failed(c.expected)) << c.what;
  }

  // A byte changed anywhere after the magic: what decompresses before the
  // damage is found, up to its last whole line.
  for (std::size_t at = format().magic_size; at < packed.size(); ++at) {
    std::string damaged = packed;
    damaged[at] = static_cast<char>(damaged[at] ^ 0xa5);
    // The compressed bytes in pieces, and one at a time: a piece of a frame
    // may end anywhere.
    for (const std::size_t chunk : {std::size_t{100}, std::size_t{1}}) {
      ASSERT_TRUE(AgreesOnDamage(Unpack(damaged, 1000, chunk), damaged))
          << "damage at " << at << ", chunk " << chunk;
    }
  }
}

// Once the text has failed, Error says what broke it, in words that name the
// format; a read error of the compressed bytes gives the source's own error.
TEST_P(DecompressingSourceTest, ErrorSaysWhatBroke) {
  const std::string text = LogLines(25);
  const std::string packed = Pack(text);
  const std::string name = testing::NameOf(compression());
  std::string bad_check = packed;
  const std::size_t check = packed.size() - CheckFromEnd();
  bad_check[check] = static_cast<char>(bad_check[check] ^ CheckFlip());
  const std::string cut_short = name + " data cut short";
  const std::string damaged = "damaged " + name + " data";
  const struct {
    const char* what;
    std::string bytes;
    bool source_fails;  // After the bytes, else it ends.
    std::string reason;
  } cases[] = {
      {"whole", packed, false, ""},
      {"cut in the middle", packed.substr(0, packed.size() / 2), false, cut_short},
      {"the last byte missing", packed.substr(0, packed.size() - 1), false, cut_short},
      {"its check broken", bad_check, false, damaged},
      {"not compressed at all", text, false, damaged},
      {"a read error in the stream", packed.substr(0, packed.size() / 2), true,
       "Input/output error"},
      // Another stream could have followed.
      {"a read error after the stream", packed, true, "Input/output error"},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, SIZE_MAX}) {
      StringSource compressed(c.bytes, chunk, c.source_fails);
      DecompressingSource source(compressed, format());
      EXPECT_EQ(ReadAll(source, 4096).failed, !c.reason.empty()) << c.what;
      EXPECT_EQ(source.Error().Text(), c.reason) << c.what << ", chunk " << chunk;
    }
  }
}

std::string NameOfParam(const ::testing::TestParamInfo<Compression>& info) {
  return testing::NameOf(info.param);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecompressingSourceTest,
                         ::testing::Values(Compression::kGzip, Compression::kXz, Compression::kZstd,
                                           Compression::kBzip2),
                         NameOfParam);

// What lies between streams in the formats that allow more than streams
// there, as their cat tools read it.
TEST(DecompressingSource, XzPaddingAndZstdSkippableFramesBetweenStreams) {
  const std::string a = "10/06/2025 06:00:00 first\r\n";
  const std::string b = "10/06/2025 07:00:00 second\r\n";
  const auto unpack = [](Compression compression, const std::string& bytes, std::size_t chunk) {
    StringSource compressed(bytes, chunk);
    DecompressingSource source(compressed, testing::FormatOf(compression));
    return ReadAll(source, 4096);
  };
  const std::string xz_a = Compress(Compression::kXz, a);
  const std::string xz_b = Compress(Compression::kXz, b);
  // A skippable frame: its magic, its size (5, little-endian), its bytes.
  const std::string skippable = std::string("\x5e\x2a\x4d\x18\x05\0\0\0", 8) + "12345";
  const std::string zstd_a = Compress(Compression::kZstd, a);
  const std::string zstd_b = Compress(Compression::kZstd, b);
  const struct {
    Compression compression;
    std::string bytes;
    std::string text;
  } cases[] = {
      {Compression::kXz, xz_a + std::string(4, '\0') + xz_b, a + b},
      {Compression::kXz, xz_a + std::string(1024, '\0') + xz_b + std::string(8, '\0'), a + b},
      {Compression::kXz, xz_a + std::string(8, '\0') + "garbage", a},
      {Compression::kZstd, skippable + zstd_a + skippable + zstd_b + skippable, a + b},
      {Compression::kZstd, skippable, ""},
      // Zero bytes are only xz's padding: the other formats end there.
      {Compression::kZstd, zstd_a + std::string(4, '\0') + zstd_b, a},
      {Compression::kBzip2,
       Compress(Compression::kBzip2, a) + std::string(4, '\0') + Compress(Compression::kBzip2, b),
       a},
  };
  for (const auto& c : cases) {
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{5}, SIZE_MAX}) {
      EXPECT_EQ(unpack(c.compression, c.bytes, chunk), Whole(c.text))
          << testing::NameOf(c.compression) << " " << c.bytes.size() << " bytes, chunk " << chunk;
    }
  }
}

// libzstd writes nothing of a call that fails: a damaged block must not take
// the block before it along, however the bytes come.
TEST(DecompressingSource, ZstdDamagedBlockKeepsTheBlocksBeforeIt) {
  const std::string text = LogLines(3000);  // More than one block of 128 KiB.
  std::string zstd = Compress(Compression::kZstd, text);
  const auto byte = [&](std::size_t at) {
    return std::size_t{static_cast<unsigned char>(zstd[at])};
  };
  // The frame's header: the magic, its descriptor, the window (unless in a
  // single segment), the dictionary's id and the text's size.
  const std::size_t descriptor = byte(4);
  const bool single_segment = (descriptor & 0x20) != 0;
  const std::size_t id_sizes[] = {0, 1, 2, 4};
  const std::size_t size_sizes[] = {single_segment ? 1u : 0u, 2, 4, 8};
  const std::size_t first =
      5 + (single_segment ? 0 : 1) + id_sizes[descriptor & 3] + size_sizes[descriptor >> 6];
  // The second block's header, after the first block.
  const std::size_t first_size = (byte(first) | byte(first + 1) << 8 | byte(first + 2) << 16) >> 3;
  const std::size_t second = first + 3 + first_size;
  ASSERT_LT(second + 3, zstd.size());
  zstd[second] = '\x07';  // The last block, of the reserved type.
  // The text of the first block, to its last whole line.
  const std::string kept = text.substr(0, text.find_last_of('\n', (128 << 10) - 1) + 1);
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, SIZE_MAX}) {
    StringSource compressed(zstd, chunk);
    DecompressingSource source(compressed, testing::FormatOf(Compression::kZstd));
    EXPECT_EQ(ReadAll(source, 4096), Failed(kept)) << chunk;
  }
}

// A stream that would take its decoder more than kMaxDecoderMemory is damage,
// whatever it holds.
TEST(DecompressingSource, StreamBeyondTheMemoryLimitIsDamage) {
  const auto unpack = [](Compression compression, const std::string& bytes) {
    StringSource compressed(bytes);
    DecompressingSource source(compressed, testing::FormatOf(compression));
    return ReadAll(source, 4096);
  };
  // Said as what it is, not as damage of the bytes.
  const auto reason = [](Compression compression, const std::string& bytes) {
    StringSource compressed(bytes);
    DecompressingSource source(compressed, testing::FormatOf(compression));
    ReadAll(source, 4096);
    return source.Error().Text();
  };
  // An empty zstd frame with a window of 2 to the `log`: magic, a header
  // without sizes or check sum, the window, one empty last block.
  const auto zstd_frame = [](int log) {
    return std::string("\x28\xb5\x2f\xfd\x00", 5) + static_cast<char>((log - 10) << 3) +
           std::string("\x01\x00\x00", 3);
  };
  EXPECT_EQ(unpack(Compression::kZstd, zstd_frame(27)), Whole(""));
  EXPECT_EQ(unpack(Compression::kZstd, zstd_frame(28)), Failed(""));
  EXPECT_EQ(reason(Compression::kZstd, zstd_frame(28)),
            "zstd data that needs more than 128 MiB of memory to decompress");

  // An xz stream whose block header asks for a dictionary of `size` bytes.
  const std::string text = "10/06/2025 06:00:00 one line\r\n";
  const auto xz_with_dictionary = [&](std::uint32_t size) {
    std::string xz = Compress(Compression::kXz, text, Effort::kFastest);
    auto* header = reinterpret_cast<std::uint8_t*>(xz.data() + 12);  // After the stream header.
    lzma_filter filters[LZMA_FILTERS_MAX + 1];
    lzma_block block{};
    block.check = LZMA_CHECK_CRC64;
    block.filters = filters;
    block.header_size = lzma_block_header_size_decode(header[0]);
    EXPECT_EQ(lzma_block_header_decode(&block, nullptr, header), LZMA_OK);
    static_cast<lzma_options_lzma*>(filters[0].options)->dict_size = size;
    EXPECT_EQ(lzma_block_header_encode(&block, header), LZMA_OK);
    for (lzma_filter* filter = filters; filter->id != LZMA_VLI_UNKNOWN; ++filter) {
      std::free(filter->options);
    }
    return xz;
  };
  EXPECT_EQ(unpack(Compression::kXz, xz_with_dictionary(std::uint32_t{64} << 20)), Whole(text));
  EXPECT_EQ(unpack(Compression::kXz, xz_with_dictionary(std::uint32_t{256} << 20)), Failed(""));
  EXPECT_EQ(reason(Compression::kXz, xz_with_dictionary(std::uint32_t{256} << 20)),
            "xz data that needs more than 128 MiB of memory to decompress");
}

}  // namespace
}  // namespace tolvex
