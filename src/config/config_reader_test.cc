// Reading the configuration file: messages, keyword effects, line reading.

#include "config/config_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/settings.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"
#include "text/date_text.h"

namespace tolvex {
namespace {

using testing::MemoryFileSystem;
using testing::StringConsole;

// A literal with its NUL bytes kept.
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  // The length is passed because a string built from the bare pointer would stop at the first NUL.
  // N counts the literal's own closing NUL, which N - 1 drops: "links\0stat no" has N = 14 and
  // gives 13 bytes.
  return std::string(literal, N - 1);
}

// Reads a configuration from in-memory files and keeps the console and error text for comparing.
// Settings and error text carry over from one Load to the next, so a test that loads more than
// once resets what it compares.
class ConfigReaderTest : public ::testing::Test {
 protected:
  // Writes the configuration file and reads it into settings_ and masks_.
  bool Load(std::string_view config) {
    // The name that Write gives back is the one the messages show. Loading() is built from path_,
    // so it holds the right text only after a Load.
    path_ = files_.Write("/fido/tolvex.cfg", std::string(config));
    // The masks start afresh, but the settings stay as the test left them.
    // CommandLineSourceAndDestinationWin depends on this: it fills in two fields before it loads.
    masks_ = MaskLists();
    return ReadConfiguration(files_, path_, out_, settings_, masks_, id_);
  }
  std::string Loading() const { return "loading configuration from `" + path_ + "'\r\n"; }
  // A "source" line naming the log.
  std::string SourceLine() const { return "source " + log_ + "\r\n"; }

