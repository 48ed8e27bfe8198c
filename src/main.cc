// tolvex: echomail statistics from the log of an FTN tosser.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/posix_file_system.h"
#include "base/system_env.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // A reader of the report that has gone ends the run as it ends cat.
  tolvex::RestoreBrokenPipeDeath();
  tolvex::SystemClock clock;
  tolvex::StdoutConsole console;
  tolvex::StderrConsole errors;
  tolvex::PosixFileSystem files;
  // Threads that scan a large log: one a core unless TOLVEX_THREADS says.
  tolvex::ReadTuning tuning;
  if (const char* threads = std::getenv("TOLVEX_THREADS")) {
    tuning.threads = std::clamp(std::atoi(threads), 0, 64);
  }
  tolvex::Env env{clock,
                  console,
                  errors,
                  files,
                  tolvex::OwnProgramPath(argc > 0 ? argv[0] : nullptr),
                  tuning,
                  tolvex::ConfigVariables()};
  return tolvex::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), env);
}
