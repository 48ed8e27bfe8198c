/*
 * Compares NowText and StampText with literal texts, using a clock fixed for each case and stamps
 * packed from plain fields, so that no result depends on the real time.
 */
#include "text/date_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testing/fakes.h"

namespace tolvex {
namespace {

using testing::FixedClock;

PackedDateTime Pack(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                    std::int32_t min = 0, std::int32_t sec = 0) {
  return PackDateTime({year, month, day, hour, min, sec});
}

TEST(NowText, JoinsDayDateAndTime) {
  struct {
    CalendarDate date;
    ClockTime time;
    const char* text;
  } const cases[] = {
      {{2000, 3, 7, 2}, {9, 5, 3}, "Tuesday, 7 Mar 2000, 09:05:03"},
      {{1999, 1, 31, 0}, {0, 0, 0}, "Sunday, 31 Jan 1999, 00:00:00"},
      {{2038, 12, 11, 6}, {23, 59, 59}, "Saturday, 11 Dec 2038, 23:59:59"},
      {{2000, 9, 27, 3}, {10, 10, 10}, "Wednesday, 27 Sep 2000, 10:10:10"},
      {{2001, 2, 5, 1}, {12, 30, 7}, "Monday, 5 Feb 2001, 12:30:07"},
      {{2001, 4, 5, 4}, {1, 2, 3}, "Thursday, 5 Apr 2001, 01:02:03"},
      {{2001, 5, 4, 5}, {1, 2, 3}, "Friday, 4 May 2001, 01:02:03"},
  };
  // The rows cover all seven weekdays. The weekday is the fourth date field, and NowText prints it
  // as given without working it out from the date.
  for (const auto& c : cases) {
    FixedClock clock(c.date, c.time);
    EXPECT_EQ(NowText(clock), c.text);
  }
}

TEST(StampText, DayMonthAndTime) {
  // A packed stamp keeps seconds in steps of two, rounded down: 3 comes back as 2 and 59 as 58.
  EXPECT_EQ(StampText(Pack(2000, 3, 7, 9, 5, 3)), "7 Mar 09:05:02");
  EXPECT_EQ(StampText(Pack(2001, 1, 1, 0, 1, 0)), "1 Jan 00:01:00");
  EXPECT_EQ(StampText(Pack(1999, 12, 31, 23, 59, 59)), "31 Dec 23:59:58");
  const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The 10 seconds are even and so survive packing. names starts with Jan at index 0, hence month
  // - 1.
  for (std::int32_t month = 1; month <= 12; ++month) {
    EXPECT_EQ(StampText(Pack(2000, month, 10, 10, 10, 10)),
              std::string("10 ") + names[month - 1] + " 10:10:10");
  }
  // A month field outside 1..12, as a log line with a wrong month gives.
  for (std::int32_t month : {0, 13, 14, 15}) {
    EXPECT_EQ(StampText(Pack(2000, month, 5, 12, 0, 0)), "5 ??? 12:00:00") << "month " << month;
  }
  // A stamp of 0 unpacks to day 0 and month 0, which has no name.
  EXPECT_EQ(StampText(0), "0 ??? 00:00:00");
}

}  // namespace
}  // namespace tolvex