  MemoryFileSystem files_;
  // A name only: no test of this fixture writes a file there, as the reader records the source
  // without opening it.
  std::string log_ = "/fido/toss.log";
  std::string path_;
  Settings settings_;
  MaskLists masks_;
  FileId id_;
  StringConsole console_;
  StringConsole errors_;
  // Must stay below console_, errors_ and settings_, because members are built in the order of
  // their declaration and this one takes all three. Tests change settings_.quiet after
  // construction and expect the output to follow, so settings_ is assigned in place.
  ConsoleOut out_{console_, errors_, settings_.quiet};
};

// Apart from the source, the settings checked here are the defaults, and KeywordEffects starts its
// expected values from the same ones. The 10 in areas_top, for example, is what a bare "areas-stat
// top" leaves standing.
TEST_F(ConfigReaderTest, SuccessWritesTheLoadingLineAndAnEmptyLine) {
  ASSERT_TRUE(Load("# settings\r\n" + SourceLine())) << errors_.text;
  EXPECT_EQ(errors_.text, Loading() + "\r\n");
  EXPECT_EQ(settings_.source, log_);
  EXPECT_TRUE(settings_.links_stat);
  EXPECT_EQ(settings_.areas_stat, AreasStatMode::kYes);
  EXPECT_EQ(settings_.areas_top, 10);
  EXPECT_EQ(settings_.areas_sort, AreasSortMode::kName);
  EXPECT_TRUE(settings_.areas_bad_stat);
  EXPECT_EQ(settings_.destination, "");
  EXPECT_TRUE(masks_.exclude_links.empty() && masks_.remain_links.empty() &&
              masks_.exclude_areas.empty() && masks_.remain_areas.empty());
  EXPECT_EQ(files_.opened(), std::vector<std::string>{path_}) << "the log is not read here";
}

TEST_F(ConfigReaderTest, ConfigurationThatCannotBeOpened) {
  // The content matters although it must not be read: it would switch links_stat off, which the
  // last check of the loop would show.
  const std::string present = files_.Write("/fido/present.cfg", "links-stat no\r\n");
  files_.MakeDirectory("/fido/dir.cfg");
  files_.RefuseOpening(present);
  // The length 2 keeps both the NUL and the `x' after it. Without it the literal would count as
  // empty, and the name would be that of the refused file.
  const std::string with_nul = present + std::string("\0x", 2);
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {"/fido/missing.cfg", "No such file or directory"},
      {"/fido/dir.cfg", "Is a directory"},
      {present + "/x.cfg", "Not a directory"},
      {present, "Permission denied"},
      {with_nul, "the name holds a NUL byte"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    errors_.text.clear();
    // Called directly, because Load would first write a file and so hand over a path that opens.
    EXPECT_FALSE(ReadConfiguration(files_, c.path, out_, settings_, masks_, id_)) << c.path;
    // No loading line is expected here: it is written only once the file has been opened.
    EXPECT_EQ(errors_.text, "unable to open configuration file `" + c.path + "'\r\n" + c.path +
                                ": " + c.reason + "\r\n");
    EXPECT_TRUE(settings_.links_stat);
  }
}

TEST_F(ConfigReaderTest, EveryFailureWritesItsMessageExactlyAndToStandardErrorWhenQuiet) {
  // The keyword alone passes 255 characters. The line with the long value has only 11 + 240 = 251,
  // but its message has reached 267 where the value ends, so the length of the message is tried
  // apart from that of the line.
  const std::string long_keyword(300, 'k');
  const std::string long_value(240, 'm');
  // Holds only what differs between the cases; the loading line and the path are added at the
  // comparison. `failure` carries its own CR LF, while `line_shown` gets one there.
  struct Case {
    std::string config;
    std::string failure;  // The first line, after the loading line.
    // The second: the wrong line as grep -n shows it, after the file's name.
    std::string line_shown;
  };
  const Case cases[] = {
      // Keywords not in the table, shown as written.
      {"bogus yes\r\n", "unknown keyword `bogus' at line 1\r\n", ":1: bogus yes"},
      {"Bogus-Key\tvalue", "unknown keyword `Bogus-Key' at line 1\r\n", ":1: Bogus-Key\tvalue"},
      {"complete\r\n", "unknown keyword `complete' at line 1\r\n", ":1: complete"},
      {" #not a comment\r\n", "unknown keyword `#not' at line 1\r\n", ":1:  #not a comment"},
      {"\t;nor this\r\n", "unknown keyword `;nor' at line 1\r\n", ":1: \t;nor this"},
      // A line of blanks and tabs has an empty word 1; comments and empty
      // lines count as lines.
      {"# c\r\n\r\n;x\r\nlinks-stat no\r\n  \t \r\n", "unknown keyword `' at line 5\r\n",
       ":5:   \t "},
      // CR LF, a bare LF and a bare CR each end one line.
      {"links-stat no\r\n\n\rareas-stat maybe\r\n",
       "expected `<Yes/No/Top>, found `maybe' at line 4\r\n", ":4: areas-stat maybe"},
      {"a\nb\n", "unknown keyword `a' at line 1\r\n", ":1: a"},
      {"\nlinks-stat no\nbogus\n", "unknown keyword `bogus' at line 3\r\n", ":3: bogus"},
      // Values against their templates.
      {"links-stat\r\n", "expected `<Yes/No>, found `' at line 1\r\n", ":1: links-stat"},
      {"links-stat \t \r\n", "expected `<Yes/No>, found `' at line 1\r\n", ":1: links-stat \t "},
      {"links-stat maybe\r\n", "expected `<Yes/No>, found `maybe' at line 1\r\n",
       ":1: links-stat maybe"},
      {"areas-bad-stat maybe so \r\n", "expected `<Yes/No>, found `maybe so ' at line 1\r\n",
       ":1: areas-bad-stat maybe so "},
      {"areas-stat Top5\r\n", "expected `<Yes/No/Top>, found `Top5' at line 1\r\n",
       ":1: areas-stat Top5"},
      {"areas-stat\r\n", "expected `<Yes/No/Top>, found `' at line 1\r\n", ":1: areas-stat"},
      {"areas-sort date\r\n",
       "expected `<Name/Size/MInSize/MOutSize/MIn-Out>, found `date' at line 1\r\n",
       ":1: areas-sort date"},
      {"areas-sort\tMIn_Out\r\n",
       "expected `<Name/Size/MInSize/MOutSize/MIn-Out>, found `MIn_Out' at line 1\r\n",
       ":1: areas-sort\tMIn_Out"},
      // Binary bytes are shown as they are; a NUL is an ordinary character.
      {Bytes("\x01\xff\0zz yes\r\n"), Bytes("unknown keyword `\x01\xff\0zz' at line 1\r\n"),
       Bytes(":1: \x01\xff\0zz yes")},
      {Bytes("links\0stat no"), Bytes("unknown keyword `links\0stat' at line 1\r\n"),
       Bytes(":1: links\0stat no")},
      // Reading stops at the first wrong line.
      {"bogus\r\nlinks-stat maybe\r\n", "unknown keyword `bogus' at line 1\r\n", ":1: bogus"},
      // "top" takes a second word only if it is a number.
      {"areas-stat top x\r\n", "expected `<Yes/No/Top>, found `top x' at line 1\r\n",
       ":1: areas-stat top x"},
      {"areas-stat top 9999999999\r\n",
       "expected `<Yes/No/Top>, found `top 9999999999' at line 1\r\n",
       ":1: areas-stat top 9999999999"},
      {"areas-stat top 5x more\r\n", "expected `<Yes/No/Top>, found `top 5x more' at line 1\r\n",
       ":1: areas-stat top 5x more"},
      // Lines and messages are whole, however long.
      {long_keyword + "\r\n", "unknown keyword `" + long_keyword + "' at line 1\r\n",
       ":1: " + long_keyword},
      {"links-stat " + long_value, "expected `<Yes/No>, found `" + long_value + "' at line 1\r\n",
       ":1: links-stat " + long_value},
  };
  for (const Case& c : cases) {
    for (const bool quiet : {false, true}) {
      // Fresh settings keep one case from leaking into the next. They also reset quiet, so the
      // flag has to be set after this line.
      settings_ = Settings();
      settings_.quiet = quiet;
      console_.text.clear();
      errors_.text.clear();
      EXPECT_FALSE(Load(c.config)) << "config: " << c.config;
      // Every message on standard error; quiet mode keeps only the failure.
      EXPECT_EQ(errors_.text, (quiet ? "" : Loading()) + c.failure + path_ + c.line_shown + "\r\n")
          << "config: " << c.config << (quiet ? " (quiet)" : "");
      EXPECT_EQ(console_.text, "") << "config: " << c.config << (quiet ? " (quiet)" : "");
    }
  }
}

TEST_F(ConfigReaderTest, KeywordEffects) {
  struct Case {
    std::string_view config;
    // The lambdas of the table capture nothing, so they convert to this plain pointer. An empty
    // body says that the configuration must leave the defaults as they are.
    void (*expect)(Settings&);  // Changes the defaults into the expected settings.
  };
  // Order matters in the cases of two lines. "areas-stat yes" undoes neither "no" nor "top", and
  // "areas-sort name" does not undo "size", but "no" after "top 5" changes the mode and leaves the
  // 5 in areas_top. A number may be written in hexadecimal with `$': $1F is 1 * 16 + 15 = 31.
  const Case cases[] = {
      {"links-stat no", [](Settings& s) { s.links_stat = false; }},
      {"Links-Stat NO", [](Settings& s) { s.links_stat = false; }},
      {"links-stat YES", [](Settings&) {}},
      // The first word decides, as the check reads it: a trailing blank or a
      // comment after it changes nothing.
      {"links-stat yes ", [](Settings&) {}},
      {"links-stat yes please", [](Settings&) {}},
      {"links-stat yes # note", [](Settings&) {}},
      {"links-stat no # note", [](Settings& s) { s.links_stat = false; }},
      // Yes never switches back on.
      {"links-stat no\r\nlinks-stat yes", [](Settings& s) { s.links_stat = false; }},
      {"   \tlinks-stat\tNo", [](Settings& s) { s.links_stat = false; }},
      {"areas-bad-stat no", [](Settings& s) { s.areas_bad_stat = false; }},
      {"areas-bad-stat no\r\nareas-bad-stat Yes", [](Settings& s) { s.areas_bad_stat = false; }},
      {"areas-bad-stat yes\t", [](Settings&) {}},
      {"areas-bad-stat no\t", [](Settings& s) { s.areas_bad_stat = false; }},
      {"areas-stat no", [](Settings& s) { s.areas_stat = AreasStatMode::kNo; }},
      {"AREAS-STAT nO", [](Settings& s) { s.areas_stat = AreasStatMode::kNo; }},
      {"areas-stat no thanks", [](Settings& s) { s.areas_stat = AreasStatMode::kNo; }},
      {"areas-stat yes", [](Settings&) {}},
      {"areas-stat no\r\nareas-stat yes", [](Settings& s) { s.areas_stat = AreasStatMode::kNo; }},
      {"areas-stat top 25",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 25; }},
      {"areas-stat top 0",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 0; }},
      {"areas-stat top", [](Settings& s) { s.areas_stat = AreasStatMode::kTop; }},
      {"areas-stat TOP\t20 more words",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 20; }},
      {"areas-stat top -5",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = -5; }},
      {"areas-stat top $1F",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 31; }},
      {"areas-stat top 5\r\nareas-stat top",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 5; }},
      {"areas-stat top 5\r\nareas-stat yes",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 5; }},
      {"areas-stat top 5\r\nareas-stat no",
       [](Settings& s) { s.areas_stat = AreasStatMode::kNo, s.areas_top = 5; }},
      {"areas-stat no\r\nareas-stat top 3",
       [](Settings& s) { s.areas_stat = AreasStatMode::kTop, s.areas_top = 3; }},
      {"areas-sort size", [](Settings& s) { s.areas_sort = AreasSortMode::kSize; }},
      {"areas-sort MInSize", [](Settings& s) { s.areas_sort = AreasSortMode::kMInSize; }},
      {"areas-sort moutsize", [](Settings& s) { s.areas_sort = AreasSortMode::kMOutSize; }},
      {"areas-sort MIn-Out", [](Settings& s) { s.areas_sort = AreasSortMode::kMInOut; }},
      {"areas-sort Name", [](Settings&) {}},
      {"areas-sort size\r\nareas-sort name",
       [](Settings& s) { s.areas_sort = AreasSortMode::kSize; }},
      {"areas-sort size\r\nareas-sort minsize",
       [](Settings& s) { s.areas_sort = AreasSortMode::kMInSize; }},
      {"areas-sort size big", [](Settings& s) { s.areas_sort = AreasSortMode::kSize; }},
      {"areas-sort Size ", [](Settings& s) { s.areas_sort = AreasSortMode::kSize; }},
      // "complete." in any case ends the reading, even before wrong lines.
      {"complete.\r\nlinks-stat no", [](Settings&) {}},
      {"COMPLETE.\r\nbogus", [](Settings&) {}},
      {"links-stat no\r\n  Complete. or not\r\nbogus\r\n",
       [](Settings& s) { s.links_stat = false; }},
      // Every line end, and 0x1A as the end of the file.
      {"links-stat no\nareas-stat no\n",
       [](Settings& s) { s.links_stat = false, s.areas_stat = AreasStatMode::kNo; }},
      {"links-stat no\rareas-bad-stat no",
       [](Settings& s) { s.links_stat = false, s.areas_bad_stat = false; }},
      {"links-stat no\x1A"
       "bogus\r\n",
       [](Settings& s) { s.links_stat = false; }},
      {"links-stat no\r\n\x1A\r\nbogus", [](Settings& s) { s.links_stat = false; }},
      {"\x1A"
       "bogus",
       [](Settings&) {}},
  };
  for (const Case& c : cases) {
    settings_ = Settings();
    errors_.text.clear();
    // The source line goes first, so that it is read even in the cases whose own text ends the
    // reading at once, with "complete." or 0x1A. That is why the expected source is log_ in each
    // case.
    EXPECT_TRUE(Load(SourceLine() + std::string(c.config))) << "config: " << c.config << "\n"
                                                            << errors_.text;
    EXPECT_EQ(errors_.text, Loading() + "\r\n") << "config: " << c.config;
    Settings expected;
    expected.source = log_;
    c.expect(expected);
    // Each field is compared in each case, not just the one the keyword is meant for, so a keyword
    // that also changed a neighbouring setting would fail here.
    EXPECT_EQ(settings_.links_stat, expected.links_stat) << "config: " << c.config;
    EXPECT_EQ(settings_.areas_stat, expected.areas_stat) << "config: " << c.config;
    EXPECT_EQ(settings_.areas_top, expected.areas_top) << "config: " << c.config;
    EXPECT_EQ(settings_.areas_sort, expected.areas_sort) << "config: " << c.config;
    EXPECT_EQ(settings_.areas_bad_stat, expected.areas_bad_stat) << "config: " << c.config;
  }
}

