#include "input/read_ahead.h"

#include <system_error>

namespace tolvex {

ReadAheadReader::ReadAheadReader(ByteSource& source, std::size_t buffer_size)
    : LineReader(source, buffer_size) {}

ReadAheadReader::~ReadAheadReader() { Stop(); }

void ReadAheadReader::Start() {
  tried_start_ = true;
  thread_marker_ = marker();
  reader_marker_ = marker();
  const bool with_marks = static_cast<bool>(marker());
  slots_.resize(kBlocksAhead);
  for (Slot& slot : slots_) {
    slot.block = filler().NewBlock(with_marks);
    free_.push_back(&slot);
  }
  try {
    thread_ = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    // No thread to be had: the blocks are filled in this one.
    slots_.clear();
    free_.clear();
  }
}

void ReadAheadReader::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

ReadAheadReader::Slot* ReadAheadReader::SlotOf(Block* block) {
  for (Slot& slot : slots_) {
    if (slot.block.get() == block) return &slot;
  }
  return nullptr;
}

Block* ReadAheadReader::Exchange(Block* used) {
  if (!tried_start_) Start();
  if (!thread_.joinable()) return LineReader::Exchange(used);
  std::unique_lock<std::mutex> lock(mutex_);
  if (Slot* slot = used != nullptr ? SlotOf(used) : nullptr) {
    free_.push_back(slot);
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !ready_.empty(); });
  Slot* next = ready_.front();
  ready_.pop_front();
  if (next->marking == Marking::kUnmarked) {
    // Out of ready_, the reading thread no longer sees it. The side is left
    // empty: what a marker would work out there for the reader, the reader
    // works out itself as it reads the lines, at no more cost, whereas the
    // reading thread does it on bytes still in its own cache.
    lock.unlock();
    MarkLines(*next->block, reader_marker_, false);
    next->marking = Marking::kMarked;
  } else {
    changed_.wait(lock, [next] { return next->marking == Marking::kMarked; });
  }
  return next->block.get();
}

ReadAheadReader::Slot* ReadAheadReader::Unmarked() const {
  for (auto it = ready_.rbegin(); it != ready_.rend(); ++it) {
    if ((*it)->marking == Marking::kUnmarked) return *it;
  }
  return nullptr;
}

void ReadAheadReader::Loop() {
  bool filled_last = false;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(
        lock, [&] { return stop_ || (!filled_last && !free_.empty()) || Unmarked() != nullptr; });
    if (stop_) return;
    if (!filled_last && !free_.empty()) {
      Slot* slot = free_.back();
      free_.pop_back();
      lock.unlock();
      filler().Fill(*slot->block);
      lock.lock();
      slot->marking = thread_marker_ ? Marking::kUnmarked : Marking::kMarked;
      ready_.push_back(slot);
      filled_last = slot->block->last;
    } else {
      Slot* slot = Unmarked();
      slot->marking = Marking::kMarking;
      lock.unlock();
      MarkLines(*slot->block, thread_marker_);
      lock.lock();
      slot->marking = Marking::kMarked;
    }
    changed_.notify_all();
    if (filled_last && Unmarked() == nullptr) return;
  }
}

}  // namespace tolvex
