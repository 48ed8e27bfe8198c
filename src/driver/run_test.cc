#include "driver/run.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/fakes.h"

namespace tolvex {
namespace {

using testing::Banner;
using testing::FixedClock;
using testing::RunResult;
using testing::RunTolvex;
using testing::TempDir;

using Args = std::vector<std::string>;

constexpr char kHelp[] =
    "usage: Tolvex.exe [ [key1]...[keyN]]\r\n"
    " Available keys:\r\n"
    "   -cfg:<cfg_file>  - select Tolvex config file (default: Tolvex.Cfg)\r\n"
    "   -src:<src_file>  - override 'source' in .cfg\r\n"
    "   -out:<out_file>  - override 'destination' in .cfg\r\n"
    "   -ps:<date>       - the start date of getting statistic\r\n"
    "   -pe:<date>       - the end date of getting statistic\r\n"
    "                      format of <date> you can see in Readme.1st\r\n"
    "   -quiet           - quiet mode\r\n"
    "   -help, -h, -?    - show this help\r\n"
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
      {"-h"},           {"-?"},       {"/?"},           {"-HELP"},          {"help"},   {"/H"},
      {"-h", "-quiet"}, {"-h", "-x"}, {"-cfg:a", "-h"}, {"-ps:1", "-help"}, {"\"-h\""}, {"", "-h"},
  };
  for (const Args& args : cases) {
    FixedClock clock;
    const RunResult r = RunTolvex(args, clock);
    EXPECT_EQ(r.console, kHelp) << Describe(args);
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
    EXPECT_EQ(r.console, UnknownKey(c.shown)) << Describe(c.args);
    EXPECT_EQ(r.exit_code, 0) << Describe(c.args);
  }
}

TEST(Run, UnknownLongKeyIsCutWithItsMessage) {
  // The parameter is cut to 255 characters, and the message, one text, is
  // cut to 255 too: its end and line end are lost.
  FixedClock clock;
  const RunResult r = RunTolvex({"-" + std::string(300, 'k')}, clock);
  EXPECT_EQ(r.console, "unknown key `" + std::string(242, 'k') + "use -h key for help!\r\n");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(Run, QuietBeforeTheKeySilencesIt) {
  // The help, an unknown key, and a configuration that cannot be opened.
  for (const Args& args : {Args{"-quiet", "-h"}, Args{"/QUIET", "-x"}, Args{"-quiet"},
                           Args{"quiet", "-cfg:/nonexistent/x.cfg"}, Args{"-cfg:", "-Quiet"}}) {
    FixedClock clock;
    const RunResult r = RunTolvex(args, clock);
    EXPECT_EQ(r.console, "") << Describe(args);
    EXPECT_EQ(r.exit_code, 0) << Describe(args);
  }
}

TEST(Run, ConfigurationThatCannotBeOpened) {
  TempDir dir;
  const std::string program = dir.File("tolvex");
  const struct {
    Args args;
    std::string path;
  } cases[] = {
      {{}, dir.File("Tolvex.Cfg")},
      {{"\"\""}, dir.File("Tolvex.Cfg")},
      {{"-cfg:My.Cfg"}, dir.File("My.Cfg")},
      {{"-cfg:a.cfg", "-CFG:b.cfg"}, dir.File("b.cfg")},
      {{"-cfg:/nonexistent/Stat/My.Cfg"}, "/nonexistent/Stat/My.Cfg"},
      {{"-cfg:./nonexistent.cfg"}, "./nonexistent.cfg"},
      // An empty name leaves the directory itself, which is no file.
      {{"-cfg:"}, dir.path() + "/"},
      {{"-cfg:" + dir.path()}, dir.path()},
  };
  for (const auto& c : cases) {
    FixedClock clock;
    const RunResult r = RunTolvex(c.args, clock, program);
    EXPECT_EQ(r.console, Banner(kNow) + "unable to open configuration file `" + c.path + "'\r\n")
        << Describe(c.args);
    EXPECT_EQ(r.exit_code, 0) << Describe(c.args);
  }
}

TEST(Run, StartedAtShowsTheClock) {
  FixedClock clock({2038, 12, 11, 6}, {23, 59, 59});
  const RunResult r = RunTolvex({"-cfg:/nonexistent/x.cfg"}, clock);
  EXPECT_EQ(r.console, Banner("Saturday, 11 Dec 2038, 23:59:59") +
                           "unable to open configuration file `/nonexistent/x.cfg'\r\n");
}

// A run over a log of plain lines, one a stamp, with the configuration
// beside the program; gives how many lines fell inside the period.
class PeriodRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string log = dir_.Write("quelta.log",
                                       "18/03/1990 00:00:00 at the default start\r\n"
                                       "18/03/1990 00:00:02 just after it\r\n"
                                       "14/03/2000 23:59:58 yesterday\r\n"
                                       "15/03/2000 00:00:00 midnight\r\n"
                                       "15/03/2000 00:00:02 just after midnight\r\n"
                                       "08/08/2000 09:52:00 at the default end\r\n"
                                       "08/08/2000 09:52:02 just after it\r\n"
                                       "09/08/2000 00:00:00 later still\r\n");
    dir_.Write("Tolvex.Cfg", "source " + log + "\r\n");
  }

  // The console text of a run on Wednesday, 15 March 2000, at noon.
  std::string Run(const Args& args) {
    FixedClock clock({2000, 3, 15, 3}, {12, 0, 0});
    const RunResult r = RunTolvex(args, clock, dir_.File("tolvex"));
    EXPECT_EQ(r.exit_code, 0);
    return r.console;
  }

  TempDir dir_;
};

