#ifndef TOLVEX_DRIVER_RUN_H_
#define TOLVEX_DRIVER_RUN_H_

#include <string>
#include <vector>

#include "base/env.h"

namespace tolvex {

/// The exit status of a run, as cron and scripts see it.
enum ExitStatus : int {
  kExitDone = 0,     // A report was written, or the help was shown.
  kExitNothing = 1,  // Nothing to report: no tossed message in the period.
  kExitFailed = 2,   // A key, the configuration, the log or the report failed.
};

/// One whole run of the program with the arguments after the program name:
/// keys, banner, period, configuration, scan, report. Gives the exit status.
int Run(const std::vector<std::string>& args, Env& env);

}  // namespace tolvex

#endif  // TOLVEX_DRIVER_RUN_H_
