/*
 * Decides what a report shows, leaving the layout to its callers. SelectReportRows works out the
 * average speeds and runs one selection per section that the settings ask for, each walking a
 * table of the statistics, dropping what the masks exclude and adding up the rest. The results
 * hold pointers to the records, not copies, so the statistics must outlive them and stay unchanged
 * while they are in use.
 */
#include "report/report_rows.h"

#include <algorithm>

#include "filters/masks.h"
#include "text/text.h"

namespace tolvex {
namespace {

// Computes 100 * amount / toss_time, the toss time being in hundredths of a second, rounded to the
// nearest whole number with halves away from zero. An amount of 7 in 200 hundredths is 3.5 a
// second: (2 * 700 + 200) / (2 * 200) gives 4. The signs are taken off first because integer
// division cuts toward zero. toss_time must not be 0.
WideInt AverageSpeed(std::int64_t amount, std::int64_t toss_time) {
  const WideInt num = WideInt{100} * amount;
  const WideInt den = toss_time;
  const WideInt abs_num = num < 0 ? -num : num;
  const WideInt abs_den = den < 0 ? -den : den;
  const WideInt rounded = (2 * abs_num + abs_den) / (2 * abs_den);
  return (num < 0) != (den < 0) ? -rounded : rounded;
}

LinkRows SelectLinks(const Statistics& stats, const MaskLists& masks) {
  LinkRows links;
  stats.links().ForEach([&](const LinkStat& link) {
    if (!LinkPasses(masks, link.address())) return;
    links.rows.push_back(&link);
    AddTo(links.count, 1);
    AddTo(links.bytes_in, link.bytes_in);
    AddTo(links.bytes_out, link.bytes_out);
  });
  return links;
}

// Whether an area passes the masks, matched once an area however many
// sections list it: kept by the record's arrival, which numbers the records
// of the table from 0.
class AreaFilter {
 public:
  AreaFilter(const Statistics& stats, const MaskLists& masks)
      : masks_(masks), filters_(!masks.exclude_areas.empty()) {
    if (filters_) verdicts_.resize(static_cast<std::size_t>(stats.areas().Count()));
  }

  bool Passes(const AreaStat& area) {
    if (!filters_) return true;
    // A record numbered past the count taken at construction has no slot, so it is matched afresh
    // each time.
    if (area.arrival >= verdicts_.size()) return AreaPasses(masks_, area.name);
    Verdict& verdict = verdicts_[area.arrival];
    if (verdict == Verdict::kNotYet) {
      verdict = AreaPasses(masks_, area.name) ? Verdict::kPasses : Verdict::kLeftOut;
    }
    return verdict == Verdict::kPasses;
  }

 private:
  // kNotYet has to stay the enumerator with value 0, since resize fills the new verdicts with
  // zeros.
  enum class Verdict : std::uint8_t { kNotYet, kPasses, kLeftOut };
  const MaskLists& masks_;
  bool filters_;  // Without exclude masks every area passes.
  std::vector<Verdict> verdicts_;
};

AreaRows SelectAreas(const Statistics& stats, const Settings& settings, AreaFilter& filter) {
  AreaRows areas;
  const std::int32_t count_all = stats.areas().Count();
  areas.top = settings.areas_stat == AreasStatMode::kTop;
  // Positions start at 1, so a top of 0 or less lists no rows, though the totals are still added
  // up.
  const std::int32_t listed = areas.top ? std::min(settings.areas_top, count_all) : count_all;

  std::int32_t position = 0;
  const auto add_row = [&](const AreaStat& area) {
    ++position;  // Areas that fail the filter take up positions too.
    if (!filter.Passes(area)) return;
    // Only the list is cut off here; the sums below go on over the remaining areas. With a top of
    // 3 and the second area masked out, the rows are the first and third areas, and the fourth
    // does not move up.
    if (position <= listed) areas.rows.push_back(&area);
    AddTo(areas.count, 1);
    AddTo(areas.bytes_in, area.bytes_in);
    AddTo(areas.msgs_in, area.msgs_in);
    AddTo(areas.msgs_out, area.msgs_out);
  };
  if (settings.areas_sort == AreasSortMode::kName) {
    stats.areas().ForEach(add_row);
  } else {
    // In the counter modes the areas are put in order afresh, now that
    // their counters are final; equal values end up in reverse order.
    for (const AreaStat* area : ResortedAreas(stats.areas(), settings.areas_sort)) add_row(*area);
  }
  return areas;
}

BadRows SelectBad(const Statistics& stats, AreaFilter& filter) {
  BadRows bad;
  stats.areas().ForEach([&](const AreaStat& area) {
    // The counters are tested first, so the masks are matched only for areas that have something
    // to list.
    if ((area.bad == 0 && area.dupes == 0) || !filter.Passes(area)) return;
    bad.rows.push_back(&area);
    AddTo(bad.bad, area.bad);
    AddTo(bad.dupes, area.dupes);
  });
  return bad;
}

}  // namespace

std::string WideToText(WideInt n) {
  std::string digits;
  const bool negative = n < 0;
  // The sign is taken off each digit rather than off n, because the lowest value of a signed type
  // has no positive counterpart. For -105 the remainders -5, 0 and -1 build "105", and the minus
  // goes in front at the end. The body runs once even for 0, which gives "0".
  do {
    const int digit = static_cast<int>(n % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    n /= 10;
  } while (n != 0);
  if (negative) digits.insert(digits.begin(), '-');
  return digits;
}

ReportRows SelectReportRows(const Statistics& stats, const Settings& settings,
                            const MaskLists& masks) {
  ReportRows report;
  const Totals& totals = stats.totals();
  // A toss time of 0 would be a division by zero in AverageSpeed, so such a report has no speeds.
  if (totals.toss_time != 0) {
    report.has_speeds = true;
    report.average_kb_per_sec = AverageSpeed(totals.tossed_kb, totals.toss_time);
    report.average_msgs_per_sec = AverageSpeed(totals.tossed, totals.toss_time);
  }
  report.has_links = settings.links_stat;
  if (report.has_links) report.links = SelectLinks(stats, masks);
  report.has_areas =
      settings.areas_stat == AreasStatMode::kYes || settings.areas_stat == AreasStatMode::kTop;
  AreaFilter filter(stats, masks);
  if (report.has_areas) report.areas = SelectAreas(stats, settings, filter);
  if (settings.areas_bad_stat) {
    report.bad = SelectBad(stats, filter);
    report.has_bad = !report.bad.rows.empty();
  }
  return report;
}

std::string AddressText(const LinkStat& link) {
  std::string text = IntToText(link.zone) + ":" + IntToText(link.net) + "/" + IntToText(link.node);
  // Point 0 is left out: 2:5020/100 stands without a suffix, while point 5 gives 2:5020/100.5.
  if (link.point != 0) text += "." + IntToText(link.point);
  return text;
}

}  // namespace tolvex
