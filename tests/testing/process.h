#ifndef TOLVEX_TESTS_TESTING_PROCESS_H_
#define TOLVEX_TESTS_TESTING_PROCESS_H_

// Runs the real program as a child process, for the cases where a real
// process matters: FIFOs, files that other processes write meanwhile.

#include <string>
#include <vector>

namespace tolvex::testing {

/// What a child process gave.
struct ProcessResult {
  int exit_code = -1;      // -1 when it did not end by exit().
  bool timed_out = false;  // It was still running at the deadline and was killed.
  std::string output;      // Everything it wrote to standard output.
};

/// Runs `program` with `args` (after the program name), standard input from
/// /dev/null and standard output captured. A child still running after
/// `timeout_seconds` is killed, so a hanging program fails the test instead
/// of hanging it.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         int timeout_seconds = 20);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_PROCESS_H_
