#ifndef TOLVEX_TESTS_TESTING_PROCESS_H_
#define TOLVEX_TESTS_TESTING_PROCESS_H_

// Runs the real program as a child process, for the cases where a real
// process matters: FIFOs, files that other processes write meanwhile, the
// exit status and standard error as a shell sees them.

#include <optional>
#include <string>
#include <vector>

namespace tolvex::testing {

/// What a child process gave.
struct ProcessResult {
  int exit_code = -1;      // -1 when it did not end by exit().
  int signal = 0;          // The signal that ended it, if one did.
  bool timed_out = false;  // It was still running at the deadline and was killed.
  std::string output;      // Everything it wrote to standard output.
  std::string errors;      // Everything it wrote to standard error.
};

struct ProcessOptions {
  int timeout_seconds = 20;
  /// Standard output is a non-blocking pipe, as some supervisors hand out.
  bool nonblocking_output = false;
  /// Standard output is not read for this long after the start, so that a
  /// large output fills the pipe first.
  int reader_delay_millis = 0;
  /// Standard input is a pipe these bytes are written to, then closed, as a
  /// shell pipeline gives it (else /dev/null).
  std::optional<std::string> input;
  /// "NAME=value" entries added to the environment the child inherits.
  std::vector<std::string> environment;
  /// Standard output is a pipe whose reader has gone before the start, as
  /// `| head -c 0` leaves it.
  bool close_output = false;
  /// Standard output is this file instead of a pipe (empty: a pipe).
  std::string output_file;
  /// Signals the child starts with ignored, as nohup and some cron daemons
  /// start their jobs.
  std::vector<int> ignored_signals;
  /// Standard input is this file (`< file`), standing at `input_offset` (a
  /// file read from already), instead of /dev/null or `input`.
  std::string input_file;
  long long input_offset = 0;
  /// The most descriptors the child may have open (`ulimit -n`); 0: as
  /// the test has.
  int open_files_limit = 0;
};

/// Runs `program` with `args` (after the program name), standard input from
/// /dev/null or `options.input`, standard output and standard error
/// captured. A child still
/// running after the timeout is killed, so a hanging program fails the test
/// instead of hanging it.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_PROCESS_H_
