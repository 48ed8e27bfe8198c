#ifndef TOLVEX_STATS_STATISTICS_H_
#define TOLVEX_STATS_STATISTICS_H_

// Statistics: what the scan of a period adds up and the report writes out.
// The totals of the tosser's summaries, and a record per link and per area
// in its table. Records are found by address or name through indexes beside
// the tables, which never change the tables' orders.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "base/link_address.h"
#include "base/settings.h"
#include "stats/day_series.h"
#include "stats/keyed_hash.h"
#include "stats/name_index.h"
#include "stats/record_index.h"
#include "stats/tables.h"

namespace tolvex {

/// What one area line holds: messages in, out, dupes, bad, bytes in.
struct AreaCounts {
  std::int32_t msgs_in = 0;
  std::int32_t msgs_out = 0;
  std::int32_t dupes = 0;
  std::int32_t bad = 0;
  std::int32_t bytes_in = 0;
};

/// Sums over the period, 64-bit; the two maxima are values of single lines.
struct Totals {
  std::int64_t tossed = 0;
  std::int64_t sent = 0;
  std::int64_t dupes = 0;
  std::int64_t bad = 0;
  std::int64_t personal = 0;
  std::int64_t exported = 0;
  std::int64_t netmail = 0;
  std::int64_t areafix = 0;
  std::int64_t tossed_kb = 0;
  std::int64_t toss_time = 0;  // Hundredths of a second.
  std::int32_t max_msgs_per_sec = 0;
  std::int32_t max_kb_per_sec = 0;
  PackedDateTime first_stamp = 0;  // First log line inside the period.
  PackedDateTime last_stamp = 0;   // Last line of the period the scan examined.
};

/// How the area index keys its records: by name, hashed under a key drawn
/// afresh (see keyed_hash.h); the head of the name settles most matches,
/// without a call or a loop.
struct AreaKeys {
  using Key = NameHead;
  AreaKeys() : hasher(DrawHashKey()) {}
  std::uint64_t HashOfRecord(const AreaStat& area) const { return hasher.Hash(area.head()); }
  static bool Matches(const AreaStat& area, const NameHead& head) {
    const std::size_t n = head.name.size();
    return area.name.size() == n &&
           ((area.name_head[0] ^ head.words[0]) | (area.name_head[1] ^ head.words[1])) == 0 &&
           (n <= 16 || std::memcmp(area.name.data() + 16, head.name.data() + 16, n - 16) == 0);
  }
  NameHasher hasher;
};

class Statistics {
 public:
  /// How the tables list their records: in their orders (by address, and
  /// by `sort_mode` for the areas), or as they came, for statistics that are
  /// only added into others (see AddTablesOf), which spares a sorted insert
  /// per record.
  enum class Order { kSorted, kArrival };

  /// Empty tables; the areas are kept in `sort_mode`.
  explicit Statistics(AreasSortMode sort_mode, Order order = Order::kSorted);
  Statistics(const Statistics&) = delete;
  Statistics& operator=(const Statistics&) = delete;

  Totals& totals() { return totals_; }
  const Totals& totals() const { return totals_; }
  const LinkTable& links() const { return links_; }
  /// The areas in their order; in name order they are put in order here,
  /// once after records were added, not as each comes.
  const AreaTable& areas() const {
    if (!areas_in_order_) {
      areas_.Sort();
      areas_in_order_ = true;
    }
    return areas_;
  }
  DaySeries& days() { return days_; }
  const DaySeries& days() const { return days_; }

  /// The masks that decide, once a record, whether a link's or an area's
  /// lines count in the day series (see passes_masks); without them every
  /// one does. Set before the first record is made.
  void SetDayMasks(const MaskLists& masks) { day_masks_ = &masks; }

