// Whole runs against the failures a sysop meets: configuration, log and
// report files that are missing, unreadable, odd or changing underneath the
// run. Each run must end in order with its exact console text and exit status.
// Most runs are in-process with a fixed clock, on real files (these are the
// cases where the files themselves fail) or, where only the log's bytes
// matter, in memory; FIFOs and a log that another process writes meanwhile
// go through the real program.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/calendar.h"
#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"
#include "testing/process.h"
#include "text/date_text.h"

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

using std::string_literals::operator""s;

// ---------------------------------------------------------------------------
// Console texts of a run, piece by piece.

std::string Head() {
  FixedClock clock;
  return Banner(NowText(clock));
}

std::string Loaded(const std::string& config) {
  return "loading configuration from `" + config + "'\r\n\r\n";
}

std::string Scanned(const std::string& source, std::string_view lines) {
  return "scanning `" + source + "'...\r\n " + std::string(lines) + " line(s) found.\r\n\r\n";
}

std::string Producing(const std::string& destination) {
  return "producing `" + destination + "'...\r\n";
}

constexpr std::string_view kNothingToDo = "Nothing to do..\r\n\r\n";
constexpr std::string_view kCannotCreate = "unable to create destination file!\r\n";
constexpr std::string_view kCannotWrite = "unable to write destination file!\r\n";

// The second line of a failure: the file and why.
std::string Reason(const std::string& path, std::string_view reason) {
  return path + ": " + std::string(reason) + "\r\n";
}

// The system's words for what a test meets on real files.
constexpr std::string_view kNoSuchFile = "No such file or directory";
constexpr std::string_view kNotADirectory = "Not a directory";
constexpr std::string_view kIsADirectory = "Is a directory";
constexpr std::string_view kNulInName = "the name holds a NUL byte";

// The overall row of the report for `tossed`, as grouped text.
std::string TossedRow(std::string_view tossed) {
  // Label cell of 47 characters, then a value cell of 10 holding " n ".
  const std::size_t dots = (47 - 7) + (10 - (tossed.size() + 2));
  return " tossed " + std::string(dots, '.') + " " + std::string(tossed) + " message(s)\r\n";
}

// ---------------------------------------------------------------------------
// Tosser logs.

// One message summary of three lines, inside the default period: 3 lines.
constexpr std::string_view kSummaryLog =
    "01/12/98 00:06:00 M-STAT: 3 pkt tossed, 1234 msgs\r\n"
    "01/12/98 00:06:00 5 personal, 12 dupes, 3 bad, 2345 sent, 7 netmail, 0 areafix\r\n"
    "01/12/98 00:06:00 toss time: 45.67 sec 3456Kb 150Kb/s 60Msg/s\r\n";

RunResult RunQuietOrNot(std::vector<std::string> args, bool quiet) {
  if (quiet) args.insert(args.begin(), "-quiet");
  FixedClock clock;
  return RunTolvex(args, clock);
}

// Every entry under `root` with its type and size, to show that a run
// created, removed or resized nothing.
std::vector<std::string> TreeOf(const std::string& root) {
  std::vector<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const fs::file_status status = entry.symlink_status();
    std::string text = entry.path().lexically_relative(root).string() + " type " +
                       std::to_string(static_cast<int>(status.type()));
    if (status.type() == fs::file_type::regular)
      text += " size " + std::to_string(entry.file_size());
    entries.push_back(text);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// ---------------------------------------------------------------------------
// The configuration.

TEST(Failures, ConfigurationThatCannotBeOpenedEndsTheRun) {
  const struct {
    const char* name;
    std::string (*config)(const TempDir& dir);
    std::string_view reason;
  } cases[] = {
      {"a directory", [](const TempDir& dir) { return dir.path(); }, kIsADirectory},
      {"a file used as a directory",
       [](const TempDir& dir) {
         dir.Write("plain", "source x.log\r\n");
         return dir.File("plain/tolvex.cfg");
       },
       kNotADirectory},
      {"missing", [](const TempDir& dir) { return dir.File("missing.cfg"); }, kNoSuchFile},
      // The name must not be cut at the NUL byte to open the file before it.
      {"a name with a NUL byte",
       [](const TempDir& dir) { return dir.Write("real.cfg", "source x.log\r\n") + "\0.bak"s; },
       kNulInName},
  };
  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
      const TempDir dir;
      const std::string config = c.config(dir);
      const RunResult result = RunQuietOrNot({"-cfg:" + config}, quiet);
      const std::string failure =
          "unable to open configuration file `" + config + "'\r\n" + Reason(config, c.reason);
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.errors, (quiet ? "" : Head()) + failure);
      EXPECT_EQ(result.console, "");
    }
  }
}

