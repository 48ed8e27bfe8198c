// Fuzzes the scan in parts against the one pass: the same report, messages
// and status from one, two and four threads, at part and block sizes the
// input picks.
//
// Input: a byte choosing the part size (1 to 256 bytes), a byte choosing the
// areas' sort order and the period, then the tosser log.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/env.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"

namespace {

using tolvex::ReadTuning;
using tolvex::testing::FixedClock;
using tolvex::testing::MemoryFileSystem;
using tolvex::testing::RunResult;

constexpr std::size_t kMaxInput = 16 * 1024;
constexpr char kLogPath[] = "/fuzz/tosser.log";
constexpr char kConfigPath[] = "/fuzz/tolvex.cfg";
constexpr char kReportPath[] = "/fuzz/report.txt";

struct Outcome {
  RunResult run;
  std::string report;
  bool operator==(const Outcome& other) const {
    return run.exit_code == other.run.exit_code && run.console == other.run.console &&
           run.errors == other.run.errors && report == other.report;
  }
};

Outcome RunWith(const std::string& log, const std::string& config,
                const std::vector<std::string>& keys, const ReadTuning& tuning) {
  MemoryFileSystem files;
  files.MakeDirectory("/fuzz");
  files.Write(kLogPath, log);
  files.Write(kConfigPath, config);
  std::vector<std::string> args = {std::string("-cfg:") + kConfigPath,
                                   std::string("-src:") + kLogPath,
                                   std::string("-out:") + kReportPath};
  args.insert(args.end(), keys.begin(), keys.end());
  FixedClock clock({1999, 1, 10, 0}, {12, 0, 0});
  Outcome outcome;
  outcome.run = tolvex::testing::RunTolvex(args, clock, files, "/nonexistent/tolvex", tuning);
  outcome.report = files.Read(kReportPath).value_or("<missing>");
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const std::size_t part_bytes = std::size_t{data[0]} + 1;
  static const char* const kSorts[] = {"name", "size", "minsize", "moutsize", "min-out"};
  const std::string config = std::string("areas-sort ") + kSorts[data[1] % 5] + "\r\n";
  std::vector<std::string> keys;
  if ((data[1] & 0x08) != 0) keys.push_back("-pe:10");
  if ((data[1] & 0x10) != 0) keys.push_back("-ps:30");
  const std::string log(reinterpret_cast<const char*>(data + 2), size - 2);

  const Outcome one_pass = RunWith(log, config, keys, {});
  const ReadTuning tunings[] = {{61, false, 1, part_bytes},
                                {4096, false, 2, part_bytes},
                                {97, false, 4, part_bytes * 3}};
  for (const ReadTuning& tuning : tunings) {
    if (!(RunWith(log, config, keys, tuning) == one_pass)) {
      std::fprintf(stderr, "parts of %zu bytes in %d threads differ from the one pass\n",
                   tuning.part_bytes, tuning.threads);
      std::abort();
    }
  }
  return 0;
}
