#ifndef TOLVEX_STATS_TABLES_H_
#define TOLVEX_STATS_TABLES_H_

// The link and area records and their sorted tables.
//
// A table keeps references to its records in the order its Compare gave at
// the moment each record was inserted, or where its order is a total one
// (areas by name) puts them in that order at once when asked (Sort). Records are
// inserted while their counters are still 0 and only counted up afterwards,
// so in the counter sort modes a table is not simply sorted by its final
// counters: the report builds a second table for that.
//
// An owning table (links, areas) owns its records; a referring table (the
// report's sorted areas) holds references to records another table owns.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/link_address.h"
#include "base/settings.h"
#include "stats/name_index.h"

namespace tolvex {

/// Adds to a counter. Counters are 64-bit sums of 32-bit values read from the
/// log: years of a busy node pass 2^31 bytes, but no log passes 2^63. Should
/// one ever do, the sum wraps around in two's complement instead of being
/// undefined.
inline void AddTo(std::int64_t& total, std::int64_t value) {
  total = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) +
                                    static_cast<std::uint64_t>(value));
}

struct LinkStat {
  explicit LinkStat(const LinkAddress& address)
      : zone(address.zone), net(address.net), node(address.node), point(address.point) {}
  LinkAddress address() const { return {zone, net, node, point}; }

  std::int32_t zone;
  std::int32_t net;
  std::int32_t node;
  std::int32_t point;  // 0 stands for the node itself.
  std::int64_t bytes_in = 0;
  std::int64_t bytes_out = 0;
  bool passes_masks = true;  // Counted in the day series' link sums.
};

struct AreaStat {
  explicit AreaStat(std::string_view area_name) : name(area_name) {
    const NameHead head = NameHead::Of(area_name);
    name_head[0] = head.words[0];
    name_head[1] = head.words[1];
  }
  NameHead head() const { return {name, {name_head[0], name_head[1]}}; }

  std::string name;            // The area tag exactly as the log writes it; may be empty.
  std::uint64_t name_head[2];  // Its first 16 bytes as NameHead has them.
  std::int64_t bytes_in = 0;
  std::int64_t msgs_in = 0;
  std::int64_t msgs_out = 0;
  std::int64_t dupes = 0;
  std::int64_t bad = 0;
  bool passes_masks = true;   // Counted in the day series' area sums.
  std::uint32_t arrival = 0;  // Records made before it in its statistics.
};

/// Records kept in blocks, each allocated for many records: making a record
/// allocates once in many times, and so does freeing them all. A record
/// never moves once made.
template <typename Record>
class RecordBlocks {
 public:
  RecordBlocks() = default;
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;
  ~RecordBlocks() {
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      const std::size_t made = b + 1 == blocks_.size() ? used_ : SizeOf(b);
      std::destroy_n(blocks_[b], made);
      std::allocator<Record>().deallocate(blocks_[b], SizeOf(b));
    }
  }

  /// A new record, made of `args`.
  template <typename... Args>
  Record& Make(Args&&... args) {
    if (blocks_.empty() || used_ == SizeOf(blocks_.size() - 1)) {
      blocks_.push_back(std::allocator<Record>().allocate(SizeOf(blocks_.size())));
      used_ = 0;
    }
    Record* record = std::construct_at(blocks_.back() + used_, std::forward<Args>(args)...);
    ++used_;
    return *record;
  }

  /// Forgets the record made last.
  void DropLast() {
    --used_;
    std::destroy_at(blocks_.back() + used_);
    if (used_ == 0) {
      std::allocator<Record>().deallocate(blocks_.back(), SizeOf(blocks_.size() - 1));
      blocks_.pop_back();
      used_ = blocks_.empty() ? 0 : SizeOf(blocks_.size() - 1);
    }
  }

 private:
  // Blocks grow from 8 records to 1,024: a table of a few records takes
  // little room, one of many allocates once in a thousand records.
  static std::size_t SizeOf(std::size_t block) {
    return block >= 7 ? 1024 : std::size_t{8} << block;
  }

  std::vector<Record*> blocks_;
  std::size_t used_ = 0;  // Records made in the last block.
};

