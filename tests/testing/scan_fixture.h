#ifndef TOLVEX_TESTS_TESTING_SCAN_FIXTURE_H_
#define TOLVEX_TESTS_TESTING_SCAN_FIXTURE_H_

// Scans a log text with an engine built directly (no configuration file), so
// a test states only the log, the period and the masks it cares about.

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "driver/calendar.h"
#include "driver/console.h"
#include "driver/settings.h"
#include "stats/stat_engine.h"
#include "testing/fakes.h"

namespace tolvex::testing {

/// The lines joined, each followed by CR LF.
std::string LogText(std::initializer_list<std::string_view> lines);

/// The packed stamp of a date and time, as a log prefix of it gives.
PackedDateTime Stamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                     std::int32_t min = 0, std::int32_t sec = 0);

/// What a scan is given besides the log. The default period takes in every
/// stamp but the lowest.
struct ScanSetup {
  PackedDateTime periodStart = std::numeric_limits<PackedDateTime>::min();
  PackedDateTime periodEnd = std::numeric_limits<PackedDateTime>::max();
  bool quiet = false;
  MaskList excludeAreas;
  MaskList remainAreas;
};

/// Writes `log` to a scratch file, opens it in a fresh engine and scans it
/// once; the engine and the console bytes are then there to look at.
class ScannedLog {
 public:
  explicit ScannedLog(std::string_view log, ScanSetup setup = {});

  StatEngine& engine() { return *engine_; }
  const std::string& console() const { return console_.text; }
  const std::string& source() const { return settings_.source; }

  /// The number the closing message shows, commas removed; -1 without it.
  std::int64_t LineCount() const;
  /// The areas in table order, one a line: "[name] in out dupes bad bytes".
  std::string Areas() const;
  /// The links in table order, one a line: "zone:net/node.point in out".
  std::string Links() const;

 private:
  TempDir dir_;
  Settings settings_;
  StringConsole console_;
  StringConsole errors_;
  FixedClock clock_;
  ConsoleOut out_;
  std::unique_ptr<StatEngine> engine_;
};

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_SCAN_FIXTURE_H_
