#include "driver/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/system_env.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"
#include "testing/process.h"

namespace tolvex {
namespace {

using testing::Banner;
using testing::FixedClock;
using testing::MemoryFileSystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::RunProgram;
using testing::RunResult;
using testing::RunTolvex;
using testing::StringConsole;
using testing::TempDir;

using Args = std::vector<std::string>;

constexpr char kHelp[] =
    "usage: tolvex [key ...]\r\n"
    " Available keys:\r\n"
    "   -cfg:<file>      - config file (default: Tolvex.Cfg beside the program,\r\n"
    "                      ~/.config/tolvex/tolvex.cfg or /etc/tolvex/tolvex.cfg)\r\n"
    "   -src:<file>      - the tosser log; overrides 'source' (- reads stdin)\r\n"
    "   -out:<file>      - the report file; overrides 'destination' (- is stdout)\r\n"
    "   -ps:<date>       - start of the period (default: 3650 days back, 00:00)\r\n"
    "   -pe:<date>       - end of the period (default: beyond the end of today)\r\n"
    "                      <date> is days[.hours]: today 00:00 less the days plus\r\n"
    "                      the hours (-ps:7 a week back, -pe:1.23 yesterday 23:00)\r\n"
    "   -format:<type>   - text (default), json or html\r\n"
    "   -quiet           - no messages but the failures\r\n"
    "   -version         - show the version (also --version)\r\n"
    "   -help, -h, -?    - show this help (also --help)\r\n"
    " Exit status: 0 report written, or help or version shown; 1 nothing to\r\n"
    " report (no message tossed in the period); 2 failure.\r\n"
    "\r\n";

constexpr char kNow[] = "Tuesday, 7 Mar 2000, 09:05:03";

std::string UnknownKey(const std::string& key) {
  return "unknown key `" + key + "'. halting!\r\nuse -h key for help!\r\n";
}

std::string Describe(const Args& args) {
  std::string text = "args:";
  for (const std::string& arg : args) text += " [" + arg + "]";
  return text;
}

TEST(Run, HelpText) {
  const Args cases[] = {
      {"-h"},     {"-?"},           {"/?"},       {"-HELP"},        {"help"},
      {"/H"},     {"-h", "-quiet"}, {"-h", "-x"}, {"-cfg:a", "-h"}, {"-ps:1", "-help"},
      {"\"-h\""}, {"", "-h"},       {"--help"},   {"--HELP", "-x"},
  };
  for (const Args& args : cases) {
    FixedClock clock;
    const RunResult r = RunTolvex(args, clock);
    EXPECT_EQ(r.console, kHelp) << Describe(args);
    EXPECT_EQ(r.errors, "") << Describe(args);
    EXPECT_EQ(r.exit_code, 0) << Describe(args);
  }
}

TEST(Run, UnknownKey) {
  const struct {
    Args args;
    std::string shown;
  } cases[] = {
      {{"-x"}, "x"},
      {{"-Foo"}, "Foo"},
      {{"/Foo"}, "Foo"},
      {{"Foo"}, "Foo"},
      {{"--quiet"}, "-quiet"},
      {{"-quiet2"}, "quiet2"},
      {{"-"}, ""},
      {{"/"}, ""},
      {{"-x", "-h"}, "x"},
      {{"-x", "-quiet"}, "x"},
      {{"-cfg:a", "-y", "-x"}, "y"},
      {{"\"-My Key\""}, "My Key"},
  };
  for (const auto& c : cases) {
    FixedClock clock;
    const RunResult r = RunTolvex(c.args, clock);
    EXPECT_EQ(r.errors, UnknownKey(c.shown)) << Describe(c.args);
    EXPECT_EQ(r.console, "") << Describe(c.args);
    EXPECT_EQ(r.exit_code, 2) << Describe(c.args);
  }
}

TEST(Run, UnknownLongKeyIsShownWhole) {
  FixedClock clock;
  const RunResult r = RunTolvex({"-" + std::string(300, 'k')}, clock);
  EXPECT_EQ(r.errors, UnknownKey(std::string(300, 'k')));
  EXPECT_EQ(r.exit_code, 2);
}

// Every way a run can end, with and without -quiet: the exit status and the
// bytes of standard output and standard error. Standard output carries only
// the report, the help and the version; every message goes to standard
// error, and quiet mode keeps only the failures there.
TEST(Run, EveryOutcomeHasItsStatusAndStreams) {
  MemoryFileSystem files;
  const std::string summary_log = files.Write("/fido/tosser.log",
                                              "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n"
                                              "01/12/98 10:00:00 0 personal, 0 dupes\r\n"
                                              "01/12/98 10:00:00 toss time: 1.00 sec 5Kb\r\n");
  const std::string empty_log = files.Write("/fido/empty.log", "");
  const auto config = [&](const std::string& name, const std::string& text) {
    return files.Write("/fido/" + name, text);
  };
  const std::string good = config("good.cfg", "source " + summary_log + "\r\n");
  const std::string empty = config("empty.cfg", "source " + empty_log + "\r\n");
  const std::string bad_value = config("value.cfg", "links-stat maybe\r\n");
  const std::string bad_keyword = config("keyword.cfg", "colour blue\r\n");
  const std::string no_source = config("nosource.cfg", "# nothing\r\n");
  const std::string no_log = config("nolog.cfg", "source /nonexistent/tosser.log\r\n");
  const std::string report = "/fido/report.txt";
  const std::string missing = "/fido/missing/report.txt";
  // A disk that takes no byte: the same files, every write refused.
  MemoryFileSystem full = files;
  full.FailWritesAfter(0);
  // A disk that fails part-way through the log, or through the configuration.
  MemoryFileSystem bad_log = files;
  bad_log.FailReadsAfter(summary_log, 60);
  MemoryFileSystem bad_config = files;
  bad_config.FailReadsAfter(good, 3);
  // The log on standard input.
  MemoryFileSystem piped = files;
  piped.SetStandardInput(files.Read(summary_log).value_or(""));

  const std::string head = Banner(kNow);
  const auto loaded = [](const std::string& cfg) {
    return "loading configuration from `" + cfg + "'\r\n";
  };
  const auto scanned = [&](const std::string& log, const char* lines) {
    return loaded(good) + "\r\nscanning `" + log + "'...\r\n " + lines + " line(s) found.\r\n\r\n";
  };
  // Each failure: its first line, then the file and the reason.
  const std::string cannot_open =
      "unable to open configuration file `/nonexistent/x.cfg'\r\n"
      "/nonexistent/x.cfg: No such file or directory\r\n";
  const std::string bad_value_text =
      "expected `<Yes/No>, found `maybe' at line 1\r\n" + bad_value + ":1: links-stat maybe\r\n";
  const std::string bad_keyword_text =
      "unknown keyword `colour' at line 1\r\n" + bad_keyword + ":1: colour blue\r\n";
  const std::string no_source_text = "source log-file is undefined. halting!\r\n";
  const std::string no_log_text =
      "unable to open /nonexistent/tosser.log. halting!\r\n"
      "/nonexistent/tosser.log: No such file or directory\r\n";
  const std::string nothing = "Nothing to do..\r\n\r\n";
  const std::string cannot_create =
      "unable to create destination file!\r\n" + missing + ": No such file or directory\r\n";
  const std::string cannot_create_config =
      "unable to create destination file!\r\n" + good +
      ": a file this run reads (the log or the configuration)\r\n";
  const std::string cannot_write =
      "unable to write destination file!\r\n" + report + ": No space left on device\r\n";
  const std::string cannot_read =
      "unable to read " + summary_log + ". halting!\r\n" + summary_log + ": Input/output error\r\n";
  const std::string cannot_read_config =
      "unable to read configuration file `" + good + "'\r\n" + good + ": Input/output error\r\n";
  const std::string scanned_empty =
      loaded(empty) + "\r\nscanning `" + empty_log + "'...\r\n 0 line(s) found.\r\n\r\n";
  const std::string to_file = scanned(summary_log, "3") + "producing `" + report + "'...\r\n\r\n";
  const std::string to_stdout = scanned(summary_log, "3") + "producing statistic ...\r\n\r\n";
  // The report itself, as a run writes it to a file.
  MemoryFileSystem reference = files;
  FixedClock reference_clock;
  ASSERT_EQ(RunTolvex({"-cfg:" + good, "-out:" + report}, reference_clock, reference).exit_code, 0);
  const std::string report_bytes = reference.Read(report).value_or("");
  ASSERT_NE(report_bytes.find(" tossed "), std::string::npos) << report_bytes;

  const struct {
    const char* what;
    Args args;
    int exit_code;
    std::string out;
    std::string err;
    MemoryFileSystem* disk = nullptr;  // Else a copy of `files`.
  } rows[] = {
      {"report to a file", {"-cfg:" + good, "-out:" + report}, 0, "", head + to_file},
      {"report to a file, quiet", {"-quiet", "-cfg:" + good, "-out:" + report}, 0, "", ""},
      {"report to standard output", {"-cfg:" + good}, 0, report_bytes, head + to_stdout},
      {"report to standard output, quiet", {"-quiet", "-cfg:" + good}, 0, report_bytes, ""},
      {"report to -", {"-cfg:" + good, "-out:-"}, 0, report_bytes, head + to_stdout},
      {"log from -", {"-quiet", "-cfg:" + empty, "-src:-", "-out:-"}, 0, report_bytes, "", &piped},
      {"log from -, no standard input",
       {"-quiet", "-cfg:" + empty, "-src:-"},
       2,
       "",
       "unable to open -. halting!\r\nstandard input: Bad file descriptor\r\n"},
      {"help", {"-h"}, 0, kHelp, ""},
      {"help, quiet", {"-quiet", "-h"}, 0, "", ""},
      {"version", {"-version"}, 0, "Tolvex 1.5\r\n", ""},
      {"version, quiet", {"-quiet", "-version"}, 0, "", ""},
      {"nothing to do", {"-cfg:" + empty}, 1, "", head + scanned_empty + nothing},
      {"nothing to do, quiet", {"-quiet", "-cfg:" + empty}, 1, "", ""},
      {"unknown key", {"-x"}, 2, "", UnknownKey("x")},
      {"unknown key, quiet", {"-quiet", "-x"}, 2, "", UnknownKey("x")},
      {"configuration missing", {"-cfg:/nonexistent/x.cfg"}, 2, "", head + cannot_open},
      {"configuration missing, quiet", {"-quiet", "-cfg:/nonexistent/x.cfg"}, 2, "", cannot_open},
      {"configuration unreadable",
       {"-cfg:" + good},
       2,
       "",
       head + loaded(good) + cannot_read_config,
       &bad_config},
      {"configuration unreadable, quiet",
       {"-quiet", "-cfg:" + good},
       2,
       "",
       cannot_read_config,
       &bad_config},
      {"bad value", {"-cfg:" + bad_value}, 2, "", head + loaded(bad_value) + bad_value_text},
      {"bad value, quiet", {"-cfg:" + bad_value, "-quiet"}, 2, "", bad_value_text},
      {"bad keyword",
       {"-cfg:" + bad_keyword},
       2,
       "",
       head + loaded(bad_keyword) + bad_keyword_text},
      {"bad keyword, quiet", {"-quiet", "-cfg:" + bad_keyword}, 2, "", bad_keyword_text},
      {"source undefined",
       {"-cfg:" + no_source},
       2,
       "",
       head + loaded(no_source) + "\r\n" + no_source_text},
      {"source undefined, quiet", {"-quiet", "-cfg:" + no_source}, 2, "", no_source_text},
      {"log missing", {"-cfg:" + no_log}, 2, "", head + loaded(no_log) + "\r\n" + no_log_text},
      {"log missing, quiet", {"-quiet", "-cfg:" + no_log}, 2, "", no_log_text},
      {"log unreadable",
       {"-cfg:" + good, "-out:" + report},
       2,
       "",
       head + loaded(good) + "\r\nscanning `" + summary_log + "'...\r\n" + cannot_read,
       &bad_log},
      {"log unreadable, quiet",
       {"-quiet", "-cfg:" + good, "-out:" + report},
       2,
       "",
       cannot_read,
       &bad_log},
      {"destination not created",
       {"-cfg:" + good, "-out:" + missing},
       2,
       "",
       head + scanned(summary_log, "3") + "producing `" + missing + "'...\r\n" + cannot_create},
      {"destination not created, quiet",
       {"-quiet", "-cfg:" + good, "-out:" + missing},
       2,
       "",
       cannot_create},
      {"destination is the configuration",
       {"-quiet", "-cfg:" + good, "-out:" + good},
       2,
       "",
       cannot_create_config},
      {"destination not written",
       {"-cfg:" + good, "-out:" + report},
       2,
       "",
       head + scanned(summary_log, "3") + "producing `" + report + "'...\r\n" + cannot_write,
       &full},
      {"destination not written, quiet",
       {"-quiet", "-cfg:" + good, "-out:" + report},
       2,
       "",
       cannot_write,
       &full},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    FixedClock clock;
    MemoryFileSystem copy = files;
    MemoryFileSystem& disk = row.disk != nullptr ? *row.disk : copy;
    const std::optional<std::string> good_bytes = disk.Read(good);
    const RunResult r = RunTolvex(row.args, clock, disk);
    EXPECT_EQ(r.exit_code, row.exit_code);
    EXPECT_EQ(r.console, row.out);
    EXPECT_EQ(r.errors, row.err);
    EXPECT_EQ(disk.Read(good), good_bytes);
    // Only a run that wrote the report has one.
    const bool names_report =
        std::find(row.args.begin(), row.args.end(), "-out:" + report) != row.args.end();
    EXPECT_EQ(disk.Read(report).has_value(), names_report && r.exit_code == 0) << "report file";
  }
}

// With a JSON report, as with the text one, standard output holds nothing
// but the document; every message is on standard error.
TEST(Run, JsonReportAloneOnStandardOutput) {
  MemoryFileSystem files;
  const std::string log =
      files.Write("/fido/tosser.log", "01/03/2000 10:00:01 M-STAT: 1 pkt tossed, 5 msgs\r\n");
  const std::string cfg = files.Write("/fido/tolvex.cfg", "source " + log + "\r\n");
  for (const bool quiet : {false, true}) {
    Args args = {"-format:json", "-cfg:" + cfg};
    if (quiet) args.push_back("-quiet");
    FixedClock clock;
    const RunResult r = RunTolvex(args, clock, files);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.console.starts_with("{\n") && r.console.ends_with("}\n")) << r.console;
    EXPECT_EQ(r.errors.empty(), quiet) << r.errors;
  }
}

// A period key whose word is no number reads as 0, as it always has, and
// the run says so after its banner; the status and the report are those of
// the key with the 0 written out, and -quiet silences the message wherever
// it stands.
TEST(Run, DateWordThatIsNoNumberIsNamed) {
  MemoryFileSystem files;
  // Today is Tuesday, 7 March 2000: one toss a week ago, one this morning.
  const std::string log = files.Write("/fido/tosser.log",
                                      "29/02/2000 10:00:00 M-STAT: 1 pkt tossed, 5 msgs\r\n"
                                      "29/02/2000 10:00:00 0 personal\r\n"
                                      "29/02/2000 10:00:00 toss time: 1.00 sec 5Kb\r\n"
                                      "07/03/2000 08:00:00 M-STAT: 1 pkt tossed, 7 msgs\r\n"
                                      "07/03/2000 08:00:00 0 personal\r\n"
                                      "07/03/2000 08:00:00 toss time: 1.00 sec 7Kb\r\n");
  const std::string cfg = files.Write("/fido/tolvex.cfg", "source " + log + "\r\n");
  const auto run = [&](Args keys) {
    keys.insert(keys.begin(), "-cfg:" + cfg);
    FixedClock clock;
    return RunTolvex(keys, clock, files);
  };
  const std::string head = Banner(kNow);
  const struct {
    Args keys;
    Args same_as;  // The keys of the run it must equal, the message aside.
    std::string said;
  } cases[] = {
      {{"-ps:7d"}, {"-ps:0"}, "`ps:7d': `7d' is no number; the period starts today at 00:00\r\n"},
      {{"-PS:seven", "-pe:-1.x"},
       {"-ps:0", "-pe:-1"},
       "`PS:seven': `seven' is no number; the period starts today at 00:00\r\n"
       "`pe:-1.x': `x' is no number; the period ends tomorrow at 00:00\r\n"},
      {{"-pe:1,5"}, {"-pe:0"}, "`pe:1,5': `1,5' is no number; the period ends today at 00:00\r\n"},
      // Overridden: the key in force is a number.
      {{"-ps:7d", "-ps:0"}, {"-ps:0"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.keys));
    const RunResult expected = run(c.same_as);
    ASSERT_NE(expected.console.find(" tossed "), std::string::npos) << expected.console;
    const RunResult r = run(c.keys);
    EXPECT_EQ(r.exit_code, expected.exit_code);
    EXPECT_EQ(r.console, expected.console);
    ASSERT_TRUE(expected.errors.starts_with(head)) << expected.errors;
    const std::string said = c.said.empty() ? "" : c.said + "\r\n";
    EXPECT_EQ(r.errors, head + said + expected.errors.substr(head.size()));
    // Quiet before or after the key: the same report, and not a word.
    for (const bool quiet_first : {true, false}) {
      Args keys = c.keys;
      keys.insert(quiet_first ? keys.begin() : keys.end(), "-quiet");
      const RunResult quiet = run(keys);
      EXPECT_EQ(quiet.exit_code, expected.exit_code);
      EXPECT_EQ(quiet.console, expected.console);
      EXPECT_EQ(quiet.errors, "");
    }
  }
  // The report of -ps:7d is today's toss alone, as -ps:0 gives it.
  const RunResult today = run({"-ps:7d", "-format:json", "-quiet"});
  EXPECT_NE(today.console.find("\"tossed\": 7,"), std::string::npos) << today.console;
}

TEST(Run, ConfigurationThatCannotBeOpened) {
  MemoryFileSystem files;
  files.MakeDirectory("/fido/bin");
  // Present, but not where the keys below look: the current directory and
  // other names are never searched.
  files.Write("./Tolvex.Cfg", "source x.log\r\n");
  files.Write("/fido/bin/tolvex.cfg", "source x.log\r\n");
  const std::string program = "/fido/bin/tolvex";
  const struct {
    Args args;
    std::string path;
    const char* reason;
  } cases[] = {
      {{"-cfg:Tolvex.Cfg"}, "/fido/bin/Tolvex.Cfg", "No such file or directory"},
      {{"-cfg:My.Cfg"}, "/fido/bin/My.Cfg", "No such file or directory"},
      {{"-cfg:a.cfg", "-CFG:b.cfg"}, "/fido/bin/b.cfg", "No such file or directory"},
      {{"-cfg:/nonexistent/Stat/My.Cfg"}, "/nonexistent/Stat/My.Cfg", "No such file or directory"},
      {{"-cfg:./nonexistent.cfg"}, "./nonexistent.cfg", "No such file or directory"},
      // An empty name leaves the directory itself, which is no file.
      {{"-cfg:"}, "/fido/bin/", "No such file or directory"},
      {{"-cfg:/fido/bin"}, "/fido/bin", "Is a directory"},
  };
  for (const auto& c : cases) {
    FixedClock clock;
    const RunResult r = RunTolvex(c.args, clock, files, program);
    EXPECT_EQ(r.errors, Banner(kNow) + "unable to open configuration file `" + c.path + "'\r\n" +
                            c.path + ": " + c.reason + "\r\n")
        << Describe(c.args);
    EXPECT_EQ(r.exit_code, 2) << Describe(c.args);
  }
}

// Without -cfg: the first configuration found of Tolvex.Cfg beside the
// program, the user's and the system's is read; with none, the defaults hold
// and no loading line is written.
TEST(Run, ConfigurationIsFoundInItsDefaultPlaces) {
  const std::string program = "/usr/bin/tolvex";
  const std::map<std::string, std::string> variables = {{"HOME", "/home/fido"}};
  const std::string beside = "/usr/bin/Tolvex.Cfg";
  const std::string users = "/home/fido/.config/tolvex/tolvex.cfg";
  const std::string systems = "/etc/tolvex/tolvex.cfg";
  const struct {
    std::vector<std::string> present;
    std::string loaded;  // Empty: none.
  } cases[] = {
      {{beside, users, systems}, beside},
      {{users, systems}, users},
      {{systems}, systems},
      {{}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaded.empty() ? "none" : c.loaded);
    MemoryFileSystem files;
    files.MakeDirectory("/usr/bin");
    for (const std::string& path : c.present) files.Write(path, "links-stat no\r\n");
    FixedClock clock;
    StringConsole console;
    StringConsole errors;
    Env env{clock, console, errors, files, program, {}, variables};
    EXPECT_EQ(tolvex::Run({}, env), 2);
    EXPECT_EQ(
        errors.text,
        Banner(kNow) +
            (c.loaded.empty() ? "" : "loading configuration from `" + c.loaded + "'\r\n\r\n") +
            "source log-file is undefined. halting!\r\n");
    // With the log named by a key, a run needs no configuration at all.
    files.Write("/var/log/tosser.log", "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n");
    errors.text.clear();
    EXPECT_EQ(tolvex::Run({"-quiet", "-src:/var/log/tosser.log"}, env), 0);
    EXPECT_EQ(errors.text, "");
    EXPECT_EQ(console.text.find("* links") == std::string::npos, !c.loaded.empty())
        << "links-stat no, where a configuration was read";
  }
}

// Files where some names are FIFOs or devices, which the search must pass
// over without opening them: a FIFO would wait for a writer for ever.
class FilesWithStreams : public MemoryFileSystem {
 public:
  void MakeStream(const std::string& path) {
    Write(path, "source /nonexistent/stream.log\r\n");
    streams_.insert(path);
  }
  bool IsRegularFile(const std::string& path) override {
    return !streams_.contains(path) && MemoryFileSystem::IsRegularFile(path);
  }
  using MemoryFileSystem::OpenForReading;
  std::unique_ptr<ReadFile> OpenForReading(const std::string& path, FileError* error) override {
    if (streams_.contains(path)) {
      ADD_FAILURE() << "opened " << path;
      return nullptr;
    }
    return MemoryFileSystem::OpenForReading(path, error);
  }

