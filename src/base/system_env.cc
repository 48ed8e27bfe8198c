#include "base/system_env.h"

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "base/posix_file_system.h"

namespace tolvex {
namespace {

struct tm LocalNow() {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  return local;
}

}  // namespace

CalendarDate SystemClock::CurrentDate() {
  const struct tm t = LocalNow();
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

ClockTime SystemClock::CurrentTime() {
  const struct tm t = LocalNow();
  // A leap second reads as :59.
  return {t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec};
}

std::int32_t SystemClock::UtcOffsetSeconds(const CalendarDate& date, const ClockTime& time) {
  struct tm local {};
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  local.tm_hour = time.hour;
  local.tm_min = time.min;
  local.tm_sec = time.sec;
  // Whether summer time was in force then is for the zone's rules to say.
  local.tm_isdst = -1;
  // mktime fills in the day of the week only when it finds the moment (-1
  // is also a moment it may find).
  local.tm_wday = -1;
  ::mktime(&local);
  if (local.tm_wday < 0) return 0;
  return static_cast<std::int32_t>(local.tm_gmtoff);
}

namespace {

// A write whose reader has gone, where SIGPIPE did not already end the
// process (it was blocked): ends it the same way now.
bool WriteOrDieOfBrokenPipe(int fd, std::string_view bytes) {
  if (WriteAll(fd, bytes)) return true;
  if (errno == EPIPE) {
    // Must come before the raise: a blocked signal would stay pending and an ignored one would be
    // dropped, and the process would run on.
    RestoreBrokenPipeDeath();
    ::raise(SIGPIPE);
  }
  return false;
}

}  // namespace

bool StdoutConsole::Write(std::string_view bytes) {
  if (WriteOrDieOfBrokenPipe(STDOUT_FILENO, bytes)) return true;
  if (error_ == 0) error_ = errno;
  return false;
}

bool StderrConsole::Write(std::string_view bytes) {
  return WriteOrDieOfBrokenPipe(STDERR_FILENO, bytes);
}

void RestoreBrokenPipeDeath() {
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  ::sigemptyset(&pipe_signal);
  ::sigaddset(&pipe_signal, SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
}

std::map<std::string, std::string> ConfigVariables() {
  std::map<std::string, std::string> variables;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    // An unset variable gets no entry; one set to nothing is kept as an empty string.
    if (const char* value = ::getenv(name)) variables[name] = value;
  }
  return variables;
}

std::string OwnProgramPath(const char* argv0) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts silently, so a result filling the whole buffer may be incomplete and is passed
  // over for argv0.
  if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) {
    return std::string(buffer.data(), static_cast<std::size_t>(n));
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace tolvex
