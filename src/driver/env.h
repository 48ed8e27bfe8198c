#ifndef TOLVEX_DRIVER_ENV_H_
#define TOLVEX_DRIVER_ENV_H_

#include <string>

#include "driver/clock.h"
#include "driver/console.h"

namespace tolvex {

/// What a run needs of the world outside: the local clock, standard output,
/// standard error and the full path of the program's own file.
struct Env {
  Clock& clock;
  Console& console;
  Console& errors;  // Only failures that quiet mode keeps from standard output.
  std::string program_path;
};

}  // namespace tolvex

#endif  // TOLVEX_DRIVER_ENV_H_
