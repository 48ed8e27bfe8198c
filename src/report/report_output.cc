#include "report/report_output.h"

namespace tolvex {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

void ReportOutput::Line(std::string_view text) {
  if (failed_) return;
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushSize) Flush();
}

void ReportOutput::EndLine() {
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushSize) Flush();
}

void ReportOutput::Text(std::string_view text) {
  if (failed_) return;
  buffer_.append(text);
  if (buffer_.size() >= kFlushSize) Flush();
}

void ReportOutput::Flush() {
  if (!failed_ && !buffer_.empty() && !sink_.Write(buffer_)) failed_ = true;
  buffer_.clear();
}

bool ReportOutput::Finish() {
  Flush();
  return !failed_;
}

}  // namespace tolvex
