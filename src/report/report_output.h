#ifndef TOLVEX_REPORT_REPORT_OUTPUT_H_
#define TOLVEX_REPORT_REPORT_OUTPUT_H_

#include <string>
#include <string_view>

#include "driver/console.h"

namespace tolvex {

/// Where the report goes: a file the report created, or standard output.
/// Lines are gathered in a buffer and written in blocks; after the first
/// failed write nothing more is written.
class ReportOutput {
 public:
  /// Standard output, through the console (quiet mode does not apply).
  explicit ReportOutput(Console& console) : console_(&console) {}
  /// A file opened for writing; the output closes it.
  explicit ReportOutput(int fd) : fd_(fd) {}
  ~ReportOutput();
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  /// Writes `text` and CR LF.
  void Line(std::string_view text);

  /// Writes what is left and closes the file. False when any write or the
  /// close of a file failed.
  bool Finish();

 private:
  void Flush();

  Console* console_ = nullptr;
  int fd_ = -1;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace tolvex

#endif  // TOLVEX_REPORT_REPORT_OUTPUT_H_
