#ifndef TOLVEX_DRIVER_RUN_H_
#define TOLVEX_DRIVER_RUN_H_

#include <string>
#include <vector>

#include "driver/env.h"

namespace tolvex {

/// One whole run of the program with the arguments after the program name:
/// keys, banner, period, configuration, scan, report. Gives the exit code,
/// which is 0 on every orderly end, errors included.
int Run(const std::vector<std::string>& args, Env& env);

}  // namespace tolvex

#endif  // TOLVEX_DRIVER_RUN_H_
