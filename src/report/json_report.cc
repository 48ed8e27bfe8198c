/*
 * Builds the JSON document from the rows SelectReportRows picks, one member after another.
 * WriteJsonReport writes the opening members itself and then calls one helper per section; each
 * helper writes its own key and closes what it opened. They share a single JsonWriter bound to the
 * sink, so the order of calls is the order in the document, and a key has to come directly before
 * its value. A section whose has_ flag is false gets no key at all, while the totals and the days
 * are written for every report.
 */
#include "report/json_report.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/version.h"
#include "report/local_time.h"
#include "report/period_days.h"
#include "report/report_rows.h"
#include "text/date_text.h"
#include "text/json.h"
#include "text/text.h"

namespace tolvex {
namespace {

// The result becomes the "sort" value of the areas, so these words are part of the document's
// format. A mode without a case of its own reads as "name".
std::string_view SortName(AreasSortMode mode) {
  switch (mode) {
    case AreasSortMode::kSize:
      return "size";
    case AreasSortMode::kMInSize:
      return "minsize";
    case AreasSortMode::kMOutSize:
      return "moutsize";
    case AreasSortMode::kMInOut:
      return "min-out";
    case AreasSortMode::kName:
    default:
      return "name";
  }
}

// A bool would pick this overload too and come out as 0 or 1, since it converts to an integer but
// not to a string_view.
void Member(JsonWriter& json, std::string_view key, std::int64_t value) {
  json.Key(key);
  json.Int(value);
}

void Member(JsonWriter& json, std::string_view key, std::string_view utf8) {
  json.Key(key);
  json.String(utf8);
}

// Most names are ASCII, which is UTF-8 as it stands.
void Name(JsonWriter& json, const AreaStat& area) {
  // The cast matters where char is signed: a byte such as 0x80 would be negative there, compare
  // below 0x80 and pass for ASCII.
  const bool ascii = std::all_of(area.name.begin(), area.name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    Member(json, "name", std::string_view(area.name));
  } else {
    Member(json, "name", Cp866ToUtf8(area.name));
  }
}

// The message counts the totals and each day have alike, in their order.
template <typename Counts>
void MessageMembers(JsonWriter& json, const Counts& t) {
  // Both count types need fields of these names; a member added here shows up in the totals and in
  // each day.
  Member(json, "tossed", t.tossed);
  Member(json, "sent", t.sent);
  Member(json, "dupes", t.dupes);
  Member(json, "bad", t.bad);
  Member(json, "personal", t.personal);
  Member(json, "exported", t.exported);
  Member(json, "netmail", t.netmail);
  Member(json, "areafix", t.areafix);
}

void WriteTotals(JsonWriter& json, const Totals& t) {
  json.Key("totals");
  json.BeginObject();
  MessageMembers(json, t);
  Member(json, "tossed_kb", t.tossed_kb);
  // Raw hundredths, where the text report prints seconds: 250 here is 2.5 seconds.
  Member(json, "toss_time_hundredths", t.toss_time);
  json.EndObject();
}

void WriteSpeeds(JsonWriter& json, const Totals& t, const ReportRows& rows) {
  json.Key("speed");
  json.BeginObject();
  json.Key("average_kb_per_sec");
  // The averages are WideInt, so they go out as digits through Number; Member takes 64 bits only.
  json.Number(WideToText(rows.average_kb_per_sec));
  json.Key("average_msgs_per_sec");
  json.Number(WideToText(rows.average_msgs_per_sec));
  Member(json, "maximum_kb_per_sec", t.max_kb_per_sec);
  Member(json, "maximum_msgs_per_sec", t.max_msgs_per_sec);
  json.EndObject();
}

// The flag for this section follows the setting alone, so links that are all masked out give an
// empty array.
void WriteLinks(JsonWriter& json, const LinkRows& links) {
  json.Key("links");
  json.BeginArray();
  for (const LinkStat* link : links.rows) {
    json.BeginObject();
    Member(json, "address", AddressText(*link));
    Member(json, "bytes_in", link->bytes_in);
    Member(json, "bytes_out", link->bytes_out);
    json.EndObject();
  }
  json.EndArray();
}

// In top mode the rows can be fewer than the areas in the total, which takes in each area that
// passes the masks: a top of 10 out of 50 areas, none masked, gives 10 rows and a count of 50.
void WriteAreas(JsonWriter& json, const AreaRows& areas, AreasSortMode sort_mode) {
  json.Key("areas");
  json.BeginObject();
  Member(json, "mode", areas.top ? "top" : "all");
  Member(json, "sort", SortName(sort_mode));
  json.Key("rows");
  json.BeginArray();
  for (const AreaStat* area : areas.rows) {
    json.BeginObject();
    Name(json, *area);
    Member(json, "bytes_in", area->bytes_in);
    Member(json, "msgs_in", area->msgs_in);
    Member(json, "msgs_out", area->msgs_out);
    Member(json, "bad", area->bad);
    Member(json, "dupes", area->dupes);
    json.EndObject();
  }
  json.EndArray();
  json.Key("total");
  json.BeginObject();
  Member(json, "count", areas.count);
  Member(json, "bytes_in", areas.bytes_in);
  Member(json, "msgs_in", areas.msgs_in);
  Member(json, "msgs_out", areas.msgs_out);
  json.EndObject();
  json.EndObject();
}

void WriteBad(JsonWriter& json, const BadRows& bad) {
  json.Key("bad_and_dupes");
  json.BeginObject();
  json.Key("rows");
  json.BeginArray();
  for (const AreaStat* area : bad.rows) {
    json.BeginObject();
    Name(json, *area);
    Member(json, "bad", area->bad);
    Member(json, "dupes", area->dupes);
    json.EndObject();
  }
  json.EndArray();
  json.Key("total");
  json.BeginObject();
  Member(json, "bad", bad.bad);
  Member(json, "dupes", bad.dupes);
  json.EndObject();
  json.EndObject();
}

void WriteDays(JsonWriter& json, const Statistics& stats) {
  json.Key("days");
  json.BeginArray();
  // Days without counts are written with zeros, so the array has no gaps: a period from 10 to 12
  // June gives three entries even if only the 10th has counts.
  for (const PeriodDay& day : PeriodDays(stats)) {
    const DayTotals& t = day.totals;
    json.BeginObject();
    Member(json, "date", IsoDateText(day.year, day.month, day.day));
    MessageMembers(json, t);
    Member(json, "area_bytes_in", t.area_bytes_in);
    Member(json, "area_msgs_in", t.area_msgs_in);
    Member(json, "link_bytes_in", t.link_bytes_in);
    Member(json, "link_bytes_out", t.link_bytes_out);
    json.EndObject();
  }
  json.EndArray();
}

}  // namespace

bool WriteJsonReport(const Statistics& stats, const Settings& settings, const MaskLists& masks,
                     Clock& clock, ByteSink& sink) {
  const Totals& totals = stats.totals();
  // The rows point at records inside stats, which must stay unchanged until the last section is
  // written.
  const ReportRows rows = SelectReportRows(stats, settings, masks);
  // The document goes to the sink block by block as it is made; whole, it
  // would be larger than everything the statistics hold.
  JsonWriter json(sink);
  json.BeginObject();
  Member(json, "tool", "Tolvex");
  Member(json, "version", kVersion);
  const CalendarDate date = clock.CurrentDate();
  const ClockTime time = clock.CurrentTime();
  Member(json, "created", LocalTimeText(clock, date, time));
  Member(json, "first_line", StampLocalTimeText(clock, totals.first_stamp));
  Member(json, "last_line", StampLocalTimeText(clock, totals.last_stamp));
  WriteTotals(json, totals);
  if (rows.has_speeds) WriteSpeeds(json, totals, rows);
  if (rows.has_links) WriteLinks(json, rows.links);
  if (rows.has_areas) WriteAreas(json, rows.areas, settings.areas_sort);
  if (rows.has_bad) WriteBad(json, rows.bad);
  // Last, after the sections: a year of days is the longest part.
  WriteDays(json, stats);
  json.EndObject();
  // The helpers return nothing; a write that failed along the way shows only in this result.
  return json.Finish();
}

}  // namespace tolvex
