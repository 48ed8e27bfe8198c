#include "report/local_time.h"

#include <cstdint>

#include "text/text.h"

namespace tolvex {
namespace {

// `n` as printf's "%0*d" writes it: zeros between the sign and the digits
// up to `width` characters in all; a wider number comes whole.
std::string ZeroPadded(std::int32_t n, int width) {
  const std::string digits = IntToText(n < 0 ? -std::int64_t{n} : std::int64_t{n});
  return n < 0 ? "-" + PadLeft(digits, '0', width - 1) : PadLeft(digits, '0', width);
}

}  // namespace

// An offset with seconds, from before zones kept to whole minutes, loses
// them. Put together by hand: the printf family would bring its code, over
// 100 KiB of the C library that nothing else in the run touches, into
// memory.
std::string LocalTimeText(Clock& clock, const CalendarDate& date, const ClockTime& time) {
  const std::int32_t offset = clock.UtcOffsetSeconds(date, time);
  const std::int32_t offset_minutes = (offset < 0 ? -offset : offset) / 60;
  return ZeroPadded(date.year, 4) + "-" + ZeroPadded(date.month, 2) + "-" +
         ZeroPadded(date.day, 2) + "T" + ZeroPadded(time.hour, 2) + ":" + ZeroPadded(time.min, 2) +
         ":" + ZeroPadded(time.sec, 2) + (offset < 0 ? "-" : "+") +
         ZeroPadded(offset_minutes / 60, 2) + ":" + ZeroPadded(offset_minutes % 60, 2);
}

std::string StampLocalTimeText(Clock& clock, PackedDateTime stamp) {
  const DateTimeFields f = UnpackDateTime(stamp);
  return LocalTimeText(clock, {f.year, f.month, f.day, 0}, {f.hour, f.min, f.sec});
}

}  // namespace tolvex