TEST(Failures, EmptyConfigurationNeedsTheSourceKey) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    const TempDir dir;
    const std::string config = dir.Write("tolvex.cfg", "");
    const RunResult result = RunQuietOrNot({"-cfg:" + config}, quiet);
    const std::string failure = "source log-file is undefined. halting!\r\n";
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors, (quiet ? "" : Head() + Loaded(config)) + failure);
    EXPECT_EQ(result.console, "");
  }

  // With src: the empty configuration leaves every setting at its default.
  const TempDir dir;
  const std::string config = dir.Write("tolvex.cfg", "");
  const std::string log = dir.Write("tosser.log", kSummaryLog);
  const std::string report = dir.File("report.txt");
  FixedClock clock;
  const RunResult result = RunTolvex({"-cfg:" + config, "-src:" + log, "-out:" + report}, clock);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors,
            Head() + Loaded(config) + Scanned(log, "3") + Producing(report) + "\r\n");
  EXPECT_NE(ReadFileBytes(report).find(TossedRow("1,234")), std::string::npos);
}

// ---------------------------------------------------------------------------
// The tosser log.

TEST(Failures, LogThatCannotBeOpenedEndsTheRun) {
  const struct {
    const char* name;
    std::string (*source)(const TempDir& dir);
    std::string_view reason;
  } cases[] = {
      {"a directory", [](const TempDir& dir) { return dir.path(); }, kIsADirectory},
      {"a file used as a directory",
       [](const TempDir& dir) {
         dir.Write("plain", kSummaryLog);
         return dir.File("plain/tosser.log");
       },
       kNotADirectory},
      {"missing", [](const TempDir& dir) { return dir.File("missing.log"); }, kNoSuchFile},
      // A configuration line may hold a NUL byte; it names no file.
      {"a name with a NUL byte",
       [](const TempDir& dir) { return dir.Write("tosser.log", kSummaryLog) + "\0.old"s; },
       kNulInName},
      // A pattern, too, when it matches no file.
      {"a pattern that matches nothing", [](const TempDir& dir) { return dir.File("*.log"); },
       "no file matches"},
  };
  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
      const TempDir dir;
      const std::string source = c.source(dir);
      const std::string config = dir.Write("tolvex.cfg", "source " + source + "\r\n");
      const RunResult result = RunQuietOrNot({"-cfg:" + config}, quiet);
      const std::string failure =
          "unable to open " + source + ". halting!\r\n" + Reason(source, c.reason);
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.errors, (quiet ? "" : Head() + Loaded(config)) + failure);
      EXPECT_EQ(result.console, "");
    }
  }
}

TEST(Failures, LogWithoutLinesIsNothingToDo) {
  const struct {
    const char* name;
    std::string (*source)(const TempDir& dir);
  } cases[] = {
      {"empty", [](const TempDir& dir) { return dir.Write("tosser.log", ""); }},
      {"/dev/null", [](const TempDir&) { return "/dev/null"s; }},
      {"only 0x1A bytes",
       [](const TempDir& dir) { return dir.Write("tosser.log", "\x1A\x1A\x1A"); }},
      {"only line ends",
       [](const TempDir& dir) { return dir.Write("tosser.log", "\r\n\n\r\r\n\n"); }},
      // Whatever follows the end-of-file mark is never read.
      {"0x1A before the lines",
       [](const TempDir& dir) {
         return dir.Write("tosser.log", "\x1A"s + std::string(kSummaryLog));
       }},
  };
  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
      const TempDir dir;
      const std::string source = c.source(dir);
      const std::string report = dir.File("report.txt");
      const std::string config =
          dir.Write("tolvex.cfg", "source " + source + "\r\ndestination " + report + "\r\n");
      const RunResult result = RunQuietOrNot({"-cfg:" + config}, quiet);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(
          result.errors,
          quiet ? "" : Head() + Loaded(config) + Scanned(source, "0") + std::string(kNothingToDo));
      EXPECT_EQ(result.console, "");
      EXPECT_EQ(ReadFileBytes(report), "<missing>") << "nothing tossed creates no report";
    }
  }
}

