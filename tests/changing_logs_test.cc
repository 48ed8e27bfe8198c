// Whole runs on logs that fail, or change, while they are read, in memory,
// where each fault and each change comes at a chosen byte: a bad stretch
// with good bytes after it, a file cut under the reader (a copy-and-truncate
// rotation) and written again, lines appended meanwhile, damage right after
// the line that ends the period, and rotated sets renamed, copied, cut or
// removed between their first look and their read. A run gives the report of
// the log as it was when it was opened (of a set: as it was found), or it
// fails and leaves the old report; never a report of a log that never was.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/log_run.h"
#include "testing/memory_file_system.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

constexpr char kConfig[] = "/fido/tolvex.cfg";
constexpr char kReport[] = "/fido/report.txt";
constexpr char kOldReport[] = "last week's report\r\n";
constexpr char kLog[] = "/log/t.log";
constexpr char kSet[] = "/log/t.log*";
constexpr char kWholeLog[] = "-ps:36500";

// Monday, 30 June 2025, 08:00.
FixedClock Clock() { return FixedClock({2025, 6, 30, 1}, {8, 0, 0}); }

// A summary of three lines at `second` of day `day` of June 2025.
std::string Summary(int day, int second, int tossed) {
  char stamp[24];
  std::snprintf(stamp, sizeof stamp, "%02d/06/2025 %02d:%02d:%02d", day, second / 3600,
                second / 60 % 60, second % 60);
  const std::string s(stamp);
  return s + " M-STAT: 1 pkt tossed, " + std::to_string(tossed) + " msgs\r\n" + s +
         " 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n" + s +
         " toss time: 1.00 sec 5Kb 5Kb/s 5Msg/s\r\n";
}

// `sessions` summaries a day, evenly over days [first, last] of June 2025,
// each tossing a number of its own: a line lost or counted twice shows in
// the totals. 150 sessions a day make 28 KB a day.
std::string DaysLog(int first, int last, int sessions = 150) {
  std::string log;
  for (int day = first; day <= last; ++day) {
    for (int n = 0; n < sessions; ++n) log += Summary(day, n * (86400 / sessions), day * 100 + n);
  }
  return log;
}

// A whole run on `files` with the log `source`, an empty configuration and
// the report in kReport, where an old report stands unless one stands
// already.
LogRun RunOn(MemoryFileSystem& files, const std::string& source, std::vector<std::string> keys,
             const ReadTuning& tuning = {}) {
  files.Write(kConfig, "");
  if (!files.Read(kReport)) files.Write(kReport, kOldReport);
  std::vector<std::string> args = {std::string("-cfg:") + kConfig, "-src:" + source,
                                   std::string("-out:") + kReport};
  args.insert(args.end(), keys.begin(), keys.end());
  FixedClock clock = Clock();
  LogRun result;
  result.run = RunTolvex(args, clock, files, "/nonexistent/tolvex", tuning);
  result.report = files.Read(kReport).value_or("<missing>");
  return result;
}

// The run on the files `paths_and_bytes` as they stand, for what a run on
// a changing log must give.
LogRun RunOnFiles(const std::vector<std::pair<std::string, std::string>>& paths_and_bytes,
                  const std::string& source, const std::vector<std::string>& keys) {
  MemoryFileSystem files;
  for (const auto& [path, bytes] : paths_and_bytes) files.Write(path, bytes);
  return RunOn(files, source, keys);
}

::testing::AssertionResult Same(const LogRun& actual, const LogRun& expected) {
  if (actual.run.exit_code != expected.run.exit_code) {
    return ::testing::AssertionFailure() << "exit status " << actual.run.exit_code << ", not "
                                         << expected.run.exit_code << "; standard error:\n"
                                         << actual.run.errors;
  }
  if (actual.run.errors != expected.run.errors) {
    return ::testing::AssertionFailure() << "standard error:\n"
                                         << actual.run.errors << "not:\n"
                                         << expected.run.errors;
  }
  return SameBytes(actual.report, expected.report);
}

// A failed run: its last message `message`, status 2, the old report kept.
::testing::AssertionResult Failed(const LogRun& run, const std::string& message) {
  if (run.run.exit_code != 2 || !run.run.errors.ends_with(message) || run.report != kOldReport) {
    return ::testing::AssertionFailure()
           << "exit status " << run.run.exit_code << ", standard error:\n"
           << run.run.errors << "the report: " << run.report.substr(0, 80);
  }
  return ::testing::AssertionSuccess();
}

