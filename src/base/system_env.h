#ifndef TOLVEX_BASE_SYSTEM_ENV_H_
#define TOLVEX_BASE_SYSTEM_ENV_H_

#include <map>
#include <string>

#include "base/clock.h"
#include "base/console.h"

namespace tolvex {

/// The local clock of the machine.
class SystemClock : public Clock {
 public:
  CalendarDate CurrentDate() override;
  ClockTime CurrentTime() override;
  /// By the system's zone rules (TZ, else /etc/localtime).
  std::int32_t UtcOffsetSeconds(const CalendarDate& date, const ClockTime& time) override;
};

/// Standard output, unbuffered. A reader that has gone (EPIPE) ends the
/// process at once by SIGPIPE, as it ends cat and grep: `tolvex | head`
/// is no failure to report.
class StdoutConsole : public Console {
 public:
  bool Write(std::string_view bytes) override;
  FileError Error() const override { return FileError::OfSystem(error_); }

 private:
  int error_ = 0;  // The system's error of the first write that failed.
};

/// Standard error, unbuffered; the same on a reader that has gone.
class StderrConsole : public Console {
 public:
  bool Write(std::string_view bytes) override;
};

/// Lets SIGPIPE end the process, whatever the parent left it at: the death
/// a shell expects of a program whose reader has gone.
void RestoreBrokenPipeDeath();

/// The environment variables a run reads (see Env::variables).
std::map<std::string, std::string> ConfigVariables();

/// The full path of the running program from /proc/self/exe, or `argv0` when
/// the system does not tell.
std::string OwnProgramPath(const char* argv0);

}  // namespace tolvex

#endif  // TOLVEX_BASE_SYSTEM_ENV_H_
