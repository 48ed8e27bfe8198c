#ifndef TOLVEX_REPORT_LOCAL_TIME_H_
#define TOLVEX_REPORT_LOCAL_TIME_H_

#include <string>

#include "base/calendar.h"
#include "base/clock.h"

namespace tolvex {

/// "2026-12-16T12:00:00+02:00": a local time, its fields as they are
/// whatever their range, and the offset from UTC that the zone's rules give
/// it, so that a reader in another zone places it right. The JSON document's
/// times and the page's <time> elements alike.
std::string LocalTimeText(Clock& clock, const CalendarDate& date, const ClockTime& time);

/// The same of a log stamp, a local time of the tosser's clock.
std::string StampLocalTimeText(Clock& clock, PackedDateTime stamp);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_LOCAL_TIME_H_
