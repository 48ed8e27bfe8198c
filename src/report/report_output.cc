#include "report/report_output.h"

#include <unistd.h>

#include "text/files.h"

namespace tolvex {
namespace {

constexpr std::size_t kFlushSize = 64 * 1024;

}  // namespace

ReportOutput::~ReportOutput() {
  if (fd_ >= 0) ::close(fd_);
}

void ReportOutput::Line(std::string_view text) {
  if (failed_) return;
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushSize) Flush();
}

void ReportOutput::Flush() {
  if (!failed_ && !buffer_.empty()) {
    const bool written = console_ != nullptr ? console_->Write(buffer_) : WriteAll(fd_, buffer_);
    if (!written) failed_ = true;
  }
  buffer_.clear();
}

bool ReportOutput::Finish() {
  Flush();
  if (fd_ >= 0) {
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
  }
  return !failed_;
}

}  // namespace tolvex
