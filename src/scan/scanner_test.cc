#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "stats/statistics.h"
#include "testing/scan_fixture.h"
#include "text/text.h"

namespace tolvex {
namespace {

using ::tolvex::testing::LogText;
using ::tolvex::testing::ScannedLog;
using ::tolvex::testing::ScanSetup;
using ::tolvex::testing::Stamp;
using std::string_literals::operator""s;
using std::string_view_literals::operator""sv;

constexpr PackedDateTime kLowest = std::numeric_limits<PackedDateTime>::min();
constexpr PackedDateTime kHighest = std::numeric_limits<PackedDateTime>::max();

// A log line of 1 December 1998, 00:06:00.
std::string Entry(std::string_view text) { return "01/12/98 00:06:00 " + std::string(text); }

// The line count, every total that is not 0, then the areas and the links.
std::string Outcome(ScannedLog& scan) {
  const Totals& e = scan.totals();
  std::string text = "lines=" + IntToText(scan.LineCount());
  const struct {
    const char* name;
    std::int64_t value;
  } totals[] = {
      {"tossed", e.tossed},
      {"personal", e.personal},
      {"dupes", e.dupes},
      {"bad", e.bad},
      {"sent", e.sent},
      {"netmail", e.netmail},
      {"areafix", e.areafix},
      {"toss_time", e.toss_time},
      {"tossed_kb", e.tossed_kb},
      {"maxKb", e.max_kb_per_sec},
      {"maxMsgs", e.max_msgs_per_sec},
      {"exported", e.exported},
  };
  for (const auto& total : totals) {
    if (total.value != 0) text += " " + std::string(total.name) + "=" + IntToText(total.value);
  }
  return text + "\n" + scan.Areas() + scan.Links();
}

struct LogCase {
  const char* name;
  std::string log;
  std::string outcome;
};

void ExpectOutcomes(const std::vector<LogCase>& cases) {
  for (const LogCase& c : cases) {
    ScannedLog scan(c.log);
    EXPECT_EQ(Outcome(scan), c.outcome) << "case: " << c.name;
  }
}

// A whole summary and the totals it gives.
std::string SummaryLog() {
  return LogText({
      Entry("M-STAT: 3 pkt tossed, 1234 msgs"),
      Entry("5 personal, 12 dupes, 3 bad, 2345 sent, 7 netmail, 1 areafix"),
      Entry("toss time: 45.67 sec 3456Kb 150Kb/s 60Msg/s"),
  });
}
const char kSummaryTotals[] =
    " tossed=1234 personal=5 dupes=12 bad=3 sent=2345 netmail=7 areafix=1 toss_time=4567"
    " tossed_kb=3456 maxKb=150 maxMsgs=60";

TEST(ScannerTest, EmptyLinesAreNotCountedOtherLinesAre) {
  {
    ScannedLog scan("");
    EXPECT_EQ(scan.LineCount(), 0);
    EXPECT_EQ(scan.totals().first_stamp, 0);
    EXPECT_EQ(scan.totals().last_stamp, 0);
  }
  EXPECT_EQ(ScannedLog("\r\n\r\n\n\r\r\n").LineCount(), 0);
  std::string log;
  for (int i = 0; i < 1234; ++i) log += Entry("tosser chatter\r\n");
  EXPECT_EQ(ScannedLog(log).LineCount(), 1234);
}

TEST(ScannerTest, PeriodTakesLinesAfterTheStartUpToTheEnd) {
  const std::string exporting = "Vostak: Exporting a.b.";
  // No numbers in its first six words, and the head after 20 characters.
  const std::string banner_line = "== Quelta banner == " + exporting;
  struct Case {
    const char* name;
    std::string log;
    PackedDateTime start;
    PackedDateTime end;
    std::int64_t lines;
    PackedDateTime first;
    PackedDateTime last;
  } const cases[] = {
      {"bounds",
       LogText({"01/12/98 09:00:00 " + exporting,    // Before the start.
                "01/12/98 10:00:00 " + exporting,    // At the start: left out.
                "01/12/98 10:00:02 " + exporting,    // Inside.
                "01/12/98 12:00:00 " + exporting,    // At the end: taken.
                "01/12/98 12:00:02 " + exporting,    // Beyond: the scan stops.
                "01/12/98 11:00:00 " + exporting}),  // Inside again, never read.
       Stamp(1998, 12, 1, 10, 0, 0), Stamp(1998, 12, 1, 12, 0, 0), 2, Stamp(1998, 12, 1, 10, 0, 2),
       Stamp(1998, 12, 1, 12, 0, 0)},
      // From 2044 on stamps are negative, below every earlier moment.
      {"negative end",
       LogText({"01/01/2050 00:00:00 " + exporting, "01/01/2060 00:00:00 " + exporting,
                "01/01/99 00:00:00 " + exporting, "01/01/2050 00:00:00 " + exporting}),
       kLowest, -1, 2, Stamp(2050, 1, 1), Stamp(2060, 1, 1)},
      {"negative bounds",
       LogText({"01/01/2049 00:00:00 " + exporting, "01/01/2050 00:00:00 " + exporting,
                "01/01/2055 00:00:00 " + exporting, "01/01/2061 00:00:00 " + exporting,
                "01/01/2055 00:00:00 " + exporting}),
       Stamp(2050, 1, 1), Stamp(2060, 1, 1), 1, Stamp(2055, 1, 1), Stamp(2055, 1, 1)},
      {"negative end before a positive line",
       LogText({"01/01/99 00:00:00 " + exporting, "01/01/2050 00:00:00 " + exporting}), kLowest,
       Stamp(2059, 1, 1), 0, 0, 0},
      {"negative start",
       LogText({"01/01/99 00:00:00 " + exporting, "01/01/2050 00:00:00 " + exporting,
                "01/01/2051 00:00:00 " + exporting}),
       Stamp(2050, 1, 1), kHighest, 2, Stamp(1999, 1, 1), Stamp(2051, 1, 1)},
      // An undated line (a banner, wrapped text) has no stamp: it is passed
      // over wherever it stands, and never ends the period.
      {"undated line at the start", LogText({banner_line, "01/01/2000 00:00:00 " + exporting}),
       kLowest, kHighest, 1, Stamp(2000, 1, 1), Stamp(2000, 1, 1)},
      {"undated line between",
       LogText({"01/01/2000 00:00:00 " + exporting, banner_line, "note: see 30",
                "02/01/2000 00:00:00 " + exporting, "03/01/2000 00:00:00 " + exporting}),
       kLowest, Stamp(2000, 1, 2), 2, Stamp(2000, 1, 1), Stamp(2000, 1, 2)},
      {"undated line before the start",
       LogText({banner_line, "01/12/99 00:00:00 " + exporting}), Stamp(1999, 11, 1),
       Stamp(1999, 12, 31), 1, Stamp(1999, 12, 1), Stamp(1999, 12, 1)},
      // An hour lies wholly in the period only with its minutes and seconds
      // up to 99 ("11:99:99" is 12:36:34).
      {"minutes past the hour",
       LogText({"01/12/98 11:00:00 " + exporting, "01/12/98 11:99:99 " + exporting,
                "01/12/98 11:30:00 " + exporting}),
       Stamp(1998, 12, 1, 10, 0, 0), Stamp(1998, 12, 1, 12, 0, 0), 1, Stamp(1998, 12, 1, 11, 0, 0),
       Stamp(1998, 12, 1, 11, 0, 0)},
      {"minutes past the hour up to the end",
       LogText({"01/12/98 11:00:00 " + exporting, "01/12/98 11:99:99 " + exporting,
                "01/12/98 13:00:00 " + exporting}),
       Stamp(1998, 12, 1, 10, 0, 0), Stamp(1998, 12, 1, 12, 36, 34), 2,
       Stamp(1998, 12, 1, 11, 0, 0), Stamp(1998, 12, 1, 12, 36, 34)},
      // The last line counted, in an hour before the line that stops the scan.
      {"last line an hour before the stop",
       LogText({"01/12/98 10:10:10 " + exporting, "01/12/98 11:20:20 " + exporting,
                "01/12/98 14:00:00 " + exporting}),
       kLowest, Stamp(1998, 12, 1, 12, 0, 0), 2, Stamp(1998, 12, 1, 10, 10, 10),
       Stamp(1998, 12, 1, 11, 20, 20)},
  };
  for (const Case& c : cases) {
    ScanSetup setup;
    setup.period_start = c.start;
    setup.period_end = c.end;
    ScannedLog scan(c.log, setup);
    EXPECT_EQ(scan.LineCount(), c.lines) << "case: " << c.name;
    EXPECT_EQ(scan.totals().exported, c.lines) << "case: " << c.name;
    EXPECT_EQ(scan.totals().first_stamp, c.first) << "case: " << c.name;
    EXPECT_EQ(scan.totals().last_stamp, c.last) << "case: " << c.name;
  }
  // A stamp of 0 stands for none: the first line is the next one's.
  ScannedLog zero(LogText({"00/00/1980 00:00:00 chatter", "01/01/2000 00:00:00 chatter"}));
  EXPECT_EQ(zero.LineCount(), 2);
  EXPECT_EQ(zero.totals().first_stamp, Stamp(2000, 1, 1));
}

TEST(ScannerTest, StampsComeFromTheMainLoopOnly) {
  // Lines read inside a block are neither compared with the period nor
  // stamped: the area line and the export line that ends the block lie
  // beyond the end and still count.
  ScanSetup setup;
  setup.period_end = Stamp(1998, 12, 1, 10, 0, 0);
  ScannedLog scan(LogText({
                      "01/12/98 10:00:00 E-STAT: ",
                      "01/12/98 13:00:00  a, 1, 0, 0, 0, 10",
                      "01/12/98 13:00:00 Vostak: Exporting x.y.",
                      "01/12/98 13:00:02 Vostak: Exporting x.y.",
                  }),
                  setup);
  EXPECT_EQ(Outcome(scan), "lines=3 exported=1\n[a] 1 0 0 0 10\n");
  EXPECT_EQ(scan.totals().first_stamp, Stamp(1998, 12, 1, 10, 0, 0));
  EXPECT_EQ(scan.totals().last_stamp, Stamp(1998, 12, 1, 10, 0, 0));

  // Nor before its start, where the lines before the first one counted
  // are passed over on their hour.
  ScanSetup late;
  late.period_start = Stamp(1998, 12, 1, 10, 0, 0);
  ScannedLog early_lines(LogText({
                             "01/12/98 08:00:00 Vostak: Exporting x.y.",
                             "01/12/98 11:00:00 E-STAT: ",
                             "01/12/98 08:00:00  a, 1, 0, 0, 0, 10",
                             "01/12/98 08:00:01 Vostak: Exporting x.y.",
                         }),
                         late);
  EXPECT_EQ(Outcome(early_lines), "lines=3 exported=1\n[a] 1 0 0 0 10\n");

  // A block at the end of the log: the last stamp is still the head's.
  ScannedLog at_end(LogText({
      "01/12/98 09:00:00 Vostak: Exporting x.y.",
      "01/12/98 10:00:00 E-STAT: ",
      "01/12/98 11:00:00  a, 1, 0, 0, 0, 10",
  }));
  EXPECT_EQ(at_end.totals().first_stamp, Stamp(1998, 12, 1, 9, 0, 0));
  EXPECT_EQ(at_end.totals().last_stamp, Stamp(1998, 12, 1, 10, 0, 0));
}

TEST(ScannerTest, EmptyLinesAndTheYearOfTheHead) {
  ExpectOutcomes({
      {"empty lines are skipped uncounted",
       "\r\n\r\n" + Entry("Vostak: Exporting a.b.") + "\r\n\r\n\n\r", "lines=1 exported=1\n"},
      // Inside a block or a summary, empty and undated lines are passed over
      // uncounted as anywhere: the block reads on past them.
      {"empty line inside an area block",
       LogText({Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5"), "", Entry(" b, 1, 2, 3, 4, 5")}),
       "lines=4\n[a] 1 2 3 4 5\n[b] 1 2 3 4 5\n"},
      {"undated lines inside a link block",
       LogText({Entry("L-STAT: "), "  wrapped text", Entry(" 2:50/1, msgs 1/2, bytes 10/20"),
                " 2:50/2, msgs 1/1, bytes 5/5", "01/12/98 00:06:00x 2:50/3, msgs 1/1, bytes 7/7",
                Entry(" 2:50/1, msgs 1/2, bytes 1/2")}),
       "lines=4\n2:50/1.0 11 22\n"},
      {"undated and empty lines between a summary's lines",
       LogText({Entry("M-STAT: 3 pkt tossed, 1234 msgs"), "note: see 30",
                Entry("5 personal, 12 dupes, 3 bad, 2345 sent, 7 netmail, 1 areafix"), "",
                "M-STAT: 1 pkt tossed, 5 msgs",
                Entry("toss time: 45.67 sec 3456Kb 150Kb/s 60Msg/s")}),
       "lines=3" + std::string(kSummaryTotals) + "\n"},
      // They never end a block: the line after them does, or the end of the
      // log, whose empty read still counts.
      {"undated line before the next head",
       LogText({Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5"), "note",
                Entry("Vostak: Exporting x.y.")}),
       "lines=3 exported=1\n[a] 1 2 3 4 5\n"},
      {"undated line at the end of a block at the end of the log",
       LogText({Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5"), "note"}),
       "lines=3\n[a] 1 2 3 4 5\n"},
      {"bare prefix ends a block",
       LogText(
           {Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5"), Entry(""), Entry(" b, 1, 2, 3, 4, 5")}),
       "lines=4\n[a] 1 2 3 4 5\n"},
      // Lines of a block lose the prefix width of their head's year.
      {"four-digit head, two-digit lines",
       LogText({"01/12/2005 00:06:00 E-STAT: ", "01/12/99 00:06:00 xx a, 5, 6, 0, 0, 10",
                "01/12/99 00:06:00  b, 1, 1, 0, 0, 1"}),
       "lines=3\n[a] 5 6 0 0 10\n"},
      // The marker reads a line by its own prefix width; the head's rules.
      {"four-digit head, a two-digit line with blanks to spare",
       LogText({"01/12/2005 00:06:00 E-STAT: ", "01/12/99 00:06:00    xx, 1, 2, 3, 4, 5"}),
       "lines=3\n[xx] 1 2 3 4 5\n"},
      {"two-digit head, four-digit lines",
       LogText({Entry("E-STAT: "), "01/12/2005 00:06:00  c, 1, 1, 0, 0, 1",
                "01/12/2005 00:06:00  d, 1, 1, 0, 0, 1"}),
       "lines=3\n"},
      {"summary lines cut by the head's year",
       LogText({"01/12/2005 00:06:00 M-STAT: 3 pkt tossed, 9 msgs",
                "01/12/98 00:06:00 xx5 personal", "01/12/98 00:06:00 xxtoss time: 2.00 sec"}),
       "lines=3 tossed=9 personal=5 toss_time=200\n"},
      // The prefix follows the year as written, whatever its value.
      {"year 99", LogText({"01/12/99 00:06:00 Vostak: Exporting a.b."}), "lines=1 exported=1\n"},
      {"year 2005", LogText({"01/12/2005 00:06:00 Vostak: Exporting a.b."}),
       "lines=1 exported=1\n"},
      {"year 05 cuts 18", LogText({"01/12/05 00:06:00 Vostak: Exporting a.b."}),
       "lines=1 exported=1\n"},
      {"year 05 cuts 18, padded", LogText({"01/12/05 00:06:00 ..Vostak: Exporting a.b."}),
       "lines=1\n"},
      {"year 1999 cuts 20", LogText({"01/12/1999 00:06:00 Vostak: Exporting a.b."}),
       "lines=1 exported=1\n"},
  });
}

TEST(ScannerTest, HeadsMatchExactly) {
  const std::string area = Entry(" a, 1, 2, 3, 4, 5");
  const std::string link = Entry(" 2:50/1, msgs 1/2, bytes 10/20");
  ExpectOutcomes({
      {"summary", LogText({Entry("M-STAT: 3 pkt tossed, 7 msgs"), Entry(""), Entry("")}),
       "lines=3 tossed=7\n"},
      {"summary, small m", LogText({Entry("m-STAT: 3 pkt tossed, 7 msgs")}), "lines=1\n"},
      {"summary, no blank", LogText({Entry("M-STAT:3 pkt tossed, 7 msgs")}), "lines=1\n"},
      {"summary, leading blank", LogText({Entry(" M-STAT: 3 pkt tossed, 7 msgs")}), "lines=1\n"},
      // The two lines of a summary at the end of the log are empty reads.
      {"summary at the end", Entry("M-STAT: 3 pkt tossed, 7 msgs"), "lines=3 tossed=7\n"},
      {"area block", LogText({Entry("E-STAT: "), area}), "lines=3\n[a] 1 2 3 4 5\n"},
      {"area head with text", LogText({Entry("E-STAT: today"), area}), "lines=3\n[a] 1 2 3 4 5\n"},
      {"area head, small e", LogText({Entry("e-STAT: "), area}), "lines=2\n"},
      {"area head, no blank", LogText({Entry("E-STAT:"), area}), "lines=2\n"},
      {"link block", LogText({Entry("L-STAT: "), link}), "lines=3\n2:50/1.0 10 20\n"},
      {"link head, small l", LogText({Entry("l-STAT: "), link}), "lines=2\n"},
      {"link head, no blank", LogText({Entry("L-STAT:"), link}), "lines=2\n"},
      {"export", LogText({Entry("Vostak: Exporting a.b.")}), "lines=1 exported=1\n"},
      {"export, small e", LogText({Entry("Vostak: exporting a.b.")}), "lines=1\n"},
      {"export, two blanks", LogText({Entry("Vostak:  Exporting a.b.")}), "lines=1\n"},
      {"export, no blank after", LogText({Entry("Vostak: Exporting")}), "lines=1\n"},
  });
}

TEST(ScannerTest, EachTestSeesTheLineLeftInHand) {
  const std::string area = Entry(" a, 1, 2, 3, 4, 5");
  const std::string link = Entry(" 2:50/1, msgs 1/2, bytes 10/20");
  const std::string summary_head = Entry("M-STAT: 3 pkt tossed, 7 msgs");
  const std::string summary_second = Entry("1 personal");
  const std::string summary_third = Entry("toss time: 1.00 sec 2Kb 3Kb/s 4Msg/s");
  const char summary_totals[] = " tossed=7 personal=1 toss_time=100 tossed_kb=2 maxKb=3 maxMsgs=4";
  ExpectOutcomes({
      {"area block, then link block", LogText({Entry("E-STAT: "), area, Entry("L-STAT: "), link}),
       "lines=5\n[a] 1 2 3 4 5\n2:50/1.0 10 20\n"},
      {"area block, then a second area head",
       LogText({Entry("E-STAT: "), area, Entry("E-STAT: "), Entry(" b, 1, 2, 3, 4, 5")}),
       "lines=4\n[a] 1 2 3 4 5\n"},
      {"link block, then an area head", LogText({Entry("L-STAT: "), link, Entry("E-STAT: "), area}),
       "lines=4\n2:50/1.0 10 20\n"},
      {"link block, then a summary",
       LogText({Entry("L-STAT: "), link, summary_head, summary_second, summary_third}),
       "lines=5" + std::string(summary_totals) + "\n2:50/1.0 10 20\n"},
      {"area block, then a summary",
       LogText({Entry("E-STAT: "), area, summary_head, summary_second, summary_third}),
       "lines=5" + std::string(summary_totals) + "\n[a] 1 2 3 4 5\n"},
      {"area block, then an export",
       LogText({Entry("E-STAT: "), area, Entry("Vostak: Exporting x.y.")}),
       "lines=3 exported=1\n[a] 1 2 3 4 5\n"},
      {"all four in a row",
       LogText({Entry("E-STAT: "), area, Entry("L-STAT: "), link, summary_head, summary_second,
                Entry("Vostak: Exporting ru.os2.")}),
       "lines=7 tossed=7 personal=1 exported=1\n[a] 1 2 3 4 5\n2:50/1.0 10 20\n"},
      {"export as the second summary line",
       LogText({summary_head, Entry("Vostak: Exporting a.b."), summary_third}),
       "lines=3 tossed=7 toss_time=100 tossed_kb=2 maxKb=3 maxMsgs=4\n"},
      {"area head as the third summary line",
       LogText({summary_head, summary_second, Entry("E-STAT: "), area}),
       "lines=4 tossed=7 personal=1\n"},
      {"summary head as the third summary line",
       LogText({summary_head, summary_second, Entry("M-STAT: 3 pkt tossed, 100 msgs"),
                Entry("9 personal"), Entry("")}),
       "lines=5 tossed=7 personal=1 tossed_kb=100\n"},
      // The line that ends a block is counted once, the empty read at the
      // end of the log too.
      {"area block at the end", LogText({Entry("E-STAT: "), area, area}),
       "lines=4\n[a] 2 4 6 8 10\n"},
      {"link block at the end", Entry("L-STAT: ") + "\r\n" + link, "lines=3\n2:50/1.0 10 20\n"},
      {"area head at the end", Entry("E-STAT: "), "lines=2\n"},
  });
}

TEST(ScannerTest, AreaLines) {
  struct Case {
    std::string_view line;  // After the prefix.
    std::string_view areas;
  } const cases[] = {
      {" ru.os2, 345/1000, 2, 0, 234567", "[ru.os2] 345 1000 2 0 234567\n"},
      // No comma, or a comma as the second character: the empty name.
      {" AREA.ONE 5 2", "[] 5 2 0 0 0\n"},
      {" ,5,6,7,8,9", "[] 6 7 8 9 0\n"},
      // Blanks belong to the name; the numbers are still words of the line.
      {"  AREA.ONE, 1, 2, 3, 4, 5", "[ AREA.ONE] 1 2 3 4 5\n"},
      {" my area, 1, 2, 3, 4, 5", "[my area] 0 1 2 3 4\n"},
      {" ru.os2 , 1, 2, 3, 4, 5", "[ru.os2 ] 1 2 3 4 5\n"},
      {" a/b, 1, 2, 3, 4, 5", "[a/b] 0 1 2 3 4\n"},
      {" a,b, 1, 2, 3, 4", "[a] 0 1 2 3 4\n"},
      // Runs of separators are one; missing and invalid words are 0.
      {" a,,, 1 ,/ 2", "[a] 1 2 0 0 0\n"},
      {" a, x1, 2y, , -4, $10", "[a] 0 0 -4 16 0\n"},
      {" a", "[] 0 0 0 0 0\n"},
      {" ", "[] 0 0 0 0 0\n"},
      // Bytes of any value are kept as they are.
      {" r\0u\x80\xff, 1, 2, 3, 4, 5"sv, "[r\0u\x80\xff] 1 2 3 4 5\n"sv},
      // Beyond 32 bits a number is invalid.
      {" a, 2147483647, 2147483648, -2147483647, -2147483648, 1",
       "[a] 2147483647 0 -2147483647 0 1\n"},
  };
  for (const Case& c : cases) {
    ScannedLog scan(LogText({Entry("E-STAT: "), Entry(c.line)}));
    EXPECT_EQ(scan.Areas(), c.areas) << "line: " << c.line;
  }
}

TEST(ScannerTest, OnlyABlankContinuesABlock) {
  // A tab, or any other byte, ends the block: its line is not an area line,
  // and the lines after it are not either.
  ScannedLog scan(
      LogText({Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5"), Entry("\tb, 1, 2, 3, 4, 5"),
               Entry(" c, 1, 2, 3, 4, 5"), Entry("L-STAT: "),
               Entry("\t2:5020/1, msgs 1/1, bytes 5/6"), Entry(" 2:5020/2, msgs 1/1, bytes 7/8")}));
  EXPECT_EQ(Outcome(scan), "lines=7\n[a] 1 2 3 4 5\n");
}

// An area block read through blocks of a few lines each, which the reader
// fills anew as it moves on: every name is added up before its block goes,
// with and without the second thread.
TEST(ScannerTest, AreaBlocksAcrossReadBlocks) {
  std::string log = LogText({"01/02/2003 04:05:06 E-STAT: "});
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::string name =
        "AREA." + std::string(static_cast<std::size_t>(i % 7), 'X') + std::to_string(i);
    log += LogText({"01/02/2003 04:05:06  " + name + ", 1/2, 0, 0, " + std::to_string(i)});
  }
  log += LogText({"01/02/2003 04:05:07 Done"});
  const std::string whole = ScannedLog(log).Areas();
  ASSERT_NE(whole.find("[AREA.XXXXXX34] 1 2 0 0 34"), std::string::npos);
  for (const bool read_ahead : {false, true}) {
    // The larger blocks hold more area lines than the marker has room to
    // read ahead: the scan reads the rest itself.
    for (const std::size_t block_bytes : {std::size_t{40}, std::size_t{97}, std::size_t{300},
                                          std::size_t{1024}, std::size_t{2048}}) {
      ScanSetup setup;
      setup.tuning = {block_bytes, read_ahead};
      EXPECT_EQ(ScannedLog(log, setup).Areas(), whole)
          << "blocks of " << block_bytes << (read_ahead ? ", read ahead" : "");
    }
  }
}

TEST(ScannerTest, AreasAreFoundByExactName) {
  ScannedLog scan(LogText({
      Entry("E-STAT: "),
      Entry(" ru.os2, 1, 0, 0, 0, 10"),
      Entry(" RU.OS2, 2, 0, 0, 0, 20"),
      Entry(" ru.os2 , 4, 0, 0, 0, 40"),
      Entry(" b, 8, 0, 0, 0, 80"),
      Entry("Vostak: Exporting other."),
      Entry("E-STAT: "),
      Entry(" ru.os2, 16, 1, 1, 1, 160"),
      Entry(" , 32, 64, 0, 0, 0"),
  }));
  // Name order compares bytes: capitals first, the empty name before all.
  EXPECT_EQ(scan.Areas(),
            "[] 64 0 0 0 0\n"
            "[RU.OS2] 2 0 0 0 20\n"
            "[b] 8 0 0 0 80\n"
            "[ru.os2] 17 1 1 1 170\n"
            "[ru.os2 ] 4 0 0 0 40\n");
}

TEST(ScannerTest, LinkLines) {
  struct Case {
    std::string_view line;  // After the prefix.
    std::string_view links;
  } const cases[] = {
      {" 2:5020/100, msgs 12/3, bytes 1234567/45678", "2:5020/100.0 1234567 45678\n"},
      {" 2:50/1.3, msgs 1/2, bytes 10/20", "2:50/1.3 10 20\n"},
      // Any word may stand in the middle: the bytes are words 7 and 8.
      {" 2:50/1.3, pkts 1/2, bytes 10/20", "2:50/1.3 10 20\n"},
      {" 2:50/1.3, m.s:g 1/2, bytes 10/20", "2:50/1.3 10 20\n"},
      {" 2:50/1.3, ms/gs 1/2, bytes 10/20", "2:50/1.3 0 10\n"},
      {" 2:50/1.3, ms gs 1/2, bytes 10/20", "2:50/1.3 0 10\n"},
      {" 2:50/1.3,  1/2, bytes 10/20", "2:50/1.3 20 0\n"},
      // The separators may come in any order; missing parts are 0.
      {" 1.2/3:4, msgs 1/2, bytes 10/20", "1:2/3.4 10 20\n"},
      {" 2:50/1.3.9, msgs 1/2, bytes 10/20", "2:50/1.3 10 20\n"},
      {" x:y/z, msgs 1/2, bytes 10/20", "0:0/0.0 10 20\n"},
      // Without a slash the address is one word, so the bytes move along.
      {" 2:50, msgs 1/2, bytes 10/20", "2:50/0.0 20 0\n"},
      {" 2:50/1,msgs,1/2,bytes,10/20", "2:50/1.0 10 20\n"},
      {" 2:50/1 msgs 1 2 bytes -10 $20", "2:50/1.0 -10 32\n"},
      {" 2:50/1, msgs 1/2, bytes 10", "2:50/1.0 10 0\n"},
      {" 2:50/1", "2:50/1.0 0 0\n"},
      {" ", "0:0/0.0 0 0\n"},
      {" 2:50/1, msgs 1/2, bytes 2147483648/-2147483648", "2:50/1.0 0 0\n"},
      // The usual shape with a number past 32 bits: 0, as the word rules read
      // it; ten digits that fit are read whole.
      {" 2:50/1, msgs 1/2, bytes 2147483648/20", "2:50/1.0 0 20\n"},
      {" 2:50/1, msgs 1/2, bytes 2000000000/4294967296", "2:50/1.0 2000000000 0\n"},
      {" 4294967297:50/1.99999999999, msgs 1/2, bytes 10/20", "0:50/1.0 10 20\n"},
  };
  for (const Case& c : cases) {
    ScannedLog scan(LogText({Entry("L-STAT: "), Entry(c.line)}));
    EXPECT_EQ(scan.Links(), c.links) << "line: " << c.line;
  }
}

TEST(ScannerTest, LinksAreOneRecordPerAddressInAddressOrder) {
  ScannedLog scan(LogText({
      Entry("L-STAT: "),
      Entry(" 2:50/1, msgs 1/2, bytes 1/2"),
      Entry(" 2:50/1.1, msgs 1/2, bytes 4/8"),
      Entry(" 1:2/3, msgs 1/2, bytes 16/32"),
      Entry(" 2:50/1.0, msgs 1/2, bytes 64/128"),
      Entry(" -1:50/1, msgs 1/2, bytes 256/512"),
      Entry(" 0:0/0, msgs 1/2, bytes 1024/2048"),
  }));
  EXPECT_EQ(scan.Links(),
            "-1:50/1.0 256 512\n"
            "0:0/0.0 1024 2048\n"
            "1:2/3.0 16 32\n"
            "2:50/1.0 65 130\n"
            "2:50/1.1 4 8\n");
}

TEST(ScannerTest, SummariesAddEveryField) {
  ExpectOutcomes({
      {"one", SummaryLog(), "lines=3" + std::string(kSummaryTotals) + "\n"},
      {"two", SummaryLog() + SummaryLog(),
       "lines=6 tossed=2468 personal=10 dupes=24 bad=6 sent=4690 netmail=14 areafix=2"
       " toss_time=9134 tossed_kb=6912 maxKb=150 maxMsgs=60\n"},
      // Missing words are 0; of the second line only odd words up to 11 count.
      {"short lines",
       LogText({Entry("M-STAT: 3"), Entry("5 personal, 12 dupes"), Entry("toss time: 9")}),
       "lines=3 personal=5 dupes=12 toss_time=900\n"},
      {"long second line",
       LogText({Entry("M-STAT: "), Entry("1 2 3 4 5 6 7 8 9 10 11 12 13"), Entry("")}),
       "lines=3 personal=1 dupes=3 bad=5 sent=7 netmail=9 areafix=11\n"},
  });
}

TEST(ScannerTest, TossTimeIsSecondsAndTwoFractionDigits) {
  struct Case {
    std::string_view third;  // After the prefix.
    std::int64_t toss_time;
  } const cases[] = {
      {"toss time: 45.67 sec", 4567},
      {"toss time: 45.5 sec", 4505},    // "5" is five hundredths, not fifty.
      {"toss time: 45.567 sec", 4556},  // Only the first two digits count.
      {"toss time: 45.05 sec", 4505},
      {"toss time: 0.99 sec", 99},
      {"toss time: 45 sec", 4500},
      {"toss time: 45.x7 sec", 4500},
      {"toss time: 12.34s", 1234},
      {"toss time: 12.5s", 1205},  // One digit straight before the "s".
      // S * 100 passes 2^31 without wrapping.
      {"toss time: 30000000.00 sec", 3000000000},
      {"toss time: 2147483647.99 sec", 214748364799},
  };
  for (const Case& c : cases) {
    ScannedLog scan(LogText({Entry("M-STAT: "), Entry(""), Entry(c.third)}));
    EXPECT_EQ(scan.totals().toss_time, c.toss_time) << "third line: " << c.third;
  }
}

TEST(ScannerTest, MessageSpeedCountsOnlyWithANewTopKbSpeed) {
  struct Speeds {
    int kb;
    int msgs;
  };
  struct Case {
    std::vector<Speeds> summaries;
    std::int32_t max_kb;
    std::int32_t max_msgs;
  } const cases[] = {
      {{{100, 50}, {90, 70}}, 100, 50},
      {{{100, 50}, {120, 40}}, 120, 50},
      {{{100, 50}, {120, 80}}, 120, 80},
      {{{100, 50}, {100, 80}}, 100, 50},
      {{{90, 70}, {100, 50}}, 100, 70},
      {{{0, 50}}, 0, 0},
      {{{-5, 9}}, 0, 0},
  };
  for (const Case& c : cases) {
    std::string log;
    std::string name;
    for (const Speeds& s : c.summaries) {
      log += LogText({Entry("M-STAT: 3 pkt tossed, 1 msgs"), Entry(""),
                      Entry("toss time: 1.00 sec 1Kb " + IntToText(s.kb) + "Kb/s " +
                            IntToText(s.msgs) + "Msg/s")});
      name += " " + IntToText(s.kb) + "/" + IntToText(s.msgs);
    }
    ScannedLog scan(log);
    EXPECT_EQ(scan.totals().max_kb_per_sec, c.max_kb) << "speeds:" << name;
    EXPECT_EQ(scan.totals().max_msgs_per_sec, c.max_msgs) << "speeds:" << name;
  }
}

TEST(ScannerTest, ExportLinesCountWhenTheirAreaPasses) {
  struct Case {
    std::string_view rest;  // After "Vostak: Exporting ".
    MaskList exclude;
    MaskList remain;
    std::int32_t exported;
  } const cases[] = {
      {"ru.os2.", {}, {}, 1},
      {"", {}, {}, 1},
      // The name runs up to the last full stop.
      {"A.B.C.", {"*"}, {"A.B.C"}, 1},
      {"A.B.C.", {"*"}, {"A.B.C."}, 0},
      {"A.B", {"*"}, {"A"}, 1},
      {"A.B", {"*"}, {"A.B"}, 0},
      // Without a full stop the name is empty.
      {"AB", {"A*"}, {}, 1},
      {"AB", {"*"}, {}, 0},
      {"AB", {"*"}, {"AB"}, 0},
      // Masks keep letter case.
      {"ru.os2.", {"ru.*"}, {}, 0},
      {"RU.OS2.", {"ru.*"}, {}, 1},
      {"ru.os2.", {"ru.*"}, {"ru.os2"}, 1},
      {"ru.os2 .", {"ru.os2"}, {}, 1},
  };
  for (const Case& c : cases) {
    ScanSetup setup;
    setup.exclude_areas = c.exclude;
    setup.remain_areas = c.remain;
    ScannedLog scan(LogText({Entry("Vostak: Exporting " + std::string(c.rest))}), setup);
    EXPECT_EQ(scan.totals().exported, c.exported) << "export of: " << c.rest;
    EXPECT_EQ(scan.stats().areas().Count(), 0) << "export of: " << c.rest;
  }
}

TEST(ScannerTest, ManyExportedAreasKeepTheirVerdicts) {
  // More distinct names than any remembered verdicts, each met twice; one
  // name in three passes.
  std::string log;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20000; ++i) {
      log += Entry("Vostak: Exporting " + std::string(i % 3 == 0 ? "ru." : "su.") + IntToText(i) +
                   ".\r\n");
    }
  }
  ScanSetup setup;
  setup.exclude_areas = {"*"};
  setup.remain_areas = {"ru.*"};
  ScannedLog scan(log, setup);
  EXPECT_EQ(scan.totals().exported, 2 * 6667);
  EXPECT_EQ(scan.LineCount(), 40000);
}

TEST(ScannerTest, ExportRunsAcrossReadBlocks) {
  // Runs of export lines of passing and excluded areas, cut by the other
  // kinds of line that read on; each name waits a little for its verdict,
  // and must still be there, whichever way the reader's blocks fall.
  std::vector<std::string> lines;
  int passing = 0;
  for (int i = 0; i < 60; ++i) {
    const bool passes = i % 3 != 1;
    passing += passes ? 1 : 0;
    lines.push_back("01/02/2003 04:05:06 Vostak: Exporting " +
                    std::string(passes ? "RU.AREA" : "SU.AREA") + IntToText(i % 7) + ".");
    if (i % 9 == 4) {
      lines.push_back("01/02/2003 04:05:06 E-STAT: ");
      lines.push_back("01/02/2003 04:05:06  A, 1/0, 0, 0, 1");
    }
    if (i % 13 == 6) {
      lines.push_back("01/02/2003 04:05:06 M-STAT: 3 pkt tossed, 1 msgs");
      lines.push_back("01/02/2003 04:05:06 1 personal");
      lines.push_back("01/02/2003 04:05:06 toss time: 1.00 sec 1Kb 1Kb/s 1Msg/s");
    }
    if (i % 17 == 8) lines.push_back("01/02/2003 04:05:06 Something else");
  }
  std::string log;
  for (const std::string& line : lines) log += line + "\r\n";
  for (const bool read_ahead : {false, true}) {
    for (const std::size_t block_bytes :
         {std::size_t{40}, std::size_t{61}, std::size_t{97}, std::size_t{300}, std::size_t{4096}}) {
      ScanSetup setup;
      setup.exclude_areas = {"SU.*"};
      setup.tuning = {block_bytes, read_ahead};
      ScannedLog scan(log, setup);
      EXPECT_EQ(scan.totals().exported, passing)
          << "blocks of " << block_bytes << (read_ahead ? ", read ahead" : "");
      EXPECT_EQ(scan.LineCount(), static_cast<std::int64_t>(lines.size()));
    }
  }
}

TEST(ScannerTest, LineEndsAndTheEndOfText) {
  const std::vector<std::string> lines = {"Quelta tosser started",
                                          Entry("E-STAT: "),
                                          Entry(" a, 1, 2, 3, 4, 5"),
                                          Entry("M-STAT: 3 pkt tossed, 7 msgs"),
                                          Entry("1 personal"),
                                          Entry("toss time: 1.00 sec 2Kb 3Kb/s 4Msg/s"),
                                          Entry("Vostak: Exporting x.y.")};
  // The first line is undated: passed over, not counted.
  const std::string outcome =
      "lines=6 tossed=7 personal=1 toss_time=100 tossed_kb=2 maxKb=3 maxMsgs=4 exported=1\n"
      "[a] 1 2 3 4 5\n";
  const auto joined = [&lines](std::string_view end) {
    std::string text;
    for (const std::string& line : lines) text += line + std::string(end);
    return text;
  };
  std::string mixed;
  // LF then CR: the CR ends an empty line of its own, which is skipped.
  const char* const ends[] = {"\n\r", "\n", "\r", "\r\n", "\n", "\r", ""};
  for (std::size_t i = 0; i < lines.size(); ++i) mixed += lines[i] + ends[i];
  ExpectOutcomes({
      {"CR LF", joined("\r\n"), outcome},
      {"LF", joined("\n"), outcome},
      {"CR", joined("\r"), outcome},
      {"mixed, no final line end", mixed, outcome},
      {"0x1A ends the text", joined("\r\n") + "\x1A" + SummaryLog(), outcome},
      {"0x1A right after a line", joined("\r\n").substr(0, joined("\r\n").size() - 2) + "\x1A\r\n",
       outcome},
      // Inside a block 0x1A is the end of the file: one empty read.
      {"0x1A inside a block",
       LogText({Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5")}) + "\x1A" + SummaryLog(),
       "lines=3\n[a] 1 2 3 4 5\n"},
      {"0x1A first", "\x1A" + SummaryLog(), "lines=0\n"},
  });
}

// Empty lines in a row are kept together while the log is read, and a
// block or a summary passes the whole row over, however the reader's blocks
// cut it; so it does with undated lines, and the names of the area lines
// before them stay where they were read until they are added up.
TEST(ScannerTest, StrayLinesInsideBlocksAcrossReadBlocks) {
  const std::string area_head = LogText({Entry("E-STAT: "), Entry(" a, 1, 2, 3, 4, 5")});
  const std::string link_head =
      LogText({Entry("L-STAT: "), Entry(" 2:50/1, msgs 1/2, bytes 10/20")});
  const std::string summary_head = LogText({Entry("M-STAT: 3 pkt tossed, 7 msgs")});
  const std::string second = LogText({Entry("1 personal")});
  const std::string third = LogText({Entry("toss time: 1.00 sec 2Kb 3Kb/s 4Msg/s")});
  const char summary_totals[] = " tossed=7 personal=1 toss_time=100 tossed_kb=2 maxKb=3 maxMsgs=4";
  std::string long_row;
  for (int i = 0; i < 130; ++i) long_row += "\r\n";
  std::string undated_lines;
  for (int i = 0; i < 9; ++i) {
    undated_lines += "  wrapped text of the line before, part " + IntToText(i) + "\r\n";
  }
  const std::vector<LogCase> cases = {
      {"two empty lines in a summary", summary_head + "\r\n" + second + "\r\n" + third,
       "lines=3" + std::string(summary_totals) + "\n"},
      {"LF, CR and CR LF in a summary", summary_head + "\n\r\r\n" + second + third,
       "lines=3" + std::string(summary_totals) + "\n"},
      {"a long row in a summary", summary_head + long_row + second + long_row + third,
       "lines=3" + std::string(summary_totals) + "\n"},
      {"a row in an area block", area_head + "\n\r\r\n" + LogText({Entry(" b, 1, 1, 1, 1, 1")}),
       "lines=4\n[a] 1 2 3 4 5\n[b] 1 1 1 1 1\n"},
      {"a long row in an area block",
       area_head + long_row + LogText({Entry(" b, 1, 1, 1, 1, 1")}) + third,
       "lines=4\n[a] 1 2 3 4 5\n[b] 1 1 1 1 1\n"},
      {"undated lines in an area block",
       area_head + undated_lines + LogText({Entry(" b, 1, 1, 1, 1, 1")}) + undated_lines +
           LogText({Entry(" a, 1, 1, 1, 1, 1")}),
       "lines=5\n[a] 2 3 4 5 6\n[b] 1 1 1 1 1\n"},
      {"a long row ending an area block at the end of the log", area_head + long_row,
       "lines=3\n[a] 1 2 3 4 5\n"},
      {"a long row and undated lines in a link block",
       link_head + long_row + undated_lines + LogText({Entry(" 2:50/1, msgs 1/2, bytes 1/2")}) +
           SummaryLog(),
       "lines=6" + std::string(kSummaryTotals) + "\n2:50/1.0 11 22\n"},
  };
  for (const LogCase& c : cases) {
    for (const ReadTuning tuning : {ReadTuning{}, ReadTuning{40, false}, ReadTuning{40, true},
                                    ReadTuning{97, true}, ReadTuning{300, false}}) {
      ScanSetup setup;
      setup.tuning = tuning;
      ScannedLog scan(c.log, setup);
      EXPECT_EQ(Outcome(scan), c.outcome)
          << "case: " << c.name << ", blocks of " << tuning.block_bytes
          << (tuning.read_ahead ? ", read ahead" : "");
    }
  }
}

TEST(ScannerTest, LongLinesAreCutAt255) {
  // The bytes word starts at 252, so only "987" of it is read; the rest of
  // the line is skipped up to its end, not read as a line of its own.
  std::string area_line = Entry(" a, 1, 2, 3, 4,");
  area_line.resize(252, ' ');
  area_line += "987654 M-STAT: 1 2 3 4 5";
  ASSERT_GT(area_line.size(), 255u);
  std::string export_line = Entry("Vostak: Exporting ") + std::string(300, 'x') + ".";
  ExpectOutcomes({
      {"area line", LogText({Entry("E-STAT: "), area_line, Entry("Vostak: Exporting x.y.")}),
       "lines=3 exported=1\n[a] 1 2 3 4 987\n"},
      {"export line", LogText({export_line, Entry("Vostak: Exporting x.y.")}),
       "lines=2 exported=2\n"},
  });
  // The cut export line has no full stop left, so its name is empty.
  ScanSetup setup;
  setup.exclude_areas = {"*x"};
  ScannedLog scan(LogText({export_line}), setup);
  EXPECT_EQ(scan.totals().exported, 1);
}

TEST(ScannerTest, AnyByteValueIsAnOrdinaryCharacter) {
  ExpectOutcomes({
      {"NUL and high bytes in names",
       LogText({Entry("E-STAT: "), Entry(" \x80\xff\0x, 1, 2, 3, 4, 5"sv),
                Entry(" \xa0\xaf, 1, 0, 0, 0, 0"), Entry("L-STAT: "),
                Entry(" 2:\xff"
                      "50/1, msgs 1/2, bytes 10/20")}),
       "lines=6\n[\x80\xff\0x] 1 2 3 4 5\n[\xa0\xaf] 1 0 0 0 0\n2:0/1.0 10 20\n"s},
      // A line of NULs is undated: passed over, not counted.
      {"NUL line", std::string("\0\0\r\n"sv) + Entry("Vostak: Exporting \x80.\xff."),
       "lines=1 exported=1\n"},
      {"NUL before a head", LogText({Entry("\0M-STAT: 3 pkt tossed, 7 msgs"sv)}), "lines=1\n"},
  });
}

TEST(ScannerTest, SumsPassThirtyTwoBits) {
  ExpectOutcomes({
      {"area counters",
       LogText({Entry("E-STAT: "),
                Entry(" a, 2000000000, 2000000000, 2000000000, 2000000000, "
                      "2000000000"),
                Entry(" a, 2000000000, 2000000000, 2000000000, 2000000000, 2000000000")}),
       "lines=4\n[a] 4000000000 4000000000 4000000000 4000000000 4000000000\n"},
      {"link bytes",
       LogText({Entry("L-STAT: "), Entry(" 1:1/1, msgs 0/0, bytes 2147483647/-2147483647"),
                Entry(" 1:1/1, msgs 0/0, bytes 1/-1")}),
       "lines=4\n1:1/1.0 2147483648 -2147483648\n"},
      {"summaries",
       LogText({Entry("M-STAT: 3 pkt tossed, 2000000000 msgs"),
                Entry("2000000000 personal, 2000000000 dupes, 2000000000 bad, 2000000000 sent, "
                      "2000000000 netmail, 2000000000 areafix"),
                Entry("toss time: 2000000000.00 sec 2000000000Kb"),
                Entry("M-STAT: 3 pkt tossed, 2000000000 msgs"),
                Entry("2000000000 personal, 2000000000 dupes, 2000000000 bad, 2000000000 sent, "
                      "2000000000 netmail, 2000000000 areafix"),
                Entry("toss time: 2000000000.00 sec 2000000000Kb"), Entry("Vostak: Exporting a.")}),
       "lines=7 tossed=4000000000 personal=4000000000 dupes=4000000000 bad=4000000000"
       " sent=4000000000 netmail=4000000000 areafix=4000000000 toss_time=400000000000"
       " tossed_kb=4000000000 exported=1\n"},
  });
}

// Area lines of every shape, read by the scanner, against the rules applied
// word by word: the name up to the first comma, words 2 to 6 on blank, comma
// and slash through TextToInt. The usual lines take a faster road, so odd
// names, signs, hex digits and long numbers are mixed in.
TEST(Scan, AreaLinesOfAnyShapeFollowTheWordRules) {
  constexpr std::string_view kPieces[] = {
      " ",         ",",          "/",          ", ",  "0",   "7",    "42",
      "999999999", "2147483647", "2147483648", "-3",  "+4",  "$1F",  "$",
      "x",         "ru.os2",     "Su.Gen",     "a b", "12k", "\xB0", ""};
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  constexpr CharSet kWordDelims(" ,/");
  for (int trial = 0; trial < 300; ++trial) {
    std::string area_line = " ";
    const int pieces = 1 + static_cast<int>(next() % 14);
    for (int i = 0; i < pieces; ++i) area_line += kPieces[next() % std::size(kPieces)];
    area_line.resize(std::min<std::size_t>(area_line.size(), 200));

    const std::size_t comma = area_line.find(',');
    const std::string name =
        (comma == std::string::npos || comma <= 1) ? "" : area_line.substr(1, comma - 1);
    std::string expected = "[" + name + "]";
    std::int32_t values[5];
    for (int w = 0; w < 5; ++w) values[w] = TextToInt(NthWord(w + 2, area_line, kWordDelims));
    // The dump lists in, out, dupes, bad, bytes.
    for (const std::int32_t v : values) expected += " " + std::to_string(v);

    ScannedLog scan(LogText({"01/02/2003 04:05:06 E-STAT: ", "01/02/2003 04:05:06 " + area_line}));
    EXPECT_EQ(scan.Areas(), expected + "\n") << "line [" << area_line << "]";
  }
}

// Link lines of every shape against the word rules: the address is word 1
// on blank and comma, cut into zone, net, node and point at point, slash and
// colon; the bytes are words 7 and 8 on blank, comma and slash. Usual lines
// take a faster road, so they are mixed with pieces that break their shape.
TEST(Scan, LinkLinesOfAnyShapeFollowTheWordRules) {
  constexpr std::string_view kPieces[] = {
      " ",  ":",  "/",  ".",          ",",         ", msgs ", ", bytes ", "0", "7",  "5020",
      "42", "-3", "$F", "1234567890", "999999999", "x",       "msgs",     "",  ",,", "  ",
      ", pkts ", ", m.s:g ", ", \t "};
  std::uint32_t seed = 777;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  const auto number = [&] {
    return std::to_string(next() % 2 == 0 ? next() % 100 : next() * 7919u);
  };
  constexpr CharSet kBlankComma(" ,");
  constexpr CharSet kAddressDelims("./:");
  constexpr CharSet kBlankCommaSlash(" ,/");
  for (int trial = 0; trial < 600; ++trial) {
    std::string link_line;
    if (trial % 3 != 2) {
      // The usual shape, now and then with one piece changed or one more.
      std::string pieces[] = {" ",        number(), ":",       number(), "/", number(),
                              ".",        number(), ", msgs ", number(), "/", number(),
                              ", bytes ", number(), "/",       number()};
      if (next() % 2 == 0) pieces[6] = pieces[7] = "";  // No point.
      if (next() % 3 == 0) pieces[8] = next() % 2 == 0 ? ", pkts " : ", m.s:g ";
      if (trial % 3 == 1) pieces[next() % std::size(pieces)] = kPieces[next() % std::size(kPieces)];
      for (const std::string& piece : pieces) link_line += piece;
      if (trial % 6 == 4) link_line += kPieces[next() % std::size(kPieces)];
    } else {
      link_line = " ";
      const int pieces = 1 + static_cast<int>(next() % 16);
      for (int i = 0; i < pieces; ++i) link_line += kPieces[next() % std::size(kPieces)];
    }
    if (link_line.empty() || link_line[0] != ' ') link_line.insert(0, " ");

    std::string_view parts[4];
    const int found = FirstWords(NthWord(1, link_line, kBlankComma), kAddressDelims, parts, 4);
    std::string expected;
    for (int i = 0; i < 4; ++i) {
      expected += IntToText(i < found ? TextToInt(parts[i]) : 0) + (i == 0   ? ":"
                                                                    : i == 1 ? "/"
                                                                    : i == 2 ? "."
                                                                             : " ");
    }
    expected += IntToText(TextToInt(NthWord(7, link_line, kBlankCommaSlash))) + " " +
                IntToText(TextToInt(NthWord(8, link_line, kBlankCommaSlash))) + "\n";

    ScannedLog scan(LogText({"01/02/2003 04:05:06 L-STAT: ", "01/02/2003 04:05:06 " + link_line}));
    EXPECT_EQ(scan.Links(), expected) << "line [" << link_line << "]";
  }
}

// The second line of a summary of every shape against the word rules: words
// 1, 3, 5, 7, 9 and 11 on blanks. The usual line takes a faster road, so it
// is mixed with pieces that break its shape.
TEST(Scan, SummarySecondLinesOfAnyShapeFollowTheWordRules) {
  constexpr std::string_view kPieces[] = {" ",  "  ", "0",   "7",    "42", "999999999", "1234567890",
                                          "-3", "$F", "x",   "bad,", "",   ",",         "5x"};
  std::uint32_t seed = 2718;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int trial = 0; trial < 600; ++trial) {
    std::string second;
    if (trial % 3 != 2) {
      std::string pieces[] = {std::to_string(next() % 50), " personal, ", std::to_string(next()),
                              " dupes, ", std::to_string(next() % 9), " bad, ",
                              std::to_string(next() * 7u), " sent, ", std::to_string(next() % 3),
                              " netmail, ", std::to_string(next() % 2), " areafix"};
      if (trial % 3 == 1) pieces[next() % std::size(pieces)] = kPieces[next() % std::size(kPieces)];
      for (const std::string& piece : pieces) second += piece;
      if (trial % 6 == 4) second += kPieces[next() % std::size(kPieces)];
    } else {
      const int pieces = 1 + static_cast<int>(next() % 16);
      for (int i = 0; i < pieces; ++i) second += kPieces[next() % std::size(kPieces)];
    }
    const auto word = [&](int n) { return TextToInt(NthWord(n, second, CharSet(" "))); };
    ScannedLog scan(LogText({Entry("M-STAT: "), Entry(second), Entry("")}));
    const Totals& t = scan.totals();
    const std::int64_t got[] = {t.personal, t.dupes, t.bad, t.sent, t.netmail, t.areafix};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(got[i], word(2 * i + 1)) << "word " << 2 * i + 1 << " of [" << second << "]";
    }
  }
}

// The third line of a summary of every shape against the word rules: the
// seconds are word 3 on blank and point, the hundredths the first two bytes
// of word 4 on blank, point and "s", the Kb word 5 and the Kb speed word 7
// on blank and "K", the message speed word 7 on blank and "M". The usual
// line takes a faster road, so it is mixed with pieces that break its shape.
TEST(Scan, TossTimeLinesOfAnyShapeFollowTheWordRules) {
  constexpr std::string_view kPieces[] = {
      " ", ".", "s", "K", "M", "Kb", "/", "0", "7", "42", "-3", "$F", "1234567890", "999999999",
      "x", "sec", "toss", "time:", "", "  ", "Kb/s", "Msg/s"};
  std::uint32_t seed = 4242;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  const auto number = [&] {
    return std::to_string(next() % 2 == 0 ? next() % 100 : next() * 7919u);
  };
  for (int trial = 0; trial < 600; ++trial) {
    std::string third;
    if (trial % 3 != 2) {
      // The usual shape, now and then with one piece changed or one more.
      std::string pieces[] = {"toss time: ", number(), ".", number(), " sec ", number(), "Kb ",
                              number(),      "Kb/s ",  number(), "Msg/s"};
      if (trial % 3 == 1) pieces[next() % std::size(pieces)] = kPieces[next() % std::size(kPieces)];
      for (const std::string& piece : pieces) third += piece;
      if (trial % 6 == 4) third += kPieces[next() % std::size(kPieces)];
    } else {
      const int pieces = 1 + static_cast<int>(next() % 16);
      for (int i = 0; i < pieces; ++i) third += kPieces[next() % std::size(kPieces)];
    }

    const std::int32_t seconds = TextToInt(NthWord(3, third, CharSet(" .")));
    const std::int32_t hundredths = TextToInt(NthWord(4, third, CharSet(" .s")).substr(0, 2));
    const std::int32_t kb = TextToInt(NthWord(5, third, CharSet(" K")));
    const std::int32_t kb_per_sec = TextToInt(NthWord(7, third, CharSet(" K")));
    const std::int32_t msgs_per_sec = TextToInt(NthWord(7, third, CharSet(" M")));

    ScannedLog scan(LogText({Entry("M-STAT: "), Entry(""), Entry(third)}));
    const Totals& t = scan.totals();
    EXPECT_EQ(t.toss_time, std::int64_t{seconds} * 100 + hundredths) << "line [" << third << "]";
    EXPECT_EQ(t.tossed_kb, kb) << "line [" << third << "]";
    EXPECT_EQ(t.max_kb_per_sec, std::max(kb_per_sec, 0)) << "line [" << third << "]";
    EXPECT_EQ(t.max_msgs_per_sec, kb_per_sec > 0 ? std::max(msgs_per_sec, 0) : 0)
        << "line [" << third << "]";
  }
}

}  // namespace
}  // namespace tolvex
