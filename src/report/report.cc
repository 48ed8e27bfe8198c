/*
 * Lays the selected rows out as lines of text: a header, the overall block, the optional sections
 * and a footer. WriteReport has SelectReportRows choose the rows once, then passes one
 * ReportOutput to each section writer, so the order of calls is the order of the lines. The
 * section writers report no errors; a failed write is remembered by the ReportOutput and comes
 * back from Finish.
 */
#include "report/report.h"

#include <cstdint>
#include <string>

#include "base/version.h"
#include "report/report_output.h"
#include "report/report_rows.h"
#include "report/sections.h"
#include "report/table_line.h"
#include "text/date_text.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr char kMark = 0x04;
constexpr int kSpeedLabelWidth = 37;
constexpr int kSpeedCellWidth = 20;

// A grouped wide number: "-1,234".
std::string WideToGroupedText(WideInt n) { return GroupThousands(WideToText(n)); }

// Dots fill the gap between label and figures, so the ends of the lines align. For 1234 and 56 the
// right-hand text " 1,234 Kb/s, 56 " has 16 characters and gets 4 dots in front to reach
// kSpeedCellWidth.
std::string SpeedLine(std::string_view label, WideInt kb, WideInt msgs) {
  return " " + PadRight(label, '.', kSpeedLabelWidth) +
         PadLeft(" " + WideToGroupedText(kb) + " Kb/s, " + WideToGroupedText(msgs) + " ", '.',
                 kSpeedCellWidth) +
         "msgs/sec";
}

void WriteOverall(const Totals& e, const ReportRows& rows, ReportOutput& report) {
  const auto row = [&](std::string_view label, std::int64_t value) {
    report.Line(TableLine(label, '.', {InnerCount(value)}, "message(s)"));
  };
  row("tossed ", e.tossed);
  row("sent ", e.sent);
  const struct {
    std::string_view label;
    std::int64_t value;
  } optional_rows[] = {{"dupes ", e.dupes},       {"bad ", e.bad},
                       {"personal ", e.personal}, {"exported ", e.exported},
                       {"netmail ", e.netmail},   {"areafix ", e.areafix}};
  // A count of 0 drops its row, so the height of the block varies; tossed and sent above are shown
  // even at 0.
  for (const auto& r : optional_rows) {
    if (r.value != 0) row(r.label, r.value);
  }
  report.Line(TableLine("toss-time ", '.', {" " + TossTimeText(e.toss_time) + " "}, "second(s)"));
  if (rows.has_speeds) {
    report.Line(
        SpeedLine("average toss-speed ", rows.average_kb_per_sec, rows.average_msgs_per_sec));
    report.Line(SpeedLine("maximum toss-speed ", e.max_kb_per_sec, e.max_msgs_per_sec));
  }
}

}  // namespace

bool WriteReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                 Clock& clock, ByteSink& sink) {
  const Totals& totals = stats.totals();
  const ReportRows rows = SelectReportRows(stats, settings, masks);
  ReportOutput report(sink);
  report.Line("");
  report.Line(std::string(1, kMark) + " Echomail Statistic created by Tolvex ver." +
              std::string(kVersion));
  report.Line(std::string(1, kMark) + " for the period: from " + StampText(totals.first_stamp) +
              " to " + StampText(totals.last_stamp));
  report.Line("");
  report.Line("");
  report.Line("  * overall");
  report.Line("");
  WriteOverall(totals, rows, report);
  // The links and areas flags follow the settings, so those sections can come with no rows; the
  // bad-and-dupes flag also needs at least one row.
  if (rows.has_links) WriteLinksSection(rows.links, report);
  if (rows.has_areas) WriteAreasSection(rows.areas, report);
  if (rows.has_bad) WriteBadAndDupesSection(rows.bad, report);
  report.Line("");
  report.Line("");
  report.Line(" " + std::string(1, kMark) + " started at " + NowText(clock));
  report.Line("");
  // Without this call the lines gathered since the last full block would never reach the sink.
  return report.Finish();
}

}  // namespace tolvex