 private:
  std::set<std::string> streams_;
};

TEST(Run, ConfigurationSearchPassesOverWhatIsNoRegularFile) {
  const std::string program = "/usr/bin/tolvex";
  const std::map<std::string, std::string> variables = {{"XDG_CONFIG_HOME", "/home/fido/.xdg"}};
  const std::string beside = "/usr/bin/Tolvex.Cfg";
  const std::string users = "/home/fido/.xdg/tolvex/tolvex.cfg";
  const std::string systems = "/etc/tolvex/tolvex.cfg";
  const struct {
    std::vector<std::string> streams;
    std::string loaded;  // Empty: none.
  } cases[] = {
      {{beside}, users},
      {{beside, users}, systems},
      {{users}, beside},
      {{beside, users, systems}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loaded.empty() ? "none" : c.loaded);
    FilesWithStreams files;
    for (const std::string& path : {beside, users, systems}) files.Write(path, "links-stat no\r\n");
    for (const std::string& path : c.streams) files.MakeStream(path);
    FixedClock clock;
    StringConsole console;
    StringConsole errors;
    Env env{clock, console, errors, files, program, {}, variables};
    EXPECT_EQ(tolvex::Run({}, env), 2);
    EXPECT_EQ(
        errors.text,
        Banner(kNow) +
            (c.loaded.empty() ? "" : "loading configuration from `" + c.loaded + "'\r\n\r\n") +
            "source log-file is undefined. halting!\r\n");
  }
}

TEST(Run, StartedAtShowsTheClock) {
  FixedClock clock({2038, 12, 11, 6}, {23, 59, 59});
  const RunResult r = RunTolvex({"-cfg:/nonexistent/x.cfg"}, clock);
  EXPECT_EQ(r.errors, Banner("Saturday, 11 Dec 2038, 23:59:59") +
                          "unable to open configuration file `/nonexistent/x.cfg'\r\n"
                          "/nonexistent/x.cfg: No such file or directory\r\n");
}

// A run over a log of plain lines, one a stamp, with the configuration
// beside the program; gives how many lines fell inside the period.
class PeriodRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string log = files_.Write("/fido/quelta.log",
                                         "18/03/1990 00:00:00 at the default start\r\n"
                                         "18/03/1990 00:00:02 just after it\r\n"
                                         "14/03/2000 23:59:58 yesterday\r\n"
                                         "15/03/2000 00:00:00 midnight\r\n"
                                         "15/03/2000 00:00:02 just after midnight\r\n"
                                         "08/08/2000 09:52:00 at the default end\r\n"
                                         "08/08/2000 09:52:02 just after it\r\n"
                                         "09/08/2000 00:00:00 later still\r\n");
    files_.Write("/fido/Tolvex.Cfg", "source " + log + "\r\n");
  }

  // The messages of a run on Wednesday, 15 March 2000, at noon.
  std::string Run(const Args& args) {
    FixedClock clock({2000, 3, 15, 3}, {12, 0, 0});
    const RunResult r = RunTolvex(args, clock, files_, "/fido/tolvex");
    EXPECT_EQ(r.exit_code, 1);  // No summary: nothing to report.
    EXPECT_EQ(r.console, "");
    return r.errors;
  }

  MemoryFileSystem files_;
};

