#include "scan/stamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "testing/references.h"

namespace tolvex {
namespace {

using testing::ReferenceStamp;

DateTimeFields Fields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                      std::int32_t min, std::int32_t sec) {
  return DateTimeFields{year, month, day, hour, min, sec};
}

TEST(ReferenceStampTest, ReadsSixWordsAndCompletesTheYear) {
  struct Case {
    std::string_view line;
    DateTimeFields fields;  // As packed: the full year, the rest unchecked.
  } const cases[] = {
      // Two-digit years: 98 and 99 are 19xx, everything up to 97 is 20xx.
      {"01/12/98 00:06:00 M-STAT: x", Fields(1998, 12, 1, 0, 6, 0)},
      {"31/12/99 23:59:59 x", Fields(1999, 12, 31, 23, 59, 59)},
      {"07/03/00 09:05:03 x", Fields(2000, 3, 7, 9, 5, 3)},
      {"01/12/05 00:06:00 x", Fields(2005, 12, 1, 0, 6, 0)},
      {"01/12/97 00:06:00 x", Fields(2097, 12, 1, 0, 6, 0)},
      {"01/12/-5 00:06:00 x", Fields(1995, 12, 1, 0, 6, 0)},
      // Four digits (and anything from 100 on) is the year itself.
      {"01/12/2005 00:06:00 x", Fields(2005, 12, 1, 0, 6, 0)},
      {"01/12/1999 00:06:00 x", Fields(1999, 12, 1, 0, 6, 0)},
      {"01/12/100 00:06:00 x", Fields(100, 12, 1, 0, 6, 0)},
      // No numbers at all: year word 0, so 2000, month 0, day 0.
      {"Quelta tosser 1.0 started", Fields(2000, 0, 0, 0, 0, 0)},
      {"", Fields(2000, 0, 0, 0, 0, 0)},
      // Runs of blanks, slashes and colons are one separator, at either end.
      {" //1  /  2//98 ::3:4:5 x", Fields(1998, 2, 1, 3, 4, 5)},
      // A word that is no number is 0; missing words are 0; word 7 is unused.
      {"01/xx/99 10:20:30", Fields(1999, 0, 1, 10, 20, 30)},
      {"12/03/99", Fields(1999, 3, 12, 0, 0, 0)},
      {"01/02/99 03:04:05:06", Fields(1999, 2, 1, 3, 4, 5)},
      {"01/02/99 03:04:05x", Fields(1999, 2, 1, 3, 4, 0)},
      {"01.02.99 03:04:05", Fields(2004, 3, 0, 5, 0, 0)},
      // No range checks: out-of-range fields are packed as they are.
      {"32/13/99 24:60:61 x", Fields(1999, 13, 32, 24, 60, 61)},
      {"2147483648/2/99 1:1:1", Fields(1999, 2, 0, 1, 1, 1)},
  };
  for (const Case& c : cases) {
    const LineStamp got = ReferenceStamp(c.line);
    EXPECT_EQ(got.stamp, PackDateTime(c.fields)) << "line: " << c.line;
    EXPECT_EQ(got.year, c.fields.year) << "line: " << c.line;
  }
}

TEST(ReferenceStampTest, PacksIntoTheDosLayout) {
  // 7 March 2000 09:05:03: date word 10,343, time word 18,593.
  EXPECT_EQ(ReferenceStamp("07/03/2000 09:05:03 x").stamp, (10343 << 16) | 18593);
  // A line without numbers: year 2000, month 0, day 0, midnight.
  EXPECT_EQ(ReferenceStamp("=== banner ===").stamp, (20 * 512) << 16);
  // From 2044 on the top bit is set and the stamp is negative.
  EXPECT_LT(ReferenceStamp("01/01/2050 00:00:00 x").stamp, 0);
  EXPECT_LT(ReferenceStamp("01/01/79 00:00:00 x").stamp, 0);  // 2079.
}

TEST(CutPrefixTest, WidthFollowsTheFullYear) {
  struct Case {
    std::string_view line;
    std::int32_t year;
    std::string_view rest;
  } const cases[] = {
      {"01/12/98 00:06:00 M-STAT: x", 1998, "M-STAT: x"},
      {"01/12/2005 00:06:00 M-STAT: x", 2005, "M-STAT: x"},
      {"01/12/05 00:06:00 M-STAT: x", 2005, "STAT: x"},
      {"01/12/1999 00:06:00 M-STAT: x", 1999, "0 M-STAT: x"},
      {"01/12/98 00:06:00 ", 1998, ""},  // Not longer than the prefix.
      {"01/12/98 00:06:00 x", 1998, "x"},
      {"01/12/2005 00:06:00 ", 2005, ""},
      {"short", 2000, ""},
      {"", 1998, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutPrefix(c.line, c.year), c.rest) << "line: " << c.line << " year " << c.year;
  }
}

// A random line over the bytes that matter to the prefix, often sharing a
// beginning with the previous line, as log lines of the same second do.
std::string NextLine(std::mt19937& rng, const std::string& previous, std::size_t max_size) {
  static constexpr std::string_view kBytes = "0123456789//::  aZ-+$\x80\xff";
  std::string line;
  if (!previous.empty() && rng() % 3 != 0) {
    line = previous.substr(0, rng() % (previous.size() + 1));
  }
  const std::size_t extra = rng() % (max_size / 4 + 1);
  for (std::size_t i = 0; i < extra && line.size() < max_size; ++i) {
    if (rng() % 32 == 0) {
      // A long word, so that word 6 may end far into a long line.
      line.append(rng() % 120, static_cast<char>('0' + rng() % 10));
    } else if (rng() % 4 == 0) {
      line += static_cast<char>('0' + rng() % 10);
      line += static_cast<char>('0' + rng() % 10);
    } else {
      line += kBytes[rng() % kBytes.size()];
    }
  }
  return line;
}

TEST(StampCacheTest, AgreesWithTheWordRules) {
  std::mt19937 rng(20000307);
  for (const std::size_t max_size : {std::size_t{12}, std::size_t{40}, std::size_t{400}}) {
    StampCache cache;
    std::string line;
    for (int i = 0; i < 20000; ++i) {
      line = NextLine(rng, line, max_size);
      const LineStamp want = ReferenceStamp(line);
      const LineStamp got = cache.Of(line);
      ASSERT_EQ(got.stamp, want.stamp) << "line " << i << ": " << line;
      ASSERT_EQ(got.year, want.year) << "line " << i << ": " << line;
    }
  }
}

TEST(StampCacheTest, OddYearsAgreeWithTheWordRules) {
  // The fixed-format reading must step aside for any year that is not all
  // digits, in both widths, and where the time does not stand in its place.
  const char* const lines[] = {
      "01/02/9x 10:00:00 x",   "01/02/x9 10:00:00 x",   "01/02/2x00 10:00:00 x",
      "01/02/20x0 10:00:00 x", "01/02/200x 10:00:00 x", "01/02/ 2000 10:00:00 x",
      "01/02/-9 10:00:00 x",   "01/02/+99 10:00:00 x",  "01/02/2000x10:00:00 x",
      "01/02/99x10:00:00 x",   "01/02/99 1x:00:00 x",   "01/02/2000 10:00:0x x",
      "01/02/99  10:00:00 x",  "01/02/$63 10:00:00 x",  "01/02/0099 10:00:00 x",
  };
  for (const char* line : lines) {
    StampCache cache;
    // After a usual line of the same hour too, which the cache remembers.
    cache.Of("01/02/2000 10:00:00 x");
    for (int twice = 0; twice < 2; ++twice) {
      const LineStamp want = ReferenceStamp(line);
      const LineStamp got = cache.Of(line);
      EXPECT_EQ(got.stamp, want.stamp) << line;
      EXPECT_EQ(got.year, want.year) << line;
    }
  }
}

TEST(StampCacheTest, AgreesWithTheWordRulesAfterTheHour) {
  // Lines of the usual format that share the date and hour and differ from
  // the minute on: digits, delimiters and other bytes where "MM:SS" and the
  // delimiter after it stand, and lines cut short there.
  static constexpr std::string_view kBytes = "0123456789:: /x";
  std::mt19937 rng(20000307);
  for (const std::string_view head : {"17/12/2023 21:", "17/12/98 21:", "17/12/2023 2:"}) {
    StampCache cache;
    for (int i = 0; i < 20000; ++i) {
      // "MM:SS" and a delimiter, each byte now and then another one.
      std::string tail = {static_cast<char>('0' + rng() % 6),
                          static_cast<char>('0' + rng() % 10),
                          ':',
                          static_cast<char>('0' + rng() % 6),
                          static_cast<char>('0' + rng() % 10),
                          " /:x"[rng() % 4]};
      for (char& c : tail) {
        if (rng() % 12 == 0) c = kBytes[rng() % kBytes.size()];
      }
      std::string line = std::string(head) + tail + "rest";
      line.resize(line.size() - rng() % 9);
      if (rng() % 50 == 0) line[rng() % line.size()] = '1';
      const LineStamp want = ReferenceStamp(line);
      const LineStamp got = cache.Of(line);
      ASSERT_EQ(got.stamp, want.stamp) << "line " << i << ": " << line;
      ASSERT_EQ(got.year, want.year) << "line " << i << ": " << line;
    }
  }
}

TEST(StampCacheTest, LinesAroundARememberedPrefix) {
  const std::string long_word(300, '7');
  const std::string lines[] = {
      "01/12/98 00:06:00 a",
      "01/12/98 00:06:00 b",   // Same first six words.
      "01/12/98 00:06:00",     // Word 6 ends the line.
      "01/12/98 00:06:001 c",  // Word 6 goes on.
      "01/12/98 00:06:00 c",
      "01/12/98 00:06",            // Shorter than the remembered bytes.
      "01/12/98 00:06:00:d",       // Same words, another delimiter.
      "01/12/98 00:06:01 e",       // Another second.
      "",                          // Nothing to remember.
      long_word + "/1/2/3/4/5 x",  // Word 6 ends past the longest text.
      long_word + "/1/2/3/4/5 y",  // Same beginning.
      long_word + "/1/2/3/4/6 y",  // Word 6 differs.
      "01/12/98 00:06:00 a",       // Back to a short line.
  };
  StampCache cache;
  for (const std::string& line : lines) {
    const LineStamp want = ReferenceStamp(line);
    const LineStamp got = cache.Of(line);
    EXPECT_EQ(got.stamp, want.stamp) << "line: " << line;
    EXPECT_EQ(got.year, want.year) << "line: " << line;
  }
}

}  // namespace
}  // namespace tolvex
