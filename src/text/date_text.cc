#include "text/date_text.h"

#include "text/text.h"

namespace tolvex {
namespace {

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
// Index 0 is a filler so that months 1 to 12 index directly; the range checks keep it from being
// printed.
constexpr const char* kMonthNames[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string NowText(Clock& clock) {
  const CalendarDate date = clock.CurrentDate();
  const ClockTime time = clock.CurrentTime();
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
  // Only the time is padded to two digits; the day is not, which gives "7 Mar" but "09:05:03".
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

}  // namespace tolvex
