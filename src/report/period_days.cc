#include "report/period_days.h"

#include <algorithm>

#include "base/calendar.h"

namespace tolvex {
namespace {

constexpr std::int32_t kFirstYear = 1980;  // Of a packed date's year field.

std::int32_t MonthDays(std::int32_t year, std::int32_t month) {
  static constexpr std::int32_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month];
}

std::int32_t YearDays(std::int32_t year) { return IsLeapYear(year) ? 366 : 365; }

// Days since 1 January 1980 of the last calendar day not after `date`, as
// packed dates compare: -1 for a date before 1 January 1980 (a month or day
// 0 in January 1980).
std::int32_t DayNumber(PackedDate date) {
  std::int32_t year = kFirstYear + (date >> 9);
  std::int32_t month = (date >> 5) & 15;
  std::int32_t day = date & 31;
  if (month == 0) {
    --year;
    month = 12;
    day = 31;
  } else if (month > 12) {
    month = 12;
    day = 31;
  } else if (day == 0) {
    if (--month == 0) {
      --year;
      month = 12;
    }
    day = MonthDays(year, month);
  } else {
    day = std::min(day, MonthDays(year, month));
  }
  if (year < kFirstYear) return -1;
  std::int32_t number = day - 1;
  for (std::int32_t y = kFirstYear; y < year; ++y) number += YearDays(y);
  for (std::int32_t m = 1; m < month; ++m) number += MonthDays(year, m);
  return number;
}

}  // namespace

std::vector<PeriodDay> PeriodDays(const Statistics& stats) {
  const Totals& totals = stats.totals();
  std::int32_t first = DayNumber(DateOf(totals.first_stamp));
  std::int32_t last = DayNumber(DateOf(totals.last_stamp));
  if (last < first) std::swap(first, last);  // A log that went back in time.
  // The series begins on 1 January 1980 at the earliest.
  first = std::max(first, 0);
  last = std::max(last, 0);

  std::vector<PeriodDay> days(static_cast<std::size_t>(last - first + 1));
  // The calendar dates, one day after another from 1 January 1980.
  PeriodDay date;
  date.year = kFirstYear;
  date.month = 1;
  date.day = 1;
  std::int32_t number = 0;
  while (number + YearDays(date.year) <= first) number += YearDays(date.year++);
  while (number + MonthDays(date.year, date.month) <= first) {
    number += MonthDays(date.year, date.month++);
  }
  date.day += first - number;
  for (PeriodDay& day : days) {
    day.year = date.year;
    day.month = date.month;
    day.day = date.day;
    if (++date.day > MonthDays(date.year, date.month)) {
      date.day = 1;
      if (++date.month > 12) {
        date.month = 1;
        ++date.year;
      }
    }
  }
  for (const DaySeries::Day& counted : stats.days().days()) {
    const std::int32_t at = std::clamp(DayNumber(counted.date), first, last) - first;
    days[static_cast<std::size_t>(at)].totals.Add(counted.totals);
  }
  return days;
}

}  // namespace tolvex