TEST_F(ConfigReaderTest, LongLinesAreTakenWhole) {
  // The number stands beyond character 255.
  const std::string line = "areas-stat top" + std::string(5000, ' ') + "42";
  ASSERT_TRUE(Load(SourceLine() + line + "\r\nlinks-stat no\r\n")) << errors_.text;
  EXPECT_EQ(settings_.areas_stat, AreasStatMode::kTop);
  EXPECT_EQ(settings_.areas_top, 42);
  EXPECT_FALSE(settings_.links_stat);

  const std::string long_path = "/fido/" + std::string(400, 'p') + "/tosser.log";
  // Needed because the first source wins: the field still holds log_ from the load above and would
  // keep it. The new path is 6 + 400 + 11 = 417 characters long.
  settings_ = Settings();
  ASSERT_TRUE(Load("source " + long_path + "\r\n")) << errors_.text;
  EXPECT_EQ(settings_.source, long_path);
}

TEST_F(ConfigReaderTest, LineNumbersHoldAcrossALongFile) {
  // Shifting the lines byte by byte puts a CR LF, and a long line, across
  // every point where the reading might fetch the next block.
  for (int shift = 0; shift < 8; ++shift) {
    std::string config = "; " + std::string(static_cast<std::size_t>(shift), 's') + "\r\n";
    for (int i = 0; i < 600; ++i) config += "#23456\r\n";
    config += "#" + std::string(4094 + static_cast<std::size_t>(shift), 'c') + "\r\nbogus\r\n";
    errors_.text.clear();
    EXPECT_FALSE(Load(config));
    EXPECT_EQ(errors_.text,
              Loading() + "unknown keyword `bogus' at line 603\r\n" + path_ + ":603: bogus\r\n")
        << "shift " << shift;
  }
}