TEST_F(PeriodRun, DefaultBoundsAre3650DaysBackAndTheRaisedEnd) {
  // Start: 3650 days before today at 00:00:00, 1990-03-18. End: today at
  // 23:00:00 raised by 10,000,000, which is 2000-08-08 09:52:00.
  const std::string console = Run({});
  EXPECT_NE(console.find(Banner("Wednesday, 15 Mar 2000, 12:00:00") +
                         "loading configuration from `/fido/Tolvex.Cfg'\r\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find(" 5 line(s) found.\r\n"), std::string::npos) << console;
}

TEST_F(PeriodRun, BoundsFromKeysAreUsedUnchanged) {
  // -pe:0 ends at today 00:00:00, with nothing added.
  std::string console = Run({"-pe:0"});
  EXPECT_NE(console.find(" 3 line(s) found.\r\n"), std::string::npos) << console;
  // -ps:1.24 starts at today 00:00:00; -pe:-146.10 ends at 2000-08-08 10:00:00.
  console = Run({"-ps:1.24", "-pe:-146.10"});
  EXPECT_NE(console.find(" 3 line(s) found.\r\n"), std::string::npos) << console;
  console = Run({"-ps:0", "-quiet"});
  EXPECT_EQ(console, "");
}

// A log far larger than the blocks the reading thread keeps ready, whose
// period ends near its start: the scan stops at the first line after the
// end, the thread is stopped with text still unread, and the run ends in
// order with the report of what came before.
TEST(Run, ScanThatStopsEarlyStopsTheReadingThread) {
  MemoryFileSystem files;
  std::string log =
      "01/03/2000 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n"
      "01/03/2000 10:00:00 0 personal, 0 dupes\r\n"
      "01/03/2000 10:00:00 toss time: 1.00 sec 5Kb\r\n";
  for (int i = 0; i < 200000; ++i) log += "06/03/2000 10:00:00 after the period\r\n";
  files.Write("/fido/tosser.log", log);
  const std::string cfg = files.Write("/fido/tolvex.cfg", "source /fido/tosser.log\r\n");
  for (const std::size_t block : {std::size_t{4096}, std::size_t{65536}}) {
    FixedClock clock;
    const RunResult r = RunTolvex({"-quiet", "-cfg:" + cfg, "-pe:2"}, clock, files,
                                  "/nonexistent/tolvex", ReadTuning{block, true});
    EXPECT_EQ(r.exit_code, 0) << "block " << block;
    EXPECT_NE(
        r.console.find(" tossed .............................................. 12 message(s)"),
        std::string::npos)
        << r.console;
  }
}

// The log is read up to the first line after the period: bytes that fail
// before it are a failure, bytes that fail after it were never wanted.
TEST(Run, ReadErrorCountsOnlyBeforeTheStop) {
  const std::string summary =
      "01/03/2000 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n"
      "01/03/2000 10:00:00 0 personal, 0 dupes\r\n"
      "01/03/2000 10:00:00 toss time: 1.00 sec 5Kb\r\n";
  const std::string after = "06/03/2000 10:00:00 after the period\r\n";
  std::string log = summary + after;
  for (int i = 0; i < 2000; ++i) log += after;
  const struct {
    std::size_t fail_after;
    int exit_code;
  } cases[] = {
      {0, 2},
      {summary.size() - 10, 2},  // Inside the summary's last line.
      {summary.size(), 2},       // Before the line that would stop the scan.
      {summary.size() + after.size(), 0},
      {log.size() - 5, 0},
  };
  const ReadTuning tunings[] = {{}, {97, false}, {97, true}, {4096, true}};
  for (const auto& c : cases) {
    for (const ReadTuning& tuning : tunings) {
      SCOPED_TRACE(std::to_string(c.fail_after) + " bytes, block " +
                   std::to_string(tuning.block_bytes) + (tuning.read_ahead ? " ahead" : ""));
      MemoryFileSystem files;
      files.Write("/fido/tosser.log", log);
      files.FailReadsAfter("/fido/tosser.log", c.fail_after);
      const std::string cfg = files.Write("/fido/tolvex.cfg", "source /fido/tosser.log\r\n");
      FixedClock clock;
      const RunResult r = RunTolvex({"-quiet", "-cfg:" + cfg, "-pe:2"}, clock, files,
                                    "/nonexistent/tolvex", tuning);
      EXPECT_EQ(r.exit_code, c.exit_code);
      EXPECT_EQ(r.errors, c.exit_code == 0 ? ""
                                           : "unable to read /fido/tosser.log. halting!\r\n"
                                             "/fido/tosser.log: Input/output error\r\n");
    }
  }
}

// What `date` prints for `format` (and `when`, a date of its own), in the
// C locale; empty when it cannot be run.
std::string SystemDate(const std::string& format, const std::string& when = "now") {
  const std::string command = "LC_ALL=C date -d '" + when + "' '+" + format + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char buffer[256];
  std::string text;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  ::pclose(pipe);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The real clock gives the calendar's date, month and all, as the system's
// `date` tells it: in the started-at line and in the bounds of -ps: and -pe:.
TEST(Binary, RealClockGivesTheCalendarDate) {
  // Around midnight the date may turn between two readings: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string before = SystemDate("%Y-%m-%d");
    ASSERT_FALSE(before.empty());
    if (SystemDate("%H:%M") >= "23:59") {
      ::sleep(61);
      continue;
    }
    SystemClock clock;
    const CalendarDate date = clock.CurrentDate();
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %d", date.year, date.month, date.day,
                  date.day_of_week);
    EXPECT_EQ(text, SystemDate("%Y-%m-%d %w"));

    // A summary stamped yesterday at 23:00 and one today at 00:00:02.
    const TempDir dir;
    const std::string yesterday = SystemDate("%d/%m/%Y", "yesterday");
    const std::string today = SystemDate("%d/%m/%Y");
    const auto summary = [](const std::string& stamp, const char* tossed) {
      return stamp + " M-STAT: 1 pkt tossed, " + tossed + " msgs\r\n" + stamp + " 0 personal\r\n" +
             stamp + " toss time: 1.00 sec 5Kb\r\n";
    };
    const std::string log = dir.Write(
        "tosser.log", summary(yesterday + " 23:00:00", "1") + summary(today + " 00:00:02", "20"));
    const std::string config = dir.Write("tolvex.cfg", "source " + log + "\r\n");
    const auto tossed = [&](const std::string& bound) {
      const ProcessResult r = RunProgram(TOLVEX_BINARY, {"-cfg:" + config, bound});
      // " tossed ........ 20 message(s)": the word before " message(s)".
      const std::size_t end = r.output.find(" message(s)", r.output.find(" tossed "));
      if (end == std::string::npos) return std::string("none");
      const std::size_t begin = r.output.rfind(' ', end - 1) + 1;
      return r.output.substr(begin, end - begin);
    };
    EXPECT_EQ(tossed("-ps:0"), "20") << "today from 00:00:00";
    EXPECT_EQ(tossed("-pe:0"), "1") << "up to today 00:00:00";
    const ProcessResult r = RunProgram(TOLVEX_BINARY, {"-cfg:" + config});
    EXPECT_NE(r.output.find("started at " + SystemDate("%A, %-d %b %Y, ")), std::string::npos)
        << r.output;
    if (SystemDate("%Y-%m-%d") == before) return;
  }
}

// A rotated set is read as one log; none of its files is ever a destination.
// The log's stamps carry no zone: the JSON document gives each the offset
// from UTC that the system's zone rules (here TZ) give that local time, and
// the time of the run its own.
TEST(Binary, JsonTimesCarryTheOffsetsOfTheZoneRules) {
  const TempDir dir;
  const std::string log = dir.Write("tosser.log",
                                    "15/01/2025 10:00:00 M-STAT: 1 pkt tossed, 5 msgs\r\n"
                                    "15/01/2025 10:00:00 0 personal\r\n"
                                    "15/01/2025 10:00:00 toss time: 1.00 sec 5Kb\r\n"
                                    "10/06/2025 06:00:10 Vostak: Exporting a.b.\r\n");
  const std::string config = dir.Write("tolvex.cfg", "source " + log + "\r\n");
  const struct {
    const char* zone;  // Rules written out, needing no zone files.
    const char* winter;
    const char* summer;
  } cases[] = {
      {"TZ=EET-2EEST,M3.5.0/3,M10.5.0/4", "+02:00", "+03:00"},
      {"TZ=NST3:30NDT,M3.2.0,M11.1.0", "-03:30", "-02:30"},
      {"TZ=UTC0", "+00:00", "+00:00"},
      {"TZ=<+0545>-5:45", "+05:45", "+05:45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    ProcessOptions options;
    options.environment = {c.zone};
    const ProcessResult r = RunProgram(
        TOLVEX_BINARY, {"-cfg:" + config, "-ps:36500", "-quiet", "-format:json"}, options);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_NE(r.output.find("\"first_line\": \"2025-01-15T10:00:00" + std::string(c.winter) + "\""),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("\"last_line\": \"2025-06-10T06:00:10" + std::string(c.summer) + "\""),
              std::string::npos)
        << r.output;
    // The run's own time: in one of the two, whatever today is.
    const std::size_t created = r.output.find("\"created\": \"");
    ASSERT_NE(created, std::string::npos) << r.output;
    const std::string offset = r.output.substr(created + 12 + 19, 6);  // After the key and time.
    EXPECT_TRUE(offset == c.winter || offset == c.summer) << r.output;
  }
}

TEST(Run, RotatedSetIsOneLogAndNoneOfItIsADestination) {
  MemoryFileSystem files;
  const std::string summary =
      " M-STAT: 1 pkt tossed, 5 msgs\r\n"
      "01/03/2000 10:00:00 0 personal\r\n"
      "01/03/2000 10:00:00 toss time: 1.00 sec 5Kb\r\n";
  files.Write("/log/tosser.log", "02/03/2000 10:00:00" + summary);
  files.Write("/log/tosser.log.1", "01/03/2000 10:00:00" + summary);
  const std::string cfg = files.Write("/fido/tolvex.cfg", "source /log/tosser.log*\r\n");
  FixedClock clock;
  const RunResult whole = RunTolvex({"-quiet", "-cfg:" + cfg}, clock, files);
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_NE(
      whole.console.find(" tossed .............................................. 10 message(s)"),
      std::string::npos)
      << whole.console;
  for (const char* destination : {"/log/tosser.log", "/log/tosser.log.1"}) {
    const RunResult r =
        RunTolvex({"-quiet", "-cfg:" + cfg, std::string("-out:") + destination}, clock, files);
    EXPECT_EQ(r.exit_code, 2) << destination;
    EXPECT_EQ(r.errors, "unable to create destination file!\r\n" + std::string(destination) +
                            ": a file this run reads (the log or the configuration)\r\n")
        << destination;
  }
  EXPECT_EQ(files.Read("/log/tosser.log.1"), "01/03/2000 10:00:00" + summary);
}

// The real program, as a shell would start it: what cron and scripts see.
TEST(Binary, ExitStatusAndStreams) {
  const struct {
    Args args;
    int exit_code;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-h"}, 0, kHelp, ""},
      {{"--help"}, 0, kHelp, ""},
      {{"-h", "-quiet"}, 0, kHelp, ""},
      {{"--version"}, 0, "Tolvex 1.5\r\n", ""},
      {{"-version", "-x"}, 0, "Tolvex 1.5\r\n", ""},
      {{"-quiet", "--version"}, 0, "", ""},
      {{"-format:json", "--version"}, 0, "Tolvex 1.5\r\n", ""},
      {{"-quiet", "-h"}, 0, "", ""},
      {{"-x"}, 2, "", UnknownKey("x")},
      {{"-quiet", "-x"}, 2, "", UnknownKey("x")},
      {{"\"-My Key\""}, 2, "", UnknownKey("My Key")},
      {{"-quiet", "-cfg:/nonexistent/x.cfg"},
       2,
       "",
       "unable to open configuration file `/nonexistent/x.cfg'\r\n"
       "/nonexistent/x.cfg: No such file or directory\r\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = RunProgram(TOLVEX_BINARY, c.args);
    EXPECT_EQ(r.output, c.out) << Describe(c.args);
    EXPECT_EQ(r.errors, c.err) << Describe(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << Describe(c.args);
  }
}

TEST(Binary, ConfigurationLiesBesideTheProgram) {
  const std::string dir = std::filesystem::canonical(TOLVEX_BINARY).parent_path().string();
  const ProcessResult r = RunProgram(TOLVEX_BINARY, {"-cfg:no-such-tolvex.cfg"});
  const std::string tail = "unable to open configuration file `" + dir +
                           "/no-such-tolvex.cfg'\r\n" + dir +
                           "/no-such-tolvex.cfg: No such file or directory\r\n";
  ASSERT_GE(r.errors.size(), tail.size()) << r.errors;
  EXPECT_EQ(r.errors.substr(r.errors.size() - tail.size()), tail);
  EXPECT_EQ(r.errors.rfind("Tolvex ver.1.5, quelta-tosser/2 statistic tool\r\n", 0), 0u);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.exit_code, 2);
}

// A configuration of this machine's own that a search through the real
// program would find; empty when there is none.
std::string MachinesOwnConfiguration() {
  namespace fs = std::filesystem;
  for (const fs::path& path : {fs::canonical(TOLVEX_BINARY).parent_path() / "Tolvex.Cfg",
                               fs::path("/etc/tolvex/tolvex.cfg")}) {
    if (fs::exists(path)) return path.string();
  }
  return "";
}

// The search reads XDG_CONFIG_HOME and HOME from the real environment, and
// passes over a FIFO where it looks: a run from cron must not wait for ever.
TEST(Binary, ConfigurationSearchReadsTheEnvironmentAndTakesOnlyRegularFiles) {
  if (const std::string found = MachinesOwnConfiguration(); !found.empty()) {
    GTEST_SKIP() << found << " would be found";
  }
  const TempDir dir;
  const std::string log =
      dir.Write("tosser.log", "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n");
  std::filesystem::create_directories(dir.File("xdg/tolvex"));
  std::filesystem::create_directories(dir.File("home/.config/tolvex"));
  std::filesystem::create_directories(dir.File("fifo/tolvex"));
  const std::string xdg = dir.Write("xdg/tolvex/tolvex.cfg", "source " + log + "\r\n");
  const std::string home = dir.Write("home/.config/tolvex/tolvex.cfg", "source " + log + "\r\n");
  ASSERT_EQ(::mkfifo(dir.File("fifo/tolvex/tolvex.cfg").c_str(), 0600), 0);
  const struct {
    std::string xdg_config_home;
    std::string loaded;  // Empty: none.
  } cases[] = {
      {dir.File("xdg"), xdg},
      {"", home},  // Empty counts as unset.
      {dir.File("fifo"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg_config_home);
    ProcessOptions options;
    options.timeout_seconds = 5;
    options.environment = {"XDG_CONFIG_HOME=" + c.xdg_config_home, "HOME=" + dir.File("home")};
    const ProcessResult r = RunProgram(TOLVEX_BINARY, {"-ps:99999"}, options);
    ASSERT_FALSE(r.timed_out) << "the run waited on the FIFO";
    if (c.loaded.empty()) {
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.errors.find("loading configuration"), std::string::npos) << r.errors;
      EXPECT_TRUE(r.errors.ends_with("\r\n\r\nsource log-file is undefined. halting!\r\n"))
          << r.errors;
    } else {
      EXPECT_EQ(r.exit_code, 0) << r.errors;
      EXPECT_NE(r.errors.find("\r\n\r\nloading configuration from `" + c.loaded + "'\r\n\r\n"),
                std::string::npos)
          << r.errors;
    }
  }
}

// -cfg: may name a pipe, as the shell's <(...) gives, but no device: a
// device might never end (/dev/zero), and a pipe that does not end fails
// past the largest configuration instead of filling the memory.
TEST(Binary, ConfigurationMayBeAPipeButNoDevice) {
  const TempDir dir;
  const std::string log =
      dir.Write("tosser.log", "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n");
  ProcessOptions options;
  options.timeout_seconds = 10;
  for (const char* device : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(device);
    const ProcessResult r =
        RunProgram(TOLVEX_BINARY, {"-quiet", std::string("-cfg:") + device}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.errors, "unable to open configuration file `" + std::string(device) + "'\r\n" +
                            device + ": a device, not a file\r\n");
  }
  const auto through_bash = [&](const std::string& feeder) {
    return RunProgram("/bin/bash",
                      {"-c", "exec \"$0\" -quiet -cfg:<(" + feeder + ") -ps:99999", TOLVEX_BINARY},
                      options);
  };
  ProcessResult r = through_bash("printf 'source " + log + "\\r\\n'");
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.output.find(" tossed "), std::string::npos) << r.output;

  r = through_bash("yes '# a comment'");
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_TRUE(r.errors.starts_with("unable to read configuration file `/dev/fd/")) << r.errors;
  EXPECT_TRUE(r.errors.ends_with(": larger than 16 MiB, too large for a configuration\r\n"))
      << r.errors;
}

// The configuration beside the program lies beside its real file: started
// through a symlink, or found through $PATH by its bare name, the program
// reads Tolvex.Cfg beside the file it runs from, not beside the link.
TEST(Binary, ConfigurationBesideTheProgramIsBesideItsRealFile) {
  namespace fs = std::filesystem;
  const TempDir dir;
  const std::string log =
      dir.Write("tosser.log", "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n");
  fs::create_directory(dir.File("bin"));
  fs::create_directory(dir.File("links"));
  fs::copy_file(TOLVEX_BINARY, dir.File("bin/tolvex"));
  const std::string beside = dir.Write("bin/Tolvex.Cfg", "source " + log + "\r\n");
  fs::create_symlink("../bin/tolvex", dir.File("links/tolvex"));
  dir.Write("links/Tolvex.Cfg", "source /nonexistent/beside-the-link.log\r\n");
  const std::string real = fs::canonical(beside).string();
  const struct {
    const char* how;
    std::string program;
    Args args;
  } cases[] = {
      {"through a symlink", dir.File("links/tolvex"), {"-ps:99999"}},
      {"through $PATH", "/usr/bin/env", {"PATH=" + dir.File("links"), "tolvex", "-ps:99999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const ProcessResult r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_NE(r.errors.find("loading configuration from `" + real + "'"), std::string::npos)
        << r.errors;
  }
}

// Standard output may be a non-blocking pipe (some supervisors hand one
// out); a full pipe then answers "try again", and the report must wait for
// its reader instead of ending there.
TEST(Binary, ReportWaitsForANonBlockingPipe) {
  constexpr int kAreas = 3000;
  TempDir dir;
  std::string log = "01/12/98 10:00:00 E-STAT: \r\n";
  for (int i = 0; i < kAreas; ++i) {
    log += "01/12/98 10:00:00  area." + std::to_string(i) + ", 1/2, 0, 0, 1000\r\n";
  }
  log +=
      "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n"
      "01/12/98 10:00:00 0 personal\r\n"
      "01/12/98 10:00:00 toss time: 1.00 sec 5Kb\r\n";
  const std::string log_path = dir.Write("tosser.log", log);
  const std::string config = dir.Write("tolvex.cfg", "source " + log_path + "\r\n");

  ProcessOptions options;
  options.nonblocking_output = true;
  options.reader_delay_millis = 500;
  const ProcessResult r =
      RunProgram(TOLVEX_BINARY, {"-quiet", "-cfg:" + config, "-ps:99999"}, options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.errors, "");
  ASSERT_GT(r.output.size(), 200000u);
  // Every area row, the total, the footer and the closing empty lines.
  std::size_t rows = 0;
  for (std::size_t at = r.output.find("\r\n area."); at != std::string::npos;
       at = r.output.find("\r\n area.", at + 1)) {
    ++rows;
  }
  EXPECT_EQ(rows, static_cast<std::size_t>(kAreas));
  EXPECT_NE(r.output.find(" total area(s): 3000 "), std::string::npos);
  EXPECT_NE(r.output.rfind(" \x04 started at "), std::string::npos);
  EXPECT_TRUE(r.output.ends_with("\r\n\r\n"));
}

// A reader of the report that has gone ends the run at once, quietly, by
// SIGPIPE, as it ends cat (a shell sees 141); standard output that fails
// otherwise is a failure with its message on standard error.
TEST(Binary, ReportToAClosedPipeOrAFullDevice) {
  TempDir dir;
  std::string log = "01/12/98 10:00:00 E-STAT: \r\n";
  for (int i = 0; i < 3000; ++i) {
    log += "01/12/98 10:00:00  area." + std::to_string(i) + ", 1/2, 0, 0, 1000\r\n";
  }
  log += "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n";
  const std::string log_path = dir.Write("tosser.log", log);
  for (const char* format : {"-format:text", "-format:json"}) {
    SCOPED_TRACE(format);
    ProcessOptions options;
    options.close_output = true;
    ProcessResult r = RunProgram(TOLVEX_BINARY, {"-src:" + log_path, "-ps:99999", format}, options);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.errors.find("unable"), std::string::npos) << r.errors;

    ProcessOptions to_full_device;
    to_full_device.output_file = "/dev/full";
    r = RunProgram(TOLVEX_BINARY, {"-quiet", "-src:" + log_path, "-ps:99999", format, "-out:-"},
                   to_full_device);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.errors,
              "unable to write destination file!\r\nstandard output: No space left on device\r\n");
  }
}

}  // namespace
}  // namespace tolvex
