#ifndef TOLVEX_INPUT_READ_AHEAD_H_
#define TOLVEX_INPUT_READ_AHEAD_H_

// ReadAheadReader: a LineReader whose blocks are read and split by a second
// thread while the lines of the block before are handed out, for regular
// files, whose reads never wait for a writer.
//
// OWNERSHIP OF A BLOCK
// The reader owns a fixed ring of blocks. Each is at any moment in one of
// three places, moved only under the ring's lock:
//   free   to be filled; only the reading thread takes it from there, and
//          fills it without the lock (no one else can see it);
//   ready  filled, waiting to be handed out in the order of the text; its
//          marking state says who may mark it: kUnmarked blocks may be taken
//          by either thread, which sets kMarking (the reading thread) or
//          takes it out of `ready` (the reader) before marking it without
//          the lock; a kMarking block is left alone until it is kMarked;
//   in use the one block whose lines are being handed out; only the reader
//          touches it, until it gives it back as free.
// Marking falls to whichever thread comes to a block first: the reading
// thread when it has no block to fill (the newest first), the reader when it
// takes one unmarked. Each thread marks with its own copy of the marker, so
// a marker's own state is never shared.
//
// The thread starts at the first read and is stopped and joined when the
// reader goes, also in the middle of the text (a scan that stops at the end
// of its period). Without a thread to be had the reader reads in the calling
// thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input/line_reader.h"

namespace tolvex {

class ReadAheadReader : public LineReader {
 public:
  /// Blocks ready ahead of the one in use, at most.
  static constexpr std::size_t kBlocksAhead = 3;

  explicit ReadAheadReader(ByteSource& source, std::size_t buffer_size = kDefaultBufferSize);
  ~ReadAheadReader() override;

 protected:
  Block* Exchange(Block* used) override;

 private:
  enum class Marking { kUnmarked, kMarking, kMarked };
  struct Slot {
    std::unique_ptr<Block> block;
    Marking marking = Marking::kMarked;
  };

  void Start();
  void Stop();
  void Loop();
  Slot* Unmarked() const;  // The newest ready slot still unmarked, or null.
  Slot* SlotOf(Block* block);

  bool tried_start_ = false;
  std::vector<Slot> slots_;
  LineMarker thread_marker_;  // The reading thread's copy.
  LineMarker reader_marker_;  // The reader's copy.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slot*> free_;   // Under mutex_.
  std::deque<Slot*> ready_;  // Under mutex_, in the order of the text.
  bool stop_ = false;        // Under mutex_.
  std::thread thread_;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_READ_AHEAD_H_
