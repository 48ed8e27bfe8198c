// The report and the log on a real disk that fails or is shared: the report
// replaces the old one whole or not at all, whatever stops the run, and a log
// that cannot be read to its end is no report. Runs of the real program meet
// a full disk, a failing disk and a signal through tests/shim/fault_shim.cc.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/posix_file_system.h"
#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/process.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

// A log of one summary and `areas` areas: a report of about 80 bytes an area.
std::string LogOf(int areas, int tossed = 5) {
  std::string log = "01/12/98 10:00:00 E-STAT: \r\n";
  for (int i = 0; i < areas; ++i) {
    log += "01/12/98 10:00:00  area." + std::to_string(i) + ", 1/2, 0, 0, 1000\r\n";
  }
  return log + "01/12/98 10:00:00 M-STAT: 1 pkt tossed, " + std::to_string(tossed) +
         " msgs\r\n"
         "01/12/98 10:00:00 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n"
         "01/12/98 10:00:00 toss time: 1.00 sec 5Kb 5Kb/s 5Msg/s\r\n";
}

constexpr std::string_view kOldReport = "last week's report\r\n";
constexpr std::string_view kWholeLog = "-ps:99999";

// The names in a directory, to show that a run left no file of its own.
std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// The report of `log` as the run writes it to a new file.
std::string ReportOf(const std::string& log) {
  const TempDir dir;
  const std::string log_path = dir.Write("tosser.log", log);
  FixedClock clock;
  const RunResult r = RunTolvex({"-quiet", "-cfg:" + dir.Write("t.cfg", ""), "-src:" + log_path,
                                 "-out:" + dir.File("r.txt"), std::string(kWholeLog)},
                                clock);
  EXPECT_EQ(r.exit_code, 0);
  return ReadFileBytes(dir.File("r.txt"));
}

// A report before its footer, which holds the clock's time.
std::string BodyOf(const std::string& report) { return report.substr(0, report.rfind(" \x04 ")); }

TEST(Faults, ReportReplacesTheOldOneKeepingItsMode) {
  const TempDir dir;
  const std::string log = dir.Write("tosser.log", LogOf(3));
  const std::string config = dir.Write("tolvex.cfg", "");
  const std::string report = dir.Write("report.txt", std::string(kOldReport));
  ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
  const ino_t old_inode = InodeOf(report);
  const std::vector<std::string> names = NamesIn(dir.path());

  FixedClock clock;
  const RunResult r = RunTolvex(
      {"-quiet", "-cfg:" + config, "-src:" + log, "-out:" + report, std::string(kWholeLog)}, clock);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(SameBytes(ReadFileBytes(report), ReportOf(LogOf(3))));
  EXPECT_EQ(ModeOf(report) & 07777, 0640u);
  EXPECT_NE(InodeOf(report), old_inode) << "written anew, then put in place";
  EXPECT_EQ(NamesIn(dir.path()), names);

  // A new report is made as any new file: 0666 less the umask.
  const mode_t umask = ::umask(022);
  ::umask(umask);
  const std::string fresh = dir.File("fresh.txt");
  EXPECT_EQ(RunTolvex({"-quiet", "-cfg:" + config, "-src:" + log, "-out:" + fresh,
                       std::string(kWholeLog)},
                      clock)
                .exit_code,
            0);
  EXPECT_EQ(ModeOf(fresh) & 07777, 0666u & ~umask);
}

// The run with the real program's environment `environment`, writing the
// report of `log` to `report` in quiet mode.
ProcessResult RunWritingTo(const std::string& log, const std::string& report,
                           std::vector<std::string> environment = {}) {
  ProcessOptions options;
  options.environment = std::move(environment);
  const TempDir config_dir;
  return RunProgram(TOLVEX_BINARY,
                    {"-quiet", "-cfg:" + config_dir.Write("tolvex.cfg", ""), "-src:" + log,
                     "-out:" + report, std::string(kWholeLog)},
                    options);
}

