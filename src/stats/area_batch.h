#ifndef TOLVEX_STATS_AREA_BATCH_H_
#define TOLVEX_STATS_AREA_BATCH_H_

// AreaBatch adds up the lines of an area block, each looked up a little
// late: while the next lines are read, the index slot of a line's name and
// then its record are fetched into the cache, which hides their latency in
// a large table. Look-ups happen in the order of the lines, so the tables
// come out exactly as with look-ups on the spot.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text_limit.h"
#include "stats/look_ahead_queue.h"
#include "stats/statistics.h"

namespace tolvex {

/// What one area line holds: messages in, out, dupes, bad, bytes in.
struct AreaCounts {
  std::int32_t msgs_in = 0;
  std::int32_t msgs_out = 0;
  std::int32_t dupes = 0;
  std::int32_t bad = 0;
  std::int32_t bytes_in = 0;
};

class AreaBatch {
 public:
  explicit AreaBatch(Statistics& stats) : stats_(stats) {}
  AreaBatch(const AreaBatch&) = delete;
  AreaBatch& operator=(const AreaBatch&) = delete;
  ~AreaBatch() { Flush(); }

  /// Adds the counts to the area `name` (at most kMaxText bytes), now or a
  /// little later; the name is copied, so its bytes may go at once.
  ///
  /// The caller adds the lines' messages and bytes in to their day itself
  /// (Statistics::AddToDay), summed as it likes, and names the day with
  /// SetDay; the batch takes back those of an area that does not pass the
  /// day masks, once it has found its record.
  void Add(std::string_view name, const AreaCounts& counts) {
    char* copy = copies_[queue_.NextPlace()];
    if (!name.empty()) std::memcpy(copy, name.data(), name.size());
    Push(std::string_view(copy, name.size()), stats_.area_index_.Hash(name), counts);
  }

  /// The same without a copy, for a name whose bytes stay where they are
  /// until the next Flush and after which at least 8 bytes are readable, as
  /// they are after the log reader's lines while it stays in their block.
  void AddInPlace(std::string_view name, const AreaCounts& counts) {
    Push(name, stats_.area_index_.HashPadded(name), counts);
  }

  /// The same, with the name's hash worked out already.
  void AddInPlace(std::string_view name, std::uint64_t hash, const AreaCounts& counts) {
    Push(name, hash, counts);
  }

  /// Adds everything still waiting: at the end of a block.
  void Flush();

  /// The day of the lines added from now on; those still waiting are added
  /// first, on the day before.
  void SetDay(PackedDate date) {
    Flush();
    date_ = date;
  }

 private:
  struct Pending {
    AreaCounts counts;
    std::uint64_t hash;
    std::string_view name;  // Where it stands, or in copies_.
  };
  // Lines in flight: the newest have their index slots on the way into the
  // cache, the older ones their records, then their names (a long one is
  // kept outside its record), and the oldest is added up.
  using Queue = LookAheadQueue<NameIndex<AreaStat>, Pending, /*kSlotAhead=*/2,
                               /*kRecordAhead=*/1, /*kKeyAhead=*/1>;

  // Called for every area line: inline.
  void Push(std::string_view name, std::uint64_t hash, const AreaCounts& counts) {
    if (queue_.Push({counts, hash, name})) AddOldest();
  }

  void AddOldest() {
    const Pending& p = queue_.Oldest();
    AreaStat& area = stats_.FindOrAddArea(p.name, p.hash);
    stats_.Count(area, p.counts.msgs_in, p.counts.msgs_out, p.counts.dupes, p.counts.bad,
                 p.counts.bytes_in);
    if (!area.passes_masks) [[unlikely]] {
      stats_.AddToDay(date_, 0 - static_cast<std::uint64_t>(std::int64_t{p.counts.msgs_in}),
                      0 - static_cast<std::uint64_t>(std::int64_t{p.counts.bytes_in}));
    }
    queue_.PopOldest();
  }

  Statistics& stats_;
  PackedDate date_ = 0;  // Of the lines waiting.
  Queue queue_{stats_.area_index_};
  char copies_[Queue::kRing][kMaxText];  // Names that Add copied, by their place in the queue.
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_AREA_BATCH_H_
