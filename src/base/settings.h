#ifndef TOLVEX_BASE_SETTINGS_H_
#define TOLVEX_BASE_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "base/calendar.h"

namespace tolvex {

enum class AreasStatMode : std::uint8_t { kNo = 0, kYes = 1, kTop = 2 };

/// How the report is written: the text report, or one JSON document.
enum class ReportFormat : std::uint8_t { kText = 0, kJson = 1 };

enum class AreasSortMode : std::uint8_t {
  kName = 0,
  kSize = 1,
  kMInSize = 2,
  kMOutSize = 3,
  kMInOut = 4
};

/// The configuration values of a run, filled by the command line and then by
/// the configuration file.
struct Settings {
  bool links_stat = true;
  AreasStatMode areas_stat = AreasStatMode::kYes;
  std::int32_t areas_top = 10;
  AreasSortMode areas_sort = AreasSortMode::kName;
  bool areas_bad_stat = true;
  std::string config_file = "Tolvex.Cfg";
  bool quiet = false;
  ReportFormat format = ReportFormat::kText;
  std::string destination;  // Empty: the report goes to standard output.
  std::string source;       // The tosser log.

  /// Bounds of the statistic period; 0 while no bound is set. A log line
  /// counts when period_start < stamp <= period_end.
  PackedDateTime period_start = 0;
  PackedDateTime period_end = 0;
};

/// Masks in the order of the configuration file; duplicates allowed.
using MaskList = std::vector<std::string>;

/// The link and area masks of the configuration file.
struct MaskLists {
  MaskList exclude_links;
  MaskList remain_links;
  MaskList exclude_areas;
  MaskList remain_areas;
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_SETTINGS_H_
