// A log scanned in parts gives what one pass over it gives: the same
// report, messages and status, whatever the part size, block size and
// number of threads, on logs made to put part starts where a pass keeps
// state across lines (inside area and link blocks, between a summary's
// lines, within CR LF pairs), and with reads that fail part way.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/calendar.h"
#include "base/settings.h"
#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/log_maker.h"
#include "testing/log_run.h"
#include "testing/reference_scan.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

// Compares every way of reading in parts with the one pass.
// Gives the one pass's exit status.
int ExpectPartsMatchOnePass(const std::string& log, const std::string& config,
                            const std::vector<std::string>& keys,
                            std::optional<std::size_t> fail_after, std::size_t part_bytes) {
  FixedClock clock;
  const LogRun one_pass = RunOnLog(log, config, keys, clock, {}, fail_after);
  const ReadTuning tunings[] = {
      {61, false, 1, part_bytes}, {4096, false, 2, part_bytes}, {97, false, 4, part_bytes * 3}};
  for (const ReadTuning& tuning : tunings) {
    SCOPED_TRACE("parts of " + std::to_string(tuning.part_bytes) + " bytes, " +
                 std::to_string(tuning.threads) + " threads, blocks of " +
                 std::to_string(tuning.block_bytes));
    const LogRun parts = RunOnLog(log, config, keys, clock, tuning, fail_after);
    EXPECT_EQ(parts.run.exit_code, one_pass.run.exit_code);
    EXPECT_TRUE(SameBytes(parts.run.errors, one_pass.run.errors)) << "standard error";
    EXPECT_TRUE(SameBytes(parts.run.console, one_pass.run.console)) << "standard output";
    EXPECT_TRUE(SameBytes(parts.report, one_pass.report)) << "the report";
  }
  return one_pass.run.exit_code;
}

TEST(PartsTest, RandomLogsGiveTheOnePassOutputs) {
  static const char* const kSorts[] = {"name", "size", "minsize", "moutsize", "min-out"};
  // Keys that end the period in the middle of the log, or start it there.
  const std::vector<std::vector<std::string>> kKeys = {
      {}, {"-pe:430"}, {"-ps:437"}, {"-ps:438", "-pe:428"}};
  int reports = 0;
  int failures = 0;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LogMaker maker(seed);
    const std::string log = maker.Make(40 + static_cast<int>(seed % 7) * 30);
    const std::string config = std::string("areas-sort ") + kSorts[seed % 5] + "\r\n";
    std::optional<std::size_t> fail_after;
    if (seed % 4 == 0) fail_after = log.size() * (seed % 9) / 9;
    const int status = ExpectPartsMatchOnePass(log, config, kKeys[seed % kKeys.size()], fail_after,
                                               7 + seed * 13 % 300);
    // And the one pass gives what the plain reference scan gives.
    Settings settings;
    settings.areas_sort = static_cast<AreasSortMode>(seed % 5);
    settings.period_end = PackDateTime({2100, 1, 1, 0, 0, 0});
    EXPECT_TRUE(SameBytes(ScanOutcome(log, settings, {}, 61), ReferenceOutcome(log, settings, {})));
    reports += status == 0 ? 1 : 0;
    failures += status == 2 ? 1 : 0;
  }
  // The logs must reach both ends, or the comparison shows little.
  EXPECT_GT(reports, 60);
  EXPECT_GT(failures, 5);
}

// The sums of `key` in the JSON document `json` from `from` on, up to the
// end of the array or object that `from` opens (pretty-printed, so it ends
// at the first line that is as far in as the line of `from`).
std::int64_t SumOf(const std::string& json, const std::string& from, const std::string& key) {
  const std::size_t begin = json.find(from);
  if (begin == std::string::npos) return -1;
  const std::size_t indent = begin - (json.rfind('\n', begin) + 1);
  const char closer = from.back() == '[' ? ']' : '}';
  // An empty one is written "[]" or "{}".
  if (begin + from.size() < json.size() && json[begin + from.size()] == closer) return 0;
  const std::size_t end = json.find("\n" + std::string(indent, ' ') + closer, begin);
  std::int64_t sum = 0;
  const std::string needle = "\"" + key + "\": ";
  for (std::size_t at = json.find(needle, begin); at < end; at = json.find(needle, at + 1)) {
    sum += std::stoll(json.substr(at + needle.size(), 24));
  }
  return sum;
}