TEST_F(ConfigReaderTest, SourceAndDestinationFirstValueWins) {
  // A source or destination line without a value sets nothing, so it does not count as the first.
  // The destination keeps its inner blank and its trailing blank and tab, because a value runs to
  // the end of the line.
  ASSERT_TRUE(Load("source\r\nsource   \r\n" + SourceLine() +
                   "source /fido/other.log\r\ndestination\r\ndestination Out File.txt \t\r\n"
                   "destination other.txt\r\n"))
      << errors_.text;
  EXPECT_EQ(settings_.source, log_);
  EXPECT_EQ(settings_.destination, "Out File.txt \t");
}

TEST_F(ConfigReaderTest, CommandLineSourceAndDestinationWin) {
  // Set before the load, as values from the command line would be. The reader leaves a field that
  // already holds text alone, wherever the text came from.
  settings_.source = log_;
  settings_.destination = "from-key.txt";
  ASSERT_TRUE(Load("source /fido/missing.log\r\ndestination other.txt\r\n")) << errors_.text;
  EXPECT_EQ(errors_.text, Loading() + "\r\n");
  EXPECT_EQ(settings_.source, log_);
  EXPECT_EQ(settings_.destination, "from-key.txt");
}

TEST_F(ConfigReaderTest, MasksKeepTheWholeValueInFileOrder) {
  // With "exclude-area " before it, the line is 13 + 287 = 300 characters long.
  const std::string long_mask(287, 'y');
  const bool loaded = Load(SourceLine() +
                           "exclude-link 2:5020/*\r\n"
                           "exclude-link\r\n"
                           "exclude-link   \t\r\n"
                           "remain-link 2:5020/100.*\r\n"
                           "exclude-area FOO BAR\r\n"
                           "exclude-area\tRu.*\tx\t \r\n"
                           "exclude-area FOO BAR\r\n"
                           "remain-area ma\r\n"
                           "  REMAIN-AREA\t  RU.*\r\n"
                           "exclude-area " +
                           long_mask + "\r\n");
  ASSERT_TRUE(loaded) << errors_.text;
  // Two of the three exclude-link lines hold no value, one of them only blanks and a tab, and add
  // nothing. An empty mask must not enter the list.
  EXPECT_EQ(masks_.exclude_links, (MaskList{"2:5020/*"}));
  EXPECT_EQ(masks_.remain_links, (MaskList{"2:5020/100.*"}));
  // The repeated mask stays in twice, and the trailing tab and blank belong to the second one.
  // Changing the list into a set, or trimming the values, would fail here.
  EXPECT_EQ(masks_.exclude_areas, (MaskList{"FOO BAR", "Ru.*\tx\t ", "FOO BAR", long_mask}));
  EXPECT_EQ(masks_.remain_areas, (MaskList{"ma", "RU.*"}));
}

