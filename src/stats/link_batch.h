#ifndef TOLVEX_STATS_LINK_BATCH_H_
#define TOLVEX_STATS_LINK_BATCH_H_

// LinkBatch adds up link lines, each looked up a little late: while the next
// link lines are read, the index slot of a line's address and then its
// record are fetched into the cache. Link lines are few and far between, so
// the lines in flight wait across blocks; they hold their own copies of what
// they add, and everything is added once the batch is flushed or goes.

#include <cstdint>

#include "base/link_address.h"
#include "stats/statistics.h"

namespace tolvex {

class LinkBatch {
 public:
  explicit LinkBatch(Statistics& stats) : stats_(stats) {}
  LinkBatch(const LinkBatch&) = delete;
  LinkBatch& operator=(const LinkBatch&) = delete;
  ~LinkBatch() { Flush(); }

  /// Adds the bytes to the link of `address`, now or a little later.
  void Add(const LinkAddress& address, std::int32_t bytes_in, std::int32_t bytes_out) {
    const std::uint64_t hash = Statistics::AddressKeys::Hash(address);
    pending_[(oldest_ + waiting_) % kRing] = {address, hash, bytes_in, bytes_out};
    stats_.link_index_.PrefetchSlot(hash);
    ++waiting_;
    if (waiting_ > kSlotAhead) {
      stats_.link_index_.PrefetchRecord(
          pending_[(oldest_ + waiting_ - 1 - kSlotAhead) % kRing].hash);
    }
    if (waiting_ == kDepth) AddOldest();
  }

  /// Adds everything still waiting.
  void Flush() {
    while (waiting_ > 0) AddOldest();
  }

 private:
  // Lines from a slot's fetch to its record's, and from a record's fetch to
  // its adding up.
  static constexpr unsigned kSlotAhead = 1;
  static constexpr unsigned kRecordAhead = 1;
  static constexpr unsigned kDepth = kSlotAhead + kRecordAhead + 1;
  static constexpr unsigned kRing = 4;  // A power of two, at least kDepth.
  static_assert(kDepth <= kRing && (kRing & (kRing - 1)) == 0);

  struct Pending {
    LinkAddress address;
    std::uint64_t hash;
    std::int32_t bytes_in;
    std::int32_t bytes_out;
  };

  void AddOldest() {
    const Pending& p = pending_[oldest_];
    LinkStat& link = stats_.FindOrAddLink(p.address, p.hash);
    AddTo(link.bytes_in, p.bytes_in);
    AddTo(link.bytes_out, p.bytes_out);
    oldest_ = (oldest_ + 1) % kRing;
    --waiting_;
  }

  Statistics& stats_;
  Pending pending_[kRing];  // A ring: pending_[oldest_] is the oldest.
  unsigned oldest_ = 0;
  unsigned waiting_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_LINK_BATCH_H_
