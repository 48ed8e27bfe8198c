#ifndef TOLVEX_STATS_AREA_BATCH_H_
#define TOLVEX_STATS_AREA_BATCH_H_

// AreaBatch adds up the lines of an area block, each looked up a little
// late: while the next lines are read, the index slot of a line's name and
// then its record are fetched into the cache, which hides their latency in
// a large table. Look-ups happen in the order of the lines, so the tables
// come out exactly as with look-ups on the spot.

#include <cstdint>
#include <string_view>

#include "base/text_limit.h"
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
  void Add(std::string_view name, const AreaCounts& counts);

  /// Adds everything still waiting: at the end of a block.
  void Flush();

 private:
  // Lines in flight: the newest has its index slot on the way into the
  // cache, the one before its record, the oldest is added up.
  static constexpr int kDepth = 3;

  struct Pending {
    AreaCounts counts;
    std::uint64_t hash;
    std::size_t size;
    char name[kMaxText + 8];  // The hash reads a word past the name.
  };

  void AddOldest();

  Statistics& stats_;
  Pending pending_[kDepth] = {};
  int oldest_ = 0;
  int waiting_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_AREA_BATCH_H_
