// Whole runs that look at one part of the report or at how the report file
// fails; the full layouts are in tests/golden/.

#include <errno.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "driver/run.h"
#include "report/table_line.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"
#include "testing/same_bytes.h"

namespace tolvex {
namespace {

using testing::Banner;
using testing::FixedClock;
using testing::MemoryFileSystem;
using testing::RunResult;
using testing::RunTolvex;
using testing::SameBytes;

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
      : cfg(files.Write("/fido/tolvex.cfg", "# defaults\r\n")),
        log_path(files.Write("/fido/tosser.log", log)) {}

  std::vector<std::string> Args(std::string_view destination, bool quiet) const {
    std::vector<std::string> args = {"-cfg:" + cfg, "-src:" + log_path,
                                     "-out:" + std::string(destination)};
    if (quiet) args.push_back("-quiet");
    return args;
  }

  MemoryFileSystem files;
  std::string cfg;
  std::string log_path;
};

// The report of a log, written to standard output in quiet mode, so that the
// console holds nothing else.
std::string ReportOf(const std::string& log) {
  RunFiles run(log);
  FixedClock clock;
  return RunTolvex(run.Args("", /*quiet=*/true), clock, run.files).console;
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
      {{"2147483647", "2147483647", "2"},
       0,
       " tossed ........................................ 4,294,967,296 message(s)"},
      {{"5", "-5"}, 1, nullptr},
      {{"-3"}, 0, " tossed .............................................. -3 message(s)"},
  };
  for (const auto& c : kCases) {
    std::string log;
    for (const char* tossed : c.tossed) log += SummaryLog(tossed, "1.00", "1");
    RunFiles run(log);
    FixedClock clock;
    const RunResult result = RunTolvex(run.Args("", /*quiet=*/true), clock, run.files);
    SCOPED_TRACE(log);
    EXPECT_EQ(result.exit_code, c.exit_code);
    if (c.row == nullptr) {
      EXPECT_EQ(result.console, "");
    } else {
      EXPECT_TRUE(HasLine(result.console, c.row)) << result.console;
    }
  }
}

TEST(ReportOverall, NegativeSumsArePrintedAsTheyAre) {
  const std::string stamp = "01/03/2000 10:00:00 ";
  const std::string log = stamp + "E-STAT: \r\n" + stamp + " a, -5/-6, -1, -2, -2000000\r\n" +
                          stamp + "L-STAT: \r\n" + stamp +
                          " 2:5020/1, msgs 1/1, bytes -1500000/-7\r\n" + stamp +
                          "M-STAT: 1 pkt tossed, 5 msgs\r\n" + stamp +
                          "-1 personal, -2 dupes, -3 bad, -4 sent, -5 netmail, -6 areafix\r\n" +
                          stamp + "toss time: 1.00 sec -3Kb 1Kb/s 1Msg/s\r\n";
  const std::string report = ReportOf(log);
  for (const char* line : {
           " sent ................................................ -4 message(s)",
           " dupes ............................................... -2 message(s)",
           " personal ............................................ -1 message(s)",
           " areafix ............................................. -6 message(s)",
           " average toss-speed .......................... -3 Kb/s, 5 msgs/sec",
           " 2:5020/1 ....................................... -1,464k ....... -7",
           " total link(s): 1 ............................... -1,464k ....... -7",
           " a .............................................. -1,953k ...... -5 ....... -6",
           " total area(s): 1 ............................... -1,953k ...... -5 ....... -6",
           " a ................................................... -2 ....... -1",
           " total ............................................... -2 ....... -1",
       }) {
    EXPECT_TRUE(HasLine(report, line)) << "missing: " << line << "\nin:\n" << report;
  }
}

TEST(ReportOverall, TwelveCharacterCountMakesTheRowTwoLonger) {
  const std::string report = ReportOf(SummaryLog("12345678", "1.00", "1"));
  EXPECT_TRUE(
      HasLine(report, " tossed ........................................ 12,345,678 message(s)"))
      << report;
}

