#include "report/sections.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "report/report_output.h"
#include "report/table_line.h"
#include "stats/stat_engine.h"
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

bool QualifiesAsBad(const StatEngine& engine, const AreaStat& area) {
  return (area.bad != 0 || area.dupes != 0) && engine.AreaPasses(area.name);
}

}  // namespace

void WriteLinksSection(StatEngine& engine, ReportOutput& report) {
  if (!engine.settings.linksStat) return;
  report.Line("");
  report.Line(TableLine(" * links ", ' ', {" in (s) ", " out (s)"}));
  report.Line("");
  std::int64_t count = 0;
  std::int64_t bytes_in = 0;
  std::int64_t bytes_out = 0;
  engine.links.ForEach([&](const LinkStat& link) {
    if (!engine.LinkPasses(link.address())) return;
    report.Line(TableLine(AddressText(link) + " ", '.',
                          {SizeText(link.bytesIn, false), SizeText(link.bytesOut, true)}));
    AddTo(count, 1);
    AddTo(bytes_in, link.bytesIn);
    AddTo(bytes_out, link.bytesOut);
  });
  report.Line(TableLine("total link(s): " + IntToText(count) + " ", '.',
                        {SizeText(bytes_in, false), SizeText(bytes_out, true)}));
}

void WriteAreasSection(StatEngine& engine, ReportOutput& report) {
  const Settings& settings = engine.settings;
  if (settings.areasStat != AreasStatMode::Yes && settings.areasStat != AreasStatMode::Top) return;
  const std::int32_t count_all = engine.areas.Count();
  const bool top = settings.areasStat == AreasStatMode::Top;
  const std::int32_t listed = top ? std::min(settings.areasTop, count_all) : count_all;

  report.Line("");
  report.Line(TableLine(std::string(" * areas [") + (top ? "top" : "all") + "] ", ' ',
                        {" in (s) ", " in (m) ", " out (m)"}));
  report.Line("");

  // In the counter modes the areas are inserted afresh, now that their
  // counters are final; equal values end up in reverse order.
  const AreaTable* walk = &engine.areas;
  if (settings.areasSort != AreasSortMode::Name) {
    engine.sortedAreas = std::make_unique<AreaTable>(settings.areasSort, /*owns_records=*/false);
    engine.areas.ForEach([&](AreaStat& area) { engine.sortedAreas->Insert(area); });
    walk = engine.sortedAreas.get();
  }

  std::int64_t count = 0;
  std::int64_t bytes_in = 0;
  std::int64_t msgs_in = 0;
  std::int64_t msgs_out = 0;
  std::int32_t position = 0;
  walk->ForEach([&](const AreaStat& area) {
    ++position;  // Areas that fail the filter take up positions too.
    if (!engine.AreaPasses(area.name)) return;
    if (position <= listed) {
      report.Line(TableLine(AreaLabel(area), '.',
                            {SizeText(area.bytesIn, false), InnerCount(area.msgsIn),
                             LastCount(area.msgsOut)}));
    }
    AddTo(count, 1);
    AddTo(bytes_in, area.bytesIn);
    AddTo(msgs_in, area.msgsIn);
    AddTo(msgs_out, area.msgsOut);
  });
  report.Line(TableLine("total area(s): " + IntToText(count) + " ", '.',
                        {SizeText(bytes_in, false), InnerCount(msgs_in), LastCount(msgs_out)}));
}

void WriteBadAndDupesSection(StatEngine& engine, ReportOutput& report) {
  if (!engine.settings.areasBadStat) return;
  const auto qualifies = [&](const AreaStat& area) { return QualifiesAsBad(engine, area); };
  if (engine.areas.FirstMatch(qualifies) == nullptr) return;
  report.Line("");
  report.Line(TableLine(" * areas [bad and/or dupes] ", ' ', {" bad(m) ", " dupes(m)"}));
  report.Line("");
  std::int64_t bad = 0;
  std::int64_t dupes = 0;
  engine.areas.ForEach([&](const AreaStat& area) {
    if (!qualifies(area)) return;
    report.Line(TableLine(AreaLabel(area), '.', {InnerCount(area.bad), LastCount(area.dupes)}));
    AddTo(bad, area.bad);
    AddTo(dupes, area.dupes);
  });
  report.Line(TableLine("total ", '.', {InnerCount(bad), LastCount(dupes)}));
}

}  // namespace tolvex
