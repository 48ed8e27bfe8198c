#include "driver/run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/calendar.h"
#include "base/settings.h"
#include "base/version.h"
#include "config/config_reader.h"
#include "driver/command_line.h"
#include "input/log_reader.h"
#include "input/log_set.h"
#include "report/html_report.h"
#include "report/json_report.h"
#include "report/report.h"
#include "scan/parted_scan.h"
#include "scan/scanner.h"
#include "stats/statistics.h"
#include "text/date_text.h"
#include "text/text.h"

namespace tolvex {
namespace {

// Added to today 23:00:00 to make the default end: later than every moment of
// the day, as a wrapping 32-bit sum of the packed date and time.
constexpr std::int32_t kDefaultEndRaise = 10000000;
constexpr std::int32_t kDefaultStartDays = 3650;

bool WriteReportAs(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                   Clock& clock, ByteSink& sink) {
  switch (settings.format) {
    case ReportFormat::kJson:
      return WriteJsonReport(stats, settings, masks, clock, sink);
    case ReportFormat::kHtml:
      return WriteHtmlReport(stats, settings, masks, clock, sink);
    case ReportFormat::kText:
    default:
      return WriteReport(stats, settings, masks, clock, sink);
  }
}

// The log's name as the second line of a failure's message gives it: "-"
// is standard input.
std::string LogNameInReason(const std::string& source) {
  return source == kStreamName ? std::string("standard input") : source;
}

// Writes the report to its destination file, or to standard output when
// there is none. The files read, `keep` (the log and the configuration), are
// never a destination: writing over them would lose them.
int WriteReportOut(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                   const std::vector<FileId>& keep, const ConsoleOut& out, Env& env) {
  if (stats.totals().tossed == 0) {
    out("Nothing to do..\r\n");
    out("\r\n");
    return kExitNothing;
  }
  const bool to_stdout = settings.destination.empty() || settings.destination == kStreamName;
  out(to_stdout ? std::string("producing statistic ...\r\n")
                : "producing `" + settings.destination + "'...\r\n");

  // After a failed write nothing else is written. (A reader of standard
  // output that has gone ends the process in the write itself.)
  bool written;
  FileError error;
  if (to_stdout) {
    written = WriteReportAs(stats, settings, masks, env.clock, env.console);
    if (!written) error = env.console.Error();
  } else {
    const std::unique_ptr<WriteFile> file =
        env.files.CreateForWriting(settings.destination, keep, &error);
    if (!file) {
      out.Failure("unable to create destination file!\r\n" +
                  ReasonLine(settings.destination, error));
      return kExitFailed;
    }
    // A report that failed half-way is dropped: the old one stays.
    written = WriteReportAs(stats, settings, masks, env.clock, *file) && file->Commit();
    if (!written) error = file->Error();
  }
  if (!written) {
    out.Failure("unable to write destination file!\r\n" +
                ReasonLine(to_stdout ? "standard output" : settings.destination, error));
    return kExitFailed;
  }
  out("\r\n");
  return kExitDone;
}

// A set that changes under the run is looked at and read afresh this many
// times more before the run gives up: a rotation takes a moment, and the
// run that meets one needs only to read the set as it is after it.
constexpr int kSetRereads = 3;

// A large plain log is scanned in parts by a thread a core; a small one,
// a compressed one or a stream in one pass. `name` is empty for standard
// input.
bool ReadsInParts(ReadFile& file, const std::string& name, const ReadTuning& tuning) {
  if (name.empty()) return false;
  if (tuning.part_bytes == 0 &&
      (tuning.block_bytes != 0 || file.Size() <= PartedScanTuning().part_bytes)) {
    return false;
  }
  return IsPlainRegularLog(file, name);
}

PartedScanTuning PartTuningOf(const ReadTuning& tuning) {
  PartedScanTuning parts;
  parts.threads = tuning.threads > 0
                      ? tuning.threads
                      : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
  if (tuning.part_bytes != 0) parts.part_bytes = tuning.part_bytes;
  if (tuning.block_bytes != 0) parts.block_bytes = tuning.block_bytes;
  return parts;
}

// The statistics of a scan, and the lines it counted.
struct Scanned {
  std::unique_ptr<Statistics> stats;
  std::int64_t lines = 0;
  // When the scan stopped at a line dated after the run's clock (a clock set
  // wrong once, a damaged date): the file and the number of that line. The
  // log is taken to be in time order, so the stop stands, but it may have
  // cut the period short without a word.
  std::string stop_file;
  std::int64_t stop_line = 0;
};

// Whether `stamp` lies after the run's own clock.
bool AfterNow(PackedDateTime stamp, Clock& clock) {
  const CalendarDate date = clock.CurrentDate();
  const ClockTime time = clock.CurrentTime();
  return stamp > PackDateTime({date.year, date.month, date.day, time.hour, time.min, time.sec});
}

// Scans the log `file`, opened by `name` (empty: standard input); nullopt
// after the message when it could not be read as far as the scan needed.
std::optional<Scanned> ScanFile(ReadFile& file, const std::string& name, const Settings& settings,
                                const MaskLists& masks, Env& env, const ConsoleOut& out) {
  Scanned scanned;
  scanned.stats = std::make_unique<Statistics>(settings.areas_sort);
  bool read;
  FileError error;
  if (ReadsInParts(file, name, env.tuning)) {
    const PartedScanResult parts =
        ScanInParts(file, settings, masks, *scanned.stats, PartTuningOf(env.tuning));
    scanned.lines = parts.lines;
    read = !parts.failed;
    if (parts.stopped && AfterNow(parts.stop_stamp, env.clock)) {
      scanned.stop_file = settings.source;
      scanned.stop_line = parts.stop_line;
    }
    if (!read) error = file.Error();
  } else {
    const std::unique_ptr<LogReader> reader = MakeLogReader(file, env.tuning, name);
    Scanner scanner(settings, masks, *scanned.stats);
    scanned.lines = scanner.Scan(reader->lines());
    read = reader->Finish() == ReadOutcome::kRead;
    if (!read) error = reader->Error();
    if (scanner.Stopped() && AfterNow(scanner.StopStamp(), env.clock)) {
      scanned.stop_file = settings.source;
      scanned.stop_line = scanner.LinesSeen();
    }
  }
  // Statistics of part of the period would look like a quiet week.
  if (!read) {
    out.Failure("unable to read " + settings.source + ". halting!\r\n" +
                ReasonLine(LogNameInReason(settings.source), error));
    return std::nullopt;
  }
  return scanned;
}

// Globs the set `pattern` and looks at its files; nullopt after the
// message when none matches or one cannot be opened. A set that changed
// since the glob comes with the outcome kChanged; one whose first lines
// could not be read, with kFailed.
std::optional<LogSetProbe> FindSet(const std::string& pattern, Env& env, const ConsoleOut& out) {
  const std::vector<std::string> names = env.files.Glob(pattern);
  if (names.empty()) {
    out.Failure("unable to open " + pattern + ". halting!\r\n" +
                ReasonLine(pattern, FileError::InWords("no file matches")));
    return std::nullopt;
  }
  LogSetProbe probe = ProbeLogFiles(env.files, names);
  if (probe.outcome == ReadOutcome::kCannotOpen) {
    out.Failure("unable to open " + probe.failed_name + ". halting!\r\n" +
                ReasonLine(probe.failed_name, probe.error));
    return std::nullopt;
  }
  return probe;
}

// Scans the set `probe` found (looked at already by FindSet), and as often
// as it changes under the run, looks at it and scans it afresh; nullopt
// after the message when that fails. Every file of every look goes into
// `read_files`.
std::optional<Scanned> ScanSet(LogSetProbe probe, const Settings& settings, const MaskLists& masks,
                               std::vector<FileId>& read_files, Env& env, const ConsoleOut& out) {
  // The file whose change made the last look fail, and how it changed.
  std::string changed_name;
  FileError change;
  for (int look = 0;; ++look) {
    if (look > 0) {
      std::optional<LogSetProbe> again = FindSet(settings.source, env, out);
      if (!again) return std::nullopt;
      probe = std::move(*again);
    }
    for (const LogSetMember& member : probe.members) read_files.push_back(member.id);
    if (probe.outcome == ReadOutcome::kFailed) {
      out.Failure("unable to read " + probe.failed_name + ". halting!\r\n" +
                  ReasonLine(probe.failed_name, probe.error));
      return std::nullopt;
    }
    if (probe.outcome == ReadOutcome::kChanged) {
      changed_name = probe.failed_name;
      change = probe.error;
    }
    if (probe.outcome == ReadOutcome::kRead) {
      Scanned scanned;
      scanned.stats = std::make_unique<Statistics>(settings.areas_sort);
      const std::unique_ptr<LogReader> reader =
          MakeLogSetReader(env.files, probe.members, settings.period_start, env.tuning);
      Scanner scanner(settings, masks, *scanned.stats);
      scanned.lines = scanner.Scan(reader->lines());
      const ReadOutcome outcome = reader->Finish();
      const std::string failed_name = reader->FailedName(settings.source);
      switch (outcome) {
        case ReadOutcome::kRead:
          if (scanner.Stopped() && AfterNow(scanner.StopStamp(), env.clock)) {
            const std::optional<LogSetSource::LinePlace> place =
                reader->PlaceOf(scanner.StopOffset());
            scanned.stop_file = place ? place->name : settings.source;
            scanned.stop_line = place ? place->line : scanner.LinesSeen();
          }
          return scanned;
        case ReadOutcome::kCannotOpen:
        case ReadOutcome::kFailed:
          out.Failure("unable to read " + failed_name + ". halting!\r\n" +
                      ReasonLine(failed_name, reader->Error()));
          return std::nullopt;
        case ReadOutcome::kChanged:
          changed_name = failed_name;
          change = reader->Error();
          break;
      }
    }
    if (look == kSetRereads) {
      out.Failure("the files of `" + settings.source +
                  "' changed while they were read. halting!\r\n" +
                  ReasonLine(changed_name, change));
      return std::nullopt;
    }
  }
}

// The configuration to read: the one -cfg: names, else the first of the
// default places that holds a regular file; none when none does (the
// defaults hold). A FIFO or a device there is passed over: a run from cron
// must not wait for a writer, nor read a device that never ends.
std::optional<std::string> ChooseConfigPath(const Settings& settings, Env& env) {
  if (settings.config_file) return ConfigPath(*settings.config_file, env.program_path);
  for (const std::string& path : DefaultConfigPaths(env.program_path, env.variables)) {
    if (env.files.IsRegularFile(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

int Run(const std::vector<std::string>& args, Env& env) {
  Settings settings;
  const ConsoleOut out(env.console, env.errors, settings.quiet);
  const std::vector<std::string> parameters = SplitParameters(args);
  switch (ReadKeys(parameters, settings, env.clock, out)) {
    case KeysOutcome::kRun:
      break;
    case KeysOutcome::kHelpShown:
    case KeysOutcome::kVersionShown:
      return kExitDone;
    case KeysOutcome::kUnknownKey:
      return kExitFailed;
  }

  out("Tolvex ver." + std::string(kVersion) + ", quelta-tosser/2 statistic tool\r\n");
  out("totaly based on Halvorn v0.3 sources\r\n");
  out("started at " + NowText(env.clock) + "\r\n\r\n");
  const std::vector<std::string> period_warnings = PeriodKeyWarnings(parameters);
  for (const std::string& warning : period_warnings) out(warning);
  if (!period_warnings.empty()) out("\r\n");

  if (settings.period_start == 0)
    settings.period_start = PeriodBound(env.clock, kDefaultStartDays, 0);
  if (settings.period_end == 0) {
    settings.period_end = static_cast<PackedDateTime>(
        static_cast<std::uint32_t>(PeriodBound(env.clock, 0, 23)) + kDefaultEndRaise);
  }

  MaskLists masks;
  std::vector<FileId> read_files;  // Never a destination.
  if (const std::optional<std::string> config_path = ChooseConfigPath(settings, env)) {
    FileId config_id;
    if (!ReadConfiguration(env.files, *config_path, out, settings, masks, config_id)) {
      return kExitFailed;
    }
    read_files.push_back(config_id);
  }
  if (settings.source.empty()) {
    out.Failure("source log-file is undefined. halting!\r\n");
    return kExitFailed;
  }
  std::optional<Scanned> scanned;
  if (IsLogPattern(settings.source)) {
    std::optional<LogSetProbe> probe = FindSet(settings.source, env, out);
    if (!probe) return kExitFailed;
    out("scanning `" + settings.source + "'...\r\n");
    scanned = ScanSet(std::move(*probe), settings, masks, read_files, env, out);
  } else {
    const bool is_stdin = settings.source == kStreamName;
    FileError error;
    const std::unique_ptr<ReadFile> file = is_stdin
                                               ? env.files.OpenStandardInput(&error)
                                               : env.files.OpenForReading(settings.source, &error);
    if (!file) {
      out.Failure("unable to open " + settings.source + ". halting!\r\n" +
                  ReasonLine(LogNameInReason(settings.source), error));
      return kExitFailed;
    }
    read_files.push_back(file->Id());
    out("scanning `" + settings.source + "'...\r\n");
    scanned =
        ScanFile(*file, is_stdin ? std::string() : settings.source, settings, masks, env, out);
  }
  if (!scanned) return kExitFailed;
  const std::int64_t lines = scanned->lines;
  const Statistics& stats = *scanned->stats;
  if (!scanned->stop_file.empty()) {
    out("the scan stopped at line " + IntToText(scanned->stop_line) + " of `" + scanned->stop_file +
        "', dated after today\r\n");
  }
  out(" " + IntToGroupedText(lines) + " line(s) found.\r\n\r\n");

  return WriteReportOut(stats, settings, masks, read_files, out, env);
}

}  // namespace tolvex
