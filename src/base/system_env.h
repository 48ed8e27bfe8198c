#ifndef TOLVEX_BASE_SYSTEM_ENV_H_
#define TOLVEX_BASE_SYSTEM_ENV_H_

#include <string>

#include "base/clock.h"
#include "base/console.h"

namespace tolvex {

/// The local clock of the machine.
class SystemClock : public Clock {
 public:
  CalendarDate CurrentDate() override;
  ClockTime CurrentTime() override;
};

/// Standard output, unbuffered: every message reaches the terminal in order.
class StdoutConsole : public Console {
 public:
  bool Write(std::string_view bytes) override;
};

/// Standard error, unbuffered.
class StderrConsole : public Console {
 public:
  bool Write(std::string_view bytes) override;
};

/// The full path of the running program from /proc/self/exe, or `argv0` when
/// the system does not tell.
std::string OwnProgramPath(const char* argv0);

}  // namespace tolvex

#endif  // TOLVEX_BASE_SYSTEM_ENV_H_
