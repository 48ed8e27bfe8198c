#ifndef TOLVEX_BASE_ENV_H_
#define TOLVEX_BASE_ENV_H_

#include <cstddef>
#include <map>
#include <string>

#include "base/clock.h"
#include "base/console.h"
#include "base/file_system.h"

namespace tolvex {

/// How the tosser log is read. The program picks for itself; tests pick too,
/// to reach every way of reading on small logs.
struct ReadTuning {
  std::size_t block_bytes = 0;  // 0: the program's own choice.
  bool read_ahead = false;      // With block_bytes: read ahead in a second thread.
  int threads = 0;              // Threads scanning a large plain log in parts; 0: one a core.
  std::size_t part_bytes = 0;   // Bytes of a part; 0: the program's own choice.
};

/// What a run needs of the world outside: the local clock, standard output,
/// standard error, the files (standard input among them), the full path of
/// the program's own file and the environment variables it reads.
struct Env {
  Clock& clock;
  Console& console;  // Standard output: the report, the help, the version.
  Console& errors;   // Standard error: every message.
  FileSystem& files;
  std::string program_path;
  ReadTuning tuning = {};
  /// The variables that say where a user's configuration lies: HOME and
  /// XDG_CONFIG_HOME, when set.
  std::map<std::string, std::string> variables = {};
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_ENV_H_
