#include "base/system_env.h"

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
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday};
}

ClockTime SystemClock::CurrentTime() {
  const struct tm t = LocalNow();
  // A leap second reads as :59.
  return {t.tm_hour, t.tm_min, t.tm_sec > 59 ? 59 : t.tm_sec};
}

bool StdoutConsole::Write(std::string_view bytes) { return WriteAll(STDOUT_FILENO, bytes); }

bool StderrConsole::Write(std::string_view bytes) { return WriteAll(STDERR_FILENO, bytes); }

std::string OwnProgramPath(const char* argv0) {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n > 0 && static_cast<std::size_t>(n) < buffer.size()) {
    return std::string(buffer.data(), static_cast<std::size_t>(n));
  }
  return argv0 != nullptr ? std::string(argv0) : std::string();
}

}  // namespace tolvex