TEST(Failures, LineEndsOfEveryKindGiveTheSameReport) {
  const std::vector<std::string> lines = {
      "01/12/98 00:05:00 Tosser started",
      "01/12/98 00:05:10 E-STAT: ",
      "01/12/98 00:05:10  ru.os2, 345/1000, 2, 0, 234567",
      "01/12/98 00:05:10  su.general, 12/34, 0, 3, 5000",
      "01/12/98 00:05:10 L-STAT: ",
      "01/12/98 00:05:10  2:5020/100, msgs 12/3, bytes 1234567/45678",
      "01/12/98 00:05:10  2:5020/100.1, msgs 1/2, bytes 999/0",
      "01/12/98 00:06:00 M-STAT: 3 pkt tossed, 1234 msgs",
      "01/12/98 00:06:00 5 personal, 12 dupes, 3 bad, 2345 sent, 7 netmail, 0 areafix",
      "01/12/98 00:06:00 toss time: 45.67 sec 3456Kb 150Kb/s 60Msg/s",
      "01/12/98 00:07:00 Vostak: Exporting ru.os2.",
      "02/12/98 10:00:00 M-STAT: 1 pkt tossed, 1 msgs",
      "02/12/98 10:00:00 0 personal, 0 dupes, 0 bad, 20 sent, 0 netmail, 1 areafix",
      "02/12/98 10:00:00 toss time: 1.05 sec 20Kb 19Kb/s 9Msg/s",
  };
  const auto join = [&](const std::vector<std::string_view>& ends) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
      text += lines[i] + std::string(ends[i % ends.size()]);
    return text;
  };
  const std::string crlf = join({"\r\n"});
  const struct {
    const char* name;
    std::string log;
  } variants[] = {
      {"CR LF", crlf},
      {"CR", join({"\r"})},
      {"LF", join({"\n"})},
      {"mixed", join({"\r\n", "\n", "\r"})},
      {"no line end after the last line", crlf.substr(0, crlf.size() - 2)},
      {"lines after 0x1A", crlf + "\x1A" + std::string(kSummaryLog)},
      {"LF, then 0x1A and a stray CR", join({"\n"}) + "\x1A\r"},
  };

  MemoryFileSystem files;
  const std::string log = "/fido/tosser.log";
  const std::string report = "/fido/report.txt";
  const std::string config =
      files.Write("/fido/tolvex.cfg", "source " + log + "\r\ndestination " + report + "\r\n");
  const std::string console =
      Head() + Loaded(config) + Scanned(log, "14") + Producing(report) + "\r\n";

  std::string reference;
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    files.Write(log, v.log);
    FixedClock clock;
    const RunResult result = RunTolvex({"-cfg:" + config}, clock, files);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.errors, console);
    const std::string bytes = files.Read(report).value_or("");
    if (reference.empty()) {
      reference = bytes;
      // The reference itself must hold what the lines say.
      EXPECT_NE(bytes.find(TossedRow("1,235")), std::string::npos) << bytes;
      EXPECT_NE(
          bytes.find(" exported ............................................. 1 message(s)\r\n"),
          std::string::npos)
          << bytes;
      EXPECT_NE(
          bytes.find(" total link(s): 2 ................................ 1,206k ... 45,678\r\n"),
          std::string::npos)
          << bytes;
      EXPECT_NE(
          bytes.find(
              " total area(s): 2 ............................... 239,567 ..... 357 .... 1,034\r\n"),
          std::string::npos)
          << bytes;
    } else {
      EXPECT_EQ(bytes, reference);
    }
  }
}

