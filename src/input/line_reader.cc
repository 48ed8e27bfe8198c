#include "input/line_reader.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "input/line_split.h"

namespace tolvex {

LineReader::LineReader(ByteSource& source, std::size_t buffer_size)
    : filler_(source, buffer_size) {}

LineReader::~LineReader() = default;

void LineReader::SetMarker(LineMarker marker) {
  // Blocks already handed out, or being filled in another thread, were not
  // marked with it: a caller's fault, which no test must miss.
  if (started_) {
    std::fputs("LineReader: SetMarker after the first read\n", stderr);
    std::abort();
  }
  marker_ = std::move(marker);
}

void LineReader::Restart() {
  filler_.Restart();
  marker_ = nullptr;
  started_ = false;
  block_ = &start_block_;
  index_ = 0;
  empty_left_ = 0;
  failed_ = false;
}

Block* LineReader::Exchange(Block* /*used*/) {
  if (!own_block_ || (marker_ && !own_block_->marks)) {
    own_block_ = filler_.NewBlock(static_cast<bool>(marker_));
  }
  filler_.Fill(*own_block_);
  MarkLines(*own_block_, marker_, false);
  return own_block_.get();
}

bool LineReader::AtEndSlow() {
  while (index_ >= block_->count) {
    if (started_ && block_->last) {
      failed_ = block_->failed;
      return true;
    }
    Block* used = started_ ? block_ : nullptr;
    started_ = true;
    block_ = Exchange(used);
    index_ = 0;
  }
  return false;
}

std::string_view LineReader::ReadEmptyLine() {
  const char* const storage = block_->storage.get();
  const char* const row = storage + block_->begins[index_];
  if (empty_left_ == 0) {
    // The first of the entry's lines: how many there are (mostly one).
    empty_left_ = CountEmptyLines(row, storage + block_->begins[index_ + 1]);
  }
  if (--empty_left_ == 0) ++index_;
  return std::string_view(row, 0);
}

std::string_view LineReader::ReadLineSlow() {
  if (AtEnd()) return {};
  return ReadLine();
}

}  // namespace tolvex
