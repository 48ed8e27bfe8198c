#ifndef TOLVEX_BASE_SETTINGS_H_
#define TOLVEX_BASE_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"

namespace tolvex {

enum class AreasStatMode : std::uint8_t { kNo = 0, kYes = 1, kTop = 2 };

/// How the report is written: the text report, one JSON document, or one
/// HTML page.
enum class ReportFormat : std::uint8_t { kText = 0, kJson = 1, kHtml = 2 };

enum class AreasSortMode : std::uint8_t {
  kName = 0,
  kSize = 1,
  kMInSize = 2,
  kMOutSize = 3,
  kMInOut = 4
};

/// The configuration file's name beside the program.
inline constexpr std::string_view kDefaultConfigFile = "Tolvex.Cfg";

/// The name of standard input as the source, and of standard output as the
/// destination.
inline constexpr std::string_view kStreamName = "-";

/// The configuration values of a run, filled by the command line and then by
/// the configuration file.
struct Settings {
  bool links_stat = true;
  AreasStatMode areas_stat = AreasStatMode::kYes;
  std::int32_t areas_top = 10;
  AreasSortMode areas_sort = AreasSortMode::kName;
  bool areas_bad_stat = true;
  std::optional<std::string> config_file;  // By -cfg:; else the default places.
  bool quiet = false;
  ReportFormat format = ReportFormat::kText;
  std::string destination;  // Empty or "-": the report goes to standard output.
  std::string source;       // The tosser log; "-" reads standard input.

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