// What a run writes up to the moment it creates the report file.
std::string ConsoleBeforeCreate(const RunFiles& run, std::string_view destination) {
  return Banner(kNow) + "loading configuration from `" + run.cfg + "'\r\n\r\n" + "scanning `" +
         run.log_path + "'...\r\n 3 line(s) found.\r\n\r\nproducing `" + std::string(destination) +
         "'...\r\n";
}

// The failures of a destination, with the file and the reason.
std::string CannotCreate(std::string_view destination, std::string_view reason) {
  return "unable to create destination file!\r\n" + std::string(destination) + ": " +
         std::string(reason) + "\r\n";
}
std::string CannotWrite(std::string_view destination, std::string_view reason) {
  return "unable to write destination file!\r\n" + std::string(destination) + ": " +
         std::string(reason) + "\r\n";
}
constexpr std::string_view kReadByTheRun = "a file this run reads (the log or the configuration)";

// Runs with the destination in both modes: the message ends the messages
// on standard error (alone there in quiet mode), the log keeps its bytes and
// the exit status is 2.
void ExpectDestinationFails(RunFiles& run, const std::string& destination,
                            std::string_view message) {
  const std::optional<std::string> log_bytes = run.files.Read(run.log_path);
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    FixedClock clock;
    const RunResult result = RunTolvex(run.Args(destination, quiet), clock, run.files);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.errors, quiet ? std::string(message)
                                   : ConsoleBeforeCreate(run, destination) + std::string(message));
    EXPECT_EQ(run.files.Read(run.log_path), log_bytes);
  }
}

// The POSIX file system meets these on real files in tests/failures_test.cc.
TEST(ReportLinks, AddressesAreWrittenWithTheirSignsAndPoints) {
  // Numbers of an address are read as any number of a line is: signs and
  // the extremes of 32 bits come through, and a point of 0 is not shown.
  // The longest labels are wider than their cell.
  const std::string stamp = "01/03/2000 10:00:00 ";
  std::string log = stamp + "L-STAT: links\r\n";
  for (const char* address :
       {"-1:2/-3.$80000000", "2:5020/100.7", "2:5020/100.0", "2147483647:-2147483647/0.1",
        "-5:-6/-2147483647.-2147483647", "-2147483647:-2147483647/-2147483647.-2147483647"}) {
    log += stamp + " " + address + ", msgs 1/1, bytes 1234/5\r\n";
  }
  const std::string report = ReportOf(log + SummaryLog("1", "1.00", "1"));
  for (const char* label :
       {"-1:2/-3.-2147483648 ", "2:5020/100 ", "2:5020/100.7 ", "2147483647:-2147483647/0.1 ",
        "-5:-6/-2147483647.-2147483647 ", "-2147483647:-2147483647/-2147483647.-2147483647 "}) {
    EXPECT_TRUE(HasLine(report, TableLine(label, '.', {SizeText(1234, false), SizeText(5, true)})))
        << label << "\n"
        << report;
  }
}