// The environment that makes the run write through a named file beside the
// old report, as on a file system without unnamed files; empty in the
// sanitizers' builds, which run without the shim.
std::vector<std::string> WithoutUnnamedFiles(const std::string& dir) {
  if (std::string_view(TOLVEX_FAULT_SHIM).empty()) return {};
  return {"LD_PRELOAD=" + std::string(TOLVEX_FAULT_SHIM), "TOLVEX_FAULT_WRITE_DIR=" + dir + "/",
          "TOLVEX_FAULT_WRITE_FAIL=tmpfile"};
}

// The new report takes the old one's permission bits, whatever the umask,
// except setuid and setgid: a report is no program to run as its owner.
TEST(Faults, ReportKeepsTheOldModeLessSetuidAndSetgid) {
  const struct {
    mode_t old_mode;
    mode_t new_mode;
  } kCases[] = {
      {0664, 0664}, {0600, 0600}, {0777, 0777}, {0640, 0640},
      {04755, 0755}, {02775, 0775}, {06750, 0750}, {02640, 0640},
  };
  const TempDir dir;
  const std::string log = dir.Write("tosser.log", LogOf(3));
  const std::string report = dir.File("report.txt");
  const mode_t umask = ::umask(022);
  for (const bool named : {false, true}) {
    const std::vector<std::string> environment =
        named ? WithoutUnnamedFiles(dir.path()) : std::vector<std::string>{};
    if (named && environment.empty()) continue;
    for (const auto& c : kCases) {
      char octal[16];
      std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(c.old_mode));
      SCOPED_TRACE(std::string(octal) + (named ? ", named" : ", unnamed"));
      dir.Write("report.txt", std::string(kOldReport));
      ASSERT_EQ(::chmod(report.c_str(), c.old_mode), 0);
      const ProcessResult r = RunWritingTo(log, report, environment);
      EXPECT_EQ(r.exit_code, 0) << r.errors;
      EXPECT_NE(ReadFileBytes(report), kOldReport);
      EXPECT_EQ(ModeOf(report) & 07777, c.new_mode);
    }
  }
  ::umask(umask);
}

// Every name the file system takes can be a destination, up to 255 bytes:
// the new file's hidden name beside it is cut to fit, whole characters of
// UTF-8 kept. A new report and one that replaces an old one alike.
TEST(Faults, LongNamesAreDestinations) {
  std::string accented = "a";
  while (accented.size() < 255) accented += "\xc3\xa9";  // 'e' with an acute accent.
  const std::string kNames[] = {std::string(230, 'r'), std::string(231, 'r'),
                                std::string(240, 'r'), std::string(254, 'r'),
                                std::string(255, 'r'), accented};
  const TempDir dir;
  const std::string log = dir.Write("tosser.log", LogOf(3));
  const std::string expected = BodyOf(ReportOf(LogOf(3)));
  for (const bool named : {false, true}) {
    const std::vector<std::string> environment =
        named ? WithoutUnnamedFiles(dir.path()) : std::vector<std::string>{};
    if (named && environment.empty()) continue;
    for (const std::string& name : kNames) {
      for (const bool replacing : {false, true}) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes" + (named ? ", named" : ", unnamed") +
                     (replacing ? ", replacing" : ", new"));
        const std::string report = dir.File(name);
        if (replacing) dir.Write(name, std::string(kOldReport));
        const ProcessResult r = RunWritingTo(log, report, environment);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(BodyOf(ReadFileBytes(report)), expected);
        EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{name, "tosser.log"}));
        fs::remove(report);
      }
    }
  }
}

// A symbolic link is followed: the file it names gets the report, and the
// link stays a link (a dangling one names the file to make).
TEST(Faults, SymlinkDestinationReplacesItsTarget) {
  const TempDir dir;
  const std::string log = dir.Write("tosser.log", LogOf(2));
  const std::string config = dir.Write("tolvex.cfg", "");
  fs::create_directory(dir.File("reports"));
  const std::string target = dir.Write("reports/week.txt", std::string(kOldReport));
  fs::create_symlink("reports/week.txt", dir.File("link.txt"));
  fs::create_symlink("link.txt", dir.File("link2.txt"));
  fs::create_symlink("reports/new.txt", dir.File("dangling.txt"));

  FixedClock clock;
  for (const char* name : {"link2.txt", "dangling.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunTolvex({"-quiet", "-cfg:" + config, "-src:" + log, "-out:" + dir.File(name),
                         std::string(kWholeLog)},
                        clock)
                  .exit_code,
              0);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File(name))));
  }
  EXPECT_TRUE(SameBytes(ReadFileBytes(target), ReportOf(LogOf(2))));
  EXPECT_TRUE(SameBytes(ReadFileBytes(dir.File("reports/new.txt")), ReportOf(LogOf(2))));
  EXPECT_EQ(NamesIn(dir.File("reports")), (std::vector<std::string>{"new.txt", "week.txt"}));
}

