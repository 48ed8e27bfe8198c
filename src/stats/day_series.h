#ifndef TOLVEX_STATS_DAY_SERIES_H_
#define TOLVEX_STATS_DAY_SERIES_H_

// DaySeries: what the scan adds up day by day, beside the period's totals.
//
// DESCRIPTION
// A day is the date half of a log line's packed stamp (its high 16 bits),
// taken as it is written: a date the calendar does not have (a 31 February,
// a month 14) is a day of its own here, and is put on a calendar day only
// when the report lists the days. A summary counts on the day of its head
// line, an area, link or export line on the day of its own line.
//
// IMPLEMENTATION
// The days are a vector sorted by date, and the last day used is kept at
// hand: the lines of a log come in time order, so nearly every line falls on
// the day of the line before and costs one compare; a new day is appended,
// or, seldom, inserted in its place. A year of a log is a few hundred
// records of 96 bytes.

#include <cstdint>
#include <vector>

namespace tolvex {

/// The date half of a packed stamp: year - 1980, month and day.
using PackedDate = std::uint16_t;

/// The sums of one day. The area and link sums count only the areas and
/// links that pass the report's masks, so that the days add up to the
/// report's total rows.
struct DayTotals {
  std::int64_t tossed = 0;
  std::int64_t sent = 0;
  std::int64_t dupes = 0;
  std::int64_t bad = 0;
  std::int64_t personal = 0;
  std::int64_t exported = 0;
  std::int64_t netmail = 0;
  std::int64_t areafix = 0;
  std::int64_t area_bytes_in = 0;
  std::int64_t area_msgs_in = 0;
  std::int64_t link_bytes_in = 0;
  std::int64_t link_bytes_out = 0;

  /// Adds every sum of `other`, wrapping as the counters do.
  void Add(const DayTotals& other);
  friend bool operator==(const DayTotals&, const DayTotals&) = default;
};

/// The date half of a packed stamp.
inline PackedDate DateOf(std::int32_t stamp) {
  return static_cast<PackedDate>(static_cast<std::uint32_t>(stamp) >> 16);
}

class DaySeries {
 public:
  struct Day {
    PackedDate date;
    DayTotals totals;
  };

  DaySeries() = default;
  DaySeries(const DaySeries&) = delete;
  DaySeries& operator=(const DaySeries&) = delete;

  /// The sums of `date`, made (all 0) when new. The reference holds until
  /// the next call that makes a day.
  DayTotals& At(PackedDate date) {
    if (date == last_date_) return *last_;
    return Find(date);
  }

  /// Adds the days of `later` to these, date by date.
  void Add(const DaySeries& later);

  /// Forgets every day.
  void Clear();

  /// Trades days with `other`.
  void Swap(DaySeries& other);

  /// The days that were used, in date order (as 16-bit numbers).
  const std::vector<Day>& days() const { return days_; }

 private:
  DayTotals& Find(PackedDate date);

  std::vector<Day> days_;        // By date, each date once.
  std::int32_t last_date_ = -1;  // Of *last_; no date while -1.
  DayTotals* last_ = nullptr;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_DAY_SERIES_H_