TEST(ReportFile, FailuresAreReportedAndTheLogIsKept) {
  using Message = std::string (*)(std::string_view, std::string_view);
  const struct {
    const char* what;
    std::function<std::string(RunFiles&)> destination;
    Message message;
    std::string_view reason;
  } kCases[] = {
      {"the log itself", [](RunFiles& r) { return r.log_path; }, CannotCreate, kReadByTheRun},
      {"another name of the log",
       [](RunFiles& r) {
         r.files.Link("/fido/link.log", r.log_path);
         return std::string("/fido/link.log");
       },
       CannotCreate, kReadByTheRun},
      {"a file in a missing directory", [](RunFiles&) { return std::string("/missing/r.txt"); },
       CannotCreate, "No such file or directory"},
      {"a file under a file", [](RunFiles& r) { return r.log_path + "/r.txt"; }, CannotCreate,
       "Not a directory"},
      {"a directory", [](RunFiles&) { return std::string("/fido"); }, CannotCreate,
       "Is a directory"},
      {"a name with a NUL byte", [](RunFiles&) { return std::string("/fido/r.txt\0x", 13); },
       CannotCreate, "the name holds a NUL byte"},
      {"a file that takes no byte",
       [](RunFiles& r) {
         r.files.FailWritesAfter(0);
         return std::string("/fido/report.txt");
       },
       CannotWrite, "No space left on device"},
      {"a file past its size limit",
       [](RunFiles& r) {
         r.files.FailWritesAfter(100, EFBIG);
         return std::string("/fido/report.txt");
       },
       CannotWrite, "File too large"},
      {"a file that cannot be put in place",
       [](RunFiles& r) {
         r.files.FailCommits();
         return std::string("/fido/report.txt");
       },
       CannotWrite, "Input/output error"},
      {"a file whose owner is out of quota at the flush",
       [](RunFiles& r) {
         r.files.FailCommits(EDQUOT);
         return std::string("/fido/report.txt");
       },
       CannotWrite, "Disk quota exceeded"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    RunFiles run(SummaryLog("5", "1.00", "1"));
    const std::string destination = c.destination(run);
    ExpectDestinationFails(run, destination, c.message(destination, c.reason));
  }
}

// A log of `areas` areas: its report runs to about 80 bytes an area.
std::string ManyAreasLog(int areas) {
  std::string log = "01/03/2000 10:00:00 E-STAT: \r\n";
  for (int i = 0; i < areas; ++i) {
    log += "01/03/2000 10:00:00  area." + std::to_string(i) + ", 1/2, 0, 0, 1000\r\n";
  }
  return log + SummaryLog("5", "1.00", "1");
}

// A report larger than the output's buffer goes out in several writes; one
// that fails part-way, or a report that cannot be put in place, leaves the
// old report as it was, and nothing is written after.
TEST(ReportFile, LargeReportReplacesTheOldOneWholeOrNotAtAll) {
  RunFiles run(ManyAreasLog(4000));
  FixedClock clock;
  ASSERT_EQ(RunTolvex(run.Args("/fido/report.txt", true), clock, run.files).exit_code, 0);
  const std::string whole = run.files.Read("/fido/report.txt").value_or("");
  ASSERT_GT(whole.size(), 3 * 65536u);
  EXPECT_TRUE(whole.ends_with(" \x04 started at " + std::string(kNow) + "\r\n\r\n"));

  const std::string old_report = "last week's report\r\n";
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{1}, std::size_t{70000}, whole.size() - 1, whole.size()}) {
    for (const bool commit_fails : {false, true}) {
      // Room for every byte: only the step that puts it in place can fail.
      if (commit_fails != (limit == whole.size())) continue;
      SCOPED_TRACE(std::to_string(limit) + (commit_fails ? ", put in place fails" : ""));
      RunFiles failing(ManyAreasLog(4000));
      failing.files.Write("/fido/report.txt", old_report);
      const std::vector<std::string> paths = failing.files.Paths();
      failing.files.FailWritesAfter(limit);
      if (commit_fails) failing.files.FailCommits();
      const RunResult result =
          RunTolvex(failing.Args("/fido/report.txt", true), clock, failing.files);
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.errors,
                CannotWrite("/fido/report.txt",
                            commit_fails ? "Input/output error" : "No space left on device"));
      EXPECT_TRUE(SameBytes(failing.files.Read("/fido/report.txt").value_or(""), old_report));
      EXPECT_EQ(failing.files.Paths(), paths);
    }
  }
}

// Where the directory takes no new file, the report is written in place: the
// only way left to write it.
TEST(ReportFile, DirectoryThatTakesNoNewFileGetsTheReportInPlace) {
  RunFiles run(SummaryLog("5", "1.00", "1"));
  FixedClock clock;
  ASSERT_EQ(RunTolvex(run.Args("/fido/report.txt", true), clock, run.files).exit_code, 0);
  const std::string whole = run.files.Read("/fido/report.txt").value_or("");

  RunFiles closed(SummaryLog("5", "1.00", "1"));
  closed.files.RefuseNewFilesIn("/fido");
  EXPECT_EQ(RunTolvex(closed.Args("/fido/report.txt", true), clock, closed.files).errors,
            CannotCreate("/fido/report.txt", "Permission denied"))
      << "no report there to write over";
  RunFiles read_only(SummaryLog("5", "1.00", "1"));
  read_only.files.RefuseNewFilesIn("/fido", EROFS);
  EXPECT_EQ(RunTolvex(read_only.Args("/fido/report.txt", true), clock, read_only.files).errors,
            CannotCreate("/fido/report.txt", "Read-only file system"));
  closed.files.Write("/fido/report.txt", "old");
  EXPECT_EQ(RunTolvex(closed.Args("/fido/report.txt", true), clock, closed.files).exit_code, 0);
  EXPECT_TRUE(SameBytes(closed.files.Read("/fido/report.txt").value_or(""), whole));
}