// A destination symlink is followed only where the kernel's protected-
// symlinks rule would follow it: in a directory both sticky and world-
// writable (/tmp), only a link of the runner's own or of the directory's
// owner. Another user's link there must not aim the runner's report at a
// file of the runner's: the run fails and touches nothing.
TEST(Faults, DestinationSymlinkIsFollowedOnlyWhereTheKernelWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  const uid_t self = ::geteuid();
  constexpr uid_t kOther = 4242;
  const struct {
    const char* what;
    mode_t shared_mode;
    uid_t shared_owner;
    uid_t link_owner;
    bool followed;
  } kCases[] = {
      {"another user's link in a sticky world-writable directory", 01777, self, kOther, false},
      {"the runner's own link there", 01777, self, self, true},
      {"a link of the directory's owner there", 01777, kOther, kOther, true},
      {"another user's link in a world-writable directory", 0777, self, kOther, true},
      {"another user's link in a sticky directory", 01775, self, kOther, true},
  };
  for (const auto& c : kCases) {
    // The shared link as the destination; as the second hop from a link of
    // the runner's own; dangling, naming a file to make.
    for (const char* way : {"link", "second hop", "dangling"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + way);
      const TempDir dir;
      const std::string log = dir.Write("tosser.log", LogOf(2));
      const std::string target = dir.File("week.txt");
      const bool dangling = std::string_view(way) == "dangling";
      if (!dangling) dir.Write("week.txt", std::string(kOldReport));
      const std::string shared = dir.File("shared");
      ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
      ASSERT_EQ(::chown(shared.c_str(), c.shared_owner, c.shared_owner), 0);
      ASSERT_EQ(::chmod(shared.c_str(), c.shared_mode), 0);
      const std::string link = shared + "/week.txt";
      fs::create_symlink("../week.txt", link);
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
      std::string destination = link;
      if (std::string_view(way) == "second hop") {
        destination = dir.File("mine.txt");
        fs::create_symlink("shared/week.txt", destination);
      }
      const std::vector<std::string> names = NamesIn(dir.path());
      const std::vector<std::string> shared_names = NamesIn(shared);

      const ProcessResult r = RunWritingTo(log, destination);
      EXPECT_TRUE(S_ISLNK(ModeOf(link)));
      EXPECT_EQ(NamesIn(shared), shared_names);
      if (c.followed) {
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(BodyOf(ReadFileBytes(target)), BodyOf(ReportOf(LogOf(2))));
      } else {
        EXPECT_EQ(r.exit_code, 2);
        // What the kernel gives where its own rule refuses the link.
        EXPECT_EQ(r.errors, "unable to create destination file!\r\n" + destination +
                                ": Permission denied\r\n");
        EXPECT_EQ(ReadFileBytes(target), dangling ? "<missing>" : kOldReport);
        EXPECT_EQ(NamesIn(dir.path()), names);
      }
    }
  }
}

// Two runs writing one report at once each leave a whole report: the last
// to finish wins, and no mixture of the two is ever left.
TEST(Faults, TwoRunsAtOnceEachLeaveAWholeReport) {
  const TempDir dir;
  const std::string logs[2] = {dir.Write("a.log", LogOf(20000, 5)),
                               dir.Write("b.log", LogOf(20000, 7))};
  const std::string config = dir.Write("tolvex.cfg", "");
  const std::string report = dir.File("report.txt");
  const std::string expected[2] = {ReportOf(LogOf(20000, 5)), ReportOf(LogOf(20000, 7))};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ProcessResult results[2];
    {
      std::jthread runs[2];
      for (int i = 0; i < 2; ++i) {
        runs[i] = std::jthread([&, i] {
          results[i] = RunProgram(TOLVEX_BINARY, {"-quiet", "-cfg:" + config, "-src:" + logs[i],
                                                  "-out:" + report, std::string(kWholeLog)});
        });
      }
    }
    for (const ProcessResult& r : results) EXPECT_EQ(r.exit_code, 0) << r.errors;
    // The footer holds the real clock's time: compare what comes before it.
    const std::string bytes = ReadFileBytes(report);
    const auto body = [](const std::string& text) { return text.substr(0, text.rfind(" \x04 ")); };
    EXPECT_TRUE(body(bytes) == body(expected[0]) || body(bytes) == body(expected[1]))
        << bytes.size() << " bytes, neither report";
    EXPECT_EQ(NamesIn(dir.path()),
              (std::vector<std::string>{"a.log", "b.log", "report.txt", "tolvex.cfg"}));
  }
}

