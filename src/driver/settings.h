#ifndef TOLVEX_DRIVER_SETTINGS_H_
#define TOLVEX_DRIVER_SETTINGS_H_

#include <cstdint>
#include <string>

#include "driver/calendar.h"

namespace tolvex {

enum class AreasStatMode : std::uint8_t { No = 0, Yes = 1, Top = 2 };

enum class AreasSortMode : std::uint8_t { Name = 0, Size = 1, MInSize = 2, MOutSize = 3, MInOut = 4 };

/// The configuration values of a run, filled by the command line and then by
/// the configuration file.
struct Settings {
  bool linksStat = true;
  AreasStatMode areasStat = AreasStatMode::Yes;
  std::int32_t areasTop = 10;
  AreasSortMode areasSort = AreasSortMode::Name;
  bool areasBadStat = true;
  std::string configFile = "Tolvex.Cfg";
  bool quiet = false;
  std::string destination;  // Empty: the report goes to standard output.
  std::string source;       // The tosser log.

  /// Bounds of the statistic period; 0 while no bound is set. A log line
  /// counts when periodStart < stamp <= periodEnd.
  PackedDateTime periodStart = 0;
  PackedDateTime periodEnd = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_DRIVER_SETTINGS_H_
