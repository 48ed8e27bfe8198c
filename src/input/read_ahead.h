#ifndef TOLVEX_INPUT_READ_AHEAD_H_
#define TOLVEX_INPUT_READ_AHEAD_H_

// ReadAheadSource: the bytes of another source, read (and so decompressed)
// a chunk ahead by a second thread while the reader works on the chunk
// before, for a compressed log or a set, whose reads never wait for a
// writer.
//
// Two chunks take turns: the thread fills one, a read of the source each,
// while the reader takes its bytes from the other. A failed read reaches the reader after the bytes
// before it, as it would without the thread. The thread starts at the first
// read and is stopped and joined when the source goes, also before its end
// (a scan that stops at the end of its period); the source read from is
// then left where the thread stopped, a chunk or so past what was taken.
// Without a thread to be had, reads go straight to the source.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "base/file_system.h"

namespace tolvex {

class ReadAheadSource : public ByteSource {
 public:
  /// Reads `source`, which the caller keeps, `chunk_bytes` a chunk.
  ReadAheadSource(ByteSource& source, std::size_t chunk_bytes);
  ~ReadAheadSource() override;
  ReadAheadSource(const ReadAheadSource&) = delete;
  ReadAheadSource& operator=(const ReadAheadSource&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) override;

 private:
  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;     // Filled.
    std::size_t taken = 0;    // Given to the reader.
    std::int64_t last = 1;    // What the last read gave: 0 at the end, negative on a failure.
    bool full = false;        // Filled, not yet taken whole (under mutex_).
  };

  void Loop();

  ByteSource& source_;
  const std::size_t chunk_bytes_;
  bool started_ = false;
  bool direct_ = false;  // No thread: reads go to the source.
  Chunk chunks_[2];
  int reading_ = 0;  // The chunk the reader takes from.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;  // Under mutex_.
  std::thread thread_;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_READ_AHEAD_H_