TEST(Failures, NulBytesAreOrdinaryCharacters) {
  const std::string log_text =
      "01/12/98 00:05:10 E-STAT: \0\0\r\n"s
      "01/12/98 00:05:10  ru\0os2, 345/1000, 2, 0, 234567\r\n"s
      "01/12/98 00:05:10  \0\0\0, 1/2, 0, 0, 10\r\n"s
      // Begins with a NUL, not a blank: ends the block, matches nothing.
      "01/12/98 00:05:10 \0 ru.os2, 9/9, 9, 9, 9\r\n"s
      // No date: passed over, not counted.
      "\0\0\0\0\0\0\0\0\r\n"s
      "01/12/98 00:06:00 M-STAT: 3 pkt\0 tossed, 1234 msgs\0\r\n"s
      "01/12/98 00:06:00 5 personal, 12 dupes, 3 bad,\0 2345 sent, 7 netmail, 0 areafix\r\n"s
      "01/12/98 00:06:00 toss time:\0 45.67 sec 3456Kb 150Kb/s 60Msg/s\0\r\n"s;
  MemoryFileSystem files;
  const std::string log = files.Write("/fido/tosser.log", log_text);
  const std::string report = "/fido/report.txt";
  const std::string config =
      files.Write("/fido/tolvex.cfg", "source " + log + "\r\ndestination " + report + "\r\n");
  FixedClock clock;
  const RunResult result = RunTolvex({"-cfg:" + config}, clock, files);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.errors,
            Head() + Loaded(config) + Scanned(log, "7") + Producing(report) + "\r\n");

  const std::string bytes = files.Read(report).value_or("");
  const std::string expected_lines[] = {
      TossedRow("1,234"),
      " toss-time ........................................ 45.67 second(s)\r\n",
      " ru\0os2 ......................................... 234,567 ..... 345 .... 1,000\r\n"s,
      " \0\0\0 "s + std::string(43, '.') + "...... 10 ....... 1 ........ 2\r\n",
      " ru\0os2 ............................................... 0 ........ 2\r\n"s,
  };
  for (const std::string& line : expected_lines) {
    EXPECT_NE(bytes.find(line), std::string::npos) << "missing line: " << line << "\nin:\n"
                                                   << bytes;
  }
}

TEST(Failures, HugeLineWithoutLineEndIsCutAt255) {
  // One line: a summary head whose tossed word ends exactly at the 255th
  // character, followed by 100 MB of digits that would lengthen the word.
  std::string head = "01/12/98 00:06:00 M-STAT: 1 2 3 ";
  head.resize(254, ' ');
  head += '7';
  const TempDir dir;
  const std::string log = dir.File("tosser.log");
  {
    std::ofstream out(log, std::ios::binary);
    out << head;
    const std::string chunk(1 << 20, '5');
    for (int i = 0; i < 100; ++i) out << chunk;
    ASSERT_TRUE(out.good());
  }
  const std::string report = dir.File("report.txt");
  const std::string config =
      dir.Write("tolvex.cfg", "source " + log + "\r\ndestination " + report + "\r\n");
  FixedClock clock;
  const RunResult result = RunTolvex({"-cfg:" + config}, clock);
  EXPECT_EQ(result.exit_code, 0);
  // The head line and the two empty reads at the end for the summary.
  EXPECT_EQ(result.errors,
            Head() + Loaded(config) + Scanned(log, "3") + Producing(report) + "\r\n");
  EXPECT_NE(ReadFileBytes(report).find(TossedRow("7")), std::string::npos);
}

// ---------------------------------------------------------------------------
// The report file.

