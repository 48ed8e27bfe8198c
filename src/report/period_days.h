#ifndef TOLVEX_REPORT_PERIOD_DAYS_H_
#define TOLVEX_REPORT_PERIOD_DAYS_H_

#include <cstdint>
#include <vector>

#include "stats/day_series.h"
#include "stats/statistics.h"

namespace tolvex {

/// One calendar day of the period and what was counted on it.
struct PeriodDay {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  DayTotals totals;
};

/// Every calendar day from the day of the period's first line to the day of
/// its last, in order, days without a count included (all 0). Each day of
/// the scan's series is put on its calendar day, so the days add up to the
/// totals: a date the calendar does not have counts on the last real day
/// before it (31 February on the 28th or 29th, a month 13 to 15 on
/// 31 December, a day or month 0 on the day before), and a day outside the
/// period's first and last lines (a block read on past midnight after the
/// last line) on the nearer end.
std::vector<PeriodDay> PeriodDays(const Statistics& stats);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_PERIOD_DAYS_H_
