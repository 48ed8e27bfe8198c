#include "report/sections.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// An area's label: its name cut to the width, and a blank, held in place.
class AreaLabel {
 public:
  explicit AreaLabel(const AreaStat& area) : size_(std::min(area.name.size(), kAreaNameWidth) + 1) {
    std::memcpy(text_, area.name.data(), size_ - 1);
    text_[size_ - 1] = ' ';
  }
  operator std::string_view() const { return {text_, size_}; }

 private:
  char text_[kAreaNameWidth + 1];
  std::size_t size_;
};

// Writes the decimal digits of `value`, with a "-" when negative, so that
// they end at `end`; gives where they begin.
char* PutInt(char* end, std::int32_t value) {
  std::uint32_t magnitude =
      value < 0 ? 0 - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  do {
    *--end = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--end = '-';
  return end;
}

// A link's label: its address as AddressText writes it, and a blank, held
// in place.
class AddressLabel {
 public:
  explicit AddressLabel(const LinkStat& link) {
    char* p = text_ + sizeof text_;
    *--p = ' ';
    if (link.point != 0) {
      p = PutInt(p, link.point);
      *--p = '.';
    }
    p = PutInt(p, link.node);
    *--p = '/';
    p = PutInt(p, link.net);
    *--p = ':';
    begin_ = static_cast<std::size_t>(PutInt(p, link.zone) - text_);
  }
  operator std::string_view() const { return {text_ + begin_, sizeof text_ - begin_}; }

 private:
  char text_[48];  // Four numbers of up to 11 characters, ":", "/", "." and the blank.
  std::size_t begin_;
};

}  // namespace

void WriteLinksSection(const LinkRows& links, ReportOutput& report) {
  report.Line("");
  report.Line(TableLine(" * links ", ' ', {" in (s) ", " out (s)"}));
  report.Line("");
  for (const LinkStat* link : links.rows) {
    WriteTableRow(report, AddressLabel(*link),
                  {SizeCell(link->bytes_in, false), SizeCell(link->bytes_out, true)});
  }
  report.Line(TableLine("total link(s): " + IntToText(links.count) + " ", '.',
                        {SizeText(links.bytes_in, false), SizeText(links.bytes_out, true)}));
}

void WriteAreasSection(const AreaRows& areas, ReportOutput& report) {
  report.Line("");
  report.Line(TableLine(std::string(" * areas [") + (areas.top ? "top" : "all") + "] ", ' ',
                        {" in (s) ", " in (m) ", " out (m)"}));
  report.Line("");
  for (const AreaStat* area : areas.rows) {
    WriteTableRow(report, AreaLabel(*area),
                  {SizeCell(area->bytes_in, false), InnerCountCell(area->msgs_in),
                   LastCountCell(area->msgs_out)});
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
    WriteTableRow(report, AreaLabel(*area),
                  {InnerCountCell(area->bad), LastCountCell(area->dupes)});
  }
  report.Line(TableLine("total ", '.', {InnerCount(bad.bad), LastCount(bad.dupes)}));
}

}  // namespace tolvex
