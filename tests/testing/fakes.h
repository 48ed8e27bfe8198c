#ifndef TOLVEX_TESTS_TESTING_FAKES_H_
#define TOLVEX_TESTS_TESTING_FAKES_H_

// Shared fakes for driving whole runs in-process: a fixed clock, a console
// that records its bytes, and a scratch directory for configuration, log and
// report files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/console.h"
#include "base/env.h"
#include "base/file_system.h"

namespace tolvex::testing {

/// A clock stopped at one moment, in a zone of one offset from UTC all year.
/// By default Tuesday, 7 March 2000, 09:05:03, at UTC.
class FixedClock : public Clock {
 public:
  FixedClock() = default;
  FixedClock(CalendarDate date, ClockTime time, std::int32_t utc_offset_seconds = 0)
      : date_(date), time_(time), utc_offset_seconds_(utc_offset_seconds) {}
  CalendarDate CurrentDate() override { return date_; }
  ClockTime CurrentTime() override { return time_; }
  std::int32_t UtcOffsetSeconds(const CalendarDate&, const ClockTime&) override {
    return utc_offset_seconds_;
  }

 private:
  CalendarDate date_{2000, 3, 7, 2};
  ClockTime time_{9, 5, 3};
  std::int32_t utc_offset_seconds_ = 0;
};

/// Records every byte written; can be made to fail its writes.
class StringConsole : public Console {
 public:
  bool Write(std::string_view bytes) override {
    if (fail_writes) return false;
    text.append(bytes);
    return true;
  }
  std::string text;
  bool fail_writes = false;
};

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// path() + "/" + name.
  std::string File(std::string_view name) const;
  /// Writes `bytes` to the file `name` and gives its full path.
  std::string Write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

/// The whole content of a file, or "<missing>" when it cannot be read.
std::string ReadFileBytes(const std::string& path);

/// What a whole in-process run gave.
struct RunResult {
  int exit_code = -1;
  std::string console;  // Standard output.
  std::string errors;   // Standard error.
};

/// Runs the program with `args` (the arguments after the program name), the
/// clock and recording consoles for standard output and standard error. The program's own path is
/// `program_path`, so the default configuration lies beside it.
RunResult RunTolvex(const std::vector<std::string>& args, Clock& clock,
                    const std::string& program_path = "/nonexistent/tolvex");
/// The same with the files of `files` instead of the disk's, and the log read
/// as `tuning` says.
RunResult RunTolvex(const std::vector<std::string>& args, Clock& clock, FileSystem& files,
                    const std::string& program_path = "/nonexistent/tolvex",
                    const ReadTuning& tuning = {});

/// The banner the run writes first, for the fixed clock's "started at" text.
std::string Banner(std::string_view now_text);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_FAKES_H_
