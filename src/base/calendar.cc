/*
 * Converts between calendar fields, seconds since 1970 and packed stamps, stepping year by year
 * and month by month. DateToUnix and UnixToDate share one leap-year rule through MonthDays and
 * YearLength, so a change to that rule keeps them inverse to each other. PeriodBound chains them:
 * midnight of the clock's date becomes seconds, is shifted, and goes back to fields for packing.
 */
#include "base/calendar.h"

#include <limits>

namespace tolvex {
namespace {

constexpr UnixSeconds kSecondsPerDay = 86400;
constexpr UnixSeconds kSecondsPerHour = 3600;
constexpr UnixSeconds kSecondsPerYear = 31536000;
constexpr UnixSeconds kSecondsPerLeapYear = 31622400;

std::int32_t MonthDays(std::int32_t month, std::int32_t year) {
  // Entry 0 is filler so that the month number, which must lie in 0 to 12, is the index.
  static constexpr std::int32_t kDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month];
}

UnixSeconds YearLength(std::int32_t year) {
  return IsLeapYear(year) ? kSecondsPerLeapYear : kSecondsPerYear;
}

}  // namespace

bool IsLeapYear(std::int32_t year) { return year % 4 == 0; }

UnixSeconds DateToUnix(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                       std::int32_t min, std::int32_t sec) {
  UnixSeconds t = sec + UnixSeconds{60} * min + kSecondsPerHour * hour;
  if (day > 1) t += (day - 1) * kSecondsPerDay;
  for (std::int32_t m = 1; m < month && m <= 12; ++m) t += MonthDays(m, year) * kSecondsPerDay;
  // Adds the years from 1970 up to the one before `year`: 1973 adds 1972, 1971 and 1970, 1096 days
  // in all.
  for (std::int32_t y = year; y >= 1971; --y) t += YearLength(y - 1);
  return t;
}

DateTimeFields UnixToDate(UnixSeconds t) {
  DateTimeFields f;
  f.year = 1970;
  while (t >= YearLength(f.year)) {
    t -= YearLength(f.year);
    ++f.year;
  }
  auto d = static_cast<std::int32_t>(t / kSecondsPerDay);
  t -= d * kSecondsPerDay;
  f.month = 1;
  // `d` counts from 0 and is less than the year's length here, so the loop stops by December.
  while (d >= MonthDays(f.month, f.year)) {
    d -= MonthDays(f.month, f.year);
    ++f.month;
  }
  f.day = d + 1;
  f.hour = static_cast<std::int32_t>(t / kSecondsPerHour);
  f.min = static_cast<std::int32_t>((t - kSecondsPerHour * f.hour) / 60);
  f.sec = static_cast<std::int32_t>(t - kSecondsPerHour * f.hour - 60 * f.min);
  return f;
}

DateTimeFields UnpackDateTime(PackedDateTime stamp) {
  const auto bits = static_cast<std::uint32_t>(stamp);
  const std::uint32_t date = bits >> 16;
  const std::uint32_t time = bits & 0xFFFFu;
  DateTimeFields f;
  f.year = static_cast<std::int32_t>(date / 512 + 1980);
  f.month = static_cast<std::int32_t>((date / 32) % 16);
  f.day = static_cast<std::int32_t>(date % 32);
  f.hour = static_cast<std::int32_t>(time / 2048);
  f.min = static_cast<std::int32_t>((time / 32) % 64);
  f.sec = static_cast<std::int32_t>((time % 32) * 2);
  return f;
}

PackedDateTime PeriodBound(Clock& clock, std::int32_t days, std::int32_t hours) {
  const CalendarDate today = clock.CurrentDate();
  const UnixSeconds t = DateToUnix(today.year, today.month, today.day, 0, 0, 0) -
                        UnixSeconds{days} * kSecondsPerDay + UnixSeconds{hours} * kSecondsPerHour;
  // UnixToDate is defined only from 0 up, so moments before 1970 must leave here.
  if (t < 0) return std::numeric_limits<PackedDateTime>::min();
  return PackDateTime(UnixToDate(t));
}

}  // namespace tolvex