TEST_F(ConfigReaderTest, GarbageNeverCrashesAndEndsWithAKnownMessage) {
  // The seed is fixed, so with the same standard library a failing "config #" stands for the same
  // text on the next run.
  std::mt19937 random(866);
  // Whole keywords, values and line ends are joined, since random single bytes would hardly ever
  // form a known keyword. The NUL piece needs its count: made from a literal it would be an empty
  // string.
  const std::string pieces[] = {"\r",
                                "\n",
                                "\r\n",
                                "\x1A",
                                std::string(1, '\0'),
                                " ",
                                "\t",
                                "#",
                                ";",
                                "source ",
                                "links-stat ",
                                "areas-stat ",
                                "top ",
                                "yes",
                                "no",
                                "exclude-area ",
                                "*",
                                "complete.",
                                "\xFF",
                                "\x80",
                                "x"};
  const std::string known[] = {"unknown keyword `", "expected `<"};
  for (int i = 0; i < 400; ++i) {
    std::string config;
    // Zero pieces are allowed, so an empty configuration can turn up too.
    const int count = std::uniform_int_distribution<int>(0, 80)(random);
    for (int p = 0; p < count; ++p) {
      config +=
          pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)];
    }
    if (i % 3 == 0) config = SourceLine() + config;
    settings_ = Settings();
    errors_.text.clear();
    const bool loaded = Load(config);
    // An ASSERT, because the substr on the next line throws when the text is shorter than the
    // loading line.
    ASSERT_EQ(errors_.text.substr(0, Loading().size()), Loading());
    const std::string rest = errors_.text.substr(Loading().size());
    if (loaded) {
      EXPECT_EQ(rest, "\r\n");
      continue;
    }
    bool recognised = false;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    for (const std::string& start : known) recognised = recognised || rest.rfind(start, 0) == 0;
    EXPECT_TRUE(recognised) << "config #" << i << " gave: " << rest;
  }
}

