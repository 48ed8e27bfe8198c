/*
 * Gathers text in one buffer, hands it to the sink in blocks, and lets the first failed write
 * silence all later ones.
 */
#include "report/report_output.h"

#include <algorithm>
#include <cstring>

namespace tolvex {
namespace {

// The room made at first: a block and a few lines more.
constexpr std::size_t kFirstRoom = 64 * 1024 + 4096;

}  // namespace

ReportOutput::ReportOutput(ByteSink& sink) : sink_(sink) { buffer_.resize(kFirstRoom); }

void ReportOutput::Grow(std::size_t size) {
  // Doubling alone may not hold one very long text, hence the larger of the two. Growing can move
  // the buffer, so pointers from earlier Room calls become invalid.
  buffer_.resize(std::max(2 * buffer_.size(), used_ + size));
}

void ReportOutput::Line(std::string_view text) {
  if (failed_) return;
  char* const room = Room(text.size() + 2);
  std::memcpy(room, text.data(), text.size());
  room[text.size()] = '\r';
  room[text.size() + 1] = '\n';
  Written(text.size() + 2);
}

void ReportOutput::Text(std::string_view text) {
  if (failed_) return;
  std::memcpy(Room(text.size()), text.data(), text.size());
  Written(text.size());
}

void ReportOutput::Flush() {
  if (!failed_ && used_ != 0 && !sink_.Write(std::string_view(buffer_.data(), used_))) {
    failed_ = true;
  }
  // Emptied after a failure too: callers of Room and Written do not check failed_, and the buffer
  // would otherwise keep growing.
  used_ = 0;
}

bool ReportOutput::Finish() {
  Flush();
  return !failed_;
}

}  // namespace tolvex
