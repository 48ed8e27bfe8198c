// Fuzzes the scan in parts against the one pass: the same report, messages
// and status from one, two and four threads, at part and block sizes the
// input picks; the report as text, as JSON or as the HTML page, which also
// hold the days. The one pass's statistics are compared with the plain
// reference scan's too, at the buffer size the input picks.
//
// Input: a byte choosing the part size (1 to 256 bytes), a byte choosing the
// areas' sort order, the period and the format, then the tosser log.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "testing/fakes.h"
#include "base/calendar.h"
#include "base/settings.h"
#include "testing/log_run.h"
#include "testing/reference_scan.h"

namespace {

using tolvex::ReadTuning;
using tolvex::testing::FixedClock;
using tolvex::testing::LogRun;
using tolvex::testing::RunOnLog;

constexpr std::size_t kMaxInput = 16 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const std::size_t part_bytes = std::size_t{data[0]} + 1;
  static const char* const kSorts[] = {"name", "size", "minsize", "moutsize", "min-out"};
  const std::string config = std::string("areas-sort ") + kSorts[data[1] % 5] + "\r\n";
  std::vector<std::string> keys;
  if ((data[1] & 0x08) != 0) keys.push_back("-pe:10");
  if ((data[1] & 0x10) != 0) keys.push_back("-ps:30");
  if ((data[1] & 0x60) == 0x20) keys.push_back("-format:json");
  if ((data[1] & 0x60) == 0x40) keys.push_back("-format:html");
  const std::string log(reinterpret_cast<const char*>(data + 2), size - 2);

  FixedClock clock({1999, 1, 10, 0}, {12, 0, 0});
  const LogRun one_pass = RunOnLog(log, config, keys, clock, {});
  const ReadTuning tunings[] = {
      {61, false, 1, part_bytes}, {4096, false, 2, part_bytes}, {97, false, 4, part_bytes * 3}};
  for (const ReadTuning& tuning : tunings) {
    if (!(RunOnLog(log, config, keys, clock, tuning) == one_pass)) {
      std::fprintf(stderr, "parts of %zu bytes in %d threads differ from the one pass\n",
                   tuning.part_bytes, tuning.threads);
      std::abort();
    }
  }
  // The same log against the reference, in the same sort order, with a
  // period that starts and ends inside the logs the seeds hold.
  tolvex::Settings settings;
  settings.areas_sort = static_cast<tolvex::AreasSortMode>(data[1] % 5);
  settings.period_start = (data[1] & 0x10) != 0 ? tolvex::PackDateTime({1998, 12, 20, 0, 0, 0}) : 0;
  settings.period_end = (data[1] & 0x08) != 0 ? tolvex::PackDateTime({1999, 1, 2, 0, 0, 0})
                                              : tolvex::PackDateTime({2100, 1, 1, 0, 0, 0});
  tolvex::MaskLists masks;
  if ((data[1] & 0x80) != 0) masks.exclude_areas = {"area.1*", "*.os2"};
  const std::size_t buffer_bytes = (data[0] & 0x80) != 0 ? 61 : 4096;
  if (tolvex::testing::ScanOutcome(log, settings, masks, buffer_bytes) !=
      tolvex::testing::ReferenceOutcome(log, settings, masks)) {
    std::fprintf(stderr, "the scan differs from the reference scan (buffer %zu)\n", buffer_bytes);
    std::abort();
  }
  return 0;
}
