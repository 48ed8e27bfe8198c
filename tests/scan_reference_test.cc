// The scan against the plain reference scan (testing/reference_scan.h) on
// every log the tests have: the golden cases' logs, the example log, the
// seeds of the fuzz targets that hold logs, and random logs; in every sort
// order, with periods that start and end inside the logs and masks that
// filter exports and days; at every instruction-set level and at buffer
// sizes that put line ends, CR LF pairs and 0x1A at every edge.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "base/cpu.h"
#include "base/env.h"
#include "base/settings.h"
#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/log_maker.h"
#include "testing/reference_scan.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

struct Log {
  std::string name;
  std::string bytes;
};

// Files of `dir`, each less its first `skip` bytes (the fuzz targets' own
// control bytes).
void AddFiles(std::vector<Log>& logs, const fs::path& dir, std::size_t skip) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFileBytes(entry.path().string());
    if (bytes.size() >= skip) logs.push_back({entry.path().string(), bytes.substr(skip)});
  }
}

std::vector<Log> Logs() {
  const fs::path root(TOLVEX_SOURCE_DIR);
  std::vector<Log> logs;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root / "tests" / "golden", ignored)) {
    const fs::path log = entry.path() / "tosser.log";
    if (fs::exists(log)) logs.push_back({log.string(), ReadFileBytes(log.string())});
  }
  logs.push_back({"examples/tosser.log", ReadFileBytes((root / "examples" / "tosser.log").string())});
  AddFiles(logs, root / "fuzz" / "seeds" / "fuzz_parts", 2);
  AddFiles(logs, root / "fuzz" / "seeds" / "fuzz_line_reader", 2);
  // A whole run's input: the log stands between the two 0x1E bytes.
  std::vector<Log> runs;
  AddFiles(runs, root / "fuzz" / "seeds" / "fuzz_run", 1);
  for (const Log& run : runs) {
    const std::size_t first = run.bytes.find('\x1e');
    const std::size_t second = run.bytes.find('\x1e', first + 1);
    if (second != std::string::npos) {
      logs.push_back({run.name, run.bytes.substr(first + 1, second - first - 1)});
    }
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    logs.push_back({"random " + std::to_string(seed), LogMaker(seed).Make(60 + 7 * static_cast<int>(seed))});
  }
  return logs;
}

TEST(ScanReference, EveryLogGivesWhatTheReferenceGives) {
  // Periods over the logs of 1998 and 1999 and over the random logs, which
  // run from 20 December 1998 into January 1999.
  const PackedDateTime kWhole[2] = {0, PackDateTime({2100, 1, 1, 0, 0, 0})};
  const PackedDateTime kEarly[2] = {0, PackDateTime({1998, 12, 28, 12, 0, 0})};
  const PackedDateTime kLate[2] = {PackDateTime({1998, 12, 26, 0, 0, 0}), kWhole[1]};
  const PackedDateTime kInside[2] = {PackDateTime({1998, 12, 1, 0, 6, 0}),
                                     PackDateTime({1999, 1, 2, 0, 0, 0})};
  const PackedDateTime* const kPeriods[] = {kWhole, kEarly, kLate, kInside};
  const AreasSortMode kSorts[] = {AreasSortMode::kName, AreasSortMode::kSize,
                                  AreasSortMode::kMInSize, AreasSortMode::kMOutSize,
                                  AreasSortMode::kMInOut};
  const std::size_t kBuffers[] = {61, 97, 4096, 0};
  const std::vector<CpuLevel> levels = RunnableCpuLevels();
  int variant = 0;
  for (const Log& log : Logs()) {
    SCOPED_TRACE(log.name);
    const PackedDateTime* period = kPeriods[variant % 4];
    Settings settings;
    settings.period_start = period[0];
    settings.period_end = period[1];
    settings.areas_sort = kSorts[variant % 5];
    MaskLists masks;
    if (variant % 3 != 0) {
      masks.exclude_areas = {"area.1*", "*.os2", "su.*"};
      masks.remain_areas = {"area.13"};
      masks.exclude_links = {"2:5020/3.*"};
    }
    const std::string want = ReferenceOutcome(log.bytes, settings, masks);
    const ScopedCpuLevel level(levels[static_cast<std::size_t>(variant) % levels.size()]);
    for (const std::size_t buffer : kBuffers) {
      SCOPED_TRACE("buffer " + std::to_string(buffer));
      EXPECT_TRUE(SameBytes(ScanOutcome(log.bytes, settings, masks, buffer), want));
    }
    ++variant;
  }
  EXPECT_GT(variant, 80);
}

}  // namespace
}  // namespace tolvex::testing
