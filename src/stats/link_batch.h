#ifndef TOLVEX_STATS_LINK_BATCH_H_
#define TOLVEX_STATS_LINK_BATCH_H_

// LinkBatch adds up link lines, each looked up a little late: while the next
// link lines are read, the index slot of a line's address and then its
// record are fetched into the cache. Link lines are few and far between, so
// the lines in flight wait across blocks; they hold their own copies of what
// they add, and everything is added once the batch is flushed or goes.

#include <cstdint>

#include "base/link_address.h"
#include "stats/look_ahead_queue.h"
#include "stats/statistics.h"

namespace tolvex {

class LinkBatch {
 public:
  explicit LinkBatch(Statistics& stats) : stats_(stats) {}
  LinkBatch(const LinkBatch&) = delete;
  LinkBatch& operator=(const LinkBatch&) = delete;
  ~LinkBatch() { Flush(); }

  /// Adds the bytes to the link of `address`, and to the day `date` of its
  /// line, now or a little later.
  void Add(const LinkAddress& address, std::int32_t bytes_in, std::int32_t bytes_out,
           PackedDate date = 0) {
    if (queue_.Push(
            {address, stats_.link_index_.keys().Hash(address), bytes_in, bytes_out, date})) {
      AddOldest();
    }
  }

  /// Adds everything still waiting.
  void Flush() {
    while (!queue_.empty()) AddOldest();
  }

 private:
  struct Pending {
    LinkAddress address;
    std::uint64_t hash;
    std::int32_t bytes_in;
    std::int32_t bytes_out;
    PackedDate date;
  };

  void AddOldest() {
    const Pending& p = queue_.Oldest();
    LinkStat& link = stats_.FindOrAddLink(p.address, p.hash);
    AddTo(link.bytes_in, p.bytes_in);
    AddTo(link.bytes_out, p.bytes_out);
    stats_.CountDay(link, p.date, p.bytes_in, p.bytes_out);
    queue_.PopOldest();
  }

  Statistics& stats_;
  // The address is the record's own key: no key to fetch.
  LookAheadQueue<RecordIndex<LinkStat, Statistics::AddressKeys>, Pending, /*kSlotAhead=*/1,
                 /*kRecordAhead=*/1, /*kKeyAhead=*/0>
      queue_{stats_.link_index_};
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_LINK_BATCH_H_
