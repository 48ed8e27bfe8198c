#include "report/sections.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "filters/masks.h"
#include "report/report_output.h"
#include "report/table_line.h"
#include "stats/statistics.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr std::size_t kAreaNameWidth = 46;

std::string AddressText(const LinkStat& link) {
  std::string text = IntToText(link.zone) + ":" + IntToText(link.net) + "/" + IntToText(link.node);
  if (link.point != 0) text += "." + IntToText(link.point);
  return text;
}

std::string AreaLabel(const AreaStat& area) {
  return std::string(std::string_view(area.name).substr(0, kAreaNameWidth)) + " ";
}

bool QualifiesAsBad(const MaskLists& masks, const AreaStat& area) {
  return (area.bad != 0 || area.dupes != 0) && AreaPasses(masks, area.name);
}

}  // namespace

void WriteLinksSection(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                       ReportOutput& report) {
  if (!settings.links_stat) return;
  report.Line("");
  report.Line(TableLine(" * links ", ' ', {" in (s) ", " out (s)"}));
  report.Line("");
  std::int64_t count = 0;
  std::int64_t bytes_in = 0;
  std::int64_t bytes_out = 0;
  stats.links().ForEach([&](const LinkStat& link) {
    if (!LinkPasses(masks, link.address())) return;
    report.Line(TableLine(AddressText(link) + " ", '.',
                          {SizeText(link.bytes_in, false), SizeText(link.bytes_out, true)}));
    AddTo(count, 1);
    AddTo(bytes_in, link.bytes_in);
    AddTo(bytes_out, link.bytes_out);
  });
  report.Line(TableLine("total link(s): " + IntToText(count) + " ", '.',
                        {SizeText(bytes_in, false), SizeText(bytes_out, true)}));
}

void WriteAreasSection(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                       ReportOutput& report) {
  if (settings.areas_stat != AreasStatMode::kYes && settings.areas_stat != AreasStatMode::kTop)
    return;
  const std::int32_t count_all = stats.areas().Count();
  const bool top = settings.areas_stat == AreasStatMode::kTop;
  const std::int32_t listed = top ? std::min(settings.areas_top, count_all) : count_all;

  report.Line("");
  report.Line(TableLine(std::string(" * areas [") + (top ? "top" : "all") + "] ", ' ',
                        {" in (s) ", " in (m) ", " out (m)"}));
  report.Line("");

  // In the counter modes the areas are inserted afresh, now that their
  // counters are final; equal values end up in reverse order.
  const AreaTable* walk = &stats.areas();
  AreaTable sorted(settings.areas_sort);
  if (settings.areas_sort != AreasSortMode::kName) {
    stats.areas().ForEach([&](AreaStat& area) { sorted.Insert(area); });
    walk = &sorted;
  }

  std::int64_t count = 0;
  std::int64_t bytes_in = 0;
  std::int64_t msgs_in = 0;
  std::int64_t msgs_out = 0;
  std::int32_t position = 0;
  walk->ForEach([&](const AreaStat& area) {
    ++position;  // Areas that fail the filter take up positions too.
    if (!AreaPasses(masks, area.name)) return;
    if (position <= listed) {
      report.Line(TableLine(
          AreaLabel(area), '.',
          {SizeText(area.bytes_in, false), InnerCount(area.msgs_in), LastCount(area.msgs_out)}));
    }
    AddTo(count, 1);
    AddTo(bytes_in, area.bytes_in);
    AddTo(msgs_in, area.msgs_in);
    AddTo(msgs_out, area.msgs_out);
  });
  report.Line(TableLine("total area(s): " + IntToText(count) + " ", '.',
                        {SizeText(bytes_in, false), InnerCount(msgs_in), LastCount(msgs_out)}));
}

void WriteBadAndDupesSection(const Statistics& stats, const Settings& settings,
                             const MaskLists& masks, ReportOutput& report) {
  if (!settings.areas_bad_stat) return;
  const auto qualifies = [&](const AreaStat& area) { return QualifiesAsBad(masks, area); };
  if (stats.areas().FirstMatch(qualifies) == nullptr) return;
  report.Line("");
  report.Line(TableLine(" * areas [bad and/or dupes] ", ' ', {" bad(m) ", " dupes(m)"}));
  report.Line("");
  std::int64_t bad = 0;
  std::int64_t dupes = 0;
  stats.areas().ForEach([&](const AreaStat& area) {
    if (!qualifies(area)) return;
    report.Line(TableLine(AreaLabel(area), '.', {InnerCount(area.bad), LastCount(area.dupes)}));
    AddTo(bad, area.bad);
    AddTo(dupes, area.dupes);
  });
  report.Line(TableLine("total ", '.', {InnerCount(bad), LastCount(dupes)}));
}

}  // namespace tolvex
