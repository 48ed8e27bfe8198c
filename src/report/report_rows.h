#ifndef TOLVEX_REPORT_REPORT_ROWS_H_
#define TOLVEX_REPORT_REPORT_ROWS_H_

// What a report shows, decided once for every way of writing it: which
// sections appear, their rows in order, their total rows, and the speeds.
// The text and the JSON report are two writers of the same rows.

#include <cstdint>
#include <string>
#include <vector>

#include "base/settings.h"
#include "stats/statistics.h"

namespace tolvex {

/// 100 * a 64-bit sum needs more than 64 bits, and so may the quotient by a
/// toss time under one second.
__extension__ using WideInt = __int128;

/// Decimal digits of a wide number with a leading "-" when negative.
std::string WideToText(WideInt n);

struct LinkRows {
  std::vector<const LinkStat*> rows;  // In address order, those that pass the masks.
  std::int64_t count = 0;
  std::int64_t bytes_in = 0;
  std::int64_t bytes_out = 0;
};

struct AreaRows {
  bool top = false;                   // The first areas_top positions only.
  std::vector<const AreaStat*> rows;  // In the sort order, those listed.
  // Totals over every area that passes the masks, listed or not.
  std::int64_t count = 0;
  std::int64_t bytes_in = 0;
  std::int64_t msgs_in = 0;
  std::int64_t msgs_out = 0;
};

struct BadRows {
  std::vector<const AreaStat*> rows;  // In table order.
  std::int64_t bad = 0;
  std::int64_t dupes = 0;
};

struct ReportRows {
  /// Only when the toss time is not 0: round(100 * sum / toss time), a half
  /// away from zero, exactly.
  bool has_speeds = false;
  WideInt average_kb_per_sec = 0;
  WideInt average_msgs_per_sec = 0;

  bool has_links = false;  // links-stat
  LinkRows links;
  bool has_areas = false;  // areas-stat yes or top
  AreaRows areas;
  bool has_bad = false;  // areas-bad-stat, and an area with bad or dupes passes
  BadRows bad;
};

/// The rows of the report of `stats` under the settings and masks. The rows
/// point at records of `stats`, which must outlive them.
ReportRows SelectReportRows(const Statistics& stats, const Settings& settings,
                            const MaskLists& masks);

/// "2:5020/100" for a node, "2:5020/100.7" for a point.
std::string AddressText(const LinkStat& link);

}  // namespace tolvex

#endif  // TOLVEX_REPORT_REPORT_ROWS_H_