// ---------------------------------------------------------------------------
// A failing disk, through the shim.

class FaultsThroughTheShim : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string_view(TOLVEX_FAULT_SHIM).empty()) {
      GTEST_SKIP() << "the sanitizers' builds run without the shim";
    }
    log_ = dir_.Write("tosser.log", LogOf(4000));
    config_ = dir_.Write("tolvex.cfg", "");
    report_ = dir_.Write("report.txt", std::string(kOldReport));
    names_ = NamesIn(dir_.path());
  }

  ProcessResult Run(std::vector<std::string> environment, std::vector<int> ignored_signals = {}) {
    environment.push_back("LD_PRELOAD=" + std::string(TOLVEX_FAULT_SHIM));
    ProcessOptions options;
    options.environment = environment;
    options.ignored_signals = std::move(ignored_signals);
    return RunProgram(
        TOLVEX_BINARY,
        {"-quiet", "-cfg:" + config_, "-src:" + log_, "-out:" + report_, std::string(kWholeLog)},
        options);
  }

  // The failure of the report's write, with the reason.
  std::string CannotWrite(std::string_view reason) const {
    return "unable to write destination file!\r\n" + report_ + ": " + std::string(reason) + "\r\n";
  }

  // The old report is there as it was, and nothing else is new.
  void ExpectOldReportKept() {
    EXPECT_EQ(ReadFileBytes(report_), kOldReport);
    EXPECT_EQ(NamesIn(dir_.path()), names_);
  }

  TempDir dir_;
  std::string log_;
  std::string config_;
  std::string report_;
  std::vector<std::string> names_;
};

TEST_F(FaultsThroughTheShim, FullDiskKeepsTheOldReport) {
  for (const char* room : {"0", "1000", "200000"}) {
    SCOPED_TRACE(room);
    const ProcessResult r = Run({"TOLVEX_FAULT_WRITE_DIR=" + dir_.path() + "/",
                                 std::string("TOLVEX_FAULT_WRITE_AFTER=") + room});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.errors, CannotWrite("No space left on device"));
    ExpectOldReportKept();
  }
}

TEST_F(FaultsThroughTheShim, SignalDuringTheWriteKeepsTheOldReport) {
  for (const char* signal : {"15", "1", "2"}) {
    SCOPED_TRACE(signal);
    const ProcessResult r =
        Run({"TOLVEX_FAULT_WRITE_DIR=" + dir_.path() + "/", "TOLVEX_FAULT_WRITE_AFTER=100000",
             std::string("TOLVEX_FAULT_WRITE_SIGNAL=") + signal});
    EXPECT_EQ(r.signal, std::stoi(signal)) << "the run ends by the signal, as before";
    ExpectOldReportKept();
  }
}

TEST_F(FaultsThroughTheShim, ReadErrorOnTheLogIsAFailure) {
  for (const char* after : {"0", "70000", "150000"}) {
    SCOPED_TRACE(after);
    const ProcessResult r =
        Run({"TOLVEX_FAULT_READ_PATH=" + log_, std::string("TOLVEX_FAULT_READ_AFTER=") + after});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors,
              "unable to read " + log_ + ". halting!\r\n" + log_ + ": Input/output error\r\n");
    ExpectOldReportKept();
  }
}