// A file that never ends, as /dev/zero or `yes` on a pipe: a device or not,
// counting the bytes it gives.
class EndlessFile : public ReadFile {
 public:
  // The count is kept by reference because the reader owns the file object and may destroy it
  // before the test looks. The counter lives in EndlessFiles, which has to outlast the files it
  // opens.
  EndlessFile(bool device, std::uint64_t& given) : device_(device), given_(given) {}
  std::int64_t Read(char* buffer, std::size_t size) override {
    // Seven `#' and a line end, over and over: these lines are comments, so none is wrong and none
    // grows without end. That leaves the size limit as the one thing that can stop the reading.
    for (std::size_t i = 0; i < size; ++i) buffer[i] = i % 8 == 7 ? '\n' : '#';
    given_ += size;
    return static_cast<std::int64_t>(size);
  }
  FileId Id() const override { return {9, 9}; }
  bool IsRegular() const override { return false; }
  bool IsDevice() const override { return device_; }
  // Together with IsRegular() giving false, a size of 0 tells the reader nothing about the length,
  // so it has to count the bytes as they come.
  std::uint64_t Size() const override { return 0; }

 private:
  const bool device_;
  std::uint64_t& given_;
};

// Files that never end: each name opens one.
class EndlessFiles : public MemoryFileSystem {
 public:
  explicit EndlessFiles(bool devices) : devices_(devices) {}
  using MemoryFileSystem::OpenForReading;
  // Overriding one overload hides others of the same name in the base class, which is why the
  // using declaration stands above. Opening succeeds for any name, so the error is left unset.
  std::unique_ptr<ReadFile> OpenForReading(const std::string&, FileError*) override {
    return std::make_unique<EndlessFile>(devices_, given_);
  }
  std::uint64_t given() const { return given_; }

 private:
  const bool devices_;
  std::uint64_t given_ = 0;
};

// A device is never read as a configuration, whatever its name; anything
// else that never ends (a pipe) is read no further than one byte past the
// largest configuration, and fails.
TEST(ConfigReaderLimits, DeviceIsRefusedAndEndlessTextFails) {
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "a device" : "a pipe");
    EndlessFiles files(device);
    StringConsole console;
    StringConsole errors;
    Settings settings;
    const ConsoleOut out(console, errors, settings.quiet);
    MaskLists masks;
    FileId id;
    EXPECT_FALSE(ReadConfiguration(files, "/dev/zero", out, settings, masks, id));
    // The two failures come at different stages. A device is refused as a file that cannot be
    // opened, before the loading line, while the pipe is opened, announced and then fails in the
    // reading.
    EXPECT_EQ(errors.text,
              device ? "unable to open configuration file `/dev/zero'\r\n"
                       "/dev/zero: a device, not a file\r\n"
                     : "loading configuration from `/dev/zero'\r\n"
                       "unable to read configuration file `/dev/zero'\r\n"
                       "/dev/zero: larger than 16 MiB, too large for a configuration\r\n");
    // Read fills whatever it is asked for, so this checks the sizes requested: nothing from a
    // device, and 16777216 + 1 = 16777217 bytes from a pipe. The one extra byte is what shows that
    // the text goes past the limit.
    EXPECT_EQ(files.given(), device ? 0 : kMaxConfigBytes + 1);
  }
}

