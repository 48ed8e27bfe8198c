#ifndef TOLVEX_BASE_CALENDAR_H_
#define TOLVEX_BASE_CALENDAR_H_

// The program's notion of time: MS-DOS packed date-times for log stamps and
// period bounds, calendar arithmetic in seconds since 1970 (local time, no
// zones).

#include <cstdint>

#include "base/clock.h"

namespace tolvex {

/// MS-DOS packed date (high word) and time (low word), compared as a signed
/// 32-bit number: year-1980 in bits 31..25, month 24..21, day 20..16, hour
/// 15..11, minute 10..5, second/2 4..0. 0 marks "no bound".
using PackedDateTime = std::int32_t;

/// Seconds since 1970-01-01 00:00:00 local time. Held in 64 bits so period
/// arithmetic cannot overflow.
using UnixSeconds = std::int64_t;

struct DateTimeFields {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
  std::int32_t hour = 0;
  std::int32_t min = 0;
  std::int32_t sec = 0;

  friend bool operator==(const DateTimeFields&, const DateTimeFields&) = default;
};

/// Every fourth year, with no century rule (right from 1901 to 2099).
bool IsLeapYear(std::int32_t year);

/// Seconds since 1970 of a local date and time. A day below 1 counts as 1, a
/// year before 1970 as 1970.
UnixSeconds DateToUnix(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                       std::int32_t min, std::int32_t sec);

/// The exact inverse of DateToUnix for t >= 0.
DateTimeFields UnixToDate(UnixSeconds t);

/// Packs the fields without range checks: a field out of range spills into
/// its neighbours in the same 16-bit word, and each word keeps its low 16 bits.
/// Every log line is stamped with it, hence inline.
inline PackedDateTime PackDateTime(const DateTimeFields& f) {
  // Unsigned arithmetic wraps where the fields overflow their words.
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  const std::uint32_t date = (u(f.year) - 1980u) * 512u + u(f.month) * 32u + u(f.day);
  const std::uint32_t time = u(f.hour) * 2048u + u(f.min) * 32u + u(f.sec / 2);
  return static_cast<PackedDateTime>(((date & 0xFFFFu) << 16) | (time & 0xFFFFu));
}

/// Unpacks a stamp; seconds come back even.
DateTimeFields UnpackDateTime(PackedDateTime stamp);

/// Local midnight of today minus `days` plus `hours`, packed. A moment before
/// 1970 gives the lowest 32-bit value, below every log stamp.
PackedDateTime PeriodBound(Clock& clock, std::int32_t days, std::int32_t hours);

}  // namespace tolvex

#endif  // TOLVEX_BASE_CALENDAR_H_
