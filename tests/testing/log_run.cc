/*
 * Stages one run of the program in a fresh in-memory file system, writing the log and
 * configuration first, passing their paths as arguments and reading the report back afterwards, so
 * that runs share no files.
 */
#include "testing/log_run.h"

#include "testing/memory_file_system.h"

namespace tolvex::testing {
namespace {

constexpr char kDirectory[] = "/fido";
constexpr char kLog[] = "/fido/tosser.log";
constexpr char kConfig[] = "/fido/tolvex.cfg";
constexpr char kReport[] = "/fido/report.txt";

}  // namespace

LogRun RunOnLog(const std::string& log, const std::string& config,
                const std::vector<std::string>& keys, Clock& clock, const ReadTuning& tuning,
                std::optional<std::size_t> fail_after) {
  MemoryFileSystem files;
  files.MakeDirectory(kDirectory);
  files.Write(kLog, log);
  files.Write(kConfig, config);
  // The limit is looked up when the log is opened, so it has to be set before the run.
  if (fail_after) files.FailReadsAfter(kLog, *fail_after);
  std::vector<std::string> args = {std::string("-cfg:") + kConfig, std::string("-src:") + kLog,
                                   std::string("-out:") + kReport};
  args.insert(args.end(), keys.begin(), keys.end());
  LogRun result;
  result.run = RunTolvex(args, clock, files, "/nonexistent/tolvex", tuning);
  result.report = files.Read(kReport).value_or("<missing>");
  return result;
}

}  // namespace tolvex::testing
