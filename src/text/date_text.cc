#include "text/date_text.h"

#include "text/text.h"

namespace tolvex {
namespace {

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
// Entry 0 is a filler so that months 1..12 index directly; callers check the range first.
constexpr const char* kMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `n` as printf's "%0*d" writes it: zeros between the sign and the digits up
// to `width` characters in all; a wider number comes whole.
std::string ZeroPadded(std::int32_t n, int width) {
  // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const std::string digits = IntToText(n < 0 ? -std::int64_t{n} : std::int64_t{n});
  // The sign uses one place of the width: -5 at width 4 gives "-005".
  return n < 0 ? "-" + PadLeft(digits, '0', width - 1) : PadLeft(digits, '0', width);
}

}  // namespace

std::string NowText(Clock& clock) {
  const CalendarDate date = clock.CurrentDate();
  const ClockTime time = clock.CurrentTime();
  // Checked before the lookup, since another index would read outside the table.
  const bool known_day = date.day_of_week >= 0 && date.day_of_week <= 6;
  const bool known_month = date.month >= 1 && date.month <= 12;
  std::string text = known_day ? kDayNames[date.day_of_week] : "???";
  text += ", ";
  text += IntToText(date.day);
  text += ' ';
  text += known_month ? kMonthNames[date.month] : "???";
  text += ' ';
  text += IntToText(date.year);
  text += ", ";
  text += TwoDigits(time.hour) + ":" + TwoDigits(time.min) + ":" + TwoDigits(time.sec);
  return text;
}

std::string StampText(PackedDateTime stamp) {
  const DateTimeFields f = UnpackDateTime(stamp);
  std::string text = IntToText(f.day);
  text += ' ';
  text += (f.month >= 1 && f.month <= 12) ? kMonthNames[f.month] : "???";
  text += ' ';
  text += TwoDigits(f.hour) + ":" + TwoDigits(f.min) + ":" + TwoDigits(f.sec);
  return text;
}

std::string IsoDateText(std::int32_t year, std::int32_t month, std::int32_t day) {
  return ZeroPadded(year, 4) + "-" + ZeroPadded(month, 2) + "-" + ZeroPadded(day, 2);
}

std::string IsoDateTimeText(const DateTimeFields& f) {
  return IsoDateText(f.year, f.month, f.day) + "T" + ZeroPadded(f.hour, 2) + ":" +
         ZeroPadded(f.min, 2) + ":" + ZeroPadded(f.sec, 2);
}

bool IsCalendarMoment(const DateTimeFields& f) {
  static constexpr std::int32_t kMonthDays[13] = {0,  31, 28, 31, 30, 31, 30,
                                                  31, 31, 30, 31, 30, 31};
  // Must precede the table lookup below, which month 13 would overrun.
  if (f.month < 1 || f.month > 12 || f.day < 1) return false;
  // February has 29 days in 2000 but 28 in 2001.
  const std::int32_t days = f.month == 2 && IsLeapYear(f.year) ? 29 : kMonthDays[f.month];
  // A leap second, 23:59:60, is refused.
  return f.day <= days && f.hour >= 0 && f.hour < 24 && f.min >= 0 && f.min < 60 && f.sec >= 0 &&
         f.sec < 60;
}

}  // namespace tolvex
