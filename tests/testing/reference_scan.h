#ifndef TOLVEX_TESTS_TESTING_REFERENCE_SCAN_H_
#define TOLVEX_TESTS_TESTING_REFERENCE_SCAN_H_

// The scan of a whole log text in memory, written plainly from the rules, to
// compare the fast scan with: the lines as ReferenceLines gives them, each
// dated one stamped by ReferenceStamp, every line read by the word rules,
// and the blocks and summaries followed the way the scan follows them. It
// is slow and obviously right, never clever.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/settings.h"
#include "stats/statistics.h"

namespace tolvex::testing {

struct ReferenceScanResult {
  std::int64_t lines = 0;  // Counted, as Scanner::Scan gives them.
  bool stopped = false;    // At the first line after the period.
  std::int64_t seen = 0;   // Lines of the text up to the stop, as Scanner::LinesSeen.
};

/// Scans `text` as Scanner::Scan would, into `stats` (fresh, made with
/// settings.areas_sort).
ReferenceScanResult ReferenceScan(std::string_view text, const Settings& settings,
                                  const MaskLists& masks, Statistics& stats);

/// Everything a scan leaves in `stats`, one item a line: the totals, the
/// areas and links in table order with their counters, and the days.
std::string StatisticsDump(const Statistics& stats);

/// The lines counted and seen, the stop and StatisticsDump of the reference scan of
/// `log`, and of the program's scan of it as a file read in fills of
/// `buffer_bytes` (0: as the program chooses): the two must be the same.
std::string ReferenceOutcome(std::string_view log, const Settings& settings,
                             const MaskLists& masks);
std::string ScanOutcome(std::string_view log, const Settings& settings, const MaskLists& masks,
                        std::size_t buffer_bytes);

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_REFERENCE_SCAN_H_
