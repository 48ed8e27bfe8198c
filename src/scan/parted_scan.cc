#include "scan/parted_scan.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "input/file_range.h"
#include "input/line_buffer.h"
#include "scan/part_start.h"
#include "scan/scanner.h"

namespace tolvex {
namespace {

// Records in a thread's statistics from which on it keeps no second set
// of counts.
constexpr int kManyRecords = 16384;

// The statistics a thread scans one part after another into, each part's
// counts taken out when it is done: the records are made once a thread.
struct ThreadStats {
  ThreadStats(const Settings& settings, const MaskLists& masks,
              const Statistics::AreaLookout& log_areas)
      : stats(settings.areas_sort, Statistics::Order::kArrival), scanner(settings, masks, stats) {
    // In a counter order the places of the areas new to the log's
    // statistics depend on when each came.
    if (settings.areas_sort != AreasSortMode::kName) stats.KeepAreaLineSums(&log_areas);
  }
  Statistics stats;
  Scanner scanner;  // Into `stats`, part after part.
  Statistics::RecordMap map;  // Where its records stand in the log's statistics.
};

// The counts of a part, waiting to be added up; a thread has two, so that
// it scans on while the last part waits for its turn.
struct Slot {
  Statistics::TextCounts counts;
  ThreadStats* thread = nullptr;  // Whose part it holds.
  bool busy = false;              // Holds a part not yet added up.
};

// What the scan of one part left.
struct PartResult {
  Slot* slot = nullptr;  // None for an empty part.
  // Whether the slot holds the part's counts; else they are in the thread's
  // statistics, which wait for the adding up to take them.
  bool counts_taken = true;
  std::vector<Scanner::SpeedRecord> speed_records;
  std::int64_t lines = 0;
  std::int64_t lines_seen = 0;  // Every line of the part, up to a stop.
  bool stopped = false;         // At the first line after the period:
  PackedDateTime stop_stamp = 0;  // its stamp.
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

// The areas of the log's statistics, looked up by the threads while the
// adding up adds to them.
class LogAreas final : public Statistics::AreaLookout {
 public:
  explicit LogAreas(const Statistics& stats) : stats_(stats) {}
  bool MayBeNew(std::string_view name) const override {
    // While areas are added the answer is yes: a thread never waits for it.
    std::shared_lock<std::shared_mutex> lock(mutex_, std::try_to_lock);
    return !lock.owns_lock() || !stats_.HoldsArea(name);
  }
  std::shared_mutex& mutex() { return mutex_; }  // Held alone while areas are added.

 private:
  const Statistics& stats_;
  mutable std::shared_mutex mutex_;
};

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
        parts_(static_cast<std::size_t>(
            std::max<std::uint64_t>((size_ + part_bytes_ - 1) / part_bytes_, 1))),
        start_found_(new std::once_flag[parts_ + 1]),
        starts_(new std::uint64_t[parts_ + 1]),
        results_(parts_),
        end_part_(parts_) {}