// The days of the JSON document add up to its totals, its link rows and its
// areas' total row, the masks applied alike, whether the log is read in
// one pass or in parts.
TEST(PartsTest, RandomLogsDaysAddUpToTheTotals) {
  static const char* const kSorts[] = {"name", "size", "minsize", "moutsize", "min-out"};
  int checked = 0;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LogMaker maker(seed);
    const std::string log = maker.Make(40 + static_cast<int>(seed % 7) * 30);
    const std::string config = std::string("areas-sort ") + kSorts[seed % 5] +
                               "\r\nexclude-area area.1*\r\nremain-area area.13\r\n"
                               "exclude-link 2:5020/3.*\r\n";
    const std::vector<std::string> keys = {"-format:json"};
    if (ExpectPartsMatchOnePass(log, config, keys, std::nullopt, 7 + seed * 13 % 300) != 0) continue;
    FixedClock clock;
    const std::string json = RunOnLog(log, config, keys, clock, {}).report;
    for (const char* key : {"tossed", "sent", "dupes", "bad", "personal", "exported", "netmail",
                            "areafix"}) {
      EXPECT_EQ(SumOf(json, "\"days\": [", key), SumOf(json, "\"totals\": {", key)) << key;
    }
    const std::string areas_total = "\"total\": {";
    const std::size_t areas = json.find("\"areas\": {");
    ASSERT_NE(areas, std::string::npos);
    const std::string after_areas = json.substr(areas);
    EXPECT_EQ(SumOf(json, "\"days\": [", "area_bytes_in"),
              SumOf(after_areas, areas_total, "bytes_in"));
    EXPECT_EQ(SumOf(json, "\"days\": [", "area_msgs_in"),
              SumOf(after_areas, areas_total, "msgs_in"));
    EXPECT_EQ(SumOf(json, "\"days\": [", "link_bytes_in"),
              SumOf(json, "\"links\": [", "bytes_in"));
    EXPECT_EQ(SumOf(json, "\"days\": [", "link_bytes_out"),
              SumOf(json, "\"links\": [", "bytes_out"));
    ++checked;
  }
  EXPECT_GT(checked, 30);
}

// Cases where adding up parts could go wrong, each with parts small enough
// to put every line in one of its own.
// A log of more areas than a thread keeps a second set of counts for: each
// area block brings new areas and lists the earlier ones again, with counts
// that change their order, so that a thread's later parts are added up from
// the counts of statistics that already hold very many records.
TEST(PartsTest, VeryManyAreasGiveTheOnePassOutputs) {
  std::string log =
      "01/12/98 00:06:00 M-STAT: 1 pkt tossed, 10 msgs\r\n"
      "01/12/98 00:06:00 0 personal, 0 dupes, 0 bad, 0 sent, 0 netmail, 0 areafix\r\n"
      "01/12/98 00:06:00 toss time: 1.00 sec 10Kb 100Kb/s 5Msg/s\r\n";
  for (int block = 0; block < 5; ++block) {
    const std::string prefix = "0" + std::to_string(block + 2) + "/12/98 00:06:00 ";
    log += prefix + "E-STAT: areas\r\n";
    const int areas = 6000 * (block + 1);
    for (int a = 0; a < areas; ++a) {
      // A prime step lists them in another order in every block.
      const int area = a * 7919 % areas;
      log += prefix + " a." + std::to_string(area) + ", " + std::to_string((area + block) % 5) +
             "/" + std::to_string(area % 3) + ", 0, 0, " + std::to_string((area * block) % 97) +
             "\r\n";
    }
  }
  for (const char* sort : {"name", "size", "min-out"}) {
    SCOPED_TRACE(sort);
    ExpectPartsMatchOnePass(log, std::string("areas-sort ") + sort + "\r\n", {}, std::nullopt,
                            100000);
  }
}

TEST(PartsTest, StateAcrossPartsIsKept) {
  const std::string summary_fast =
      "01/12/98 00:06:00 M-STAT: 1 pkt tossed, 10 msgs\r\n"
      "01/12/98 00:06:00 0 personal, 0 dupes, 0 bad, 0 sent, 0 netmail, 0 areafix\r\n"
      "01/12/98 00:06:00 toss time: 1.00 sec 10Kb 100Kb/s 5Msg/s\r\n";
  const std::string summary_slow =
      "02/12/98 00:06:00 M-STAT: 1 pkt tossed, 10 msgs\r\n"
      "02/12/98 00:06:00 0 personal, 0 dupes, 0 bad, 0 sent, 0 netmail, 0 areafix\r\n"
      "02/12/98 00:06:00 toss time: 1.00 sec 10Kb 50Kb/s 9Msg/s\r\n";
  const std::string area_block =
      "03/12/98 00:06:00 E-STAT: areas\r\n"
      "03/12/98 00:06:00  b.area, 0/5, 0, 0, 0\r\n"
      "03/12/98 00:06:00  a.area, 0/5, 0, 0, 0\r\n";
  const std::string late_area =
      "04/12/98 00:06:00 E-STAT: areas\r\n"
      "04/12/98 00:06:00  c.area, 0/5, 0, 0, 0\r\n";
  struct Case {
    const char* name;
    std::string log;
    std::string config;
  };
  const Case cases[] = {
      // The message speed of the fastest summary, not the fastest message
      // speed of any part.
      {"speed records", summary_fast + summary_slow, ""},
      // Areas of equal count take the order of their coming.
      {"counter order", area_block + late_area + area_block, "areas-sort minsize\r\n"},
      // 0x1A in the middle ends the text for the parts after it too.
      {"text end", summary_fast + "\x1a" + summary_slow + area_block, ""},
      // A block whose lines take a two-digit prefix after a four-digit head.
      {"prefix width",
       "03/12/1998 00:06:00 E-STAT: areas\r\n03/12/98 00:06:00  x.area, 1/1, 0, 0, 7\r\n" +
           summary_slow,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t part_bytes :
         {std::size_t{1}, std::size_t{5}, std::size_t{33}, std::size_t{64}}) {
      ExpectPartsMatchOnePass(c.log, c.config, {}, std::nullopt, part_bytes);
    }
  }
}

}  // namespace
}  // namespace tolvex::testing
