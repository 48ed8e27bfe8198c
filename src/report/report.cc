#include "report/report.h"

#include <cstdint>
#include <string>

#include "report/report_output.h"
#include "report/sections.h"
#include "report/table_line.h"
#include "text/date_text.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr char kMark = 0x04;
constexpr int kSpeedLabelWidth = 37;
constexpr int kSpeedCellWidth = 20;

// "45.67": hundredths of a second with at least one digit before the point.
std::string TossTimeText(std::int64_t toss_time) {
  std::string text = IntToText(toss_time);
  while (text.size() < 3) text.insert(text.begin(), '0');
  text.insert(text.size() - 2, 1, '.');
  return text;
}

// 100 * a 64-bit sum needs more than 64 bits, and so may the quotient by a
// toss time under one second.
__extension__ using Wide = __int128;

// round(100 * amount / toss_time), a half away from zero, exactly.
Wide AverageSpeed(std::int64_t amount, std::int64_t toss_time) {
  const Wide num = Wide{100} * amount;
  const Wide den = toss_time;
  const Wide abs_num = num < 0 ? -num : num;
  const Wide abs_den = den < 0 ? -den : den;
  const Wide rounded = (2 * abs_num + abs_den) / (2 * abs_den);
  return (num < 0) != (den < 0) ? -rounded : rounded;
}

// Grouped decimal digits of a wide number: "-1,234".
std::string WideToGroupedText(Wide n) {
  std::string digits;
  const bool negative = n < 0;
  do {
    const int digit = static_cast<int>(n % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (digit < 0 ? -digit : digit)));
    n /= 10;
  } while (n != 0);
  if (negative) digits.insert(digits.begin(), '-');
  return GroupThousands(digits);
}

std::string SpeedLine(std::string_view label, Wide kb, Wide msgs) {
  return " " + PadRight(label, '.', kSpeedLabelWidth) +
         PadLeft(" " + WideToGroupedText(kb) + " Kb/s, " + WideToGroupedText(msgs) + " ", '.',
                 kSpeedCellWidth) +
         "msgs/sec";
}

void WriteOverall(const Totals& e, ReportOutput& report) {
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
  for (const auto& r : optional_rows) {
    if (r.value != 0) row(r.label, r.value);
  }
  report.Line(TableLine("toss-time ", '.', {" " + TossTimeText(e.toss_time) + " "}, "second(s)"));
  if (e.toss_time != 0) {
    report.Line(SpeedLine("average toss-speed ", AverageSpeed(e.tossed_kb, e.toss_time),
                          AverageSpeed(e.tossed, e.toss_time)));
    report.Line(SpeedLine("maximum toss-speed ", e.max_kb_per_sec, e.max_msgs_per_sec));
  }
}

}  // namespace

bool WriteReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                 Clock& clock, ByteSink& sink) {
  const Totals& totals = stats.totals();
  ReportOutput report(sink);
  report.Line("");
  report.Line(std::string(1, kMark) + " Echomail Statistic created by Tolvex ver.1.5");
  report.Line(std::string(1, kMark) + " for the period: from " + StampText(totals.first_stamp) +
              " to " + StampText(totals.last_stamp));
  report.Line("");
  report.Line("");
  report.Line("  * overall");
  report.Line("");
  WriteOverall(totals, report);
  WriteLinksSection(stats, settings, masks, report);
  WriteAreasSection(stats, settings, masks, report);
  WriteBadAndDupesSection(stats, settings, masks, report);
  report.Line("");
  report.Line("");
  report.Line(" " + std::string(1, kMark) + " started at " + NowText(clock));
  report.Line("");
  return report.Finish();
}

}  // namespace tolvex