std::string CannotRead(const std::string& name) {
  return "unable to read " + name + ". halting!\r\n";
}

// The ways a log is read: one pass in its own blocks, in small blocks, read
// ahead by a second thread, and in parts by several threads.
struct Way {
  const char* name;
  ReadTuning tuning;
  bool in_parts;
};
const Way kWays[] = {{"one pass", {}, false},
                     {"small blocks", {4096, false, 0, 0}, false},
                     {"read ahead", {4096, true, 0, 0}, false},
                     {"parts", {4096, false, 3, 40000}, true}};

// ---------------------------------------------------------------------------
// One file.

// Lines written after the opening belong to the next run: the report is the
// one of the log as it stood, however far the read had come.
TEST(ChangingLog, ReadAsItWasWhenOpened) {
  const std::string log = DaysLog(1, 10);
  const std::string more = DaysLog(11, 12);
  const LogRun expected = RunOnFiles({{kLog, log}}, kLog, {kWholeLog});
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.errors;
  for (const Way& way : kWays) {
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1000}, log.size() / 2, log.size() - 10}) {
      // A reader in parts reads at places: only the opening is its moment.
      if (way.in_parts && at != 0) continue;
      SCOPED_TRACE(std::string(way.name) + ", appended after " + std::to_string(at) + " bytes");
      MemoryFileSystem files;
      files.Write(kLog, log);
      const auto append = [&] { files.Append(kLog, more); };
      if (at == 0) {
        files.WhenOpened(kLog, 1, append);
      } else {
        files.WhenRead(kLog, 1, at, append);
      }
      EXPECT_TRUE(Same(RunOn(files, kLog, {kWholeLog}, way.tuning), expected));
    }
  }
}

// A log cut under the reader (logrotate's copytruncate), also when the
// tosser writes on into the cut file, is no report: what it gave before and
// what it gives after the cut are parts of two different logs.
TEST(ChangingLog, CutUnderTheReaderFails) {
  const std::string log = DaysLog(1, 10);
  const std::size_t size = log.size();
  const std::string later = DaysLog(29, 29, 20);
  const struct {
    const char* what;
    std::size_t at;  // Bytes read when it is cut; 0: right after the opening.
    std::size_t cut_to;
    bool written_again;
  } cases[] = {
      {"emptied between the opening and the first read", 0, 0, false},
      {"cut to half between the opening and the first read", 0, size / 2, false},
      {"emptied and written again before the first read", 0, 0, true},
      {"emptied a third of the way", size / 3, 0, false},
      {"emptied a third of the way, then written again", size / 3, 0, true},
      {"cut in its last block", size - 100, size - 5000, false},
      {"cut by a byte at its last byte", size - 1, size - 1, false},
  };
  for (const auto& c : cases) {
    for (const Way& way : kWays) {
      if (way.in_parts && c.at != 0) continue;
      SCOPED_TRACE(std::string(c.what) + ", " + way.name);
      MemoryFileSystem files;
      files.Write(kLog, log);
      const auto cut = [&] {
        files.Truncate(kLog, c.cut_to);
        if (c.written_again) files.Append(kLog, later);
      };
      if (c.at == 0) {
        files.WhenOpened(kLog, 1, cut);
      } else {
        files.WhenRead(kLog, 1, c.at, cut);
      }
      EXPECT_TRUE(Failed(RunOn(files, kLog, {kWholeLog}, way.tuning), CannotRead(kLog)));
    }
  }
}

// A bad stretch of the disk with good bytes after it fails the run wherever
// it lies: a reader in parts that reads the parts after it must still not
// pass over the part with the hole.
TEST(ChangingLog, BadStretchWithGoodBytesAfterItFails) {
  const std::string log = DaysLog(1, 10);
  const std::size_t size = log.size();
  const struct {
    const char* what;
    std::size_t begin;
    std::size_t end;
  } stretches[] = {
      {"in the first bytes", 2, 9},
      {"a byte in a middle part", 100001, 100002},
      {"over the start of a part", 79990, 80010},
      {"a middle part whole", 120000, 160000},
      {"in the last part", size - 700, size - 600},
      {"the last byte", size - 1, size},
  };
  for (const auto& s : stretches) {
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(s.what) + ", " + way.name);
      MemoryFileSystem files;
      files.Write(kLog, log);
      files.FailReadsBetween(kLog, s.begin, s.end);
      EXPECT_TRUE(Failed(RunOn(files, kLog, {kWholeLog}, way.tuning), CannotRead(kLog)));
    }
  }
}

}  // namespace
}  // namespace tolvex::testing
