#ifndef TOLVEX_BASE_CONSOLE_H_
#define TOLVEX_BASE_CONSOLE_H_

#include <string_view>

#include "base/byte_sink.h"

namespace tolvex {

/// Standard output or standard error, unbuffered: every message reaches the
/// terminal in order.
class Console : public ByteSink {};

/// Writes console messages unless quiet mode is on. A message is one text, so
/// it is cut at 255 bytes; it carries its own CR LF.
class ConsoleOut {
 public:
  ConsoleOut(Console& console, Console& errors, const bool& quiet)
      : console_(console), errors_(errors), quiet_(quiet) {}

  /// A progress or help message: standard output, nothing in quiet mode.
  void operator()(std::string_view text) const;

  /// A message that tells why the run fails: standard output as any other,
  /// but in quiet mode standard error, so that quiet never hides a failure.
  void Failure(std::string_view text) const;

  /// The console itself, for the few messages that quiet mode must not hide.
  Console& raw() const { return console_; }

 private:
  Console& console_;
  Console& errors_;
  const bool& quiet_;  // Read at every call: -quiet acts from where it stands.
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_CONSOLE_H_