// Written in place, the old report is written over only once the disk has
// room for the whole new one: a full disk leaves it as it was, bytes and
// size, under every name it has; with room, the old file itself holds the
// new report.
TEST(ReportFile, InPlaceReportNeedsRoomForAllOfIt) {
  RunFiles run(ManyAreasLog(4000));
  FixedClock clock;
  ASSERT_EQ(RunTolvex(run.Args("/fido/report.txt", true), clock, run.files).exit_code, 0);
  const std::string whole = run.files.Read("/fido/report.txt").value_or("");
  ASSERT_GT(whole.size(), 3 * 65536u);

  const std::string old_report = "last week's report\r\n";
  for (const std::size_t limit :
       {std::size_t{0}, std::size_t{1}, std::size_t{70000}, whole.size() - 1, whole.size()}) {
    SCOPED_TRACE(limit);
    RunFiles closed(ManyAreasLog(4000));
    closed.files.Write("/fido/report.txt", old_report);
    closed.files.Link("/fido/old-name.txt", "/fido/report.txt");
    closed.files.RefuseNewFilesIn("/fido");
    closed.files.FailWritesAfter(limit);
    const RunResult result = RunTolvex(closed.Args("/fido/report.txt", true), clock, closed.files);
    const std::string& expected = limit < whole.size() ? old_report : whole;
    EXPECT_EQ(result.exit_code, limit < whole.size() ? 2 : 0);
    EXPECT_EQ(result.errors, limit < whole.size()
                                 ? CannotWrite("/fido/report.txt", "No space left on device")
                                 : "");
    EXPECT_TRUE(SameBytes(closed.files.Read("/fido/report.txt").value_or(""), expected));
    EXPECT_TRUE(SameBytes(closed.files.Read("/fido/old-name.txt").value_or(""), expected))
        << "the old file itself";
  }
}

// The same report as JSON: written whole as it is made, or, when a write
// fails, not at all, with the message on standard error.
TEST(ReportFile, LargeJsonReportIsWrittenWholeOrNotAtAll) {
  const auto json_args = [](const RunFiles& run) {
    std::vector<std::string> args = run.Args("/fido/report.json", /*quiet=*/true);
    args.push_back("-format:json");
    return args;
  };
  RunFiles run(ManyAreasLog(4000));
  FixedClock clock;
  ASSERT_EQ(RunTolvex(json_args(run), clock, run.files).exit_code, 0);
  const std::string whole = run.files.Read("/fido/report.json").value_or("");
  ASSERT_GT(whole.size(), 3 * 65536u);
  EXPECT_TRUE(whole.ends_with("\n    }\n  ]\n}\n"));  // The days close the document.

  for (const std::size_t limit : {std::size_t{1}, std::size_t{70000}, whole.size() - 1}) {
    SCOPED_TRACE(limit);
    RunFiles failing(ManyAreasLog(4000));
    failing.files.FailWritesAfter(limit);
    const RunResult result = RunTolvex(json_args(failing), clock, failing.files);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.errors, CannotWrite("/fido/report.json", "No space left on device"));
    EXPECT_EQ(failing.files.Read("/fido/report.json"), std::nullopt);
  }
}

TEST(ReportFile, FailedStandardOutputEndsTheReportWithTheMessage) {
  RunFiles run(SummaryLog("5", "1.00", "1"));
  for (const bool quiet : {false, true}) {
    FixedClock clock;
    testing::StringConsole output;
    output.fail_writes = true;
    testing::StringConsole errors;
    Env env{clock, output, errors, run.files, "/nonexistent/tolvex"};
    EXPECT_EQ(tolvex::Run(run.Args("", quiet), env), 2);
    // The message where it can be seen, and no closing empty line after it.
    const std::string before = Banner(kNow) + "loading configuration from `" + run.cfg +
                               "'\r\n\r\nscanning `" + run.log_path +
                               "'...\r\n 3 line(s) found.\r\n\r\nproducing statistic ...\r\n";
    // A console that cannot say why: the first line alone.
    EXPECT_EQ(errors.text, (quiet ? "" : before) + "unable to write destination file!\r\n");
  }
}

