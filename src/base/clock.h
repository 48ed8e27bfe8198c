#ifndef TOLVEX_BASE_CLOCK_H_
#define TOLVEX_BASE_CLOCK_H_

#include <cstdint>

namespace tolvex {

/// A local calendar date; day_of_week counts from 0 = Sunday.
struct CalendarDate {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t day_of_week = 0;
};

/// A local wall-clock time to the second.
struct ClockTime {
  std::int32_t hour = 0;
  std::int32_t min = 0;
  std::int32_t sec = 0;
};

/// The local clock. The program reads it only through this interface, at the
/// moments it needs the time, so that a whole run can be driven on a fixed date.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual CalendarDate CurrentDate() = 0;
  virtual ClockTime CurrentTime() = 0;
  /// How far east of UTC, in seconds, the local time of `date` (its day of
  /// the week aside) and `time` lies by the zone's rules for that moment,
  /// summer time included: what a reader in another zone needs to place a
  /// local time, the log's stamps among them, which carry no zone.
  virtual std::int32_t UtcOffsetSeconds(const CalendarDate& date, const ClockTime& time) = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_CLOCK_H_
