#include "scan/parted_scan.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "input/file_range.h"
#include "input/line_reader.h"
#include "scan/part_start.h"
#include "scan/scanner.h"

namespace tolvex {
namespace {

// What the scan of one part left.
struct PartResult {
  std::unique_ptr<Statistics> stats;  // None for an empty part.
  std::vector<Scanner::SpeedRecord> speed_records;
  std::int64_t lines = 0;
  bool stopped = false;  // At the first line after the period.
  bool ended = false;    // At 0x1A, or at the end of the file read to its end.
  bool failed = false;
};

// Adds the totals of the text after the one `sum` covers.
void AddTotals(Totals& sum, const Totals& later,
               const std::vector<Scanner::SpeedRecord>& speed_records) {
  AddTo(sum.tossed, later.tossed);
  AddTo(sum.sent, later.sent);
  AddTo(sum.dupes, later.dupes);
  AddTo(sum.bad, later.bad);
  AddTo(sum.personal, later.personal);
  AddTo(sum.exported, later.exported);
  AddTo(sum.netmail, later.netmail);
  AddTo(sum.areafix, later.areafix);
  AddTo(sum.tossed_kb, later.tossed_kb);
  AddTo(sum.toss_time, later.toss_time);
  if (sum.first_stamp == 0) sum.first_stamp = later.first_stamp;
  if (later.last_stamp != 0) sum.last_stamp = later.last_stamp;
  // The message speed counts from the summary with the top Kb speed so far;
  // a summary that passed every one before it in its part is the only kind
  // that can pass every one before it in the log.
  for (const Scanner::SpeedRecord& record : speed_records) {
    if (record.kb_per_sec > sum.max_kb_per_sec) {
      sum.max_kb_per_sec = record.kb_per_sec;
      sum.max_msgs_per_sec = std::max(sum.max_msgs_per_sec, record.msgs_per_sec);
    }
  }
}

class PartedScan {
 public:
  PartedScan(ReadFile& log, const Settings& settings, const MaskLists& masks,
             const PartedScanTuning& tuning)
      : log_(log),
        settings_(settings),
        masks_(masks),
        tuning_(tuning),
        size_(log.Size()),
        part_bytes_(std::max<std::size_t>(tuning.part_bytes, 1)),
        parts_(static_cast<std::size_t>(std::max<std::uint64_t>(
            (size_ + part_bytes_ - 1) / part_bytes_, 1))),
        start_found_(new std::once_flag[parts_ + 1]),
        starts_(new std::uint64_t[parts_ + 1]),
        results_(parts_),
        end_part_(parts_),
        window_(2 * static_cast<std::size_t>(std::max(tuning.threads, 1))) {}

  PartedScanResult Run(Statistics& stats) {
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(tuning_.threads, 1); ++i) workers.emplace_back([this] { Work(); });
    PartedScanResult result;
    for (std::size_t i = 0;; ++i) {
      std::unique_ptr<PartResult> part;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (i >= end_part_) break;
        ready_.wait(lock, [&] { return results_[i] != nullptr; });
        part = std::move(results_[i]);
        merged_ = i + 1;
      }
      more_.notify_all();
      if (part->stats) {
        AddTotals(stats.totals(), part->stats->totals(), part->speed_records);
        stats.AddTablesOf(*part->stats);
        // A part's area lines take a few MiB: their room goes to the next
        // part, and is not given back to the system and faulted in anew.
        std::lock_guard<std::mutex> lock(mutex_);
        spare_area_lines_.push_back(part->stats->TakeAreaLines());
      }
      result.lines += part->lines;
      result.failed = part->failed;
      if (part->stopped || part->ended || part->failed) {
        std::lock_guard<std::mutex> lock(mutex_);
        end_part_ = i + 1;
      }
    }
    more_.notify_all();
    for (std::thread& worker : workers) worker.join();
    return result;
  }

 private:
  // The place part i begins, found once, by whichever thread asks first.
  std::uint64_t Start(std::size_t i) {
    std::call_once(start_found_[i], [&] {
      starts_[i] = i == parts_ ? size_ : PartStart(log_, size_, i * part_bytes_);
    });
    return starts_[i];
  }

  void Work() {
    FileRange range(log_);
    LineReader reader(range, tuning_.block_bytes);
    for (;;) {
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Parts run at most a few ahead of the adding up, which holds
        // their statistics until their turn.
        more_.wait(lock, [&] { return next_ >= end_part_ || next_ < merged_ + window_; });
        if (next_ >= end_part_) return;
        i = next_++;
      }
      std::unique_ptr<PartResult> part = ScanPart(i, range, reader);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        results_[i] = std::move(part);
      }
      ready_.notify_all();
    }
  }

  std::unique_ptr<PartResult> ScanPart(std::size_t i, FileRange& range, LineReader& reader) {
    auto part = std::make_unique<PartResult>();
    const std::uint64_t begin = Start(i);
    std::uint64_t end = Start(i + 1);
    if (begin == kNoPartStart) return part;  // The part before reads on to the end.
    if (end == kNoPartStart) {
      // Where the next part would begin could not be read: this one reads
      // on to the end of the file, and meets the failure itself.
      end = size_;
    }
    if (begin >= end) return part;
    range.Reset(begin, end);
    reader.Restart();
    part->stats = std::make_unique<Statistics>(settings_.areas_sort, Statistics::Order::kArrival);
    if (settings_.areas_sort != AreasSortMode::kName) {
      std::vector<Statistics::AreaLine> storage;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!spare_area_lines_.empty()) {
          storage = std::move(spare_area_lines_.back());
          spare_area_lines_.pop_back();
        }
      }
      part->stats->KeepAreaLines(std::move(storage));
    }
    Scanner scanner(settings_, masks_, *part->stats);
    part->lines = scanner.Scan(reader);
    part->stopped = scanner.Stopped();
    if (!part->stopped) {
      part->failed = reader.Failed();
      part->ended = reader.EndedAtMark() || end == size_;
    }
    part->speed_records = scanner.speed_records();
    return part;
  }

  ReadFile& log_;
  const Settings& settings_;
  const MaskLists& masks_;
  const PartedScanTuning tuning_;
  const std::uint64_t size_;
  const std::uint64_t part_bytes_;
  const std::size_t parts_;
  std::unique_ptr<std::once_flag[]> start_found_;
  std::unique_ptr<std::uint64_t[]> starts_;

  std::mutex mutex_;
  std::condition_variable ready_;  // A part's result came.
  std::condition_variable more_;   // A part was added up, or the end moved.
  std::vector<std::unique_ptr<PartResult>> results_;
  std::vector<std::vector<Statistics::AreaLine>> spare_area_lines_;
  std::size_t next_ = 0;      // The next part to scan.
  std::size_t merged_ = 0;    // Parts added up.
  std::size_t end_part_;      // Parts past it are not wanted.
  const std::size_t window_;  // Parts scanned ahead of the adding up at most.
};

}  // namespace

PartedScanResult ScanInParts(ReadFile& log, const Settings& settings, const MaskLists& masks,
                             Statistics& stats, const PartedScanTuning& tuning) {
  PartedScan scan(log, settings, masks, tuning);
  return scan.Run(stats);
}

}  // namespace tolvex
