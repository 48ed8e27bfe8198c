#ifndef TOLVEX_STATS_STAT_ENGINE_H_
#define TOLVEX_STATS_STAT_ENGINE_H_

// StatEngine: the statistics of one run. It is created by reading the
// configuration file and opening the tosser log (config/), filled by Scan
// (scan/) and written out by Report (report/), which also holds the link and
// area filters. The engine owns its log and read buffer, its mask lists and
// its tables with their records.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver/calendar.h"
#include "driver/clock.h"
#include "driver/console.h"
#include "driver/settings.h"
#include "stats/name_index.h"
#include "stats/tables.h"
#include "text/line_reader.h"

namespace tolvex {

/// Masks in the order of the configuration file; duplicates allowed.
using MaskList = std::vector<std::string>;

enum class ReportOutcome {
  kWritten,      // The whole report reached its file or standard output.
  kNothingToDo,  // No message was tossed in the period: no report, no file.
  kFailed,       // The destination could not be created or written.
};

class StatEngine {
 public:
  /// An engine with every total 0, empty mask lists and tables, and no log.
  /// Create (below) is the way a run gets its engine.
  StatEngine(Settings& settings, const ConsoleOut& out, Clock& clock);
  ~StatEngine();
  StatEngine(const StatEngine&) = delete;
  StatEngine& operator=(const StatEngine&) = delete;

  /// Reads the configuration file at `config_path` into `settings` and the
  /// mask lists and opens the tosser log. On any failure writes its message
  /// and gives no engine.
  static std::unique_ptr<StatEngine> Create(const std::string& config_path, Settings& settings,
                                            const ConsoleOut& out, Clock& clock);

  /// Opens the tosser log read-only, without locking. False when it cannot be
  /// opened (a directory counts as that).
  bool OpenLog(const std::string& path);

  /// Whether a file is the open tosser log (same device and inode).
  bool IsLogFile(const struct stat& st) const;

  /// Reads the log once from its start and adds up the statistics lines of
  /// the period.
  void Scan();

  /// Writes the report file (or standard output) from the totals and tables.
  ReportOutcome Report();

  /// The record of an address or name, created and inserted when new.
  LinkStat& FindOrAddLink(const LinkAddress& address);
  AreaStat& FindOrAddArea(std::string_view name);
  /// The same for a name after which at least 8 bytes are readable.
  AreaStat& FindOrAddPaddedArea(std::string_view name);
  /// The same, for a name hashed beforehand with AreaHash.
  AreaStat& FindOrAddArea(std::string_view name, std::uint64_t hash);
  /// The hash of a name after which at least 8 bytes are readable.
  static std::uint64_t AreaHash(std::string_view name) {
    return NameIndex<AreaStat>::HashPadded(name);
  }
  /// Fetch what FindOrAddArea of this hash will read into the cache: first
  /// its index slot, then, a little later, the record in it.
  void PrefetchAreaSlot(std::uint64_t hash) const { area_index_.PrefetchSlot(hash); }
  void PrefetchAreaRecord(std::uint64_t hash) const { area_index_.PrefetchRecord(hash); }

  /// Whether a link or area survives the exclude and remain masks.
  bool LinkPasses(const LinkAddress& address) const;
  bool AreaPasses(std::string_view name) const;

  Settings& settings;
  const ConsoleOut& out;
  Clock& clock;

  LinkTable links;
  /// Present only while the report is written in a counter sort mode.
  std::unique_ptr<AreaTable> sortedAreas;
  AreaTable areas;

  // Sums over the period; the two maxima are values of single lines.
  std::int64_t sent = 0;
  std::int64_t tossed = 0;
  std::int64_t dupes = 0;
  std::int64_t bad = 0;
  std::int64_t personal = 0;
  PackedDateTime firstStamp = 0;  // First log line inside the period.
  PackedDateTime lineStamp = 0;   // The log line in hand.
  PackedDateTime lastStamp = 0;   // Last line of the period the scan examined.
  std::int64_t tossTime = 0;      // Hundredths of a second.
  std::int64_t areafix = 0;
  std::int64_t netmail = 0;
  std::int64_t exported = 0;
  std::int64_t tossedKb = 0;
  std::int32_t maxMsgsPerSec = 0;
  std::int32_t maxKbPerSec = 0;

  MaskList excludeLinks;
  MaskList remainLinks;
  MaskList excludeAreas;
  MaskList remainAreas;

 private:
  struct AddressHash {
    std::size_t operator()(const LinkAddress& a) const;
  };

  int log_fd_ = -1;
  dev_t log_dev_ = 0;
  ino_t log_ino_ = 0;
  std::unique_ptr<LineReader> log_;  // Reads log_fd_ through its buffer.

  // Look-up indexes beside the tables: the records a linear walk would find,
  // found in constant time. They never change the tables' orders.
  NameIndex<AreaStat> area_index_;
  std::unordered_map<LinkAddress, LinkStat*, AddressHash> link_index_;
};

}  // namespace tolvex

#endif  // TOLVEX_STATS_STAT_ENGINE_H_
