/*
 * Pins the exact text of the report's number cells and table lines, down to each blank and point.
 * The expected strings go through the string forms, which wrap the same cell makers that
 * WriteTableRow takes, so a change to the grouping or the size steps shows up here. Number cells
 * are checked alone first, then set into whole lines.
 */
#include "report/table_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tolvex {
namespace {

// Values sit on both sides of each step: 102,399,999 / 1024 is 99,999 and keeps the "k", while
// 102,400,000 gives 100,000, too wide, and becomes 97m. Division drops the fraction toward zero,
// so -100,000 gives -97k, not -98k.
TEST(SizeText, StepsFromBytesToKilobytesToMegabytes) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const struct {
    std::int64_t value;
    const char* inner;
    const char* last;
  } kCases[] = {
      // clang-format off
      {0, "....... 0 ", "........ 0"},
      {999, "..... 999 ", "...... 999"},
      {999999, ". 999,999 ", ".. 999,999"},
      {1000000, ".... 976k ", "..... 976k"},
      {1024000, ".. 1,000k ", "... 1,000k"},
      {102399999, ". 99,999k ", ".. 99,999k"},
      {102400000, "..... 97m ", "...... 97m"},
      {kMax, ".. 2,047m ", "... 2,047m"},
      {-99999, ". -99,999 ", ".. -99,999"},
      {-100000, ".... -97k ", "..... -97k"},
      {-10239999, ". -9,999k ", ".. -9,999k"},
      {-10240000, "..... -9m ", "...... -9m"},
      {kMin, ". -2,048m ", ".. -2,048m"},
      // Sums past 32 bits keep the steps; a wider text widens the cell.
      {4000000000, ".. 3,814m ", "... 3,814m"},
      {std::int64_t{1} << 50, " 1,073,741,824m ", " 1,073,741,824m"},
      {std::numeric_limits<std::int64_t>::min(), " -8,796,093,022,208m ", " -8,796,093,022,208m"},
      // clang-format on
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SizeText(c.value, false), c.inner);
    EXPECT_EQ(SizeText(c.value, true), c.last);
  }
}

TEST(CountCells, InnerCellsEndWithABlankLastCellsDoNot) {
  EXPECT_EQ(InnerCount(0), " 0 ");
  EXPECT_EQ(LastCount(0), " 0");
  EXPECT_EQ(InnerCount(-1234), " -1,234 ");
  EXPECT_EQ(LastCount(1234567), " 1,234,567");
  EXPECT_EQ(LastCount(std::numeric_limits<std::int32_t>::min()), " -2,147,483,648");
  EXPECT_EQ(InnerCount(4000000000), " 4,000,000,000 ");
  // The lowest value has no positive counterpart in 64 bits, so its digits must come from an
  // unsigned magnitude.
  EXPECT_EQ(LastCount(std::numeric_limits<std::int64_t>::min()), " -9,223,372,036,854,775,808");
}

TEST(TableLine, FillsLabelAndValueCells) {
  EXPECT_EQ(TableLine(" * links ", ' ', {" in (s) ", " out (s)"}),
            "  * links                                          in (s)    out (s)");
  EXPECT_EQ(TableLine("tossed ", '.', {InnerCount(1234)}, "message(s)"),
            " tossed ........................................... 1,234 message(s)");
  // SizeText arrives already 10 wide; the counts are shorter, and TableLine puts the points before
  // them.
  EXPECT_EQ(TableLine("ru.os2 ", '.', {SizeText(234567, false), InnerCount(345), LastCount(1000)}),
            " ru.os2 ......................................... 234,567 ..... 345 .... 1,000");
  EXPECT_EQ(TableLine("", '.', {}), " " + std::string(47, '.'));
}

TEST(TableLine, WiderTextsAreWrittenWholeAndMoveTheRestRight) {
  // A 12-character value cell: the row is two characters longer than usual.
  const std::string tossed = TableLine("tossed ", '.', {InnerCount(12345678)}, "message(s)");
  EXPECT_EQ(tossed, " tossed ........................................ 12,345,678 message(s)");
  // The 10 is the length of "message(s)", the 2 what the 12-character cell adds.
  EXPECT_EQ(tossed.size(), 1u + kLabelWidth + kCellWidth + 10u + 2u);
  // A label wider than its cell gets no fill at all.
  const std::string label(50, 'x');
  // These eight points belong to the value cell.
  EXPECT_EQ(TableLine(label, '.', {LastCount(5)}), " " + label + "........ 5");
}

}  // namespace
}  // namespace tolvex