TEST(Failures, ReportThatCannotBeWrittenIsReported) {
  constexpr std::string_view kReadByTheRun = "a file this run reads (the log or the configuration)";
  const struct {
    const char* name;
    std::string (*destination)(const TempDir& dir, const std::string& log);
    std::string_view message;
    std::string_view reason;
  } cases[] = {
      {"in a missing directory",
       [](const TempDir& dir, const std::string&) { return dir.File("missing/report.txt"); },
       kCannotCreate, kNoSuchFile},
      {"under a file used as a directory",
       [](const TempDir& dir, const std::string&) {
         dir.Write("plain", "");
         return dir.File("plain/report.txt");
       },
       kCannotCreate, kNotADirectory},
      {"a directory", [](const TempDir& dir, const std::string&) { return dir.path(); },
       kCannotCreate, kIsADirectory},
      {"a name with a NUL byte",
       [](const TempDir& dir, const std::string&) { return dir.File("report.txt") + "\0.x"s; },
       kCannotCreate, kNulInName},
      {"a loop of symlinks",
       [](const TempDir& dir, const std::string&) {
         fs::create_symlink("b.txt", dir.File("a.txt"));
         fs::create_symlink("a.txt", dir.File("b.txt"));
         return dir.File("a.txt");
       },
       kCannotCreate, "Too many levels of symbolic links"},
      // Emptying the log would lose it: the same file is refused by any name.
      {"the log itself", [](const TempDir&, const std::string& log) { return log; }, kCannotCreate,
       kReadByTheRun},
      {"the log through a symlink",
       [](const TempDir& dir, const std::string& log) {
         fs::create_symlink(log, dir.File("link.log"));
         return dir.File("link.log");
       },
       kCannotCreate, kReadByTheRun},
      {"the log through dir/..",
       [](const TempDir& dir, const std::string&) {
         fs::create_directory(dir.File("sub"));
         return dir.File("sub/../tosser.log");
       },
       kCannotCreate, kReadByTheRun},
      {"the log through a hard link",
       [](const TempDir& dir, const std::string& log) {
         fs::create_hard_link(log, dir.File("hard.log"));
         return dir.File("hard.log");
       },
       kCannotCreate, kReadByTheRun},
      // Nor is the configuration, which names the destination itself.
      {"the configuration",
       [](const TempDir& dir, const std::string&) { return dir.File("tolvex.cfg"); }, kCannotCreate,
       kReadByTheRun},
      {"the configuration through a symlink",
       [](const TempDir& dir, const std::string&) {
         fs::create_symlink(dir.File("tolvex.cfg"), dir.File("link.cfg"));
         return dir.File("link.cfg");
       },
       kCannotCreate, kReadByTheRun},
      // The device takes no byte: created, then every write fails.
      {"/dev/full", [](const TempDir&, const std::string&) { return "/dev/full"s; }, kCannotWrite,
       "No space left on device"},
  };
  // An old modification time, to show that the log is not even opened for writing.
  const timespec old_time[2] = {{978307200, 123456789}, {978307200, 123456789}};

  for (const auto& c : cases) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? ", quiet" : ""));
      const TempDir dir;
      const std::string log = dir.Write("tosser.log", kSummaryLog);
      ASSERT_EQ(::utimensat(AT_FDCWD, log.c_str(), old_time, 0), 0);
      const std::string destination = c.destination(dir, log);
      const std::string config =
          dir.Write("tolvex.cfg", "source " + log + "\r\ndestination " + destination + "\r\n");
      const std::vector<std::string> tree = TreeOf(dir.path());

      const RunResult result = RunQuietOrNot({"-cfg:" + config}, quiet);
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.console, "");
      // The message is the last output of the run: no closing line end.
      const std::string message = std::string(c.message) + Reason(destination, c.reason);
      EXPECT_EQ(result.errors, quiet ? message
                                     : Head() + Loaded(config) + Scanned(log, "3") +
                                           Producing(destination) + message);

      EXPECT_EQ(ReadFileBytes(log), kSummaryLog);
      struct stat st;
      ASSERT_EQ(::stat(log.c_str(), &st), 0);
      EXPECT_EQ(st.st_mtim.tv_sec, old_time[1].tv_sec);
      EXPECT_EQ(st.st_mtim.tv_nsec, old_time[1].tv_nsec);
      EXPECT_EQ(TreeOf(dir.path()), tree) << "the run must create no file";
    }
  }
}

// ---------------------------------------------------------------------------
// Files the user may not read or write. Root may do both, so these run only
// for other users; the cases above cover the same messages through paths
// that fail for root too.

