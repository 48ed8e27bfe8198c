#ifndef TOLVEX_DRIVER_CONSOLE_H_
#define TOLVEX_DRIVER_CONSOLE_H_

#include <string_view>

namespace tolvex {

/// Standard output as a byte sink. Write gives false when the bytes could not
/// all be written.
class Console {
 public:
  virtual ~Console() = default;
  virtual bool Write(std::string_view bytes) = 0;
};

/// Writes console messages unless quiet mode is on. A message is one text, so
/// it is cut at 255 bytes; it carries its own CR LF.
class ConsoleOut {
 public:
  ConsoleOut(Console& console, const bool& quiet) : console_(console), quiet_(quiet) {}

  void operator()(std::string_view text) const;

  /// The console itself, for the few messages that quiet mode must not hide.
  Console& raw() const { return console_; }

 private:
  Console& console_;
  const bool& quiet_;  // Read at every call: -quiet acts from where it stands.
};

}  // namespace tolvex

#endif  // TOLVEX_DRIVER_CONSOLE_H_