// The faults of one run in the destination's directory (see the shim).
struct WriteFaults {
  std::string fail = {};             // TOLVEX_FAULT_WRITE_FAIL.
  const char* write_after = nullptr;  // TOLVEX_FAULT_WRITE_AFTER; null: any.
  int write_signal = 0;              // Raised when the bytes run out.
  int rename_signal = 0;             // Raised at the rename.
  std::vector<int> ignored = {};     // Signals the run starts with ignored.
};

// What became of the old report.
enum class Outcome { kKept, kReplaced, kReplacedInPlace, kKilled };

class ReplacingThroughTheShim : public FaultsThroughTheShim {
 protected:
  // A run with `faults`, the report written through a named file beside the
  // old one, as on a file system without unnamed files, or through an
  // unnamed one, as /tmp here allows.
  ProcessResult RunWith(const WriteFaults& faults, bool named) {
    std::vector<std::string> environment = {"TOLVEX_FAULT_WRITE_DIR=" + dir_.path() + "/"};
    std::string fail = faults.fail;
    if (named) fail += fail.empty() ? "tmpfile" : ",tmpfile";
    if (!fail.empty()) environment.push_back("TOLVEX_FAULT_WRITE_FAIL=" + fail);
    if (faults.write_after != nullptr) {
      environment.push_back(std::string("TOLVEX_FAULT_WRITE_AFTER=") + faults.write_after);
    }
    if (faults.write_signal != 0) {
      environment.push_back("TOLVEX_FAULT_WRITE_SIGNAL=" + std::to_string(faults.write_signal));
    }
    if (faults.rename_signal != 0) {
      environment.push_back("TOLVEX_FAULT_RENAME_SIGNAL=" + std::to_string(faults.rename_signal));
    }
    return Run(environment, faults.ignored);
  }

  // The old report back, and any file a failed case left behind gone, so
  // that each case starts as the first.
  ino_t RestoreOldReport(const std::string& old_report) {
    for (const std::string& name : NamesIn(dir_.path())) {
      if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
        fs::remove(dir_.File(name));
      }
    }
    EXPECT_EQ(::unlink(report_.c_str()), 0);
    dir_.Write("report.txt", old_report);
    return InodeOf(report_);
  }

  // The run ended as `outcome` says (kept: failed for `reason`), and left
  // no file of its own.
  void ExpectOutcome(const ProcessResult& r, Outcome outcome, int signal_number, ino_t old_inode,
                     std::string_view reason = {}) {
    switch (outcome) {
      case Outcome::kKept:
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.errors, CannotWrite(reason));
        ExpectOldReportKept();
        break;
      case Outcome::kKilled:
        EXPECT_EQ(r.signal, signal_number);
        ExpectOldReportKept();
        break;
      case Outcome::kReplaced:
      case Outcome::kReplacedInPlace:
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_TRUE(SameBytes(BodyOf(ReadFileBytes(report_)), BodyOf(ReportOf(LogOf(4000)))));
        EXPECT_EQ(InodeOf(report_) == old_inode, outcome == Outcome::kReplacedInPlace);
        EXPECT_EQ(NamesIn(dir_.path()), names_);
        break;
    }
  }
};

