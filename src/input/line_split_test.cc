#include "input/line_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tolvex {
namespace {

struct Split {
  SplitResult result;
  std::vector<std::uint32_t> begins;
  std::vector<std::uint32_t> ends;
};

Split RunSplit(SplitFn split, const std::string& storage, std::uint32_t from, std::uint32_t size,
               std::uint32_t first_begin, std::size_t max_lines) {
  Split out;
  out.begins.assign(max_lines + kSplitSlack, 0);
  out.ends.assign(max_lines + kSplitSlack, 0);
  out.result =
      split(storage.data(), from, size, first_begin, max_lines, out.begins.data(), out.ends.data());
  out.begins.resize(out.result.count + 1);
  out.ends.resize(out.result.count);
  return out;
}

// Each vectorised split against the plain one, on blocks of line ends, 0x1A
// and long runs, starting and ending at every offset around the 64-byte
// steps, with bytes after the data (line ends among them) that must not count.
TEST(SplitLines, EveryVariantEqualsThePlainOne) {
  const std::vector<CpuVariant<SplitFn>> variants = SplitVariants();
  ASSERT_EQ(variants.front().name, "plain");
  std::mt19937 rng(20000307);
  for (int trial = 0; trial < 4000; ++trial) {
    const auto size = static_cast<std::uint32_t>(rng() % 300);
    std::string storage;
    const bool with_eof = rng() % 8 == 0;
    for (std::uint32_t i = 0; i < size + 64; ++i) {
      const auto kind = rng() % 16;
      char c = 'x';
      if (kind < 3) c = "\r\n\r"[kind];
      if (kind == 3 && with_eof) c = '\x1A';
      if (kind == 4) c = static_cast<char>(rng());
      storage += c;
    }
    if (rng() % 4 == 0) storage.replace(rng() % (size + 1), 0, std::string(300, 'L'));
    const auto stored = static_cast<std::uint32_t>(storage.size() - 64);
    const std::uint32_t end = std::min<std::uint32_t>(size, stored);
    const auto from = static_cast<std::uint32_t>(end == 0 ? 0 : rng() % (end + 1));
    const std::uint32_t first_begin = from - std::min<std::uint32_t>(from, rng() % 4);
    // Mostly room for every line; now and then a bound that cuts the block.
    const std::size_t max_lines = rng() % 4 == 0 ? 1 + rng() % 40 : end + 1;
    const Split want = RunSplit(variants.front().fn, storage, from, end, first_begin, max_lines);
    for (const CpuVariant<SplitFn>& variant : variants) {
      const Split got = RunSplit(variant.fn, storage, from, end, first_begin, max_lines);
      ASSERT_EQ(got.result.count, want.result.count) << variant.name << ", trial " << trial;
      ASSERT_EQ(got.result.stop, want.result.stop) << variant.name << ", trial " << trial;
      ASSERT_EQ(got.result.cut, want.result.cut) << variant.name << ", trial " << trial;
      ASSERT_EQ(got.result.full, want.result.full) << variant.name << ", trial " << trial;
      ASSERT_EQ(got.begins, want.begins) << variant.name << ", trial " << trial;
      ASSERT_EQ(got.ends, want.ends) << variant.name << ", trial " << trial;
    }
  }
}

// A row of empty lines takes an entry per 64 bytes from `from`, and the
// entries give back every line of the row.
TEST(SplitLines, RowsOfEmptyLinesTakeAnEntryPer64Bytes) {
  struct Case {
    std::string text;
    std::size_t lines;    // Empty lines after the first line.
    std::size_t entries;  // The first line's, and a row per 64 bytes.
  };
  std::string crlf;
  for (int i = 0; i < 150; ++i) crlf += "\r\n";
  const Case cases[] = {
      {"x" + std::string(299, '\n'), 298, 6},
      {"x" + std::string(299, '\r'), 298, 6},
      {"x" + crlf, 149, 6},
      {"x\n\r" + crlf, 151, 6},
  };
  for (const CpuVariant<SplitFn>& variant : SplitVariants()) {
    for (const Case& c : cases) {
      const std::string storage = c.text + std::string(64, 'x');
      const auto size = static_cast<std::uint32_t>(c.text.size());
      const Split got = RunSplit(variant.fn, storage, 0, size, 0, size);
      EXPECT_EQ(got.result.count, c.entries) << variant.name << ", " << c.text.size();
      std::size_t lines = 0;
      for (std::size_t i = 1; i < got.result.count; ++i) {
        ASSERT_EQ(got.begins[i], got.ends[i]) << variant.name;
        lines +=
            CountEmptyLines(storage.data() + got.begins[i], storage.data() + got.begins[i + 1]);
      }
      EXPECT_EQ(lines, c.lines) << variant.name << ", " << c.text.size();
    }
  }
}

}  // namespace
}  // namespace tolvex
