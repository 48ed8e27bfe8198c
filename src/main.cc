// tolvex: echomail statistics from the log of an FTN tosser.

#include <csignal>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/posix_file_system.h"
#include "base/system_env.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // A closed pipe on standard output shows as a failed write, not a signal.
  std::signal(SIGPIPE, SIG_IGN);
  tolvex::SystemClock clock;
  tolvex::StdoutConsole console;
  tolvex::StderrConsole errors;
  tolvex::PosixFileSystem files;
  tolvex::Env env{clock, console, errors, files,
                  tolvex::OwnProgramPath(argc > 0 ? argv[0] : nullptr)};
  return tolvex::Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), env);
}
