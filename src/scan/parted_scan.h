#ifndef TOLVEX_SCAN_PARTED_SCAN_H_
#define TOLVEX_SCAN_PARTED_SCAN_H_

// A scan of a large plain log in parts, several at once: each thread reads
// a part of its own at its place in the file and scans it into statistics
// of its own, which are added up in the log's order, so that the report is
// the one a single scan gives. Parts begin where a scan reads a line afresh
// (see part_start.h); a part that ends the scan (the first line after the
// period, 0x1A, a read that failed) ends the adding up.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/file_system.h"
#include "base/settings.h"
#include "filters/masks.h"
#include "stats/statistics.h"

namespace tolvex {

struct PartedScanTuning {
  int threads = 1;
  std::size_t part_bytes = std::size_t{8} << 20;
  // Of each thread's line buffer: small enough to stay in the cache from
  // the read to the scan.
  std::size_t block_bytes = (std::size_t{512} << 10) - 384;
  // For tests: called with a part's number before that part is added up, on
  // the thread that adds up, so that a test can hold the adding up back.
  std::function<void(std::size_t part)> before_adding_up = nullptr;
};

struct PartedScanResult {
  std::int64_t lines = 0;  // Counted, as Scanner::Scan gives them.
  bool failed = false;     // A read failed before the scan was done with the log.
  bool stopped = false;    // At the first line after the period:
  PackedDateTime stop_stamp = 0;   // its stamp,
  std::int64_t stop_line = 0;      // its number in the file, from 1.
};

/// Scans the regular, uncompressed file `log` into `stats` as one Scanner
/// would.
PartedScanResult ScanInParts(ReadFile& log, const Settings& settings, const MaskLists& masks,
                             Statistics& stats, const PartedScanTuning& tuning);

}  // namespace tolvex

#endif  // TOLVEX_SCAN_PARTED_SCAN_H_
