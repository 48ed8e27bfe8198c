#include "scan/area_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex {
namespace {

std::string Show(const AreaLineFields& f) {
  std::string text = "[" + std::string(f.name) + "]";
  for (const std::int32_t v : f.values) text += " " + std::to_string(v);
  return text;
}

// The quick reading of short lines against the word rules, on lines of every
// length around the 64-byte edge, with digits, delimiters, signs, hex, NUL
// and high bytes mixed in.
TEST(AreaLine, QuickReadingEqualsTheWordRules) {
  constexpr char kBytes[] = {' ', ',', '/', '0', '1', '5', '9',  '9',    '9',    '7',
                             'a', '-', '+', '$', 'F', '.', '\0', '\xB0', '\x80', '\xFF'};
  std::uint32_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const std::size_t length = next() % 72;
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += kBytes[next() % sizeof kBytes];
    if (!line.empty() && next() % 2 == 0) line[0] = ' ';
    const AreaLineFields quick = ReadAreaLine(line);
    const AreaLineFields words = ReadAreaLineByWords(line);
    ASSERT_EQ(Show(quick), Show(words)) << "line [" << line << "]";
    // In place, with bytes of the same kinds after the line that must not count.
    std::string padded = line;
    for (std::size_t i = 0; i < kAreaLinePadding; ++i) padded += kBytes[next() % sizeof kBytes];
    const AreaLineFields in_place = ReadPaddedAreaLine(std::string_view(padded).substr(0, length));
    ASSERT_EQ(Show(in_place), Show(words)) << "line [" << line << "]";
  }
}

TEST(AreaLine, UsualLines) {
  const struct {
    std::string_view line;
    std::string_view fields;
  } kCases[] = {
      {" ru.os2, 345/1000, 2, 0, 234567", "[ru.os2] 345 1000 2 0 234567"},
      {" su.general, 12345678/87654321, 1, 1, 99999999",
       "[su.general] 12345678 87654321 1 1 99999999"},
      {" big, 123456789/2147483647, 2147483648, 0, 1", "[big] 123456789 2147483647 0 0 1"},
      {" short, 5/2", "[short] 5 2 0 0 0"},
      {" two  words, 5/2, 1, 1, 1", "[two  words] 0 5 2 1 1"},
      {"  lead, 5/2, 1, 1, 1", "[ lead] 5 2 1 1 1"},
      {" AREA.ONE 5 2", "[] 5 2 0 0 0"},
      {" ,1,2,3,4,5", "[] 2 3 4 5 0"},  // Word 1 is then the first number.
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Show(ReadAreaLine(c.line)), c.fields) << c.line;
  }
}

}  // namespace
}  // namespace tolvex
