#ifndef TOLVEX_STATS_LOOK_AHEAD_QUEUE_H_
#define TOLVEX_STATS_LOOK_AHEAD_QUEUE_H_

// LookAheadQueue holds look-ups in a record index back for a few lines, in
// their order: while the next ones are queued, the index slot of each is
// fetched into the cache, then (kSlotAhead items later) the record in that
// slot, then (kRecordAhead items later) the key that record keeps outside
// itself; kKeyAhead items after that the oldest is due. This hides the
// latency of a table too large for the near caches. The fetches are only
// hints: what the caller finds when an item is due is what it would have
// found at once.
//
// Index is a RecordIndex; Item has a `hash` member, the hash of its key.

#include <bit>

namespace tolvex {

template <typename Index, typename Item, unsigned kSlotAhead, unsigned kRecordAhead,
          unsigned kKeyAhead>
class LookAheadQueue {
 public:
  /// Items waiting when the oldest is due.
  static constexpr unsigned kDepth = kSlotAhead + kRecordAhead + kKeyAhead + 1;
  /// Places in the ring: numbers of places run from 0 to kRing - 1.
  static constexpr unsigned kRing = std::bit_ceil(kDepth);

  explicit LookAheadQueue(const Index& index) : index_(index) {}

  bool empty() const { return waiting_ == 0; }

  /// The place the next item will take, which it keeps while it waits: for
  /// data a caller keeps beside the queue.
  unsigned NextPlace() const { return (oldest_ + waiting_) % kRing; }

  /// Queues `item` and asks for the fetches due; true when the oldest item
  /// is due now.
  bool Push(const Item& item) {
    items_[NextPlace()] = item;
    ++waiting_;
    index_.PrefetchSlot(item.hash);
    if (waiting_ > kSlotAhead) index_.PrefetchRecord(Back(1 + kSlotAhead).hash);
    if (kKeyAhead != 0 && waiting_ > kSlotAhead + kRecordAhead) {
      index_.PrefetchKey(Back(1 + kSlotAhead + kRecordAhead).hash);
    }
    return waiting_ == kDepth;
  }

  /// The oldest item; only when not empty.
  const Item& Oldest() const { return items_[oldest_]; }
  void PopOldest() {
    oldest_ = (oldest_ + 1) % kRing;
    --waiting_;
  }

 private:
  // The item `back` items before the next (1: the newest).
  const Item& Back(unsigned back) const { return items_[(oldest_ + waiting_ - back) % kRing]; }

  const Index& index_;
  Item items_[kRing];  // A ring: items_[oldest_] is the oldest.
  unsigned oldest_ = 0;
  unsigned waiting_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_LOOK_AHEAD_QUEUE_H_
