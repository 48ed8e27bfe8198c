#ifndef TOLVEX_BASE_CONSOLE_H_
#define TOLVEX_BASE_CONSOLE_H_

#include <string_view>

#include "base/byte_sink.h"
#include "base/settings.h"

namespace tolvex {

/// Standard output or standard error, unbuffered: every message reaches the
/// terminal in order.
class Console : public ByteSink {};

/// Writes console messages unless quiet mode is on. A message is one text, so
/// it is cut at 255 bytes; it carries its own CR LF. With a JSON report every
/// message goes to standard error, so that standard output holds only the
/// document.
class ConsoleOut {
 public:
  ConsoleOut(Console& console, Console& errors, const bool& quiet)
      : console_(console), errors_(errors), quiet_(quiet) {}
  /// Reads quiet mode and the report format of `settings` at every call.
  ConsoleOut(Console& console, Console& errors, const Settings& settings)
      : console_(console), errors_(errors), quiet_(settings.quiet), format_(&settings.format) {}

  /// A progress or help message: nothing in quiet mode.
  void operator()(std::string_view text) const;

  /// A message that tells why the run fails: where every message goes, but
  /// in quiet mode to standard error, so that quiet never hides a failure.
  void Failure(std::string_view text) const;

  /// A message that quiet mode does not hide, where every message goes.
  void Always(std::string_view text) const;

 private:
  Console& Messages() const {
    return format_ != nullptr && *format_ == ReportFormat::kJson ? errors_ : console_;
  }

  Console& console_;
  Console& errors_;
  const bool& quiet_;                     // Read at every call: -quiet acts from where it stands.
  const ReportFormat* format_ = nullptr;  // The same for -format:.
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_CONSOLE_H_
