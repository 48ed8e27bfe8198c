#ifndef TOLVEX_SCAN_SCANNER_H_
#define TOLVEX_SCAN_SCANNER_H_

// Scanner: one pass over the tosser log, adding up the statistics lines of
// the period into the statistics. It reads lines from a line reader and
// knows nothing of files or of the report.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "base/settings.h"
#include "base/text_limit.h"
#include "input/line_reader.h"
#include "scan/area_line.h"
#include "stats/link_batch.h"
#include "stats/look_ahead_queue.h"
#include "stats/name_index.h"
#include "stats/statistics.h"
#include "text/short_words.h"

namespace tolvex {

class Scanner {
 public:
  /// Counts the lines stamped after settings.period_start, up to the first
  /// line after settings.period_end; the masks decide which exports count.
  Scanner(const Settings& settings, const MaskLists& masks, Statistics& stats);
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  /// Reads the log once from its start (a reader no line was read from yet)
  /// and gives the number of lines counted. A scanner may scan one text
  /// after another, each added into the statistics as if alone; what it
  /// remembers of exported areas' verdicts stays.
  std::int64_t Scan(LineReader& reader);

  /// Whether the scan ended at the first line after the period.
  bool Stopped() const { return stopped_; }

  /// A summary whose Kb speed passed every one before it in the scan.
  struct SpeedRecord {
    std::int32_t kb_per_sec;
    std::int32_t msgs_per_sec;
  };
  /// Those summaries in order: what the top speeds of a scan of text before
  /// this one and this one together would be made of.
  const std::vector<SpeedRecord>& speed_records() const { return speed_records_; }

 private:
  // What the area filter said of an exported area.
  struct ExportVerdict {
    std::string name;
    bool passes;
  };

  // The next dated line, counted and cut by the year of the line that began
  // the block; at the end of the log the empty line, counted too. Undated
  // and empty lines on the way are passed by uncounted: a stray line inside
  // a block or a summary is none of its lines. `before_next_block` runs
  // each time the reader is about to leave its block, while the views into
  // it still hold.
  template <typename BeforeNextBlock>
  std::string_view Further(BeforeNextBlock before_next_block);
  std::string_view Further();

  // Hands each line of a block (those that begin with a blank) to `handle`;
  // gives the line that ended the block.
  template <typename Handler>
  std::string_view Block(Handler handle);

  std::string_view AreaBlock();
  void LinkLine(std::string_view line);
  std::string_view Summary(std::string_view head);
  void ExportLine(std::string_view line);

  // A log of many areas makes the verdicts on exported areas too many for
  // the near caches. Each exported name waits a few export lines for its
  // verdict, as a copy of its own, while its index slot, its verdict and
  // its name are fetched into the cache, as the lines of an area block do;
  // the names still waiting are settled at the end of the scan.
  struct PendingExport {
    std::string_view name;  // In export_copies_.
    std::uint64_t hash;
    PackedDate date;  // Of the export line.
  };
  void QueueExport(std::string_view name, PackedDate date);
  void SettleOldestExport();
  void SettleExports() {
    while (!exports_.empty()) SettleOldestExport();
  }

  using LinkWords = PaddedShortWords<' ', ',', '/'>;

  const Settings& settings_;
  const MaskLists& masks_;
  // The vectorised readers of the level in force, picked once.
  const AreaLineReader read_area_line_ = PaddedAreaLineReader();
  const LinkWords::Fn link_words_ = LinkWords::Pick();
  Statistics& stats_;
  Totals& totals_;
  LineReader* reader_ = nullptr;  // The log of the scan in progress.
  LinkBatch links_{stats_};       // Flushed at the end of the scan.
  std::int64_t count_ = 0;
  bool stopped_ = false;
  std::vector<SpeedRecord> speed_records_;
  std::size_t width_ = 20;                     // Of the prefix of the line that began the block.
  PackedDateTime line_stamp_ = 0;              // Of the line that began the block.
  std::deque<ExportVerdict> export_verdicts_;  // Where they stay while indexed.
  NameIndex<ExportVerdict> export_index_;
  // Export lines follow each other quickly: each fetch is given a few
  // lines' time.
  using ExportQueue = LookAheadQueue<NameIndex<ExportVerdict>, PendingExport, /*kSlotAhead=*/6,
                                     /*kRecordAhead=*/4, /*kKeyAhead=*/2>;
  ExportQueue exports_{export_index_};
  char export_copies_[ExportQueue::kRing][kMaxText];  // Their names, by their places.
};

}  // namespace tolvex

#endif  // TOLVEX_SCAN_SCANNER_H_
