#ifndef TOLVEX_TEXT_DATE_TEXT_H_
#define TOLVEX_TEXT_DATE_TEXT_H_

// The two date-time texts of the banner and the report.

#include <string>

#include "base/calendar.h"
#include "base/clock.h"

namespace tolvex {

/// "Tuesday, 7 Mar 2000, 09:05:03": the current local date and time.
std::string NowText(Clock& clock);

/// "7 Mar 09:05:02": day, month and time of a stamp, without the year. A month
/// field outside 1..12 is shown as "???".
std::string StampText(PackedDateTime stamp);

}  // namespace tolvex

#endif  // TOLVEX_TEXT_DATE_TEXT_H_