  /// Adds an area line of the day `date`: its counts to the record of
  /// `name`, made when new, and its messages and bytes in to the day when
  /// the area passes the day masks. The name, empty or not, lies in a
  /// buffer with at least 16 readable bytes after it, as in the line buffer.
  void AddAreaLine(std::string_view name, const AreaCounts& counts, PackedDate date) {
    const NameHead head = NameHead::OfPadded(name);
    AddAreaLine(head, area_hasher().Hash(head), counts, date);
  }
  /// The same for a name's head and its hash under area_hasher().
  __attribute__((always_inline)) void AddAreaLine(const NameHead& head, std::uint64_t hash,
                                                  const AreaCounts& counts, PackedDate date) {
    AreaStat& area = FindOrAddArea(head, hash);
    if (keep_line_sums_) {
      std::uint32_t& stretch = stretch_of_[area.arrival];
      if (stretch != stretch_) MoveOn(area, stretch);
    }
    AddTo(area.msgs_in, counts.msgs_in);
    AddTo(area.msgs_out, counts.msgs_out);
    AddTo(area.dupes, counts.dupes);
    AddTo(area.bad, counts.bad);
    AddTo(area.bytes_in, counts.bytes_in);
    if (!area.passes_masks) return;
    DayTotals& day = days_.At(date);
    AddTo(day.area_msgs_in, counts.msgs_in);
    AddTo(day.area_bytes_in, counts.bytes_in);
  }

  /// Adds a link line of the day `date`: its bytes to the record of
  /// `address`, made when new, and to the day when the link passes the day
  /// masks.
  void AddLinkLine(const LinkAddress& address, std::int32_t bytes_in, std::int32_t bytes_out,
                   PackedDate date) {
    LinkStat& link = FindOrAddLink(address);
    AddTo(link.bytes_in, bytes_in);
    AddTo(link.bytes_out, bytes_out);
    if (!link.passes_masks) return;
    DayTotals& day = days_.At(date);
    AddTo(day.link_bytes_in, bytes_in);
    AddTo(day.link_bytes_out, bytes_out);
  }

  /// The record of the area `name`, which lies as AddAreaLine's does, or
  /// nullptr when there is none.
  const AreaStat* FindArea(std::string_view name) const {
    const NameHead head = NameHead::OfPadded(name);
    return area_index_.Find(head, area_hasher().Hash(head));
  }

  /// The record of an address or name, created and inserted when new.
  LinkStat& FindOrAddLink(const LinkAddress& address);
  AreaStat& FindOrAddArea(std::string_view name);

  /// Tells statistics of a text whether an area may be new to those they
  /// will be added into (see KeepAreaLineSums); asked from the thread that
  /// scans the text.
  class AreaLookout {
   public:
    virtual ~AreaLookout() = default;
    /// False only for an area the others hold already.
    virtual bool MayBeNew(std::string_view name) const = 0;
  };

  /// From now on, these keep what a counter order needs to add them into
  /// others as one scan would: in a counter sort mode an area that is new
  /// there takes its place by the counters of the others when it comes. An
  /// area that may be new there (every new one, without a `lookout`) begins
  /// a stretch of lines; inside a stretch nobody takes a place, so its lines
  /// need only be added up by area. The records' counters that the order
  /// reads hold the lines of the stretch that last touched each; the sums of
  /// earlier stretches are kept aside. For statistics that list their
  /// records as they came.
  void KeepAreaLineSums(const AreaLookout* lookout = nullptr);

  /// Whether these hold a record of `name`, which may lie anywhere.
  bool HoldsArea(std::string_view name) const {
    const NameHead head = NameHead::Of(name);
    return area_index_.Find(head, area_hasher().Hash(head)) != nullptr;
  }

  /// Where the records of other statistics, listed in arrival order, stand
  /// in these: filled by AddTablesOf as it goes, so that statistics used
  /// again and again (see TakeCounts) are looked up here once a record.
  struct RecordMap {
    std::vector<LinkStat*> links;
    std::vector<AreaStat*> areas;
  };

  /// A sum a counter order set aside (see KeepAreaLineSums): of the stretch
  /// it names, and of the first counter the order reads.
  struct StretchSum {
    std::uint32_t area;  // The record's arrival.
    std::uint32_t stretch;
    std::int64_t sum;
  };

  /// What one text added to statistics that list their records as they
  /// came, taken out of them (see TakeCounts): the counters by arrival, the
  /// records first listed in it, and what a counter order kept. They are
  /// added into others while the statistics they came from take the next
  /// text, so that a thread's records are made once, not once for each text
  /// that waits.
  struct TextCounts {
    struct LinkSums {
      std::int64_t bytes_in;
      std::int64_t bytes_out;
    };
    // Messages in, messages out, bytes in (the counters an order reads, as
    // OrderCounters numbers them), dupes, bad.
    struct AreaSums {
      std::int64_t counters[5];
    };
    Totals totals;
    DaySeries days;
    std::vector<LinkSums> links;  // By arrival.
    std::vector<AreaSums> areas;  // By arrival.
    // The records listed after those of the texts taken before, in arrival
    // order: they end the lists above.
    std::vector<const LinkStat*> new_links;
    std::vector<const AreaStat*> new_areas;
    // As the statistics kept them (see the members of the same names).
    std::vector<StretchSum> set_aside;
    std::vector<std::int64_t> second_set_aside;
    std::vector<std::uint32_t> stretch_begins;
    std::vector<std::uint32_t> stretch_of;
    std::uint32_t text_stretch = 1;
    std::uint32_t stretch = 1;
  };

