/*
 * Runs a whole scan inside the ScannedLog constructor: the log goes into an in-memory file, a
 * reader yields its lines, and the scanner fills the statistics. File, reader and scanner end with
 * the constructor; settings, masks, statistics and the line count stay. Areas and Links then
 * render the tables as text for a test to compare.
 */
#include "testing/scan_fixture.h"

#include "input/log_reader.h"
#include "scan/scanner.h"
#include "testing/memory_file_system.h"
#include "text/text.h"

namespace tolvex::testing {

std::string LogText(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

PackedDateTime Stamp(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                     std::int32_t min, std::int32_t sec) {
  return PackDateTime(DateTimeFields{year, month, day, hour, min, sec});
}

ScannedLog::ScannedLog(std::string_view log, ScanSetup setup) {
  // Settings and masks are filled before the scanner is given them.
  settings_.period_start = setup.period_start;
  settings_.period_end = setup.period_end;
  masks_.exclude_areas = std::move(setup.exclude_areas);
  masks_.remain_areas = std::move(setup.remain_areas);
  // Declared in order of dependence, so that the reader is destroyed before the file it was made
  // from, and the file before its file system.
  MemoryFileSystem files;
  files.Write("/quelta.log", std::string(log));
  const std::unique_ptr<ReadFile> file = files.OpenForReading("/quelta.log");
  const std::unique_ptr<LogReader> reader = MakeLogReader(*file, setup.tuning);
  stats_ = std::make_unique<Statistics>(settings_.areas_sort);
  Scanner scanner(settings_, masks_, *stats_);
  lines_ = scanner.Scan(reader->lines());
}

// An empty table gives an empty string; each row, the last included, ends with a line feed.
std::string ScannedLog::Areas() const {
  std::string text;
  stats_->areas().ForEach([&text](const AreaStat& a) {
    text += "[" + a.name + "] " + IntToText(a.msgs_in) + " " + IntToText(a.msgs_out) + " " +
            IntToText(a.dupes) + " " + IntToText(a.bad) + " " + IntToText(a.bytes_in) + "\n";
  });
  return text;
}

std::string ScannedLog::Links() const {
  std::string text;
  stats_->links().ForEach([&text](const LinkStat& l) {
    text += IntToText(l.zone) + ":" + IntToText(l.net) + "/" + IntToText(l.node) + "." +
            IntToText(l.point) + " " + IntToText(l.bytes_in) + " " + IntToText(l.bytes_out) + "\n";
  });
  return text;
}

}  // namespace tolvex::testing
