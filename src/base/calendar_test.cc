/*
 * Checks the calendar arithmetic, the packed stamps and the period bounds against known values,
 * then by round trips over long ranges of dates. Expected stamps are built either with Pack, which
 * goes through PackDateTime itself, or with Words, which does not. The tests of PackDateTime
 * against Words therefore carry the others that expect a Pack value. A FixedClock sets the date
 * that the PeriodBound tests count from.
 */
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "testing/fakes.h"

namespace tolvex {
namespace {

using testing::FixedClock;

// What PeriodBound gives for a moment before 1970.
constexpr PackedDateTime kLowest = std::numeric_limits<PackedDateTime>::min();

PackedDateTime Pack(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                    std::int32_t min = 0, std::int32_t sec = 0) {
  return PackDateTime({year, month, day, hour, min, sec});
}

// Joins the two halves of a stamp by hand. `time_word` must fit in 16 bits, or it would alter the
// date.
PackedDateTime Words(std::uint32_t date_word, std::uint32_t time_word) {
  return static_cast<PackedDateTime>(date_word << 16 | time_word);
}

TEST(Calendar, IsLeapYearHasNoCenturyRule) {
  EXPECT_TRUE(IsLeapYear(1996));
  EXPECT_TRUE(IsLeapYear(2000));
  // 2100 and 1900 are common years in the Gregorian calendar but leap years here.
  EXPECT_TRUE(IsLeapYear(2100));
  EXPECT_TRUE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(1972));
  EXPECT_FALSE(IsLeapYear(1999));
  EXPECT_FALSE(IsLeapYear(1970));
  EXPECT_FALSE(IsLeapYear(2001));
}

TEST(Calendar, DateToUnixKnownMoments) {
  EXPECT_EQ(DateToUnix(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(DateToUnix(1970, 1, 1, 0, 0, 1), 1);
  EXPECT_EQ(DateToUnix(1970, 1, 2, 0, 0, 0), 86400);
  EXPECT_EQ(DateToUnix(1971, 1, 1, 0, 0, 0), 31536000);
  EXPECT_EQ(DateToUnix(1973, 1, 1, 0, 0, 0), 94694400);  // 1972 is a leap year.
  EXPECT_EQ(DateToUnix(1980, 1, 1, 0, 0, 0), 315532800);
  EXPECT_EQ(DateToUnix(2000, 3, 1, 0, 0, 0), 951868800);
  EXPECT_EQ(DateToUnix(2000, 2, 29, 23, 59, 59), 951868799);
  // The largest signed 32-bit value, reached without loss.
  EXPECT_EQ(DateToUnix(2038, 1, 19, 3, 14, 7), 2147483647);
  // A day below 1 is day 1; a year before 1970 is 1970.
  EXPECT_EQ(DateToUnix(2000, 3, 0, 0, 0, 0), 951868800);
  EXPECT_EQ(DateToUnix(2000, 3, -5, 0, 0, 0), 951868800);
  EXPECT_EQ(DateToUnix(1969, 1, 1, 0, 0, 0), 0);
  // The year loop adds nothing for 1900, which leaves one day and one hour.
  EXPECT_EQ(DateToUnix(1900, 1, 2, 1, 0, 0), 86400 + 3600);
}

TEST(Calendar, UnixToDateKnownMoments) {
  EXPECT_EQ(UnixToDate(0), (DateTimeFields{1970, 1, 1, 0, 0, 0}));
  EXPECT_EQ(UnixToDate(951868799), (DateTimeFields{2000, 2, 29, 23, 59, 59}));
  EXPECT_EQ(UnixToDate(951868800), (DateTimeFields{2000, 3, 1, 0, 0, 0}));
  // One second short of a year's length, so the year must not advance.
  EXPECT_EQ(UnixToDate(31535999), (DateTimeFields{1970, 12, 31, 23, 59, 59}));
  EXPECT_EQ(UnixToDate(2147483647), (DateTimeFields{2038, 1, 19, 3, 14, 7}));
}

TEST(Calendar, UnixToDateInvertsDateToUnix) {
  // Moments spread over 1970..2106 at an odd step, so that every time of day
  // and every day of the month comes up.
  for (UnixSeconds t = 0; t < 4'300'000'000; t += 86'399 * 7 + 13) {
    // The step is seven days and six seconds, so the time of day drifts forward as the weeks pass.
    const DateTimeFields f = UnixToDate(t);
    ASSERT_EQ(DateToUnix(f.year, f.month, f.day, f.hour, f.min, f.sec), t) << "t " << t;
  }
  // The first and the last second of every month.
  for (std::int32_t year = 1970; year <= 2100; ++year) {
    for (std::int32_t month = 1; month <= 12; ++month) {
      const UnixSeconds first = DateToUnix(year, month, 1, 0, 0, 0);
      ASSERT_EQ(UnixToDate(first), (DateTimeFields{year, month, 1, 0, 0, 0}))
          << year << "-" << month;
      // January 1970 is left out: the second before it is -1, which UnixToDate does not cover.
      if (first > 0) {
        const DateTimeFields last = UnixToDate(first - 1);
        // The time is given as 23:59:59, so this line checks only the date fields of `last`.
        ASSERT_EQ(DateToUnix(last.year, last.month, last.day, 23, 59, 59), first - 1);
        ASSERT_EQ(last.month, month == 1 ? 12 : month - 1) << year << "-" << month;
        ASSERT_GE(last.day, 28) << year << "-" << month;
      }
    }
  }
}

TEST(Calendar, PackDateTimeKnownWords) {
  // 10343 is 20 * 512 + 3 * 32 + 7, and 18593 is 9 * 2048 + 5 * 32 + 1, the 3 seconds being halved
  // to 1.
  EXPECT_EQ(Pack(2000, 3, 7, 9, 5, 3), Words(10343, 18593));
  EXPECT_EQ(Pack(1980, 1, 1), Words(33, 0));
  // Each field holds the highest value its bits allow, so all 32 bits are set.
  EXPECT_EQ(Pack(2107, 15, 31, 31, 63, 62), -1);
  EXPECT_EQ(Pack(2000, 3, 7, 23, 0, 0), Words(10343, 47104));
  // The top bit is set from 2044 on.
  EXPECT_GT(Pack(2043, 12, 31, 23, 59, 58), 0);
  // 2044 is year 64 of the stamp, and 64 * 512 is 0x8000, the sign bit once the date is the high
  // word.
  EXPECT_LT(Pack(2044, 1, 1), 0);
}

TEST(Calendar, PackDateTimeSpillsWithinEachWord) {
  // Each case follows from the field weights. Second 64 halves to 32, the weight of one minute;
  // hour 32 gives 65536, which the 16-bit mask cuts to 0; second -2 halves to -1, which the mask
  // turns into 0xFFFF. Year 2108 is 128 * 512, again 65536, and so equals 1980.
  struct {
    const char* what;
    PackedDateTime packed;
    PackedDateTime same_as;
  } const cases[] = {
      {"day 32 is day 0 of the next month", Pack(2000, 3, 32), Pack(2000, 4, 0)},
      {"month 16 is month 0 of the next year", Pack(2000, 16, 1), Pack(2001, 0, 1)},
      {"day 0", Pack(2000, 3, 0), Words(10336, 0)},
      {"second 64 is the next minute", Pack(2000, 3, 7, 9, 5, 64), Pack(2000, 3, 7, 9, 6, 0)},
      {"second 60 still fits its field", Pack(2000, 3, 7, 9, 5, 60), Words(10343, 18592 + 30)},
      {"minute 64 is the next hour", Pack(2000, 3, 7, 9, 64, 0), Pack(2000, 3, 7, 10, 0, 0)},
      {"odd seconds are halved", Pack(2000, 3, 7, 9, 5, 3), Pack(2000, 3, 7, 9, 5, 2)},
      {"the time never carries into the date", Pack(2000, 3, 7, 32, 0, 0), Pack(2000, 3, 7)},
      {"a negative second halves toward zero", Pack(2000, 3, 7, 9, 5, -1), Pack(2000, 3, 7, 9, 5)},
      {"a negative time borrows within its word", Pack(2000, 3, 7, 0, 0, -2), Words(10343, 0xFFFF)},
      {"the date keeps its low 16 bits", Pack(2108, 3, 7, 9, 5, 3), Pack(1980, 3, 7, 9, 5, 3)},
      {"the year 1979 wraps to the top of the word", Pack(1979, 12, 31),
       Words(0xFE00 + 12 * 32 + 31, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.packed, c.same_as) << c.what;
}

TEST(Calendar, YearsBefore1980PackBelowEveryLaterMoment) {
  const PackedDateTime first_1980 = Pack(1980, 1, 1);
  // 1916 is 64 years before 1980, and -64 * 512 leaves 0x8000 in the date word, the lowest value
  // with the sign bit set.
  for (std::int32_t year = 1916; year <= 1979; ++year) {
    EXPECT_LT(Pack(year, 1, 1), 0) << year;
    EXPECT_LT(Pack(year, 12, 31, 23, 59, 58), first_1980) << year;
  }
  // One year further back the word wraps to 0x7E00 plus month and day, so the order no longer
  // holds.
  EXPECT_GT(Pack(1915, 12, 31), 0);
}

TEST(Calendar, UnpackDateTime) {
  EXPECT_EQ(UnpackDateTime(Words(10343, 18593)), (DateTimeFields{2000, 3, 7, 9, 5, 2}));
  // Month 15 and hour 31 come back as they stand, since unpacking checks no ranges.
  EXPECT_EQ(UnpackDateTime(-1), (DateTimeFields{2107, 15, 31, 31, 63, 62}));
  EXPECT_EQ(UnpackDateTime(0), (DateTimeFields{1980, 0, 0, 0, 0, 0}));
  // The date word 0x8000 is year 64 with month and day 0.
  EXPECT_EQ(UnpackDateTime(kLowest), (DateTimeFields{2044, 0, 0, 0, 0, 0}));
  // Every field in range comes back, the seconds made even.
  for (std::int32_t year = 1980; year <= 2107; year += 7) {
    for (std::int32_t month = 1; month <= 12; ++month) {
      // The formulas keep each field in range: days 7 to 29, hours 12 to 23, seconds 4 to 59, odd
      // in the even months.
      const DateTimeFields f{year, month, month * 2 + 5, month + 11, year % 60, month * 5 - 1};
      DateTimeFields even = f;
      even.sec = f.sec / 2 * 2;
      ASSERT_EQ(UnpackDateTime(PackDateTime(f)), even) << year << "-" << month;
    }
  }
}

TEST(PeriodBound, CountsFromMidnightOfToday) {
  FixedClock clock;  // Tuesday, 7 March 2000, 09:05:03.
  // Days count back and hours forward: 1 day and 36 hours is noon today. The extreme values would
  // overflow if the products were taken in 32 bits.
  struct {
    std::int32_t days;
    std::int32_t hours;
    PackedDateTime expected;
  } const cases[] = {
      {0, 0, Words(10343, 0)},
      {1, 23, Pack(2000, 3, 6, 23, 0, 0)},
      {-1, 0, Pack(2000, 3, 8)},
      {0, 8, Pack(2000, 3, 7, 8, 0, 0)},
      {1, 36, Pack(2000, 3, 7, 12, 0, 0)},
      {7, 0, Pack(2000, 2, 29)},
      {12, 0, Pack(2000, 2, 24)},
      {0, -1, Pack(2000, 3, 6, 23, 0, 0)},
      {3650, 0, Pack(1990, 3, 10)},
      {-366, 0, Pack(2001, 3, 8)},
      // 11023 days back is 1970-01-01 00:00:00: packed, a negative number.
      {11023, 0, Pack(1970, 1, 1)},
      // One moment earlier lies before 1970.
      {11023, -1, kLowest},
      {11024, 0, kLowest},
      {20000, 0, kLowest},
      {0, std::numeric_limits<std::int32_t>::min(), kLowest},
      {std::numeric_limits<std::int32_t>::max(), 0, kLowest},
      {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), kLowest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PeriodBound(clock, c.days, c.hours), c.expected)
        << "days " << c.days << ", hours " << c.hours;
  }
  // The earliest bound that is really computed stays above the value for "before 1970", so the two
  // can be told apart.
  EXPECT_GT(PeriodBound(clock, 11023, 0), kLowest);
  EXPECT_LT(PeriodBound(clock, 11023, 0), 0);
}

TEST(PeriodBound, FarFutureDoesNotOverflow) {
  // Far beyond what the packed form can hold: the words wrap, but the
  // arithmetic itself must stay defined and the call must end.
  FixedClock clock;
  const std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  const std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  // The lowest day count lies some 5.9 million years ahead, and UnixToDate steps through them one
  // at a time.
  PeriodBound(clock, lowest, 0);
  PeriodBound(clock, lowest, highest);
  PeriodBound(clock, 0, highest);
  // 2107-12-31 is the last day the date word holds.
  const auto days_ahead = static_cast<std::int32_t>(
      (DateToUnix(2107, 12, 31, 0, 0, 0) - DateToUnix(2000, 3, 7, 0, 0, 0)) / 86400);
  // A negative day count moves the bound forward; 2107 is year 127, the highest that seven bits
  // hold.
  EXPECT_EQ(PeriodBound(clock, -days_ahead, 0), Pack(2107, 12, 31));
}

TEST(PeriodBound, DefaultEndRaisesTodayAt23) {
  // The run's default end: today 23:00:00 + 10,000,000 as a wrapping sum.
  FixedClock clock({2000, 3, 15, 3}, {12, 0, 0});
  // The sum is taken unsigned because a signed one could overflow, which is undefined.
  const PackedDateTime end = static_cast<PackedDateTime>(
      static_cast<std::uint32_t>(PeriodBound(clock, 0, 23)) + 10000000u);
  // As stamp fields, 10,000,000 is 4 months, 24 days, 18 hours and 52 minutes. Hour 23 + 18 is 41,
  // which leaves 9 and carries 1 into the day; day 15 + 24 + 1 is 40, which leaves 8 and carries 1
  // into the month; month 3 + 4 + 1 is 8.
  EXPECT_EQ(end, Pack(2000, 8, 8, 9, 52, 0));
  EXPECT_EQ(UnpackDateTime(end), (DateTimeFields{2000, 8, 8, 9, 52, 0}));
}

}  // namespace
}  // namespace tolvex
