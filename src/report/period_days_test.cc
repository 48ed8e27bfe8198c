#include "report/period_days.h"

#include <gtest/gtest.h>

#include <string>

#include "text/date_text.h"
#include "text/text.h"

namespace tolvex {
namespace {

PackedDate Date(std::int32_t year, std::int32_t month, std::int32_t day) {
  return DateOf(PackDateTime({year, month, day, 12, 0, 0}));
}

// The days as "date tossed", one a line.
std::string DaysText(const Statistics& stats) {
  std::string text;
  for (const PeriodDay& day : PeriodDays(stats)) {
    text += IsoDateText(day.year, day.month, day.day) + " " + IntToText(day.totals.tossed) + "\n";
  }
  return text;
}

// Every calendar day from the first line's to the last line's, the days
// without a count as 0, over the end of a month, of February in a leap year
// and of a year.
TEST(PeriodDays, EveryCalendarDayFromTheFirstLineToTheLast) {
  const struct {
    PackedDate first, last;
    std::string days;
  } cases[] = {
      {Date(2025, 6, 10), Date(2025, 6, 10), "2025-06-10 0\n"},
      {Date(2025, 6, 29), Date(2025, 7, 2), "2025-06-29 0\n2025-06-30 0\n2025-07-01 0\n2025-07-02 0\n"},
      {Date(2024, 2, 28), Date(2024, 3, 1), "2024-02-28 0\n2024-02-29 0\n2024-03-01 0\n"},
      {Date(2023, 2, 28), Date(2023, 3, 1), "2023-02-28 0\n2023-03-01 0\n"},
      {Date(1998, 12, 31), Date(1999, 1, 1), "1998-12-31 0\n1999-01-01 0\n"},
      // A log that went back in time runs from the earlier day.
      {Date(1999, 1, 1), Date(1998, 12, 31), "1998-12-31 0\n1999-01-01 0\n"},
  };
  for (const auto& c : cases) {
    Statistics stats(AreasSortMode::kName);
    stats.totals().first_stamp = static_cast<PackedDateTime>(c.first << 16);
    stats.totals().last_stamp = static_cast<PackedDateTime>(c.last << 16 | 0x1234);
    EXPECT_EQ(DaysText(stats), c.days) << c.first << " to " << c.last;
  }
}

// Dates the calendar does not have, and days outside the first and the last
// line, are counted on a day of the series, so that the days add up.
TEST(PeriodDays, EveryCountLandsOnADayOfTheSeries) {
  const auto raw = [](std::int32_t year, std::int32_t month, std::int32_t day) {
    return static_cast<PackedDate>((year - 1980) << 9 | month << 5 | day);
  };
  const struct {
    PackedDate counted;
    std::string day;  // Where it counts in a series of 1998-01-30 to 1999-01-02.
  } cases[] = {
      {raw(1998, 2, 31), "1998-02-28"},  // After the month's last day: on it.
      {raw(1998, 2, 29), "1998-02-28"},
      {raw(1998, 4, 31), "1998-04-30"},
      {raw(1998, 3, 0), "1998-02-28"},   // Day 0: the day before the month.
      {raw(1998, 0, 15), "1998-01-30"},  // Month 0: the last day of the year before, in the series.
      {raw(1998, 13, 2), "1998-12-31"},  // Months 13 to 15: the last day of the year.
      {raw(1998, 15, 31), "1998-12-31"},
      {raw(1999, 1, 3), "1999-01-02"},   // After the last line: on its day.
      {raw(2030, 5, 5), "1999-01-02"},
      {raw(1980, 0, 0), "1998-01-30"},   // Before every day: on the first.
  };
  for (const auto& c : cases) {
    Statistics stats(AreasSortMode::kName);
    stats.totals().first_stamp = static_cast<PackedDateTime>(raw(1998, 1, 30) << 16);
    stats.totals().last_stamp = static_cast<PackedDateTime>(raw(1999, 1, 2) << 16);
    stats.days().At(c.counted).tossed = 7;
    stats.days().At(raw(1998, 6, 1)).tossed = 1;
    std::int64_t sum = 0;
    std::string where;
    for (const PeriodDay& day : PeriodDays(stats)) {
      sum += day.totals.tossed;
      if (day.totals.tossed >= 7) where = IsoDateText(day.year, day.month, day.day);
    }
    EXPECT_EQ(sum, 8) << c.day;
    EXPECT_EQ(where, c.day);
  }
}

}  // namespace
}  // namespace tolvex