/// The sequence of record references shared by both kinds of table; Derived
/// supplies Compare(a, b), giving -1, 0 or +1.
template <typename Record, typename Derived>
class SortedTable {
 public:
  struct SearchResult {
    bool found = false;
    int index = 0;
  };

  SortedTable() = default;
  SortedTable(const SortedTable&) = delete;
  SortedTable& operator=(const SortedTable&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  Record& At(int index) const { return *items_[static_cast<std::size_t>(index)]; }

  /// Search by halving. The index is where `key` belongs; when an equal
  /// record exists, `found` is set and the index is that of the leftmost
  /// record the halving met.
  SearchResult Search(const Record& key) const {
    SearchResult result;
    int low = 0;
    int high = Count() - 1;
    while (low <= high) {
      const int mid = low + (high - low) / 2;
      const int c = derived().Compare(At(mid), key);
      if (c < 0) {
        low = mid + 1;
      } else {
        high = mid - 1;
        if (c == 0) {
          result.found = true;
          low = mid;
        }
      }
    }
    result.index = low;
    return result;
  }

  /// Places a reference at the index Search gives. A record equal to one
  /// already present is refused (false) and stays with the caller.
  bool Insert(Record& record) {
    const SearchResult at = Search(record);
    if (at.found) return false;
    items_.insert(items_.begin() + at.index, &record);
    return true;
  }

  /// Inserts a record made of `args` that an owning table then owns. Gives
  /// the record, or nullptr (and disposes of it) when an equal record was
  /// present.
  template <typename... Args>
  Record* Make(Args&&... args) {
    Record& record = owned_.Make(std::forward<Args>(args)...);
    if (Insert(record)) return &record;
    owned_.DropLast();
    return nullptr;
  }

  /// Appends a record made of `args` that an owning table then owns, with
  /// no search: for a table whose order nobody reads, and that never holds
  /// equal records.
  template <typename... Args>
  Record* MakeAtEnd(Args&&... args) {
    Record& record = owned_.Make(std::forward<Args>(args)...);
    items_.push_back(&record);
    return &record;
  }

  /// Puts the references in Compare's order at once: for a table whose
  /// Compare is a total order of its records (no two equal), where this is
  /// the order the inserts one by one would give.
  void Sort() {
    std::sort(items_.begin(), items_.end(),
              [this](const Record* a, const Record* b) { return derived().Compare(*a, *b) < 0; });
  }

  template <typename Action>
  void ForEach(Action&& action) const {
    for (Record* record : items_) action(*record);
  }

  /// The first record in index order for which `test` holds, or nullptr.
  template <typename Test>
  Record* FirstMatch(Test&& test) const {
    for (Record* record : items_) {
      if (test(*record)) return record;
    }
    return nullptr;
  }

 private:
  const Derived& derived() const { return static_cast<const Derived&>(*this); }

  std::vector<Record*> items_;  // In table order.
  RecordBlocks<Record> owned_;  // Owning tables only.
};

/// Links in ascending address order: zone, net, node, point.
class LinkTable : public SortedTable<LinkStat, LinkTable> {
 public:
  int Compare(const LinkStat& a, const LinkStat& b) const;
};

/// Areas ordered by the sort mode, read at every comparison. In the counter
/// modes Compare never gives 0: larger values first, values of 0 last, and a
/// record that is not larger goes behind.
class AreaTable : public SortedTable<AreaStat, AreaTable> {
 public:
  explicit AreaTable(const AreasSortMode& sort_mode) : sort_mode_(sort_mode) {}
  int Compare(const AreaStat& a, const AreaStat& b) const;

 private:
  const AreasSortMode& sort_mode_;
};

/// The records of `table`, in the order a fresh table in `mode` would hold
/// them had they been inserted one by one now, in `table`'s order: for the
/// counter modes, by the counter, equal ones in reverse order. Sorted in
/// n log n steps, where n inserts into the middle of a table move n² / 4
/// references.
std::vector<AreaStat*> ResortedAreas(const AreaTable& table, const AreasSortMode& mode);

}  // namespace tolvex

#endif  // TOLVEX_STATS_TABLES_H_