// The JSON report of a log under the configuration `config`, written to
// standard output in quiet mode.
std::string JsonReportOf(const std::string& log, const std::string& config) {
  RunFiles run(log);
  run.files.Write(run.cfg, config);
  std::vector<std::string> args = run.Args("", /*quiet=*/true);
  args.push_back("-format:json");
  FixedClock clock;
  return RunTolvex(args, clock, run.files).console;
}

// A page's script reads "sort" by these names, the configuration's values as
// a user writes them, whatever their capitals.
TEST(JsonReport, SortIsNamedAsInTheConfiguration) {
  const struct {
    const char* config;
    const char* sort;
  } kCases[] = {
      {"# defaults\r\n", "name"},
      {"areas-sort size\r\n", "size"},
      {"areas-sort MInSize\r\n", "minsize"},
      {"areas-sort moutsize\r\n", "moutsize"},
      {"areas-sort min-out\r\n", "min-out"},
      {"areas-sort MIn-Out\r\n", "min-out"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.config);
    const std::string json = JsonReportOf(ManyAreasLog(3), c.config);
    EXPECT_NE(json.find("\n    \"sort\": \"" + std::string(c.sort) + "\",\n"), std::string::npos)
        << json;
  }
}

// An area named to break out of a page's script element stays inside its
// string, in the areas and in the bad-and-dupes rows alike.
TEST(JsonReport, NamesCannotEndAPagesScriptElement) {
  const std::string stamp = "01/03/2000 10:00:00 ";
  const std::string json =
      JsonReportOf(stamp + "E-STAT: \r\n" + stamp + " </script><!--&amp;, 1/2, 1, 0, 1000\r\n" +
                       SummaryLog("1", "1.00", "1"),
                   "# defaults\r\n");
  const std::string name = R"("name": "\u003c/script\u003e\u003c!--\u0026amp;",)";
  const std::size_t first = json.find(name);
  ASSERT_NE(first, std::string::npos) << json;
  EXPECT_NE(json.find(name, first + 1), std::string::npos) << json;
  EXPECT_EQ(json.find_first_of("<>&"), std::string::npos) << json;
}

// A zone whose offset changes with summer time, half an hour off the hour
// and west of UTC: -03:30 in winter, -02:30 from April to October.
class SummerTimeClock : public Clock {
 public:
  CalendarDate CurrentDate() override { return {2000, 8, 15, 2}; }
  ClockTime CurrentTime() override { return {12, 0, 0}; }
  std::int32_t UtcOffsetSeconds(const CalendarDate& date, const ClockTime&) override {
    const bool summer = date.month >= 4 && date.month <= 10;
    return summer ? -(2 * 3600 + 1800) : -(3 * 3600 + 1800);
  }
};

// Each time of the document is a local time that carries its own offset
// from UTC, by the zone's rules for that moment: the run's in summer, the
// log's first stamp in winter, its last in summer.
TEST(JsonReport, EachTimeCarriesTheOffsetOfItsOwnMoment) {
  RunFiles run("01/03/2000 10:00:00 Vostak: Exporting a.b.\r\n" +
               std::string("01/07/2000 10:00:00 M-STAT: 1 pkt tossed, 5 msgs\r\n"));
  std::vector<std::string> args = run.Args("", /*quiet=*/true);
  args.push_back("-format:json");
  SummerTimeClock clock;
  const std::string json = RunTolvex(args, clock, run.files).console;
  EXPECT_NE(json.find("\n  \"created\": \"2000-08-15T12:00:00-02:30\",\n"
                      "  \"first_line\": \"2000-03-01T10:00:00-03:30\",\n"
                      "  \"last_line\": \"2000-07-01T10:00:00-02:30\",\n"),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace tolvex
