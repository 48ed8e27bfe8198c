#ifndef TOLVEX_REPORT_REPORT_OUTPUT_H_
#define TOLVEX_REPORT_REPORT_OUTPUT_H_

#include <string>
#include <string_view>

#include "base/byte_sink.h"

namespace tolvex {

/// Gathers the report's lines in a buffer and writes them to a sink in
/// blocks; after the first failed write nothing more is written.
class ReportOutput {
 public:
  explicit ReportOutput(ByteSink& sink) : sink_(sink) {}
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  /// Writes `text` and CR LF.
  void Line(std::string_view text);

  /// Where a line is written in place, by appending its text, before
  /// EndLine(): a writer of many lines needs no string of its own for each.
  std::string& LineBuffer() { return buffer_; }
  /// Writes CR LF after the text appended to LineBuffer().
  void EndLine();

  /// Writes `text` as it is, line ends and all.
  void Text(std::string_view text);

  /// Writes what is left. False when any write failed.
  bool Finish();

 private:
  void Flush();

  ByteSink& sink_;
  std::string buffer_;
  bool failed_ = false;
};

}  // namespace tolvex

#endif  // TOLVEX_REPORT_REPORT_OUTPUT_H_
