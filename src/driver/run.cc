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
  if (to_stdout) {
    written = WriteReportAs(stats, settings, masks, env.clock, env.console);
  } else {
    const std::unique_ptr<WriteFile> file = env.files.CreateForWriting(settings.destination, keep);
    if (!file) {
      out.Failure("unable to create destination file!\r\n");
      return kExitFailed;
    }
    // A report that failed half-way is dropped: the old one stays.
    written = WriteReportAs(stats, settings, masks, env.clock, *file) && file->Commit();
  }
  if (!written) {
    out.Failure("unable to write destination file!\r\n");
    return kExitFailed;
  }
  out("\r\n");
  return kExitDone;
}

// The log's files, opened: one file, standard input, or the files a pattern
// names, read as one log.
struct OpenedLog {
  bool is_set = false;
  std::vector<std::string> names;  // Of a set's files.
  std::vector<std::unique_ptr<ReadFile>> files;
};

// A large plain log is scanned in parts by a thread a core; a small one,
// a compressed one, a stream or a set of files in one pass.
bool ReadsInParts(OpenedLog& log, const Settings& settings, const ReadTuning& tuning) {
  if (log.is_set || settings.source == kStreamName) return false;
  ReadFile& file = *log.files.front();
  if (tuning.part_bytes == 0 &&
      (tuning.block_bytes != 0 || file.Size() <= PartedScanTuning().part_bytes)) {
    return false;
  }
  return IsPlainRegularLog(file);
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

// Opens the log `source`; nullopt, after the message, when it cannot be.
std::optional<OpenedLog> OpenLog(const std::string& source, Env& env, const ConsoleOut& out) {
  OpenedLog log;
  if (source == kStreamName) {
    log.files.push_back(env.files.OpenStandardInput());
  } else if (IsLogPattern(source)) {
    log.is_set = true;
    log.names = env.files.Glob(source);
    for (const std::string& name : log.names) {
      log.files.push_back(env.files.OpenForReading(name));
      if (!log.files.back()) {
        out.Failure("unable to open " + name + ". halting!\r\n");
        return std::nullopt;
      }
    }
    if (log.names.empty()) log.files.push_back(nullptr);  // A pattern that matches nothing.
  } else {
    log.files.push_back(env.files.OpenForReading(source));
  }
  if (!log.files.front()) {
    out.Failure("unable to open " + source + ". halting!\r\n");
    return std::nullopt;
  }
  return log;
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
  std::optional<OpenedLog> log = OpenLog(settings.source, env, out);
  if (!log) return kExitFailed;
  for (const std::unique_ptr<ReadFile>& file : log->files) read_files.push_back(file->Id());

  Statistics stats(settings.areas_sort);
  out("scanning `" + settings.source + "'...\r\n");
  std::int64_t lines = 0;
  std::string failed_name;
  if (ReadsInParts(*log, settings, env.tuning)) {
    const PartedScanResult scanned =
        ScanInParts(*log->files.front(), settings, masks, stats, PartTuningOf(env.tuning));
    lines = scanned.lines;
    if (scanned.failed) failed_name = settings.source;
  } else {
    const std::unique_ptr<LogReader> reader =
        log->is_set ? MakeLogSetReader(env.files, std::move(log->names), std::move(log->files),
                                       settings.period_start, env.tuning)
                    : MakeLogReader(*log->files.front(), env.tuning);
    Scanner scanner(settings, masks, stats);
    lines = scanner.Scan(reader->lines());
    if (reader->lines().Failed()) failed_name = reader->FailedName(settings.source);
  }
  // Statistics of part of the period would look like a quiet week.
  if (!failed_name.empty()) {
    out.Failure("unable to read " + failed_name + ". halting!\r\n");
    return kExitFailed;
  }
  out(" " + IntToGroupedText(lines) + " line(s) found.\r\n\r\n");

  return WriteReportOut(stats, settings, masks, read_files, out, env);
}

}  // namespace tolvex
