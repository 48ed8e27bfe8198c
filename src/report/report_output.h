#ifndef TOLVEX_REPORT_REPORT_OUTPUT_H_
#define TOLVEX_REPORT_REPORT_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_sink.h"

namespace tolvex {

/// Gathers the report's lines in a buffer and writes them to a sink in
/// blocks; after the first failed write nothing more is written.
class ReportOutput {
 public:
  explicit ReportOutput(ByteSink& sink);
  ReportOutput(const ReportOutput&) = delete;
  ReportOutput& operator=(const ReportOutput&) = delete;

  /// Writes `text` and CR LF.
  void Line(std::string_view text);

  /// Writes `text` as it is, line ends and all.
  void Text(std::string_view text);

  /// Room for `size` bytes after what is gathered, to be written in place
  /// and then handed over by Written(size): a writer of many lines needs no
  /// string of its own for each.
  char* Room(std::size_t size) {
    if (buffer_.size() - used_ < size) Grow(size);
    return buffer_.data() + used_;
  }
  void Written(std::size_t size) {
    used_ += size;
    if (used_ >= kFlushSize) Flush();
  }

  /// Writes what is left. False when any write failed.
  bool Finish();

 private:
  // What is gathered goes to the sink once it reaches this size.
  static constexpr std::size_t kFlushSize = 64 * 1024;

  void Grow(std::size_t size);
  void Flush();

  ByteSink& sink_;
  std::string buffer_;  // Its size is the room; buffer_[0, used_) is gathered.
  std::size_t used_ = 0;
  bool failed_ = false;
};

}  // namespace tolvex

#endif  // TOLVEX_REPORT_REPORT_OUTPUT_H_