// The largest configuration is read; one byte more is no configuration. An
// end of text (0x1A) before the limit ends the text there, whatever follows.
TEST_F(ConfigReaderTest, ConfigurationOf16MebibytesAtMost) {
  // The messages say "16 MiB" in words, so a changed constant should fail here first.
  ASSERT_EQ(kMaxConfigBytes, std::size_t{16} << 20);
  std::string config = SourceLine();
  // Leaves room for the CR LF added next, which brings the text to exactly kMaxConfigBytes. The
  // padding forms one huge comment line after the source line.
  config.resize(kMaxConfigBytes - 2, '#');
  config += "\r\n";
  EXPECT_TRUE(Load(config)) << errors_.text;
  EXPECT_EQ(settings_.source, log_);

  errors_.text.clear();
  EXPECT_FALSE(Load(config + "#"));
  EXPECT_EQ(errors_.text, Loading() + "unable to read configuration file `" + path_ + "'\r\n" +
                              path_ + ": larger than 16 MiB, too large for a configuration\r\n");

  errors_.text.clear();
  // Without this the source would still be the one from the first load, and the check below would
  // prove nothing.
  settings_ = Settings();
  // The file is more than twice the limit long, but its 0x1A comes right after the source line, so
  // the limit is not reached.
  EXPECT_TRUE(Load(SourceLine() + "\x1A" + config + config)) << errors_.text;
  EXPECT_EQ(settings_.source, log_);
}

TEST(ConfigReaderRun, EmptyConfigurationWithSourceKeyRuns) {
  MemoryFileSystem files;
  const std::string config = files.Write("/fido/empty.cfg", "");
  const std::string log = files.Write("/fido/toss.log", "");
  // The banner carries the time, so the clock is fixed and NowText(clock) gives the same text as
  // the run.
  testing::FixedClock clock;
  const testing::RunResult result =
      testing::RunTolvex({"-cfg:" + config, "-src:" + log}, clock, files);
  EXPECT_EQ(result.exit_code, 1);  // An empty log: nothing to report.
  const std::string expected_start =
      testing::Banner(NowText(clock)) + "loading configuration from `" + config + "'\r\n\r\n";
  EXPECT_EQ(result.errors.substr(0, expected_start.size()), expected_start);
  // "halting" is part of the failure for a log that cannot be opened, as the next test shows, so
  // its absence means the log from -src was opened.
  EXPECT_EQ(result.errors.find("halting"), std::string::npos) << result.errors;
  EXPECT_EQ(result.console, "");
}

TEST(ConfigReaderRun, SourceKeyWinsOverTheFileAndQuietKeepsOnlyFailures) {
  MemoryFileSystem files;
  // This source cannot be opened, so the outcome tells which one was used: exit code 1 for the
  // empty log of the key, 2 for this one.
  const std::string config = files.Write("/fido/tolvex.cfg", "source /nonexistent/toss.log\r\n");
  const std::string log = files.Write("/fido/toss.log", "");
  testing::FixedClock clock;
  const std::string loading = "loading configuration from `" + config + "'\r\n";

  testing::RunResult result = testing::RunTolvex({"/cfg:" + config, "-src:" + log}, clock, files);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.errors.find("halting"), std::string::npos) << result.errors;

  // Without the -src key the source of the file takes effect and fails to open.
  result = testing::RunTolvex({"-cfg:" + config}, clock, files);
  EXPECT_EQ(result.exit_code, 2);
  const std::string failure =
      "unable to open /nonexistent/toss.log. halting!\r\n"
      "/nonexistent/toss.log: No such file or directory\r\n";
  // The empty line before the failure shows that the configuration itself was read to its end; the
  // run fails only afterwards, at the log.
  EXPECT_EQ(result.errors, testing::Banner(NowText(clock)) + loading + "\r\n" + failure);
  EXPECT_EQ(result.console, "");

  result = testing::RunTolvex({"-cfg:" + config, "-quiet"}, clock, files);
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.console, "");
  // Equality, not a search: quiet mode must drop the banner, the loading line and the empty line,
  // and keep both lines of the failure.
  EXPECT_EQ(result.errors, failure);
}

}  // namespace
}  // namespace tolvex
