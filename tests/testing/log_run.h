#ifndef TOLVEX_TESTS_TESTING_LOG_RUN_H_
#define TOLVEX_TESTS_TESTING_LOG_RUN_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/env.h"
#include "testing/fakes.h"

namespace tolvex::testing {

/// What a whole run on one log gave: its streams and status, and the report
/// file ("<missing>" when none was written).
struct LogRun {
  RunResult run;
  std::string report;

  bool operator==(const LogRun& other) const {
    return run.exit_code == other.run.exit_code && run.console == other.run.console &&
           run.errors == other.run.errors && report == other.report;
  }
};

/// Runs in-process on an in-memory file system holding only `config` and
/// `log`, with -cfg:, -src: and -out: naming them and the report, then
/// `keys`; the log read as `tuning` says, its reads failing after
/// `fail_after` bytes when given.
LogRun RunOnLog(const std::string& log, const std::string& config,
                const std::vector<std::string>& keys, Clock& clock, const ReadTuning& tuning,
                std::optional<std::size_t> fail_after = std::nullopt);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_LOG_RUN_H_
