#ifndef TOLVEX_TEXT_DATE_TEXT_H_
#define TOLVEX_TEXT_DATE_TEXT_H_

// The two date-time texts of the banner and the report.

#include <cstdint>
#include <string>

#include "base/calendar.h"
#include "base/clock.h"

namespace tolvex {

/// "Tuesday, 7 Mar 2000, 09:05:03": the current local date and time.
std::string NowText(Clock& clock);

/// "7 Mar 09:05:02": day, month and time of a stamp, without the year. A month
/// field outside 1..12 is shown as "???".
std::string StampText(PackedDateTime stamp);

/// "2000-03-07": the fields as printf's "%04d-%02d-%02d" writes them, whatever
/// their range.
std::string IsoDateText(std::int32_t year, std::int32_t month, std::int32_t day);

/// "2000-03-07T09:05:02", likewise.
std::string IsoDateTimeText(const DateTimeFields& fields);

/// Whether the fields name a moment of the calendar: a month 1..12, a day of
/// that month, an hour below 24, a minute and a second below 60.
bool IsCalendarMoment(const DateTimeFields& fields);

}  // namespace tolvex

#endif  // TOLVEX_TEXT_DATE_TEXT_H_
