#ifndef TOLVEX_BASE_ENV_H_
#define TOLVEX_BASE_ENV_H_

#include <string>

#include "base/clock.h"
#include "base/console.h"
#include "base/file_system.h"

namespace tolvex {

/// What a run needs of the world outside: the local clock, standard output,
/// standard error, the files and the full path of the program's own file.
struct Env {
  Clock& clock;
  Console& console;
  Console& errors;  // Only failures that quiet mode keeps from standard output.
  FileSystem& files;
  std::string program_path;
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_ENV_H_