TEST_F(PeriodRun, DefaultBoundsAre3650DaysBackAndTheRaisedEnd) {
  // Start: 3650 days before today at 00:00:00, 1990-03-18. End: today at
  // 23:00:00 raised by 10,000,000, which is 2000-08-08 09:52:00.
  const std::string console = Run({});
  EXPECT_NE(console.find(Banner("Wednesday, 15 Mar 2000, 12:00:00") +
                         "loading configuration from `" + dir_.File("Tolvex.Cfg") + "'\r\n"),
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

// The real program, as a shell would start it.
struct BinaryResult {
  int exit_code = -1;
  std::string output;
};

BinaryResult RunBinary(const std::string& args) {
  const std::string command = std::string("'") + TOLVEX_BINARY + "' " + args + " </dev/null";
  BinaryResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

TEST(Binary, KeysThatEndTheRunAtOnce) {
  const struct {
    const char* args;
    std::string output;
  } cases[] = {
      {"-h", kHelp},
      {"-h -quiet", kHelp},
      {"-quiet -h", ""},
      {"-x", UnknownKey("x")},
      {"'\"-My Key\"'", UnknownKey("My Key")},
  };
  for (const auto& c : cases) {
    const BinaryResult r = RunBinary(c.args);
    EXPECT_EQ(r.output, c.output) << c.args;
    EXPECT_EQ(r.exit_code, 0) << c.args;
  }
}

TEST(Binary, ConfigurationLiesBesideTheProgram) {
  const std::string dir = std::filesystem::canonical(TOLVEX_BINARY).parent_path().string();
  const BinaryResult r = RunBinary("-cfg:no-such-tolvex.cfg");
  const std::string tail = "unable to open configuration file `" + dir + "/no-such-tolvex.cfg'\r\n";
  ASSERT_GE(r.output.size(), tail.size()) << r.output;
  EXPECT_EQ(r.output.substr(r.output.size() - tail.size()), tail);
  EXPECT_EQ(r.output.rfind("Tolvex ver.1.5, quelta-tosser/2 statistic tool\r\n", 0), 0u);
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace tolvex
