// Whole runs that look at one part of the report or at how the report file
// fails; the full layouts are in tests/golden/.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/env.h"
#include "driver/run.h"
#include "report/table_line.h"
#include "testing/fakes.h"

namespace tolvex {
namespace {

using testing::Banner;
using testing::FixedClock;
using testing::ReadFileBytes;
using testing::RunResult;
using testing::RunTolvex;
using testing::TempDir;

constexpr std::string_view kNow = "Tuesday, 7 Mar 2000, 09:05:03";

// A log of one message summary, stamped inside the default period.
std::string SummaryLog(std::string_view tossed, std::string_view toss_time, std::string_view kb) {
  const std::string stamp = "01/03/2000 10:00:00 ";
  return stamp + "M-STAT: 1 pkt tossed, " + std::string(tossed) + " msgs\r\n" + stamp +
         "0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n" + stamp +
         "toss time: " + std::string(toss_time) + " sec " + std::string(kb) +
         "Kb 150Kb/s 60Msg/s\r\n";
}

// The files of a run: a configuration without settings and a tosser log.
struct RunFiles {
  explicit RunFiles(const std::string& log)
      : cfg(dir.Write("tolvex.cfg", "# defaults\r\n")), log_path(dir.Write("tosser.log", log)) {}

  std::vector<std::string> Args(std::string_view destination, bool quiet) const {
    std::vector<std::string> args = {"-cfg:" + cfg, "-src:" + log_path,
                                     "-out:" + std::string(destination)};
    if (quiet) args.push_back("-quiet");
    return args;
  }

  TempDir dir;
  std::string cfg;
  std::string log_path;
};

// The report of a log, written to standard output in quiet mode, so that the
// console holds nothing else.
std::string ReportOf(const std::string& log) {
  const RunFiles files(log);
  FixedClock clock;
  return RunTolvex(files.Args("", /*quiet=*/true), clock).console;
}

bool HasLine(const std::string& report, const std::string& line) {
  return report.find("\r\n" + line + "\r\n") != std::string::npos;
}

TEST(ReportOverall, TossTimeAndAverageSpeeds) {
  const struct {
    const char* toss_time;  // As the summary writes it.
    const char* tossed;
    const char* kb;
    const char* toss_cell;
    const char* average_row;  // nullptr: no speed rows at all.
  } kCases[] = {
      {"0.00", "7", "3", " 0.00 ", nullptr},
      {"0.05", "10", "1", " 0.05 ",
       " average toss-speed ........................ 20 Kb/s, 200 msgs/sec"},
      {"0.45", "5", "2", " 0.45 ",
       " average toss-speed .......................... 4 Kb/s, 11 msgs/sec"},
      {"1.00", "30000000", "0", " 1.00 ",
       " average toss-speed .................. 0 Kb/s, 30,000,000 msgs/sec"},
      // 75.5 and 0.5 round away from zero, 75.49 and 0.01 down.
      {"2.00", "1", "151", " 2.00 ",
       " average toss-speed .......................... 76 Kb/s, 1 msgs/sec"},
      {"100.00", "1", "7549", " 100.00 ",
       " average toss-speed .......................... 75 Kb/s, 0 msgs/sec"},
      {"2.00", "1", "-151", " 2.00 ",
       " average toss-speed ......................... -76 Kb/s, 1 msgs/sec"},
      {"45.67", "1234", "3456", " 45.67 ",
       " average toss-speed ......................... 76 Kb/s, 27 msgs/sec"},
  };
  const std::string maximum_row =
      " maximum toss-speed ........................ 150 Kb/s, 60 msgs/sec";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.toss_time);
    SCOPED_TRACE(c.kb);
    const std::string report = ReportOf(SummaryLog(c.tossed, c.toss_time, c.kb));
    const std::string toss_row = TableLine("toss-time ", '.', {c.toss_cell}, "second(s)");
    if (c.average_row == nullptr) {
      // The links section follows the toss-time row at once.
      EXPECT_TRUE(report.find(toss_row + "\r\n\r\n  * links ") != std::string::npos) << report;
      EXPECT_EQ(report.find("toss-speed"), std::string::npos) << report;
    } else {
      EXPECT_TRUE(report.find(toss_row + "\r\n" + c.average_row + "\r\n" + maximum_row + "\r\n") !=
                  std::string::npos)
          << report;
    }
  }
}

// A sum that 32 bits would wrap to 0 is still a report; only a sum of
// exactly 0 is nothing to do. Negative sums are printed as they are.
TEST(ReportOverall, NothingToDoOnlyWhenTossedIsExactlyZero) {
  const struct {
    std::vector<const char*> tossed;
    int exit_code;
    const char* row;  // nullptr: nothing to do.
  } kCases[] = {
      {{"2147483647", "2147483647", "2"}, 0,
       " tossed ........................................ 4,294,967,296 message(s)"},
      {{"5", "-5"}, 1, nullptr},
      {{"-3"}, 0, " tossed .............................................. -3 message(s)"},
  };
  for (const auto& c : kCases) {
    std::string log;
    for (const char* tossed : c.tossed) log += SummaryLog(tossed, "1.00", "1");
    const RunFiles files(log);
    FixedClock clock;
    const RunResult result = RunTolvex(files.Args("", /*quiet=*/true), clock);
    SCOPED_TRACE(log);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.row == nullptr) {
      EXPECT_EQ(result.console, "");
    } else {
      EXPECT_TRUE(HasLine(result.console, c.row)) << result.console;
    }
  }
}

