/*
 * Turns collected statistics into one self-contained HTML page, with its style sheet and SVG
 * charts inline. WriteHtmlReport has SelectReportRows choose the rows, then passes a single
 * ReportOutput through the section writers from top to bottom. They share no other state, so the
 * order of the calls is the order of the page: WriteHead must come first because it opens elements
 * that only the last write closes. Tables are built as strings from small cell and row helpers,
 * while the charts get their numbers as ChartGroup lists. The writers return nothing, so success
 * or failure is known only from Finish at the end.
 */
#include "report/html_report.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/version.h"
#include "report/html_charts.h"
#include "report/html_page_style.h"
#include "report/local_time.h"
#include "report/period_days.h"
#include "report/report_output.h"
#include "report/report_rows.h"
#include "report/table_line.h"
#include "text/date_text.h"
#include "text/html.h"
#include "text/json.h"
#include "text/text.h"

namespace tolvex {
namespace {

// The charts of links and areas show at most this many bars.
constexpr std::size_t kChartRows = 20;
// Area names are cut in a chart's labels as in the text report; the table
// and the bar's title hold them whole.
constexpr std::size_t kLabelNameWidth = 46;

// The result is UTF-8 but not escaped. That suits chart labels and bar titles, which the chart
// code escapes as it writes them; text that goes straight into a table needs AppendNameHtml
// instead.
std::string NameText(std::string_view cp866) { return Cp866ToUtf8(cp866); }

// A name escaped for the page; most names are ASCII, which is UTF-8 as it
// stands.
void AppendNameHtml(std::string& out, std::string_view cp866) {
  // The cast matters where char is signed: there a CP866 letter from 0x80 up would be negative,
  // pass as less than 0x80 and reach the page unconverted.
  const bool ascii = std::all_of(cp866.begin(), cp866.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    AppendHtmlText(out, cp866);
  } else {
    AppendHtmlText(out, NameText(cp866));
  }
}

// The cells of the tables, appended to the row they are in, each made on
// the stack and appended whole: a table of many areas needs no strings of
// its own for them. The grouped number is the text report's last cell
// without its blank.
void AppendCountCell(std::string& out, std::int64_t value) {
  const CellText number = LastCountCell(value);
  // A view into `number`, which therefore has to be a named local: taken from a temporary it would
  // dangle before the copy below.
  const std::string_view digits = std::string_view(number).substr(1);
  // The 9 extra bytes are the tags, 4 to open and 5 to close. A number of five characters thus
  // makes a cell of 14 bytes, and the same 9 is added again in the append.
  char cell[kCellBytes + 9];
  std::memcpy(cell, "<td>", 4);
  std::memcpy(cell + 4, digits.data(), digits.size());
  std::memcpy(cell + 4 + digits.size(), "</td>", 5);
  out.append(cell, digits.size() + 9);
}

// A byte count as the text report shows it, the exact bytes in its title.
void AppendSizeCell(std::string& out, std::int64_t bytes) {
  const CellText number = LastCountCell(bytes);
  const std::string_view digits = std::string_view(number).substr(1);
  const CellText size = SizeCell(bytes, /*last_column=*/true);
  // The fill at the left is stripped by moving the view's start, so nothing is copied. The loop
  // does not test for an empty view: it relies on the cell holding at least one character that is
  // neither a dot nor a blank.
  std::string_view shown = size;
  while (shown.front() == '.' || shown.front() == ' ') shown.remove_prefix(1);
  constexpr std::string_view kOpen = "<td title=\"";
  constexpr std::string_view kBytes = " bytes\">";
  constexpr std::string_view kClose = "</td>";
  // Room for the two numbers and the fixed text, which is 11 + 8 + 5 = 24 bytes of the 32. `put`
  // checks no bounds, so longer literals here need a larger array.
  char cell[2 * kCellBytes + 32];
  char* p = cell;
  const auto put = [&p](std::string_view text) {
    std::memcpy(p, text.data(), text.size());
    p += text.size();
  };
  put(kOpen);
  put(digits);
  put(kBytes);
  put(shown);
  put(kClose);
  out.append(cell, static_cast<std::size_t>(p - cell));
}

// For rows put together with "+"; the loops over links, areas and bad areas append to their row
// directly and save this string.
std::string CountCell(std::int64_t value) {
  std::string cell;
  AppendCountCell(cell, value);
  return cell;
}

// An overload that gives a whole table cell. The SizeCell with a last_column argument, which
// AppendSizeCell calls, gives only the text to show.
std::string SizeCell(std::int64_t bytes) {
  std::string cell;
  AppendSizeCell(cell, bytes);
  return cell;
}

// A table's body, left out when it has no rows, as an empty one is of no use.
std::string BodyOpen(std::size_t rows) { return rows == 0 ? "" : "<tbody>\n"; }
// Must get the same row count as BodyOpen did, or the body's opening and closing tags no longer
// pair up.
std::string BodyClose(std::size_t rows) { return rows == 0 ? "" : "</tbody>\n"; }

// The argument goes in as it stands, so it must already be fit for HTML. Area names do not come
// this way: their rows write the head by hand around AppendNameHtml.
std::string RowHead(std::string_view html) {
  return "<th scope=\"row\">" + std::string(html) + "</th>";
}

// The heads are not escaped either; they are literals of this code. An empty one still makes a
// column head, which keeps the columns aligned over a unit or label column.
std::string ColumnHeads(std::initializer_list<std::string_view> heads) {
  std::string row = "<thead><tr>";
  for (std::string_view head : heads) row += "<th scope=\"col\">" + std::string(head) + "</th>";
  return row + "</tr></thead>\n";
}

// A moment of a stamp in a <time> element, "1998-12-01 00:05:12", whose
// machine-readable time carries its offset from UTC as the JSON document's
// times do; a stamp that names no moment of the calendar is shown as it is,
// without one.
std::string StampHtml(Clock& clock, PackedDateTime stamp) {
  const DateTimeFields f = UnpackDateTime(stamp);
  std::string shown = IsoDateTimeText(f);
  // The result of find is used as an index unchecked, so this depends on IsoDateTimeText putting a
  // "T" between date and time: "1998-12-01T00:05:12" becomes "1998-12-01 00:05:12".
  shown[shown.find('T')] = ' ';
  if (!IsCalendarMoment(f)) return "<span>" + shown + "</span>";
  return "<time datetime=\"" + StampLocalTimeText(clock, stamp) + "\">" + shown + "</time>";
}

// The words end the sentence above the areas table, as in "All areas, by name." A mode without a
// case of its own reads as sorted by name.
std::string_view SortWords(AreasSortMode mode) {
  switch (mode) {
    case AreasSortMode::kSize:
      return "by bytes received";
    case AreasSortMode::kMInSize:
      return "by messages received";
    case AreasSortMode::kMOutSize:
      return "by messages sent on";
    case AreasSortMode::kMInOut:
      return "by messages sent on per message received";
    case AreasSortMode::kName:
    default:
      return "by name";
  }
}

// Leaves the body and main elements open for the sections that follow. The title carries only the
// dates of the period; the header shows both stamps with their times.
void WriteHead(const Totals& totals, Clock& clock, ReportOutput& page) {
  const DateTimeFields first = UnpackDateTime(totals.first_stamp);
  const DateTimeFields last = UnpackDateTime(totals.last_stamp);
  const std::string period = IsoDateText(first.year, first.month, first.day) + " to " +
                             IsoDateText(last.year, last.month, last.day);
  page.Text(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"color-scheme\" content=\"light dark\">\n"
      "<meta name=\"generator\" content=\"Tolvex " +
      std::string(kVersion) + "\">\n<title>Echomail statistics, " + period + "</title>\n<style>\n");
  page.Text(kHtmlPageStyle);
  const CalendarDate date = clock.CurrentDate();
  const ClockTime time = clock.CurrentTime();
  // The time of the run gets the same calendar check as the stamps: if the clock gives no real
  // moment, its text is shown without a time element.
  const DateTimeFields now{date.year, date.month, date.day, time.hour, time.min, time.sec};
  const std::string made = HtmlText(NowText(clock));
  page.Text(
      "</style>\n</head>\n<body>\n<header>\n<h1>Echomail statistics</h1>\n<p>For the period "
      "from " +
      StampHtml(clock, totals.first_stamp) + " to " + StampHtml(clock, totals.last_stamp) +
      ".</p>\n<p>Made by Tolvex " + std::string(kVersion) + " on " +
      (IsCalendarMoment(now)
           ? "<time datetime=\"" + LocalTimeText(clock, date, time) + "\">" + made + "</time>"
           : made) +
      ".</p>\n</header>\n<main>\n");
}

// The whole section is gathered in one string and written by a single call at the end, so the
// `row` lambda can simply append to it.
void WriteOverall(const Totals& e, const ReportRows& rows, ReportOutput& page) {
  std::string html =
      "<section id=\"overall\">\n<h2>Overall</h2>\n<div class=\"side\">\n<table "
      "class=\"overall\">\n" +
      ColumnHeads({"", "count", ""}) + "<tbody>\n";
  const auto row = [&](std::string_view label, std::int64_t value, std::string_view unit) {
    html += "<tr>" + RowHead(label) + CountCell(value) + "<td class=\"unit\">" + std::string(unit) +
            "</td></tr>\n";
  };
  row("tossed", e.tossed, "message(s)");
  row("sent", e.sent, "message(s)");
  // As in the text report: these rows only when they are not 0.
  const struct {
    std::string_view label;
    std::int64_t value;
  } optional_rows[] = {{"dupes", e.dupes},       {"bad", e.bad},         {"personal", e.personal},
                       {"exported", e.exported}, {"netmail", e.netmail}, {"areafix", e.areafix}};
  for (const auto& r : optional_rows) {
    if (r.value != 0) row(r.label, r.value, "message(s)");
  }
  html += "<tr>" + RowHead("toss-time") + "<td>" + TossTimeText(e.toss_time) +
          "</td><td class=\"unit\">second(s)</td></tr>\n</tbody>\n</table>\n";
  // Without speeds the second table is left out and the first stands alone in its row. The
  // averages come ready from the selected rows, the maxima straight from the totals.
  if (rows.has_speeds) {
    html += "<table class=\"speeds\">\n" + ColumnHeads({"toss-speed", "Kb/s", "msgs/sec"}) +
            "<tbody>\n<tr>" + RowHead("average") + "<td>" +
            GroupThousands(WideToText(rows.average_kb_per_sec)) + "</td><td>" +
            GroupThousands(WideToText(rows.average_msgs_per_sec)) + "</td></tr>\n<tr>" +
            RowHead("maximum") + CountCell(e.max_kb_per_sec) + CountCell(e.max_msgs_per_sec) +
            "</tr>\n</tbody>\n</table>\n";
  }
  page.Text(html + "</div>\n</section>\n");
}

// Gives "1 Dec". The empty first entry lets the month from 1 to 12 serve as the index unchanged; a
// month above 12 would read past the array.
std::string DayLabel(const PeriodDay& day) {
  static constexpr const char* kMonths[13] = {"",    "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return IntToText(day.day) + " " + kMonths[day.month];
}

void WriteDays(const std::vector<PeriodDay>& days, ReportOutput& page) {
  page.Text(
      "<section id=\"days\">\n<h2>Day by day</h2>\n<div class=\"side\">\n<figure "
      "class=\"chart\">\n");
  // Serves both charts: the labels are made once, and only the bars are replaced for the second
  // one.
  std::vector<ChartGroup> groups;
  groups.reserve(days.size());
  for (const PeriodDay& day : days) {
    const std::string date = IsoDateText(day.year, day.month, day.day);
    groups.push_back(
        {DayLabel(day),
         {{day.totals.tossed, "in", date + ": " + IntToGroupedText(day.totals.tossed) + " tossed"},
          {day.totals.sent, "out", date + ": " + IntToGroupedText(day.totals.sent) + " sent"}}});
  }
  WriteColumnChart("Messages tossed and sent per day", "day", groups, ChartValues::kCounts, page);
  page.Text(
      "<figcaption><span class=\"key in\">\xE2\x96\xA0</span>tossed<span class=\"key "
      "out\">\xE2\x96\xA0</span>sent: "
      "messages per day</figcaption>\n</figure>\n<figure class=\"chart\">\n");
  // `groups[i]` belongs to `days[i]`, so the two lists must keep the same order and length. One
  // bar a day instead of two makes wider columns in the same slots: with 30 days a slot is 720 /
  // 30 = 24 pixels in both charts, less a gap of 6, which leaves two columns of 9 above and one of
  // 18 here.
  for (std::size_t i = 0; i < days.size(); ++i) {
    const PeriodDay& day = days[i];
    groups[i].bars = {{day.totals.area_bytes_in, "kb",
                       IsoDateText(day.year, day.month, day.day) + ": " +
                           IntToGroupedText(day.totals.area_bytes_in) + " bytes in (" +
                           ShortSizeText(day.totals.area_bytes_in) + ")"}};
  }
  WriteColumnChart("Bytes received in the areas per day", "day-bytes", groups, ChartValues::kSizes,
                   page);
  page.Text(
      "<figcaption><span class=\"key kb\">\xE2\x96\xA0</span>bytes received in the areas per "
      "day</figcaption>\n</figure>\n</div>\n<details>\n<summary>The days as a table</summary>\n"
      "<table class=\"days\">\n" +
      ColumnHeads({"day", "tossed", "sent", "dupes", "bad", "personal", "exported", "netmail",
                   "areafix", "areas in (s)", "areas in (m)", "links in (s)", "links out (s)"}) +
      "<tbody>\n");
  for (const PeriodDay& day : days) {
    const DayTotals& t = day.totals;
    // Thirteen cells in the order of the thirteen heads above; a column added or moved in one
    // place must be changed in the other too.
    page.Text("<tr>" + RowHead(IsoDateText(day.year, day.month, day.day)) + CountCell(t.tossed) +
              CountCell(t.sent) + CountCell(t.dupes) + CountCell(t.bad) + CountCell(t.personal) +
              CountCell(t.exported) + CountCell(t.netmail) + CountCell(t.areafix) +
              SizeCell(t.area_bytes_in) + CountCell(t.area_msgs_in) + SizeCell(t.link_bytes_in) +
              SizeCell(t.link_bytes_out) + "</tr>\n");
  }
  page.Text("</tbody>\n</table>\n</details>\n</section>\n");
}

// Up to kChartRows of `rows`, the largest by `weight` first, equal ones in
// the order of `rows`; none whose weight is 0 or less.
template <typename Record, typename Weight>
std::vector<const Record*> Busiest(const std::vector<const Record*>& rows, Weight weight) {
  // Kept sorted from the largest weight down while the rows are read once, so the full list is
  // never sorted or copied. The pointers are those of `rows`; no record is owned here.
  std::vector<const Record*> top;
  for (const Record* row : rows) {
    const std::int64_t w = weight(*row);
    // Once the list is full, a row that only equals the last one is passed over, which leaves the
    // earlier of the two in place. The size test comes first, so back() is not called on an empty
    // list.
    if (w <= 0 || (top.size() == kChartRows && w <= weight(*top.back()))) continue;
    // Moves up only past strictly smaller weights, so equal ones keep their order: weights 5, 9,
    // 5, 7 end as 9, 7, 5, 5 with the first 5 still ahead of the second.
    auto at = top.end();
    while (at != top.begin() && weight(**(at - 1)) < w) --at;
    top.insert(at, row);
    // The insertion may bring the list to one more than kChartRows for a moment; the smallest then
    // drops out.
    if (top.size() > kChartRows) top.pop_back();
  }
  return top;
}

void WriteLinks(const LinkRows& links, ReportOutput& page) {
  page.Text("<section id=\"links\">\n<h2>Links</h2>\n");
  const auto traffic = [](const LinkStat& link) {
    // Added as unsigned numbers because a signed sum beyond 64 bits would be undefined behaviour,
    // while this one wraps.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(link.bytes_in) +
                                     static_cast<std::uint64_t>(link.bytes_out));
  };
  // Every link in address order, or the busiest when there are too many.
  const bool all = links.rows.size() <= kChartRows;
  // Up to 20 links are charted even if they carried nothing. From 21 on Busiest chooses, and it
  // leaves out links without traffic, so the list can be empty although there are links; then the
  // figure is left out and the table remains.
  const std::vector<const LinkStat*> charted = all ? links.rows : Busiest(links.rows, traffic);
  if (!charted.empty()) {
    std::vector<ChartGroup> groups;
    for (const LinkStat* link : charted) {
      const std::string address = AddressText(*link);
      groups.push_back(
          {address,
           {{link->bytes_in, "in", address + ": " + IntToGroupedText(link->bytes_in) + " bytes in"},
            {link->bytes_out, "out",
             address + ": " + IntToGroupedText(link->bytes_out) + " bytes out"}}});
    }
    page.Text("<figure class=\"chart\">\n");
    WriteRowChart(all ? "Bytes in and out per link" : "Bytes in and out of the busiest links",
                  "link", groups, ChartValues::kSizes, page);
    page.Text(
        std::string("<figcaption><span class=\"key in\">\xE2\x96\xA0</span>in<span class=\"key "
                    "out\">\xE2\x96\xA0</span>out: bytes ") +
        (all ? "per link"
             : "of the " + IntToText(static_cast<std::int64_t>(kChartRows)) + " busiest links") +
        "</figcaption>\n</figure>\n");
  }
  page.Text("<table class=\"links\">\n" + ColumnHeads({"link", "in (s)", "out (s)"}) +
            BodyOpen(links.rows.size()));
  std::string row;
  for (const LinkStat* link : links.rows) {
    row = "<tr>" + RowHead(AddressText(*link));
    AppendSizeCell(row, link->bytes_in);
    AppendSizeCell(row, link->bytes_out);
    row += "</tr>\n";
    page.Text(row);
  }
  // The foot is written even when there are no rows and the body was left out, so the table still
  // shows its totals.
  page.Text(BodyClose(links.rows.size()) + "<tfoot><tr>" +
            RowHead("total link(s): " + IntToText(links.count)) + SizeCell(links.bytes_in) +
            SizeCell(links.bytes_out) + "</tr></tfoot>\n</table>\n</section>\n");
}

void WriteAreas(const AreaRows& areas, const Settings& settings, ReportOutput& page) {
  const std::string which = areas.top ? "The first " + IntToText(settings.areas_top) + " areas"
                                      : std::string("All areas");
  page.Text("<section id=\"areas\">\n<h2>Areas</h2>\n<p>" + which + ", " +
            std::string(SortWords(settings.areas_sort)) + ".</p>\n");
  // Chosen from the rows the table lists, not from all areas: when the table is cut to the first
  // few, a busy area outside them is not in the chart.
  const std::vector<const AreaStat*> charted =
      Busiest(areas.rows, [](const AreaStat& area) { return area.bytes_in; });
  if (!charted.empty()) {
    std::vector<ChartGroup> groups;
    for (const AreaStat* area : charted) {
      // Cut before the conversion, while a character is still one byte; cutting the UTF-8 text
      // could split a letter in two. A full label of 46 characters asks for 46 * 7 = 322 pixels,
      // which the row chart limits to 300.
      const std::string label = NameText(std::string_view(area->name).substr(0, kLabelNameWidth));
      groups.push_back({label,
                        {{area->bytes_in, "in",
                          NameText(area->name) + ": " + IntToGroupedText(area->bytes_in) +
                              " bytes in, " + IntToGroupedText(area->msgs_in) + " messages"}}});
    }
    page.Text("<figure class=\"chart\">\n");
    WriteRowChart("The busiest areas by bytes received", "area", groups, ChartValues::kSizes, page);
    // Gives the real number of bars, which is below kChartRows when fewer areas received any
    // bytes.
    page.Text("<figcaption>The busiest " + IntToText(static_cast<std::int64_t>(charted.size())) +
              " of the areas listed, by bytes received</figcaption>\n</figure>\n");
  }
  page.Text("<table class=\"areas\">\n" + ColumnHeads({"area", "in (s)", "in (m)", "out (m)"}) +
            BodyOpen(areas.rows.size()));
  // One string for all rows: assigning the opening literal starts the next row in memory the
  // string already has, which counts when there are many areas.
  std::string row;
  for (const AreaStat* area : areas.rows) {
    row = "<tr><th scope=\"row\">";
    AppendNameHtml(row, area->name);
    row += "</th>";
    AppendSizeCell(row, area->bytes_in);
    AppendCountCell(row, area->msgs_in);
    AppendCountCell(row, area->msgs_out);
    row += "</tr>\n";
    page.Text(row);
  }
  page.Text(BodyClose(areas.rows.size()) + "<tfoot><tr>" +
            RowHead("total area(s): " + IntToText(areas.count)) + SizeCell(areas.bytes_in) +
            CountCell(areas.msgs_in) + CountCell(areas.msgs_out) +
            "</tr></tfoot>\n</table>\n</section>\n");
}

// The body is opened without looking at the number of rows, unlike in the links and areas tables;
// the caller comes here only when `has_bad` is set.
void WriteBad(const BadRows& bad, ReportOutput& page) {
  page.Text("<section id=\"bad\">\n<h2>Bad and dupes</h2>\n<table class=\"bad\">\n" +
            ColumnHeads({"area", "bad (m)", "dupes (m)"}) + "<tbody>\n");
  std::string row;
  for (const AreaStat* area : bad.rows) {
    row = "<tr><th scope=\"row\">";
    AppendNameHtml(row, area->name);
    row += "</th>";
    AppendCountCell(row, area->bad);
    AppendCountCell(row, area->dupes);
    row += "</tr>\n";
    page.Text(row);
  }
  page.Text("</tbody>\n<tfoot><tr>" + RowHead("total") + CountCell(bad.bad) + CountCell(bad.dupes) +
            "</tr></tfoot>\n</table>\n</section>\n");
}

}  // namespace

bool WriteHtmlReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                     Clock& clock, ByteSink& sink) {
  const Totals& totals = stats.totals();
  // The row lists hold pointers to records, not copies, so the statistics must stay alive and
  // unchanged until the last section is written.
  const ReportRows rows = SelectReportRows(stats, settings, masks);
  // The page goes to the sink block by block as it is made.
  ReportOutput page(sink);
  WriteHead(totals, clock, page);
  WriteOverall(totals, rows, page);
  WriteDays(PeriodDays(stats), page);
  if (rows.has_links) WriteLinks(rows.links, page);
  if (rows.has_areas) WriteAreas(rows.areas, settings, page);
  if (rows.has_bad) WriteBad(rows.bad, page);
  // Closes what WriteHead opened, so it is written whichever of the optional sections were left
  // out.
  page.Text("</main>\n</body>\n</html>\n");
  // The one place where the outcome of the writing is reported; the caller must not take the page
  // for complete without it.
  return page.Finish();
}

}  // namespace tolvex
