#include "scan/stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "testing/references.h"

namespace tolvex {
namespace {

using testing::LineStamp;
using testing::ReferenceStamp;

// The stamp `stamps` give any line (its first 255 bytes), with no
// readable bytes after it; an undated one gives all zeros.
LineStamp StampOf(LineStamps& stamps, std::string_view line) {
  // The line with readable bytes after it that no line end could be.
  char padded[255 + 24] = {};
  const std::size_t size = std::min<std::size_t>(line.size(), 255);
  if (size > 0) std::memcpy(padded, line.data(), size);
  if (!stamps.Stamp(padded, size)) return {};
  return {stamps.stamp(), stamps.year(), stamps.width()};
}

DateTimeFields Fields(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                      std::int32_t min, std::int32_t sec) {
  return DateTimeFields{year, month, day, hour, min, sec};
}

TEST(ReferenceStampTest, DatedLinesAndTheirYears) {
  struct Case {
    std::string_view line;
    DateTimeFields fields;  // As packed: the full year, the rest unchecked.
    std::uint32_t width;
  } const cases[] = {
      // Two-digit years: 98 and 99 are 19xx, everything up to 97 is 20xx.
      {"01/12/98 00:06:00 M-STAT: x", Fields(1998, 12, 1, 0, 6, 0), 18},
      {"31/12/99 23:59:59 x", Fields(1999, 12, 31, 23, 59, 59), 18},
      {"07/03/00 09:05:03 x", Fields(2000, 3, 7, 9, 5, 3), 18},
      {"10/06/25 06:00:10 x", Fields(2025, 6, 10, 6, 0, 10), 18},
      {"01/12/97 00:06:00 x", Fields(2097, 12, 1, 0, 6, 0), 18},
      // Four digits are the year itself, and the prefix follows the digits.
      {"01/12/2005 00:06:00 x", Fields(2005, 12, 1, 0, 6, 0), 20},
      {"01/12/1999 00:06:00 x", Fields(1999, 12, 1, 0, 6, 0), 20},
      {"01/12/0099 00:06:00 x", Fields(99, 12, 1, 0, 6, 0), 20},
      // The time may end the line.
      {"12/03/99 10:20:30", Fields(1999, 3, 12, 10, 20, 30), 18},
      // No range checks: out-of-range fields are packed as they are.
      {"32/13/99 24:60:61 x", Fields(1999, 13, 32, 24, 60, 61), 18},
      {"00/00/2000 00:00:00 x", Fields(2000, 0, 0, 0, 0, 0), 20},
  };
  for (const Case& c : cases) {
    const LineStamp got = ReferenceStamp(c.line);
    EXPECT_EQ(got.stamp, PackDateTime(c.fields)) << "line: " << c.line;
    EXPECT_EQ(got.year, c.fields.year) << "line: " << c.line;
    EXPECT_EQ(got.width, c.width) << "line: " << c.line;
  }
}

TEST(ReferenceStampTest, UndatedLines) {
  for (const std::string_view line : {
           "", "note: see 30", "Quelta tosser 1.0 started", "\xef\xbb\xbf" "01/12/98 00:06:00 x",
           " 01/12/98 00:06:00 x", "01/12/98 00:06:00x", "01/12/98 00:06:00:06",
           "01/12/98 00:06:00/x", "01/12/98  00:06:00 x", "1/12/98 00:06:00 x",
           "01/12/998 00:06:00 x", "01/12/99999 00:06:00 x", "01.12.98 00:06:00 x",
           "01/12/98 0:06:00 x", "01/12/98 00:06", "01/xx/99 10:20:30",
           "01/12/-5 00:06:00 x", "01/12/+99 00:06:00 x", "01/12/98\t00:06:00 x",
       }) {
    const LineStamp got = ReferenceStamp(line);
    EXPECT_EQ(got.width, 0u) << "line: " << line;
    EXPECT_EQ(got.stamp, 0) << "line: " << line;
  }
}

TEST(ReferenceStampTest, PacksIntoTheDosLayout) {
  // 7 March 2000 09:05:03: date word 10,343, time word 18,593.
  EXPECT_EQ(ReferenceStamp("07/03/2000 09:05:03 x").stamp, (10343 << 16) | 18593);
  // From 2044 on the top bit is set and the stamp is negative.
  EXPECT_LT(ReferenceStamp("01/01/2050 00:00:00 x").stamp, 0);
  EXPECT_LT(ReferenceStamp("01/01/79 00:00:00 x").stamp, 0);  // 2079.
}

TEST(LineStampsTest, AgreesWithDateOfLine) {
  for (const std::string_view line : {"01/12/98 00:06:00 x", "01/12/2005 00:06:00", "x", ""}) {
    LineStamps cache;
    const LineStamp got = StampOf(cache, line);
    const std::optional<LineDate> date = DateOfLine(line);
    EXPECT_EQ(got.width, date ? date->width : 0) << line;
    EXPECT_EQ(got.stamp, date ? date->stamp : 0) << line;
    EXPECT_EQ(got.year, date ? date->year : 0) << line;
  }
}

TEST(CutPrefixTest, WidthIsTheDatesOwn) {
  struct Case {
    std::string_view line;
    std::size_t width;
    std::string_view rest;
  } const cases[] = {
      {"01/12/98 00:06:00 M-STAT: x", 18, "M-STAT: x"},
      {"01/12/2005 00:06:00 M-STAT: x", 20, "M-STAT: x"},
      {"01/12/98 00:06:00 ", 18, ""},  // Not longer than the prefix.
      {"01/12/98 00:06:00 x", 18, "x"},
      {"01/12/2005 00:06:00 ", 20, ""},
      {"short", 20, ""},
      {"", 18, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutPrefixOf(c.line, c.width), c.rest) << "line: " << c.line;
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

TEST(LineStampsTest, AgreesWithTheReference) {
  std::mt19937 rng(20000307);
  for (const std::size_t max_size : {std::size_t{12}, std::size_t{40}, std::size_t{400}}) {
    LineStamps cache;
    std::string line;
    for (int i = 0; i < 20000; ++i) {
      line = NextLine(rng, line, max_size);
      const LineStamp want = ReferenceStamp(line);
      const LineStamp got = StampOf(cache, line);
      ASSERT_EQ(got.stamp, want.stamp) << "line " << i << ": " << line;
      ASSERT_EQ(got.year, want.year) << "line " << i << ": " << line;
      ASSERT_EQ(got.width, want.width) << "line " << i << ": " << line;
    }
  }
}

TEST(LineStampsTest, OddYearsAgreeWithTheReference) {
  // Any year that is not all digits, in both widths, and a time that does
  // not stand in its place, make a line undated, also after a dated line of
  // the same hour, which the cache remembers.
  const char* const lines[] = {
      "01/02/9x 10:00:00 x",   "01/02/x9 10:00:00 x",   "01/02/2x00 10:00:00 x",
      "01/02/20x0 10:00:00 x", "01/02/200x 10:00:00 x", "01/02/ 2000 10:00:00 x",
      "01/02/-9 10:00:00 x",   "01/02/+99 10:00:00 x",  "01/02/2000x10:00:00 x",
      "01/02/99x10:00:00 x",   "01/02/99 1x:00:00 x",   "01/02/2000 10:00:0x x",
      "01/02/99  10:00:00 x",  "01/02/$63 10:00:00 x",  "01/02/0099 10:00:00 x",
  };
  for (const char* line : lines) {
    LineStamps cache;
    // After a usual line of the same hour too, which the cache remembers.
    StampOf(cache, "01/02/2000 10:00:00 x");
    for (int twice = 0; twice < 2; ++twice) {
      const LineStamp want = ReferenceStamp(line);
      const LineStamp got = StampOf(cache, line);
      EXPECT_EQ(got.stamp, want.stamp) << line;
      EXPECT_EQ(got.year, want.year) << line;
      EXPECT_EQ(got.width, want.width) << line;
    }
  }
}

TEST(LineStampsTest, AgreesWithTheReferenceAfterTheHour) {
  // Lines of the usual format that share the date and hour and differ from
  // the minute on: digits, delimiters and other bytes where "MM:SS" and the
  // delimiter after it stand (high ones too, which carry when added to),
  // and lines cut short there.
  static constexpr std::string_view kBytes = "0123456789:: /x\x80\x89\xb9\xca\xff";
  std::mt19937 rng(20000307);
  for (const std::string_view head : {"17/12/2023 21:", "17/12/98 21:", "17/12/2023 2:"}) {
    LineStamps cache;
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
      const LineStamp got = StampOf(cache, line);
      ASSERT_EQ(got.stamp, want.stamp) << "line " << i << ": " << line;
      ASSERT_EQ(got.year, want.year) << "line " << i << ": " << line;
      ASSERT_EQ(got.width, want.width) << "line " << i << ": " << line;
    }
  }
}

TEST(LineStampsTest, HourSpansOfAPeriod) {
  using Span = LineStamps::HourSpan;
  // The minutes and seconds of an hour reach 99: "09:99:99" is 10:36:34.
  const PackedDateTime after = PackDateTime({1998, 12, 1, 10, 0, 0});
  const PackedDateTime up_to = PackDateTime({1998, 12, 1, 12, 36, 34});
  const struct {
    const char* line;
    Span span;
  } cases[] = {
      {"01/12/98 08:30:00 x", Span::kBefore},   // Up to 09:36:34.
      {"01/12/98 09:00:00 x", Span::kUnknown},  // Up to 10:36:34.
      {"01/12/98 10:00:00 x", Span::kUnknown},  // From the period's start, which is not in it.
      {"01/12/98 11:59:00 x", Span::kInside},   // Up to the period's end.
      {"01/12/98 12:00:00 x", Span::kUnknown},
      {"30/11/98 23:00:00 x", Span::kBefore},
      {"02/12/98 00:00:00 x", Span::kUnknown},
  };
  for (const auto& c : cases) {
    LineStamps stamps(after, up_to);
    StampOf(stamps, c.line);
    EXPECT_EQ(stamps.hour_span(), c.span) << c.line;
    // Without a period nothing is known of any hour.
    LineStamps no_period;
    StampOf(no_period, c.line);
    EXPECT_EQ(no_period.hour_span(), Span::kUnknown) << c.line;
  }
}

TEST(LineStampsTest, PassesOverHoursBeforeThePeriodWhileAsked) {
  LineStamps stamps(PackDateTime({1998, 12, 1, 10, 0, 0}), PackDateTime({1998, 12, 2, 0, 0, 0}));
  stamps.PassOverHoursBefore(true);
  EXPECT_EQ(StampOf(stamps, "01/12/98 08:30:00 x").width, 0u);
  EXPECT_EQ(StampOf(stamps, "01/12/98 08:31:00 x").width, 0u);
  EXPECT_EQ(StampOf(stamps, "01/12/98 08:3x:00 x").width, 0u);  // Unread.
  EXPECT_EQ(StampOf(stamps, "01/12/98 09:00:00 x").stamp, PackDateTime({1998, 12, 1, 9, 0, 0}));
  EXPECT_EQ(StampOf(stamps, "01/12/98 08:30:00 x").width, 0u);
  stamps.PassOverHoursBefore(false);
  EXPECT_EQ(StampOf(stamps, "01/12/98 08:30:02 x").stamp, PackDateTime({1998, 12, 1, 8, 30, 2}));
}

TEST(LineStampsTest, LinesAroundTheRememberedHead) {
  const std::string lines[] = {
      "01/12/98 00:06:00 a",
      "01/12/98 00:06:01 b",   // The same head: only the minutes and seconds read.
      "01/12/98 00:06:02",     // The time ends the line.
      "01/12/98 00:06:001 c",  // The seconds go on: undated.
      "01/12/98 00:06",        // Shorter than the date and time.
      "01/12/98 00:06:00:d",   // Another byte after the time: undated.
      "01/12/98 00:99:99 e",   // Minutes and seconds past their range, packed as they are.
      "",
      "01/12/98 00:06:00 a",  // After an undated line, the head is still known.
      "01/12/2098 00:06:00 a",
      "01/12/98 01:06:00 a",  // Another hour.
  };
  LineStamps cache;
  for (const std::string& line : lines) {
    const LineStamp want = ReferenceStamp(line);
    const LineStamp got = StampOf(cache, line);
    EXPECT_EQ(got.stamp, want.stamp) << "line: " << line;
    EXPECT_EQ(got.year, want.year) << "line: " << line;
    EXPECT_EQ(got.width, want.width) << "line: " << line;
  }
}

}  // namespace
}  // namespace tolvex
