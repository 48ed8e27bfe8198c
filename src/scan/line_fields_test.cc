#include "scan/line_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "testing/references.h"

namespace tolvex {
namespace {

std::string Show(const AreaLineFields& f) {
  std::string text = "[" + std::string(f.name) + "]";
  for (const std::int32_t v : f.values) text += " " + std::to_string(v);
  return text;
}

// The area reader against the word rules, on lines of every length past the
// eight-byte steps of its name walk, with digits, delimiters, signs, hex, NUL
// and high bytes mixed in, and bytes of the same kinds after the line that
// must not count.
TEST(AreaLine, EqualsTheWordRules) {
  constexpr char kBytes[] = {' ', ',', '/', '0', '1', '5', '9',  '9',    '9',    '7',
                             'a', '-', '+', '$', 'F', '.', '\0', '\xB0', '\x80', '\xFF'};
  std::uint32_t seed = 99;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  // Every other line only of digits and delimiters, as the usual lines are,
  // with numbers of every length up to past eight digits.
  constexpr char kUsualBytes[] = {' ', ',', '/', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  for (int trial = 0; trial < 40000; ++trial) {
    const std::size_t length = next() % 72;
    const bool usual = trial % 2 == 1;
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      line += usual ? kUsualBytes[next() % sizeof kUsualBytes] : kBytes[next() % sizeof kBytes];
    }
    if (usual && length > 3) line[1 + next() % 3] = ',';
    if (!line.empty() && next() % 2 == 0) line[0] = ' ';
    const std::string want = Show(testing::ReferenceAreaLine(line));
    std::string padded = line;
    for (std::size_t i = 0; i < kLineFieldsPadding; ++i) padded += kBytes[next() % sizeof kBytes];
    ASSERT_EQ(Show(ReadAreaLine(std::string_view(padded).substr(0, length))), want)
        << "line [" << line << "]";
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
      // No dupes and no bad messages, read as one word, up to the line's end.
      {" a, 1/2, 0, 0, 5", "[a] 1 2 0 0 5"},
      {" a, 1/2, 0, 0, ", "[a] 1 2 0 0 0"},
      {" a, 1/2, 0, 0,", "[a] 1 2 0 0 0"},
      {" a, 1/2, 0, 0, 7 x", "[a] 1 2 0 0 7"},
      {" a, 1/2, 0, 00, 7", "[a] 1 2 0 0 7"},
      {" a, 1/2, 0, 0, x7", "[a] 1 2 0 0 0"},
      // The bytes of every length, up to past nine digits.
      {" a, 1/2, 0, 0, 1234567", "[a] 1 2 0 0 1234567"},
      {" a, 1/2, 3, 4, 12345678", "[a] 1 2 3 4 12345678"},
      {" a, 1/2, 0, 0, 123456789", "[a] 1 2 0 0 123456789"},
      {" a, 1/2, 0, 0, 1234567890", "[a] 1 2 0 0 1234567890"},
      {" a, 1/2, 0, 0, 12345678901", "[a] 1 2 0 0 0"},
      {" a, 1/2, 0, 0, 000000000042", "[a] 1 2 0 0 42"},
  };
  for (const auto& c : kCases) {
    const std::string padded = std::string(c.line) + std::string(kLineFieldsPadding, '9');
    EXPECT_EQ(Show(ReadAreaLine(std::string_view(padded).substr(0, c.line.size()))), c.fields)
        << c.line;
  }
}

// A line cut short (at 255 bytes) has the rest of its bytes after it in the
// buffer: whatever follows the cut, it must not count.
TEST(AreaLine, CutLinesGiveWhatTheirOwnBytesGive) {
  for (const std::string_view whole : {" su.general, 12/34, 0, 0, 56789, x",
                                       " ru.os2, 1/2, 3, 4, 5678901", " a, 1/2, 0, 0, 5, 6"}) {
    const std::string padded = std::string(whole) + std::string(kLineFieldsPadding, '7');
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      const std::string_view line = std::string_view(padded).substr(0, cut);
      EXPECT_EQ(Show(ReadAreaLine(line)), Show(testing::ReferenceAreaLine(line)))
          << "cut at " << cut << ": [" << line << "]";
    }
  }
}

}  // namespace
}  // namespace tolvex