TEST(Failures, PermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and writes files whatever their mode";
  {
    SCOPED_TRACE("unreadable configuration");
    const TempDir dir;
    const std::string config = dir.Write("tolvex.cfg", "source x.log\r\n");
    fs::permissions(config, fs::perms::none);
    FixedClock clock;
    const RunResult result = RunTolvex({"-cfg:" + config}, clock);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors, Head() + "unable to open configuration file `" + config + "'\r\n" +
                                 Reason(config, "Permission denied"));
  }
  {
    SCOPED_TRACE("unreadable log");
    const TempDir dir;
    const std::string log = dir.Write("tosser.log", kSummaryLog);
    fs::permissions(log, fs::perms::none);
    const std::string config = dir.Write("tolvex.cfg", "source " + log + "\r\n");
    FixedClock clock;
    const RunResult result = RunTolvex({"-cfg:" + config}, clock);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors, Head() + Loaded(config) + "unable to open " + log + ". halting!\r\n" +
                                 Reason(log, "Permission denied"));
  }
  {
    SCOPED_TRACE("report in a read-only directory");
    const TempDir dir;
    const std::string log = dir.Write("tosser.log", kSummaryLog);
    fs::create_directory(dir.File("out"));
    const std::string report = dir.File("out/report.txt");
    fs::permissions(dir.File("out"), fs::perms::owner_read | fs::perms::owner_exec);
    const std::string config =
        dir.Write("tolvex.cfg", "source " + log + "\r\ndestination " + report + "\r\n");
    FixedClock clock;
    const RunResult result = RunTolvex({"-cfg:" + config}, clock);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.errors, Head() + Loaded(config) + Scanned(log, "3") + Producing(report) +
                                 std::string(kCannotCreate) + Reason(report, "Permission denied"));
    EXPECT_FALSE(fs::exists(report));
  }
}

// ---------------------------------------------------------------------------
// Through the real program.

// The console of the real program after its banner, whose time is the real
// clock's; empty when the banner is not there.
std::string AfterBanner(const std::string& output) {
  const std::string banner = Banner("");
  const std::string start = banner.substr(0, banner.size() - 4);  // Up to "started at ".
  const std::size_t end = output.find("\r\n\r\n");
  if (output.compare(0, start.size(), start) != 0 || end == std::string::npos) {
    ADD_FAILURE() << "no banner in:\n" << output;
    return "";
  }
  return output.substr(end + 4);
}

// The log's 1998 lines lie before the real clock's default period start.
constexpr std::string_view kWholeLog = "-ps:99999";