TEST_F(ReplacingThroughTheShim, EachWayKeepsTheOldReportOnEveryFailure) {
  constexpr std::string_view kFull = "No space left on device";
  constexpr std::string_view kIo = "Input/output error";
  const struct {
    const char* what;
    WriteFaults faults;
    Outcome outcome;
    bool named_too;                // Also through a named file (no unnamed one to link).
    std::string_view reason = {};  // Of a failure: the first step's.
  } kCases[] = {
      {"no fault", {}, Outcome::kReplaced, true},
      {"linked through /proc", {.fail = "empty-path"}, Outcome::kReplaced, false},
      // A full disk, a failing disk, a step that puts the file in place.
      {"full disk at once", {.write_after = "0"}, Outcome::kKept, true, kFull},
      {"full disk part-way", {.write_after = "100000"}, Outcome::kKept, true, kFull},
      {"fsync fails", {.fail = "fsync"}, Outcome::kKept, true, kIo},
      {"close fails", {.fail = "close"}, Outcome::kKept, true, kIo},
      {"rename fails", {.fail = "rename"}, Outcome::kKept, true, kIo},
      {"link fails", {.fail = "linkat"}, Outcome::kKept, false, kIo},
      {"link fails through /proc too", {.fail = "empty-path,linkat"}, Outcome::kKept, false, kIo},
      // Signals during the write and at the rename end the run as before.
      {"SIGTERM in the write", {.write_after = "100000", .write_signal = SIGTERM}, Outcome::kKilled,
       true},
      {"SIGHUP in the write", {.write_after = "100000", .write_signal = SIGHUP}, Outcome::kKilled,
       true},
      {"SIGINT in the write", {.write_after = "100000", .write_signal = SIGINT}, Outcome::kKilled,
       true},
      {"SIGTERM at the rename", {.rename_signal = SIGTERM}, Outcome::kKilled, true},
      {"SIGHUP at the rename", {.rename_signal = SIGHUP}, Outcome::kKilled, true},
      {"SIGINT at the rename", {.rename_signal = SIGINT}, Outcome::kKilled, true},
      // A killed run leaves nothing where the file was unnamed.
      {"SIGKILL in the write", {.write_after = "100000", .write_signal = SIGKILL}, Outcome::kKilled,
       false},
      // Started as nohup and some cron daemons start a job: the ignored
      // signals stay ignored, the others still clean up.
      {"SIGHUP ignored, in the write",
       {.write_after = "100000", .write_signal = SIGHUP, .ignored = {SIGHUP, SIGPIPE}},
       Outcome::kKept,
       true,
       kFull},
      {"SIGHUP ignored, at the rename",
       {.rename_signal = SIGHUP, .ignored = {SIGHUP, SIGPIPE}},
       Outcome::kReplaced,
       true},
      {"SIGHUP ignored, SIGTERM in the write",
       {.write_after = "100000", .write_signal = SIGTERM, .ignored = {SIGHUP, SIGPIPE}},
       Outcome::kKilled,
       true},
      {"SIGHUP ignored, SIGTERM at the rename",
       {.rename_signal = SIGTERM, .ignored = {SIGHUP, SIGPIPE}},
       Outcome::kKilled,
       true},
  };
  for (const auto& c : kCases) {
    for (const bool named : {false, true}) {
      if (named && !c.named_too) continue;
      SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", unnamed"));
      const ino_t old_inode = RestoreOldReport(std::string(kOldReport));
      const ProcessResult r = RunWith(c.faults, named);
      ASSERT_FALSE(r.timed_out);
      ExpectOutcome(r, c.outcome,
                    c.faults.write_signal != 0 ? c.faults.write_signal : c.faults.rename_signal,
                    old_inode, c.reason);
    }
  }
}

// Where the directory takes no new file, the report is written over the old
// one, and only once the room for the whole of it is reserved: a full disk
// leaves the old report as it was, bytes and size.
TEST_F(ReplacingThroughTheShim, InPlaceReportReservesItsRoomFirst) {
  const struct {
    const char* what;
    const char* fail;
    Outcome outcome;
  } kCases[] = {
      {"room reserved", "new-file", Outcome::kReplacedInPlace},
      {"room reserved by posix_fallocate", "new-file,keep-size", Outcome::kReplacedInPlace},
      {"no room", "new-file,fallocate", Outcome::kKept},
      // posix_fallocate cut short has lengthened the old report.
      {"no room by posix_fallocate", "new-file,keep-size,fallocate", Outcome::kKept},
  };
  const std::string old_reports[] = {std::string(kOldReport), std::string(1 << 20, 'x')};
  for (const auto& c : kCases) {
    for (const std::string& old_report : old_reports) {
      SCOPED_TRACE(std::string(c.what) + ", old report of " + std::to_string(old_report.size()));
      const ino_t old_inode = RestoreOldReport(old_report);
      const ProcessResult r = RunWith({.fail = c.fail}, false);
      if (c.outcome == Outcome::kKept) {
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.errors, CannotWrite("No space left on device"));
        EXPECT_TRUE(SameBytes(ReadFileBytes(report_), old_report));
        EXPECT_EQ(InodeOf(report_), old_inode);
        EXPECT_EQ(NamesIn(dir_.path()), names_);
      } else {
        ExpectOutcome(r, c.outcome, 0, old_inode);
      }
    }
  }
}

}  // namespace
}  // namespace tolvex::testing
