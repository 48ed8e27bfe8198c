#ifndef TOLVEX_BASE_CONSOLE_H_
#define TOLVEX_BASE_CONSOLE_H_

#include <string_view>

#include "base/byte_sink.h"

namespace tolvex {

/// Standard output or standard error, unbuffered: every message reaches the
/// terminal in order.
class Console : public ByteSink {};

/// Where the run's texts go. Standard output carries only what was asked
/// for: the report, the help and the version; every message goes to
/// standard error. Quiet mode silences all but the failures. A message is
/// written whole and carries its own CR LF.
class ConsoleOut {
 public:
  /// `quiet` is read at every call: -quiet acts from where it stands.
  ConsoleOut(Console& output, Console& errors, const bool& quiet)
      : output_(output), errors_(errors), quiet_(quiet) {}

  /// A progress message: to standard error, nothing in quiet mode.
  void operator()(std::string_view text) const;

  /// A message that tells why the run fails: to standard error, also in
  /// quiet mode, so that quiet never hides a failure.
  void Failure(std::string_view text) const;

  /// The help text or the version line: to standard output, nothing in
  /// quiet mode.
  void Answer(std::string_view text) const;

 private:
  Console& output_;
  Console& errors_;
  const bool& quiet_;
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_CONSOLE_H_