// The real program names the file and the system's reason, as a shell and
// cron see them, for names as the sysop wrote them: a missing directory, a
// directory, a full device; and, through the shim (root writes wherever a
// mode forbids it), a read-only file system and a directory that takes no
// new file.
TEST(Failures, RealProgramNamesTheFileAndTheSystemsReason) {
  const TempDir dir;
  dir.Write("tosser.log", kSummaryLog);
  dir.Write("tolvex.cfg", "");
  fs::create_directory(dir.File("reports"));
  dir.Write("reports/old.txt", "last week's report\r\n");
  const std::string shim = TOLVEX_FAULT_SHIM;
  const struct {
    const char* what;
    std::string keys;   // The log and the report.
    const char* fault;  // TOLVEX_FAULT_WRITE_FAIL in reports/, or none.
    std::string failure;
  } cases[] = {
      {"a report in a missing directory", "-src:tosser.log -out:nodir/sub/week.txt", nullptr,
       "unable to create destination file!\r\nnodir/sub/week.txt: No such file or directory\r\n"},
      {"a report that is a directory", "-src:tosser.log -out:reports", nullptr,
       "unable to create destination file!\r\nreports: Is a directory\r\n"},
      {"a report to a full device", "-src:tosser.log -out:/dev/full", nullptr,
       "unable to write destination file!\r\n/dev/full: No space left on device\r\n"},
      {"a new report on a read-only file system", "-src:tosser.log -out:reports/week.txt",
       "read-only",
       "unable to create destination file!\r\nreports/week.txt: Read-only file system\r\n"},
      {"an old report on a read-only file system", "-src:tosser.log -out:reports/old.txt",
       "read-only",
       "unable to create destination file!\r\nreports/old.txt: Read-only file system\r\n"},
      {"a new report where no new file may be made", "-src:tosser.log -out:reports/week.txt",
       "new-file", "unable to create destination file!\r\nreports/week.txt: Permission denied\r\n"},
      {"a log that is a directory", "-src:reports -out:reports/week.txt", nullptr,
       "unable to open reports. halting!\r\nreports: Is a directory\r\n"},
      {"a log in a missing directory", "-src:nodir/tosser.log -out:reports/week.txt", nullptr,
       "unable to open nodir/tosser.log. halting!\r\nnodir/tosser.log: No such file or "
       "directory\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProcessOptions options;
    if (c.fault != nullptr) {
      if (shim.empty()) continue;  // The sanitizers' builds run without the shim.
      options.environment = {"LD_PRELOAD=" + shim, "TOLVEX_FAULT_WRITE_DIR=reports/",
                             std::string("TOLVEX_FAULT_WRITE_FAIL=") + c.fault};
    }
    // From the log's directory, so that the names stay as written.
    const ProcessResult r = RunProgram("/bin/bash",
                                       {"-c",
                                        "cd \"$1\" && exec \"$0\" -quiet -cfg:./tolvex.cfg " +
                                            c.keys + " " + std::string(kWholeLog),
                                        TOLVEX_BINARY, dir.path()},
                                       options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, c.failure);
  }
  EXPECT_EQ(ReadFileBytes(dir.File("reports/old.txt")), "last week's report\r\n");
  EXPECT_FALSE(fs::exists(dir.File("reports/week.txt")));
}

// A FIFO as the log waits for its writer, as cat does, however late it comes;
// a FIFO as the report without a reader is refused at once, never waited for.
TEST(Failures, FifoLogWaitsForItsWriterAndFifoReportNeedsAReader) {
  const TempDir dir;
  const std::string log_fifo = dir.File("log.pipe");
  const std::string report_fifo = dir.File("report.pipe");
  ASSERT_EQ(::mkfifo(log_fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(report_fifo.c_str(), 0600), 0);
  const std::string log = dir.Write("tosser.log", kSummaryLog);
  const std::string report = dir.File("report.txt");
  const std::string log_config =
      dir.Write("log.cfg", "source " + log_fifo + "\r\ndestination " + report + "\r\n");
  const std::string report_config =
      dir.Write("report.cfg", "source " + log + "\r\ndestination " + report_fifo + "\r\n");

  {
    SCOPED_TRACE("log");
    // A second late, and never waiting itself: a run that read the FIFO as
    // empty and went away leaves it without a reader, which a writer that
    // waited for one would wait for forever.
    bool wrote = false;
    std::jthread late_writer([&] {
      ::usleep(1000 * 1000);
      for (int tries = 0; tries < 300 && !wrote; ++tries) {
        const int fd = ::open(log_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
          ::usleep(10 * 1000);
          continue;
        }
        wrote = ::write(fd, kSummaryLog.data(), kSummaryLog.size()) ==
                static_cast<ssize_t>(kSummaryLog.size());
        ::close(fd);
      }
    });
    const ProcessResult result =
        RunProgram(TOLVEX_BINARY, {"-cfg:" + log_config, std::string(kWholeLog)});
    late_writer.join();
    ASSERT_FALSE(result.timed_out) << "the run hung on the FIFO";
    EXPECT_TRUE(wrote) << "the run was not there to read the log";
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(AfterBanner(result.errors),
              Loaded(log_config) + Scanned(log_fifo, "3") + Producing(report) + "\r\n");
    EXPECT_NE(ReadFileBytes(report).find(TossedRow("1,234")), std::string::npos);
  }
  {
    SCOPED_TRACE("report");
    const ProcessResult result =
        RunProgram(TOLVEX_BINARY, {"-cfg:" + report_config, std::string(kWholeLog)});
    ASSERT_FALSE(result.timed_out) << "the run hung on the FIFO";
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(AfterBanner(result.errors), Loaded(report_config) + Scanned(log, "3") +
                                              Producing(report_fifo) + std::string(kCannotCreate) +
                                              Reason(report_fifo, "a FIFO with no reader"));
  }
}

// The number in front of `tail`, commas dropped; -1 when there is none.
std::int64_t NumberBefore(const std::string& text, std::string_view tail) {
  const std::size_t end = text.find(tail);
  if (end == std::string::npos) return -1;
  std::size_t begin = end;
  while (begin > 0 &&
         (std::isdigit(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == ',')) {
    --begin;
  }
  std::string digits;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] != ',') digits += text[i];
  }
  return digits.empty() ? -1 : std::stoll(digits);
}

