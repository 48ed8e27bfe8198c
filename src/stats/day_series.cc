/*
 * Sums are kept per date in a sorted vector; a remembered date and pointer let At skip the search,
 * so whatever moves or drops days must update both.
 */
#include "stats/day_series.h"

#include <algorithm>
#include <utility>

#include "stats/tables.h"

namespace tolvex {

void DayTotals::Add(const DayTotals& other) {
  AddTo(tossed, other.tossed);
  AddTo(sent, other.sent);
  AddTo(dupes, other.dupes);
  AddTo(bad, other.bad);
  AddTo(personal, other.personal);
  AddTo(exported, other.exported);
  AddTo(netmail, other.netmail);
  AddTo(areafix, other.areafix);
  AddTo(area_bytes_in, other.area_bytes_in);
  AddTo(area_msgs_in, other.area_msgs_in);
  AddTo(link_bytes_in, other.link_bytes_in);
  AddTo(link_bytes_out, other.link_bytes_out);
}

DayTotals& DaySeries::Find(PackedDate date) {
  // The usual new day comes after every other: appended.
  auto at = days_.end();
  if (!days_.empty() && days_.back().date >= date) {
    at = std::lower_bound(days_.begin(), days_.end(), date,
                          [](const Day& day, PackedDate d) { return day.date < d; });
  }
  // With days 5 and 9, date 7 stops at 9 and goes in before it; date 9 inserts nothing.
  if (at == days_.end() || at->date != date) at = days_.insert(at, Day{date, {}});
  last_date_ = date;
  // Taken after the insert, which may move the records.
  last_ = &at->totals;
  return *last_;
}

void DaySeries::Add(const DaySeries& later) {
  for (const Day& day : later.days_) At(day.date).Add(day.totals);
}

void DaySeries::Swap(DaySeries& other) {
  days_.swap(other.days_);
  std::swap(last_date_, other.last_date_);
  // Swapped vectors keep their elements in place, so each pointer stays valid.
  std::swap(last_, other.last_);
}

void DaySeries::Clear() {
  days_.clear();
  // No 16-bit date equals -1, so the next At calls Find, not the null pointer.
  last_date_ = -1;
  last_ = nullptr;
}

}  // namespace tolvex
