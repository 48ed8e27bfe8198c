#include "input/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tolvex {

ReadAheadSource::ReadAheadSource(ByteSource& source, std::size_t chunk_bytes)
    : source_(source), chunk_bytes_(std::max<std::size_t>(chunk_bytes, 1)) {}

ReadAheadSource::~ReadAheadSource() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAheadSource::Loop() {
  for (int filling = 0;; filling ^= 1) {
    Chunk& chunk = chunks_[filling];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !chunk.full; });
      if (stop_) return;
    }
    // Not full: the reader leaves it alone.
    // One read a chunk, as the reader would read: a set gives the bytes of
    // one file at a read, and which file the reader's bytes end in counts.
    const std::int64_t n = source_.Read(chunk.bytes.get(), chunk_bytes_);
    chunk.size = n > 0 ? static_cast<std::size_t>(n) : 0;
    chunk.taken = 0;
    chunk.last = n > 0 ? 1 : n;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunk.full = true;
    }
    changed_.notify_all();
    if (chunk.last <= 0) return;  // The end, or a failure: nothing follows.
  }
}

std::int64_t ReadAheadSource::Read(char* buffer, std::size_t size) {
  if (!started_) {
    started_ = true;
    for (Chunk& chunk : chunks_) chunk.bytes = std::make_unique<char[]>(chunk_bytes_);
    try {
      thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
      direct_ = true;
    }
  }
  if (direct_) return source_.Read(buffer, size);
  Chunk& chunk = chunks_[reading_];
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return chunk.full; });
  }
  if (chunk.taken == chunk.size) return chunk.last;  // The end or the failure, for good.
  const std::size_t n = std::min(size, chunk.size - chunk.taken);
  std::memcpy(buffer, chunk.bytes.get() + chunk.taken, n);
  chunk.taken += n;
  if (chunk.taken == chunk.size && chunk.last > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      chunk.full = false;
    }
    changed_.notify_all();
    reading_ ^= 1;
  }
  return static_cast<std::int64_t>(n);
}

}  // namespace tolvex
