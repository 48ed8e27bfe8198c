#ifndef TOLVEX_TESTS_TESTING_SCAN_FIXTURE_H_
#define TOLVEX_TESTS_TESTING_SCAN_FIXTURE_H_

// Scans a log text into fresh statistics (no configuration file), so a test
// states only the log, the period and the masks it cares about.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "base/env.h"
#include "base/settings.h"
#include "stats/statistics.h"

namespace tolvex::testing {

/// The lines joined, each followed by CR LF.
std::string LogText(std::initializer_list<std::string_view> lines);

/// The packed stamp of a date and time, as a log prefix of it gives.
PackedDateTime Stamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                     std::int32_t min = 0, std::int32_t sec = 0);

/// What a scan is given besides the log. The default period takes in every
/// stamp but the lowest.
struct ScanSetup {
  PackedDateTime period_start = std::numeric_limits<PackedDateTime>::min();
  PackedDateTime period_end = std::numeric_limits<PackedDateTime>::max();
  MaskList exclude_areas;
  MaskList remain_areas;
  ReadTuning tuning;  // How the log is read: by default as a small file is.
};

/// Scans `log` once into fresh statistics, which are then there to look at.
class ScannedLog {
 public:
  explicit ScannedLog(std::string_view log, ScanSetup setup = {});

  const Statistics& stats() const { return *stats_; }
  const Totals& totals() const { return stats_->totals(); }

  /// The number of lines the scan counted.
  std::int64_t LineCount() const { return lines_; }
  /// The areas in table order, one a line: "[name] in out dupes bad bytes".
  std::string Areas() const;
  /// The links in table order, one a line: "zone:net/node.point in out".
  std::string Links() const;

 private:
  Settings settings_;
  MaskLists masks_;
  std::unique_ptr<Statistics> stats_;
  std::int64_t lines_ = 0;
};

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_SCAN_FIXTURE_H_
