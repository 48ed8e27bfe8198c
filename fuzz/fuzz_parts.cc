// Fuzzes the scan in parts against the one pass: the same report, messages
// and status from one, two and four threads, at part and block sizes the
// input picks; the report as text, as JSON or as the HTML page, which also
// hold the days.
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
#include "testing/log_run.h"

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
  return 0;
}
