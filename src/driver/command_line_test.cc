/*
 * Checks how the program's arguments become settings, messages and configuration paths. Most tests
 * go through ReadArgs, which splits the arguments, reads the keys into fresh settings under a
 * fixed clock and hands back the outcome, the settings and what was written to the two outputs.
 * The warnings about period keys come from a second pass over the same parameters, so their test
 * first makes sure that ReadKeys accepts them. The path functions are called directly, with the
 * program's path and the environment variables passed in as plain values, so nothing here depends
 * on the machine's own files.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/settings.h"
#include "testing/fakes.h"

namespace tolvex {
namespace {

using testing::FixedClock;
using testing::StringConsole;

// The minute and second are fixed at 0 because a date key counts in whole days and hours.
PackedDateTime Pack(std::int32_t year, std::int32_t month, std::int32_t day,
                    std::int32_t hour = 0) {
  return PackDateTime({year, month, day, hour, 0, 0});
}

// The keys of `args` read into fresh settings on Tuesday, 7 March 2000.
struct KeysResult {
  // Set only by the call of ReadKeys; it has no value of its own before that.
  KeysOutcome outcome;
  Settings settings;
  // Standard output, where the help and version texts go; it stays empty when quiet was read
  // before them.
  std::string console;
  // Standard error, where the unknown key message goes whether or not quiet is set.
  std::string errors;
};

// Takes the arguments as the shell would pass them, quotes and empty ones included, and follows
// the same two steps as Run: split, then read.
KeysResult ReadArgs(const std::vector<std::string>& args) {
  FixedClock clock;
  StringConsole console;
  StringConsole errors;
  KeysResult result;
  // The quiet flag handed over here must be the one inside the settings that ReadKeys fills. Given
  // a copy or another flag, -quiet would be read but would hide nothing.
  const ConsoleOut out(console, errors, result.settings.quiet);
  result.outcome = ReadKeys(SplitParameters(args), result.settings, clock, out);
  result.console = console.text;
  result.errors = errors.text;
  return result;
}

// Quotes go wherever they stand, even in the middle of a word, so "-cfg:a"b"" comes out as
// -cfg:ab. Emptiness is judged after that, which is why an argument made of quotes alone leaves no
// parameter while its neighbour x stays.
TEST(SplitParameters, DropsQuotesAndEmptyParameters) {
  using Params = std::vector<std::string>;
  EXPECT_EQ(SplitParameters({}), Params{});
  EXPECT_EQ(SplitParameters({"-quiet", "-h"}), (Params{"-quiet", "-h"}));
  EXPECT_EQ(SplitParameters({"-src:\"/My Logs/quelta.log\""}), Params{"-src:/My Logs/quelta.log"});
  EXPECT_EQ(SplitParameters({"\"-cfg:a\"b\"\""}), Params{"-cfg:ab"});
  EXPECT_EQ(SplitParameters({"\"\"", "", "x", "\""}), Params{"x"});
  // Blanks inside one argument stay: the shell has already split.
  EXPECT_EQ(SplitParameters({" -h "}), Params{" -h "});
}

// A path over 255 characters is another file when cut: it is taken whole.
TEST(SplitParameters, TakesLongParametersWhole) {
  const std::string long_key = "-cfg:" + std::string(5000, 'x');
  // The quoted copy is two characters longer going in and must come out equal to the plain one.
  const std::vector<std::string> parameters = SplitParameters({long_key, "\"" + long_key + "\""});
  ASSERT_EQ(parameters.size(), 2u);
  EXPECT_EQ(parameters[0], long_key);
  EXPECT_EQ(parameters[1], long_key);
}

// Only the name before the colon is compared in lower case; the value is cut from the key as
// typed, since file names may differ by case alone.
TEST(ReadKeys, FileKeysKeepTheCaseOfTheirValues) {
  const KeysResult r = ReadArgs({"-CFG:/Stat/My.Cfg", "/Out:Report.TXT", "SRC:Quelta.Log"});
  EXPECT_EQ(r.outcome, KeysOutcome::kRun);
  EXPECT_EQ(r.settings.config_file, "/Stat/My.Cfg");
  EXPECT_EQ(r.settings.destination, "Report.TXT");
  EXPECT_EQ(r.settings.source, "Quelta.Log");
  EXPECT_FALSE(r.settings.quiet);
  // A bound of 0 means that no key gave one; Run puts its default in place of a 0.
  EXPECT_EQ(r.settings.period_start, 0);
  EXPECT_EQ(r.settings.period_end, 0);
  EXPECT_EQ(r.console, "");
}

TEST(ReadKeys, EmptyValuesAndValuesThatLookLikeKeys) {
  const KeysResult r = ReadArgs({"-cfg:", "-out:", "-src:-quiet"});
  EXPECT_EQ(r.outcome, KeysOutcome::kRun);
  // An empty name is still a name given: Run turns to the default places only when config_file
  // holds nothing at all.
  EXPECT_EQ(r.settings.config_file, "");
  EXPECT_EQ(r.settings.destination, "");
  // The prefix is taken off the front of the whole parameter only, so the dash inside the value
  // stays and the value is not read as a key.
  EXPECT_EQ(r.settings.source, "-quiet");
  EXPECT_FALSE(r.settings.quiet);
}

TEST(ReadKeys, TheLastOfTwoKeysWins) {
  const KeysResult r = ReadArgs({"-cfg:a.cfg", "-cfg:b.cfg", "-out:r1", "-out:", "-src:l1",
                                 "-src:l2", "-ps:1", "-ps:2", "-pe:5", "-pe:0"});
  EXPECT_EQ(r.outcome, KeysOutcome::kRun);
  EXPECT_EQ(r.settings.config_file, "b.cfg");
  // A later empty value replaces the earlier r1, which sends the report back to standard output.
  EXPECT_EQ(r.settings.destination, "");
  EXPECT_EQ(r.settings.source, "l2");
  // The bounds are replaced, not added up: 7 March less 2 days is the 5th, and -pe:0 is the 7th
  // itself.
  EXPECT_EQ(r.settings.period_start, Pack(2000, 3, 5));
  EXPECT_EQ(r.settings.period_end, Pack(2000, 3, 7));
}

TEST(ReadKeys, QuietInAnyCaseAndWithAnyPrefix) {
  for (const char* key : {"-quiet", "/QUIET", "-Quiet", "quiet", "\"-quiet\""}) {
    const KeysResult r = ReadArgs({key});
    EXPECT_EQ(r.outcome, KeysOutcome::kRun) << key;
    EXPECT_TRUE(r.settings.quiet) << key;
  }
}

// Hours are added to midnight of the day found and may pass 23: ps:1.36 is 6 March 00:00 plus 36
// hours, so 7 March 12:00. A run of delimiters counts as one, so in ps:.12 the 12 is word 2 and
// means days, giving 24 February. A negative count goes forward, $A is read as 10, and a word that
// is no number, such as 7x, counts as 0.
TEST(ReadKeys, PeriodKeys) {
  // Today is Tuesday, 7 March 2000; word 2 is the days back, word 3 the hour.
  struct {
    const char* key;
    PackedDateTime expected;
  } const cases[] = {
      {"ps:7", Pack(2000, 2, 29)},
      {"pe:1.23", Pack(2000, 3, 6, 23)},
      {"pe:1:23", Pack(2000, 3, 6, 23)},
      {"ps:0.8", Pack(2000, 3, 7, 8)},
      {"ps:", Pack(2000, 3, 7)},
      {"ps:x", Pack(2000, 3, 7)},
      {"ps:a.b", Pack(2000, 3, 7)},
      {"ps:.12", Pack(2000, 2, 24)},
      {"ps:1.36", Pack(2000, 3, 7, 12)},
      {"ps:1..5", Pack(2000, 3, 6, 5)},
      {"ps:7.12.30", Pack(2000, 2, 29, 12)},
      {"ps:-1", Pack(2000, 3, 8)},
      {"ps:$A", Pack(2000, 2, 26)},
      {"ps:7x", Pack(2000, 3, 7)},
      {"pe:0", Pack(2000, 3, 7)},
      {"PS:2", Pack(2000, 3, 5)},
      {"Pe:2", Pack(2000, 3, 5)},
      {"ps:20000", std::numeric_limits<PackedDateTime>::min()},
  };
  for (const auto& c : cases) {
    // The three ways to begin a key must give the same bound.
    for (const char* prefix : {"-", "/", ""}) {
      const std::string key = prefix + std::string(c.key);
      const KeysResult r = ReadArgs({key});
      EXPECT_EQ(r.outcome, KeysOutcome::kRun) << key;
      // The table's keys carry no prefix, so their second letter tells a start from an end.
      const bool start = c.key[1] == 's' || c.key[1] == 'S';
      EXPECT_EQ(start ? r.settings.period_start : r.settings.period_end, c.expected) << key;
      // The other bound must stay unset, or a single key would silently move both ends of the
      // period.
      EXPECT_EQ(start ? r.settings.period_end : r.settings.period_start, 0) << key;
    }
  }
}

// An unknown format name fails the condition of its branch, and the key falls through to the
// unknown key message. The value is not trimmed, so "json" with a blank after it is unknown too,
// and the format stays at text.
TEST(ReadKeys, FormatKey) {
  const struct {
    std::vector<std::string> args;
    KeysOutcome outcome;
    ReportFormat format;
  } cases[] = {
      {{}, KeysOutcome::kRun, ReportFormat::kText},
      {{"-format:json"}, KeysOutcome::kRun, ReportFormat::kJson},
      {{"/FORMAT:Json"}, KeysOutcome::kRun, ReportFormat::kJson},
      {{"format:TEXT"}, KeysOutcome::kRun, ReportFormat::kText},
      // Given twice, the last counts.
      {{"-format:json", "-format:text"}, KeysOutcome::kRun, ReportFormat::kText},
      {{"-format:text", "-format:json"}, KeysOutcome::kRun, ReportFormat::kJson},
      // Any other value makes the whole key unknown.
      {{"-format:xml"}, KeysOutcome::kUnknownKey, ReportFormat::kText},
      {{"-format:"}, KeysOutcome::kUnknownKey, ReportFormat::kText},
      {{"-format:json "}, KeysOutcome::kUnknownKey, ReportFormat::kText},
      {{"-format"}, KeysOutcome::kUnknownKey, ReportFormat::kText},
  };
  for (const auto& c : cases) {
    const KeysResult r = ReadArgs(c.args);
    // The first row has no arguments, and back() must not be called on an empty vector.
    const std::string what = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(r.outcome, c.outcome) << what;
    EXPECT_EQ(r.settings.format, c.format) << what;
  }
  // The message names the key without its prefix.
  EXPECT_EQ(ReadArgs({"-format:xml"}).errors,
            "unknown key `format:xml'. halting!\r\nuse -h key for help!\r\n");
}

// Help, version and quiet must match as a whole word, and keys with a value need their colon. One
// prefix character is taken off, so --quiet becomes -quiet, which has no match of its own as -help
// and -version have. In " -h" the blank comes first, so the dash is not taken off at all.
TEST(ReadKeys, KeysThatNoRowMatches) {
  for (const char* key :
       {"-x",  "--quiet", "-quiet2", "-",       "/",    "-cfg",      "-cf:x",      "-cfgx",
        "-ps", "-psx",    "-pe.1",   "--cfg:a", "-hh",  "-helpme",   "-?x",        " -h",
        "--h", "--?",     "---help", "--help:", "-ver", "-versions", "--version:", "-version 1"}) {
    const KeysResult r = ReadArgs({key});
    EXPECT_EQ(r.outcome, KeysOutcome::kUnknownKey) << key;
  }
}

// After one prefix character is gone, "/-Help" and "--help" are the same key, -help in lower case.
TEST(ReadKeys, HelpKeys) {
  for (const char* key : {"-h", "-H", "/h", "h", "-?", "/?", "?", "-help", "-HELP", "/Help", "help",
                          "--help", "--HELP", "/-Help"}) {
    const KeysResult r = ReadArgs({key});
    EXPECT_EQ(r.outcome, KeysOutcome::kHelpShown) << key;
  }
}

TEST(ReadKeys, VersionKeys) {
  for (const char* key : {"-version", "--version", "/version", "version", "-VERSION", "--Version",
                          "/-version", "\"--version\""}) {
    const KeysResult r = ReadArgs({key});
    EXPECT_EQ(r.outcome, KeysOutcome::kVersionShown) << key;
    // The version number is spelt out here and once more below, so a change of kVersion has to be
    // followed in both places.
    EXPECT_EQ(r.console, "Tolvex 1.5\r\n") << key;
    EXPECT_EQ(r.errors, "") << key;
  }
  // Like the help: it ends the run where it stands, and quiet hides it.
  KeysResult r = ReadArgs({"-cfg:a", "--version", "-x", "-h"});
  EXPECT_EQ(r.outcome, KeysOutcome::kVersionShown);
  // The key before --version has taken effect; -x after it is never reached and so is not
  // reported.
  EXPECT_EQ(r.settings.config_file, "a");
  EXPECT_EQ(r.console, "Tolvex 1.5\r\n");
  r = ReadArgs({"-quiet", "-version"});
  EXPECT_EQ(r.outcome, KeysOutcome::kVersionShown);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.errors, "");
  // With the order turned round the unknown key comes first, and the version is not shown.
  r = ReadArgs({"-x", "--version"});
  EXPECT_EQ(r.outcome, KeysOutcome::kUnknownKey);
  EXPECT_EQ(r.console, "");
  EXPECT_EQ(r.errors, "unknown key `x'. halting!\r\nuse -h key for help!\r\n");
}

TEST(ReadKeys, StopsAtTheFirstKeyThatEndsTheRun) {
  KeysResult r = ReadArgs({"-cfg:a", "-x", "-cfg:b", "-quiet", "-h"});
  EXPECT_EQ(r.outcome, KeysOutcome::kUnknownKey);
  // Settings made before the stop remain, those after it are not read: a stands, b does not.
  EXPECT_EQ(r.settings.config_file, "a");
  EXPECT_FALSE(r.settings.quiet);
  EXPECT_EQ(r.errors, "unknown key `x'. halting!\r\nuse -h key for help!\r\n");

  r = ReadArgs({"-h", "-x"});
  EXPECT_EQ(r.outcome, KeysOutcome::kHelpShown);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // text begins with the usage line.
  EXPECT_EQ(r.console.rfind("usage: ", 0), 0u) << r.console;
  EXPECT_EQ(r.console.find("unknown"), std::string::npos) << r.console;
}

TEST(ReadKeys, QuietActsFromWhereItStands) {
  const std::string unknown = "unknown key `x'. halting!\r\nuse -h key for help!\r\n";
  // Quiet hides the help, never a failure; a failure is always on standard
  // error, the help on standard output.
  const KeysResult quiet_x = ReadArgs({"-quiet", "-x"});
  EXPECT_EQ(quiet_x.console, "");
  EXPECT_EQ(quiet_x.errors, unknown);
  const KeysResult quiet_h = ReadArgs({"-quiet", "-h"});
  EXPECT_EQ(quiet_h.console, "");
  EXPECT_EQ(quiet_h.errors, "");
  // The help is written and the reading ends before -quiet is seen, so it comes too late to hide
  // anything.
  const KeysResult h_quiet = ReadArgs({"-h", "-quiet"});
  EXPECT_EQ(h_quiet.console.rfind("usage: tolvex [key ...]\r\n", 0), 0u);
  EXPECT_EQ(h_quiet.errors, "");
  const KeysResult x_quiet = ReadArgs({"-x", "-quiet"});
  EXPECT_EQ(x_quiet.console, "");
  EXPECT_EQ(x_quiet.errors, unknown);
}

TEST(ReadKeys, LongParameterIsTakenWhole) {
  const KeysResult r = ReadArgs({"-cfg:" + std::string(300, 'n')});
  EXPECT_EQ(r.settings.config_file, std::string(300, 'n'));
}

// The bound in a message is worked out from the words that could be read, with 0 for the others.
// For x.36 that is 36 hours from today 00:00, one day and 12 hours, so tomorrow at 12:00. For x.-5
// it is 5 hours before midnight, so yesterday at 19:00. The start is reported before the end,
// whatever the order of the keys.
TEST(PeriodKeyWarnings, NameTheKeyTheWordAndTheBoundItGives) {
  using Texts = std::vector<std::string>;
  const struct {
    Texts args;
    Texts warnings;
  } cases[] = {
      // Words that are numbers, or no word at all: nothing to say.
      {{"-ps:7", "-pe:1.23", "-ps:$A", "-pe:-1", "/ps:1:36"}, {}},
      {{"-ps:"}, {}},
      {{"-ps:7."}, {}},
      {{"-pe:.12"}, {}},
      {{"-ps:7.12.x"}, {}},  // A fourth word is not read at all.
      // Days that are no number read as 0: today.
      {{"-ps:7d"}, {"`ps:7d': `7d' is no number; the period starts today at 00:00\r\n"}},
      {{"-ps:seven"}, {"`ps:seven': `seven' is no number; the period starts today at 00:00\r\n"}},
      {{"-ps:1,5"}, {"`ps:1,5': `1,5' is no number; the period starts today at 00:00\r\n"}},
      {{"-ps:x"}, {"`ps:x': `x' is no number; the period starts today at 00:00\r\n"}},
      {{"-ps:99999999999"},
       {"`ps:99999999999': `99999999999' is no number; the period starts today at 00:00\r\n"}},
      // The key as typed, its prefix aside; the hours as the bound takes them.
      {{"/PS:2x.5"}, {"`PS:2x.5': `2x' is no number; the period starts today at 05:00\r\n"}},
      {{"-ps:7.x"}, {"`ps:7.x': `x' is no number; the period starts 7 days ago at 00:00\r\n"}},
      {{"-ps:1.2h"}, {"`ps:1.2h': `2h' is no number; the period starts yesterday at 00:00\r\n"}},
      {{"-ps:x.36"}, {"`ps:x.36': `x' is no number; the period starts tomorrow at 12:00\r\n"}},
      {{"-ps:x.-5"}, {"`ps:x.-5': `x' is no number; the period starts yesterday at 19:00\r\n"}},
      {{"-pe:-3.x"}, {"`pe:-3.x': `x' is no number; the period ends in 3 days at 00:00\r\n"}},
      {{"-pe:x.y"}, {"`pe:x.y': `x' and `y' are no numbers; the period ends today at 00:00\r\n"}},
      // Only the keys in force: the last of each.
      {{"-ps:x", "-ps:7"}, {}},
      {{"-ps:7", "-ps:x"}, {"`ps:x': `x' is no number; the period starts today at 00:00\r\n"}},
      {{"-pe:0d", "-cfg:a", "-ps:1w"},
       {"`ps:1w': `1w' is no number; the period starts today at 00:00\r\n",
        "`pe:0d': `0d' is no number; the period ends today at 00:00\r\n"}},
  };
  for (const auto& c : cases) {
    const Texts parameters = SplitParameters(c.args);
    // PeriodKeyWarnings expects parameters that ReadKeys has accepted, so a row that breaks this
    // ends the test at once.
    ASSERT_EQ(ReadArgs(c.args).outcome, KeysOutcome::kRun) << c.args.front();
    EXPECT_EQ(PeriodKeyWarnings(parameters), c.warnings) << c.args.front();
  }
}

// The directory is what stands before the last slash of the program's path. For /tolvex that is
// empty, and the slash added after it gives /Tolvex.Cfg. A backslash is an ordinary character in a
// name, and an empty name gives the directory with its slash.
TEST(ConfigPath, BesideTheProgramUnlessTheNameHasASlash) {
  struct {
    std::string config_file;
    std::string program_path;
    std::string expected;
  } const cases[] = {
      {"Tolvex.Cfg", "/opt/Fido/tolvex", "/opt/Fido/Tolvex.Cfg"},  // The directory keeps its case.
      {"b.cfg", "/opt/fido/tolvex", "/opt/fido/b.cfg"},
      {"Tolvex.Cfg", "/tolvex", "/Tolvex.Cfg"},
      {"", "/opt/fido/tolvex", "/opt/fido/"},
      {"./b.cfg", "/opt/fido/tolvex", "./b.cfg"},
      {"/Stat/My.Cfg", "/opt/fido/tolvex", "/Stat/My.Cfg"},
      {"sub/x.cfg", "/opt/fido/tolvex", "sub/x.cfg"},
      {"a\\b.cfg", "/opt/fido/tolvex", "/opt/fido/a\\b.cfg"},
      {"/", "/opt/fido/tolvex", "/"},
      // Whole, however long.
      {std::string(255, 'c'), "/opt/fido/tolvex", "/opt/fido/" + std::string(255, 'c')},
      {"x.cfg", "/" + std::string(300, 'p') + "/tolvex", "/" + std::string(300, 'p') + "/x.cfg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConfigPath(c.config_file, c.program_path), c.expected)
        << "config_file \"" << c.config_file << "\", program \"" << c.program_path << "\"";
  }
}

// XDG_CONFIG_HOME replaces the .config directory itself, so /cfg gives /cfg/tolvex/tolvex.cfg.
// With neither variable set the user's place is left out, and two paths remain.
TEST(DefaultConfigPaths, BesideTheProgramThenTheUsersThenTheSystems) {
  using Paths = std::vector<std::string>;
  using Variables = std::map<std::string, std::string>;
  const std::string program = "/usr/bin/tolvex";
  const struct {
    Variables variables;
    Paths paths;
  } cases[] = {
      {{{"HOME", "/home/fido"}, {"XDG_CONFIG_HOME", "/cfg"}},
       {"/usr/bin/Tolvex.Cfg", "/cfg/tolvex/tolvex.cfg", "/etc/tolvex/tolvex.cfg"}},
      {{{"HOME", "/home/fido"}},
       {"/usr/bin/Tolvex.Cfg", "/home/fido/.config/tolvex/tolvex.cfg", "/etc/tolvex/tolvex.cfg"}},
      // Empty, or not a full path: as if unset.
      {{{"HOME", "/home/fido"}, {"XDG_CONFIG_HOME", ""}},
       {"/usr/bin/Tolvex.Cfg", "/home/fido/.config/tolvex/tolvex.cfg", "/etc/tolvex/tolvex.cfg"}},
      {{{"HOME", "/home/fido"}, {"XDG_CONFIG_HOME", "cfg"}},
       {"/usr/bin/Tolvex.Cfg", "/home/fido/.config/tolvex/tolvex.cfg", "/etc/tolvex/tolvex.cfg"}},
      {{}, {"/usr/bin/Tolvex.Cfg", "/etc/tolvex/tolvex.cfg"}},
  };
  for (const auto& c : cases) {
    // The order is checked along with the paths, because Run reads the first one that is a regular
    // file.
    EXPECT_EQ(DefaultConfigPaths(program, c.variables), c.paths);
  }
}

}  // namespace
}  // namespace tolvex