TEST(ReportOverall, TwelveCharacterCountMakesTheRowTwoLonger) {
  const std::string report = ReportOf(SummaryLog("12345678", "1.00", "1"));
  EXPECT_TRUE(
      HasLine(report, " tossed ........................................ 12,345,678 message(s)"))
      << report;
}

// What a run writes up to the moment it creates the report file.
std::string ConsoleBeforeCreate(const RunFiles& files, std::string_view destination) {
  return Banner(kNow) + "loading configuration from `" + files.cfg + "'\r\n\r\n" + "scanning `" +
         files.log_path + "'...\r\n 3 line(s) found.\r\n\r\nproducing `" +
         std::string(destination) + "'...\r\n";
}

constexpr std::string_view kCannotCreate = "unable to create destination file!\r\n";
constexpr std::string_view kCannotWrite = "unable to write destination file!\r\n";

// Runs with the destination in both modes: the message ends the console
// (alone in quiet mode, and still on standard output), the log keeps its
// bytes and the exit status is 2.
void ExpectDestinationFails(const RunFiles& files, const std::string& destination,
                            std::string_view message) {
  const std::string log_bytes = ReadFileBytes(files.log_path);
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    FixedClock clock;
    const RunResult result = RunTolvex(files.Args(destination, quiet), clock);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.console, quiet
                                  ? std::string(message)
                                  : ConsoleBeforeCreate(files, destination) + std::string(message));
    EXPECT_EQ(ReadFileBytes(files.log_path), log_bytes);
  }
}

TEST(ReportFile, FailuresAreReportedAndTheLogIsKept) {
  namespace fs = std::filesystem;
  const struct {
    const char* what;
    std::function<std::string(const TempDir&)> destination;
    std::string_view message;
  } kCases[] = {
      {"the log itself", [](const TempDir& d) { return d.File("tosser.log"); }, kCannotCreate},
      {"the log through ./", [](const TempDir& d) { return d.path() + "/./tosser.log"; },
       kCannotCreate},
      {"a symbolic link to the log",
       [](const TempDir& d) {
         fs::create_symlink(d.File("tosser.log"), d.File("link.log"));
         return d.File("link.log");
       },
       kCannotCreate},
      {"a hard link to the log",
       [](const TempDir& d) {
         fs::create_hard_link(d.File("tosser.log"), d.File("hard.log"));
         return d.File("hard.log");
       },
       kCannotCreate},
      {"a file in a missing directory",
       [](const TempDir& d) { return d.File("missing/report.txt"); }, kCannotCreate},
      {"a directory", [](const TempDir& d) { return d.path(); }, kCannotCreate},
      {"a device that is always full", [](const TempDir&) { return std::string("/dev/full"); },
       kCannotWrite},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const RunFiles files(SummaryLog("5", "1.00", "1"));
    ExpectDestinationFails(files, c.destination(files.dir), c.message);
  }
}

TEST(ReportFile, ReadOnlyDirectoryCannotTakeTheReport) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any directory";
  namespace fs = std::filesystem;
  const RunFiles files(SummaryLog("5", "1.00", "1"));
  const std::string locked = files.dir.File("locked");
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  ExpectDestinationFails(files, locked + "/report.txt", kCannotCreate);
  EXPECT_FALSE(fs::exists(locked + "/report.txt"));
}

// Standard output that refuses the report itself but takes everything else.
class RefusesReportConsole : public Console {
 public:
  bool Write(std::string_view bytes) override {
    if (bytes.find("Echomail Statistic") != std::string_view::npos) return false;
    text.append(bytes);
    return true;
  }
  std::string text;
};

TEST(ReportFile, FailedStandardOutputEndsTheReportWithTheMessage) {
  const RunFiles files(SummaryLog("5", "1.00", "1"));
  FixedClock clock;
  RefusesReportConsole console;
  testing::StringConsole errors;
  Env env{clock, console, errors, "/nonexistent/tolvex"};
  EXPECT_EQ(tolvex::Run(files.Args("", /*quiet=*/false), env), 2);
  // No closing empty line after the failed report.
  EXPECT_EQ(console.text, Banner(kNow) + "loading configuration from `" + files.cfg +
                              "'\r\n\r\nscanning `" + files.log_path +
                              "'...\r\n 3 line(s) found.\r\n\r\nproducing statistic ...\r\n" +
                              std::string(kCannotWrite));
}

}  // namespace
}  // namespace tolvex
