/*
 * Writes three sections of the report, each as an empty line, a head row, another empty line, one
 * row for each entry and a total row. Rows keep the order of the list handed in. TableLine lays
 * out every row, while SizeText, InnerCount and LastCount shape the number cells.
 */
#include "report/sections.h"

#include <string>

#include "report/report_output.h"
#include "report/table_line.h"
#include "text/text.h"

namespace tolvex {
namespace {

// One less than kLabelWidth, since AreaLabel adds a blank: a name of 46 characters or more then
// fills the label cell exactly. Without the cut a longer name would push its value cells out of
// their columns.
constexpr std::size_t kAreaNameWidth = 46;

std::string AreaLabel(const AreaStat& area) {
  return std::string(std::string_view(area.name).substr(0, kAreaNameWidth)) + " ";
}

}  // namespace

void WriteLinksSection(const LinkRows& links, ReportOutput& report) {
  report.Line("");
  report.Line(TableLine(" * links ", ' ', {" in (s) ", " out (s)"}));
  report.Line("");
  for (const LinkStat* link : links.rows) {
    report.Line(TableLine(AddressText(*link) + " ", '.',
                          {SizeText(link->bytes_in, false), SizeText(link->bytes_out, true)}));
  }
  // The totals come with the rows; they are not summed from the lines printed above.
  report.Line(TableLine("total link(s): " + IntToText(links.count) + " ", '.',
                        {SizeText(links.bytes_in, false), SizeText(links.bytes_out, true)}));
}

void WriteAreasSection(const AreaRows& areas, ReportOutput& report) {
  report.Line("");
  report.Line(TableLine(std::string(" * areas [") + (areas.top ? "top" : "all") + "] ", ' ',
                        {" in (s) ", " in (m) ", " out (m)"}));
  report.Line("");
  for (const AreaStat* area : areas.rows) {
    report.Line(TableLine(
        AreaLabel(*area), '.',
        {SizeText(area->bytes_in, false), InnerCount(area->msgs_in), LastCount(area->msgs_out)}));
  }
  report.Line(TableLine(
      "total area(s): " + IntToText(areas.count) + " ", '.',
      {SizeText(areas.bytes_in, false), InnerCount(areas.msgs_in), LastCount(areas.msgs_out)}));
}

void WriteBadAndDupesSection(const BadRows& bad, ReportOutput& report) {
  report.Line("");
  report.Line(TableLine(" * areas [bad and/or dupes] ", ' ', {" bad(m) ", " dupes(m)"}));
  report.Line("");
  for (const AreaStat* area : bad.rows) {
    report.Line(TableLine(AreaLabel(*area), '.', {InnerCount(area->bad), LastCount(area->dupes)}));
  }
  report.Line(TableLine("total ", '.', {InnerCount(bad.bad), LastCount(bad.dupes)}));
}

}  // namespace tolvex