  /// Moves what these added since the last take (their totals, days,
  /// counters and kept sums) into `counts` and sets them to 0, keeping the
  /// records, their order and their index: for statistics listed in arrival
  /// order that take one text after another. The records stay where they
  /// are, and their names and addresses never change, so that `counts` may
  /// be read while these take on lines.
  void TakeCounts(TextCounts& counts);

  /// Adds the links and areas of `later`, what was taken from statistics of
  /// the log's text that follows the text these cover: the tables come out
  /// as one scan of both texts would leave them. `map` says where the
  /// records listed in the texts taken before stand here; every one of
  /// those texts was added here with it, in their order. In a counter sort
  /// mode the statistics taken from must have kept their area line sums.
  /// The totals and days are the caller's.
  void AddTablesOf(const TextCounts& later, RecordMap& map);

  /// How the area index hashes names: under a key these statistics drew
  /// when they were made.
  const NameHasher& area_hasher() const { return area_index_.keys().hasher; }

 private:
  // Links by address, in the same kind of index as the areas by name.
  class AddressKeys {
   public:
    using Key = LinkAddress;
    AddressKeys() : key_(DrawHashKey()) {}
    std::uint64_t Hash(const LinkAddress& address) const;
    std::uint64_t HashOfRecord(const LinkStat& link) const { return Hash(link.address()); }
    static bool Matches(const LinkStat& link, const LinkAddress& address) {
      return link.address() == address;
    }

   private:
    HashKey key_;
  };

  // Called for every area line: the look-up inline, the adding of a new
  // area not.
  AreaStat& FindOrAddArea(const NameHead& head, std::uint64_t hash) {
    if (AreaStat* found = area_index_.Find(head, hash)) return *found;
    return AddArea(head.name, hash);
  }
  AreaStat& AddArea(std::string_view name, std::uint64_t hash);
  LinkStat& FindOrAddLink(const LinkAddress& address, std::uint64_t hash);

  // Makes a record in its table, in the table's order or at its end.
  template <typename Table, typename Key>
  auto Place(Table& table, const Key& key) {
    return order_ == Order::kSorted ? table.Make(key) : table.MakeAtEnd(key);
  }

  // Puts an area its first line of this stretch touches into it: what it
  // holds of an earlier stretch of this text goes aside.
  void MoveOn(AreaStat& area, std::uint32_t& stretch);

  AreasSortMode sort_mode_;  // The areas table reads it at every comparison.
  Order order_;
  Totals totals_;
  DaySeries days_;
  const MaskLists* day_masks_ = nullptr;
  LinkTable links_;
  // In name order a new area goes to the end, and the table is sorted when
  // it is read (a sorted insert each would move n² / 4 references); in a
  // counter order its place depends on the counters when it comes.
  mutable AreaTable areas_;
  mutable bool areas_in_order_ = true;
  RecordIndex<AreaStat, AreaKeys> area_index_;
  RecordIndex<LinkStat, AddressKeys> link_index_;
  // What a counter order keeps: stretches are numbered on from text to
  // text, those of this text from text_stretch_; stretch_of_, by arrival,
  // holds the stretch each area was last touched in. The sum of a second
  // counter the order reads stands in second_set_aside_, at the index of
  // the first one's in set_aside_.
  bool keep_line_sums_ = false;
  const AreaLookout* lookout_ = nullptr;
  std::uint32_t counters_[2] = {0, 0};  // The counters the order reads,
  int counter_count_ = 0;               // one or two.
  std::vector<StretchSum> set_aside_;
  std::vector<std::int64_t> second_set_aside_;
  // The arrival of the area that began each stretch after this text's first.
  std::vector<std::uint32_t> stretch_begins_;
  std::vector<std::uint32_t> stretch_of_;
  std::uint32_t stretch_ = 1;
  std::uint32_t text_stretch_ = 1;
  // Records listed in the texts taken before (see TakeCounts).
  int links_taken_ = 0;
  int areas_taken_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_STATISTICS_H_