TEST(Failures, LogThatGrowsWhileItIsRead) {
  // Blocks of one page holding whole summaries (1 tossed each) and empty
  // lines as filler: appended with one write each at page-aligned offsets, so
  // the scan sees whole blocks and every summary it meets is complete.
  constexpr std::size_t kBlockSize = 4096;
  const std::string summary =
      "01/12/98 00:06:00 M-STAT: 1 pkt tossed, 1 msgs\r\n"
      "01/12/98 00:06:00 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n"
      "01/12/98 00:06:00 toss time: 0.01 sec 1Kb 1Kb/s 1Msg/s\r\n";
  const auto per_block = static_cast<std::int64_t>(kBlockSize / summary.size());
  std::string block;
  for (std::int64_t i = 0; i < per_block; ++i) block += summary;
  block.resize(kBlockSize, '\n');

  constexpr int kInitialBlocks = 1024;  // 4 MB before the scan starts.
  // 4 MB more, paced so that the writing outlasts the scan: the scan meets
  // the end of the file while the log still grows.
  constexpr int kAppendedBlocks = 1024;
  constexpr useconds_t kPauseMicroseconds = 250;
  const TempDir dir;
  std::string initial;
  for (int i = 0; i < kInitialBlocks; ++i) initial += block;
  const std::string log = dir.Write("tosser.log", initial);
  const std::string report = dir.File("report.txt");
  const std::string config =
      dir.Write("tolvex.cfg", "source " + log + "\r\ndestination " + report + "\r\n");

  const int append_fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(append_fd, 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (int i = 0; i < kAppendedBlocks; ++i) {
      if (::write(append_fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        ::_exit(1);
      }
      ::usleep(kPauseMicroseconds);
    }
    ::_exit(0);
  }
  ::close(append_fd);

  const ProcessResult result =
      RunProgram(TOLVEX_BINARY, {"-cfg:" + config, std::string(kWholeLog)});
  int writer_status = 0;
  ASSERT_EQ(::waitpid(writer, &writer_status, 0), writer);
  ASSERT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0) << "the writer failed";

  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0);
  const std::string console = AfterBanner(result.errors);
  const std::int64_t lines = NumberBefore(console, " line(s) found.");
  ASSERT_GT(lines, 0) << console;
  std::string lines_text = console.substr(console.find("...\r\n ") + 6);
  lines_text = lines_text.substr(0, lines_text.find(' '));
  EXPECT_EQ(console, Loaded(config) + Scanned(log, lines_text) + Producing(report) + "\r\n");

  // The report is whole: header first, footer and its empty line last.
  const std::string bytes = ReadFileBytes(report);
  EXPECT_EQ(bytes.rfind("\r\n\x04 Echomail Statistic created by Tolvex ver.1.5\r\n", 0), 0u)
      << bytes;
  const std::size_t footer = bytes.rfind("\r\n\r\n\r\n \x04 started at ");
  ASSERT_NE(footer, std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("\r\n", footer + 6), bytes.size() - 4);
  EXPECT_TRUE(bytes.ends_with("\r\n\r\n"));

  // Tossed counts the summaries the scan met: no fewer than there were at
  // the start, no more than at the end, and three lines for each. A read
  // that meets an append half done may count one more summary's three lines
  // without its number.
  const std::int64_t tossed = NumberBefore(bytes, " message(s)\r\n sent ");
  EXPECT_GE(tossed, per_block * kInitialBlocks);
  EXPECT_LE(tossed, per_block * (kInitialBlocks + kAppendedBlocks));
  EXPECT_GE(lines, 3 * tossed);
  EXPECT_LE(lines, 3 * tossed + 3);
}

}  // namespace
}  // namespace tolvex::testing