  PartedScanResult Run(Statistics& stats) {
    LogAreas log_areas(stats);
    log_areas_ = &log_areas;
    std::vector<std::thread> workers;
    for (int i = 0; i < std::max(tuning_.threads, 1); ++i) workers.emplace_back([this] { Work(); });
    PartedScanResult result;
    std::int64_t lines_before = 0;  // Of the parts added up.
    Statistics::TextCounts taken;   // Of a part whose counts the adding up takes.
    for (std::size_t i = 0;; ++i) {
      std::unique_ptr<PartResult> part;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (i >= end_part_) break;
        ready_.wait(lock, [&] { return results_[i] != nullptr; });
        part = std::move(results_[i]);
      }
      if (tuning_.before_adding_up) tuning_.before_adding_up(i);
      if (part->slot != nullptr) {
        if (!part->counts_taken) part->slot->thread->stats.TakeCounts(taken);
        const Statistics::TextCounts& later = part->counts_taken ? part->slot->counts : taken;
        AddTotals(stats.totals(), later.totals, part->speed_records);
        stats.days().Add(later.days);
        {
          std::lock_guard<std::shared_mutex> lock(log_areas.mutex());
          stats.AddTablesOf(later, part->slot->thread->map);
        }
        {
          std::lock_guard<std::mutex> lock(mutex_);
          part->slot->busy = false;
        }
        more_.notify_all();
      }
      result.lines += part->lines;
      result.failed = part->failed;
      // Parts begin where lines begin and follow one another: a line's
      // number is that of the lines of the parts before it and its own.
      lines_before += part->lines_seen;
      if (part->stopped) {
        result.stopped = true;
        result.stop_stamp = part->stop_stamp;
        result.stop_line = lines_before;
      }
      if (part->stopped || part->ended || part->failed) {
        std::lock_guard<std::mutex> lock(mutex_);
        end_part_ = i + 1;
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    more_.notify_all();
    for (std::thread& worker : workers) worker.join();
    return result;
  }

 private:
  // The place part i begins, found once, by whichever thread asks first.
  // The search goes no further than where part i + 1 would begin: past it,
  // it would find what that part's search finds, which is then part i's
  // start too (and part i empty), so that no search reads more than a part.
  std::uint64_t Start(std::size_t i) {
    std::call_once(start_found_[i], [&] {
      if (i == parts_) {
        starts_[i] = size_;
        return;
      }
      const std::uint64_t start = PartStart(log_, size_, i * part_bytes_, (i + 1) * part_bytes_);
      starts_[i] = start == kPastPartLimit ? Start(i + 1) : start;
    });
    return starts_[i];
  }

  void Work() {
    FileRange range(log_, &tail_);
    LineBuffer buffer(range, tuning_.block_bytes);
    ThreadStats thread(settings_, masks_, *log_areas_);
    Slot slots[2];
    for (Slot& slot : slots) slot.thread = &thread;
    // A log of very many areas would have a set of counts of every one a
    // thread, besides its records, for little gain: once the statistics hold
    // that many records, the adding up takes the counts itself, and the
    // thread scans each next part after the last was added up.
    bool many_records = false;
    for (int turn = 0;; turn = many_records ? turn : turn ^ 1) {
      Slot& slot = slots[turn];
      std::size_t i;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // The slot's last part must have been added up first.
        more_.wait(lock, [&] { return next_ >= end_part_ || !slot.busy; });
        if (next_ >= end_part_) break;
        i = next_++;
        slot.busy = true;
      }
      std::unique_ptr<PartResult> part = ScanPart(i, range, buffer, thread, slot, many_records);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (part->slot == nullptr) slot.busy = false;
        results_[i] = std::move(part);
      }
      ready_.notify_all();
    }
    // The slots and the records their counts name go with this thread: none
    // may be left to add up, unless the adding up is over.
    std::unique_lock<std::mutex> lock(mutex_);
    more_.wait(lock, [&] { return done_ || (!slots[0].busy && !slots[1].busy); });
  }

  std::unique_ptr<PartResult> ScanPart(std::size_t i, FileRange& range, LineBuffer& buffer,
                                       ThreadStats& thread, Slot& slot, bool& many_records) {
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
    buffer.Restart();
    part->slot = &slot;
    Scanner& scanner = thread.scanner;
    part->lines = scanner.Scan(buffer);
    part->stopped = scanner.Stopped();
    part->lines_seen = scanner.LinesSeen();
    part->stop_stamp = scanner.StopStamp();
    if (!part->stopped) {
      part->failed = buffer.Failed();
      part->ended = scanner.EndedAtMark() || end == size_;
    }
    part->speed_records = scanner.speed_records();
    if (thread.stats.areas().Count() + thread.stats.links().Count() >= kManyRecords) {
      many_records = true;
    }
    part->counts_taken = !many_records;
    if (part->counts_taken) thread.stats.TakeCounts(slot.counts);
    return part;
  }

  ReadFile& log_;
  UnfinishedLine tail_{log_};  // Of a log being written, read only when whole.
  const Settings& settings_;
  const MaskLists& masks_;
  const PartedScanTuning tuning_;
  const std::uint64_t size_;
  const std::uint64_t part_bytes_;
  const std::size_t parts_;
  std::unique_ptr<std::once_flag[]> start_found_;
  std::unique_ptr<std::uint64_t[]> starts_;

  const LogAreas* log_areas_ = nullptr;  // Of the statistics Run adds up into.

  std::mutex mutex_;
  std::condition_variable ready_;  // A part's result came.
  std::condition_variable more_;   // A slot was added up, or the end moved.
  std::vector<std::unique_ptr<PartResult>> results_;
  std::size_t next_ = 0;  // The next part to scan.
  std::size_t end_part_;  // Parts past it are not wanted.
  bool done_ = false;     // The adding up is over.
};

}  // namespace

PartedScanResult ScanInParts(ReadFile& log, const Settings& settings, const MaskLists& masks,
                             Statistics& stats, const PartedScanTuning& tuning) {
  PartedScan scan(log, settings, masks, tuning);
  PartedScanResult result = scan.Run(stats);
  // Parts read at their places, at different moments: a file cut meanwhile
  // (and written again) may have given bytes of two different files. One
  // look at the end sees a cut that no read ran into.
  if (!log.SizeHolds()) result.failed = true;
  return result;
}

}  // namespace tolvex
