/*
 * Gives two renderings of what scanning one log text yields, one by the plain line-by-line
 * Reference class and one by the program's Scanner, so that a test can compare them as strings.
 * Reference takes dated lines one at a time, recognises block heads and passes the lines that
 * follow to the area, link, summary or export step, which add into the caller's Statistics. Both
 * paths start from fresh statistics and end in the same Outcome text, so a difference comes from
 * the scan and not from the formatting.
 */
#include "testing/reference_scan.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "filters/masks.h"
#include "input/log_reader.h"
#include "scan/scanner.h"
#include "testing/memory_file_system.h"
#include "testing/references.h"
#include "text/text.h"

namespace tolvex::testing {
namespace {

constexpr std::string_view kAreaHead = "E-STAT: ";
constexpr std::string_view kLinkHead = "L-STAT: ";
constexpr std::string_view kSummaryHead = "M-STAT: ";
constexpr std::string_view kExportHead = "Vostak: Exporting ";

// A line with its own stamp, cut by the width of the line that began what
// it belongs to.
struct Line {
  std::string_view text;
  PackedDateTime stamp = 0;
};

// A text shorter than the head simply compares unequal, since substr stops at the end of the text.
bool Begins(const Line& line, std::string_view head) {
  return line.text.substr(0, head.size()) == head;
}
bool Continues(const Line& line) { return !line.text.empty() && line.text[0] == ' '; }
std::int32_t Word(int n, std::string_view text, std::string_view delims) {
  return TextToInt(NthWord(n, text, CharSet(delims)));
}

// Holds views of the text and references to the other arguments, so all of them must outlive it.
// Scan works once per object, as next_ and result_ are not reset.
class Reference {
 public:
  Reference(std::string_view text, const Settings& settings, const MaskLists& masks,
            Statistics& stats)
      : lines_(ReferenceLines(text)), settings_(settings), masks_(masks), stats_(stats) {}

  ReferenceScanResult Scan() {
    Totals& totals = stats_.totals();
    while (const std::optional<std::pair<std::string_view, LineStamp>> dated = NextDated()) {
      const auto& [text, stamp] = *dated;
      line_stamp_ = stamp.stamp;
      // The period excludes its start and includes its end. When a block's head is skipped here,
      // the block is not followed: its lines come through this loop one by one and match no head,
      // because they begin with a blank.
      if (stamp.stamp <= settings_.period_start) continue;
      if (stamp.stamp > settings_.period_end) {
        result_.stopped = true;
        break;
      }
      ++result_.lines;
      // 0 stands for "not set yet", so only the first line inside the period is stored.
      if (totals.first_stamp == 0) totals.first_stamp = stamp.stamp;
      // Further cuts the following lines by this width too. After an 18 wide head, a line with a
      // 20 wide prefix keeps the last digit of its seconds in front, so it does not begin with a
      // blank and ends the block.
      width_ = stamp.width;
      // Each test sees the line the tests before it left in hand.
      Line hand{Cut(text), stamp.stamp};
      // The order of the four tests matters: a link head that ends an area block is still taken up
      // below, while an area head that ends a link block is not tested again.
      if (Begins(hand, kAreaHead)) {
        for (hand = Further(); Continues(hand); hand = Further()) AreaLine(hand);
      }
      if (Begins(hand, kLinkHead)) {
        for (hand = Further(); Continues(hand); hand = Further()) LinkLine(hand);
      }
      if (Begins(hand, kSummaryHead)) hand = Summary(hand);
      if (Begins(hand, kExportHead)) ExportLine(hand);
      // The stamp of the line this round began with; lines read by Further do not move it, nor are
      // they checked against the period.
      totals.last_stamp = line_stamp_;
    }
    // next_ has already passed the line that caused a stop, so that line is included, as are
    // undated ones.
    result_.seen = static_cast<std::int64_t>(next_);
    return result_;
  }

 private:
  // The next dated line; empty and undated lines are passed over.
  std::optional<std::pair<std::string_view, LineStamp>> NextDated() {
    while (next_ < lines_.size()) {
      const std::string_view text = lines_[next_++];
      const LineStamp stamp = ReferenceStamp(text);
      if (stamp.width != 0) return std::make_pair(text, stamp);
    }
    return std::nullopt;
  }
  std::string_view Cut(std::string_view text) const {
    return text.size() > width_ ? text.substr(width_) : std::string_view();
  }
  // The next dated line of a block or summary, counted; at the end of the
  // text an empty line, counted too.
  Line Further() {
    // Counted before the search, so running out of text still adds one. The empty Line returned
    // then fails Continues, which ends a block.
    ++result_.lines;
    const auto dated = NextDated();
    return dated ? Line{Cut(dated->first), dated->second.stamp} : Line{};
  }

  void AreaLine(const Line& line) {
    const AreaLineFields f = ReferenceAreaLine(line.text);
    AreaStat& area = stats_.FindOrAddArea(f.name);
    AddTo(area.msgs_in, f.values[0]);
    AddTo(area.msgs_out, f.values[1]);
    AddTo(area.dupes, f.values[2]);
    AddTo(area.bad, f.values[3]);
    AddTo(area.bytes_in, f.values[4]);
    // The area's own counters take every line; only the day totals depend on the masks.
    if (!area.passes_masks) return;
    // The day is that of this line and not of the block's head, so a block that runs over midnight
    // is split between two days.
    DayTotals& day = stats_.days().At(DateOf(line.stamp));
    AddTo(day.area_msgs_in, f.values[0]);
    AddTo(day.area_bytes_in, f.values[4]);
  }

  void LinkLine(const Line& line) {
    std::int32_t parts[4] = {0, 0, 0, 0};
    const std::string_view address = NthWord(1, line.text, CharSet(" ,"));
    // An address 1:2/3.4 gives the parts 1, 2, 3 and 4.
    for (int i = 0; i < 4; ++i) parts[i] = Word(i + 1, address, "./:");
    LinkStat& link = stats_.FindOrAddLink({parts[0], parts[1], parts[2], parts[3]});
    // The slash is a delimiter here, so an address such as 1:2/3.4 takes up words 1 and 2 of the
    // line.
    const std::int32_t in = Word(7, line.text, " ,/");
    const std::int32_t out = Word(8, line.text, " ,/");
    AddTo(link.bytes_in, in);
    AddTo(link.bytes_out, out);
    if (!link.passes_masks) return;
    DayTotals& day = stats_.days().At(DateOf(line.stamp));
    AddTo(day.link_bytes_in, in);
    AddTo(day.link_bytes_out, out);
  }

  Line Summary(const Line& head) {
    const std::int32_t tossed = Word(5, head.text, " ");
    // The second and third lines are taken whatever they begin with; there is no Continues test in
    // a summary.
    const Line second = Further();
    // Generic so that one list of fields serves both Totals and DayTotals, which share these
    // names.
    const auto add = [&](auto& sums) {
      AddTo(sums.tossed, tossed);
      AddTo(sums.personal, Word(1, second.text, " "));
      AddTo(sums.dupes, Word(3, second.text, " "));
      AddTo(sums.bad, Word(5, second.text, " "));
      AddTo(sums.sent, Word(7, second.text, " "));
      AddTo(sums.netmail, Word(9, second.text, " "));
      AddTo(sums.areafix, Word(11, second.text, " "));
    };
    Totals& totals = stats_.totals();
    add(totals);
    // All the sums go to the day of the summary's first line, even if the later lines fall on the
    // next one.
    add(stats_.days().At(DateOf(head.stamp)));
    const Line third = Further();
    const std::string_view t = third.text;
    const std::int32_t hundredths = TextToInt(NthWord(4, t, CharSet(" .s")).substr(0, 2));
    // In hundredths of a second: words 12 and 34 give 12 * 100 + 34 = 1234. The product is formed
    // in 64 bits, as a large number of seconds would overflow 32.
    AddTo(totals.toss_time, std::int64_t{Word(3, t, " .")} * 100 + hundredths);
    AddTo(totals.tossed_kb, Word(5, t, " K"));
    const std::int32_t kb_per_sec = Word(7, t, " K");
    // After a summary with 50 Kb and 9 messages per second, one with 40 Kb and 20 messages changes
    // neither maximum. An equal Kb speed changes nothing either.
    if (kb_per_sec > totals.max_kb_per_sec) {
      totals.max_kb_per_sec = kb_per_sec;
      // The message speed counts only from the summary with the top Kb speed.
      totals.max_msgs_per_sec = std::max(totals.max_msgs_per_sec, Word(7, t, " M"));
    }
    // The caller goes on with the third line, so the export test sees it instead of the summary's
    // head.
    return third;
  }

  void ExportLine(const Line& line) {
    const std::string_view rest = line.text.substr(kExportHead.size());
    // Only the last point cuts: "A.B.7" gives the name "A.B". Without a point the name is empty.
    const std::size_t point = rest.rfind('.');
    const std::string_view name = point == std::string_view::npos ? "" : rest.substr(0, point);
    // With no exclude masks every export line counts, whatever its name.
    if (!masks_.exclude_areas.empty() && !AreaPasses(masks_, name)) return;
    AddTo(stats_.totals().exported, 1);
    AddTo(stats_.days().At(DateOf(line.stamp)).exported, 1);
  }

  // Views into the caller's text, each cut to the 255 bytes ReferenceLines allows by default.
  const std::vector<std::string_view> lines_;
  const Settings& settings_;
  const MaskLists& masks_;
  Statistics& stats_;
  // Index of the next unread line, and so also the number of lines read.
  std::size_t next_ = 0;
  std::size_t width_ = 20;         // Of the line that began the block.
  PackedDateTime line_stamp_ = 0;  // Of the last line read outside a block.
  ReferenceScanResult result_;
};

}  // namespace

ReferenceScanResult ReferenceScan(std::string_view text, const Settings& settings,
                                  const MaskLists& masks, Statistics& stats) {
  // Done before any line is read, since AreaLine and LinkLine consult the passes_masks of the
  // records they add.
  stats.SetDayMasks(masks);
  return Reference(text, settings, masks, stats).Scan();
}

std::string StatisticsDump(const Statistics& stats) {
  const Totals& t = stats.totals();
  std::string text;
  // The values carry no labels, so a counter missing from this list can differ between the two
  // scans without a test noticing.
  for (const std::int64_t v : {t.tossed, t.sent, t.dupes, t.bad, t.personal, t.exported, t.netmail,
                               t.areafix, t.tossed_kb, t.toss_time}) {
    text += IntToText(v) + " ";
  }
  text += IntToText(t.max_msgs_per_sec) + " " + IntToText(t.max_kb_per_sec) + " " +
          IntToText(t.first_stamp) + " " + IntToText(t.last_stamp) + "\n";
  // Written in the order ForEach gives, so a difference in table order shows up as well as one in
  // the counters.
  stats.areas().ForEach([&text](const AreaStat& a) {
    text += "area [" + a.name + "] " + IntToText(a.msgs_in) + " " + IntToText(a.msgs_out) + " " +
            IntToText(a.dupes) + " " + IntToText(a.bad) + " " + IntToText(a.bytes_in) + "\n";
  });
  stats.links().ForEach([&text](const LinkStat& l) {
    text += "link " + IntToText(l.zone) + ":" + IntToText(l.net) + "/" + IntToText(l.node) + "." +
            IntToText(l.point) + " " + IntToText(l.bytes_in) + " " + IntToText(l.bytes_out) + "\n";
  });
  for (const DaySeries::Day& day : stats.days().days()) {
    const DayTotals& d = day.totals;
    // A day made but left at 0 is no day of the report's.
    if (d == DayTotals()) continue;
    text += "day " + IntToText(day.date);
    for (const std::int64_t v :
         {d.tossed, d.sent, d.dupes, d.bad, d.personal, d.exported, d.netmail, d.areafix,
          d.area_bytes_in, d.area_msgs_in, d.link_bytes_in, d.link_bytes_out}) {
      text += " " + IntToText(v);
    }
    text += "\n";
  }
  return text;
}

namespace {

std::string Outcome(const Statistics& stats, std::int64_t lines, std::int64_t seen,
                    bool stopped) {
  return "lines " + IntToText(lines) + " seen " + IntToText(seen) +
         (stopped ? " stopped\n" : "\n") + StatisticsDump(stats);
}

}  // namespace

std::string ReferenceOutcome(std::string_view log, const Settings& settings,
                             const MaskLists& masks) {
  Statistics stats(settings.areas_sort);
  const ReferenceScanResult result = ReferenceScan(log, settings, masks, stats);
  return Outcome(stats, result.lines, result.seen, result.stopped);
}

std::string ScanOutcome(std::string_view log, const Settings& settings, const MaskLists& masks,
                        std::size_t buffer_bytes) {
  // Declared before the file and the buffer that use it, so it is destroyed after them.
  MemoryFileSystem files;
  files.Write("/tosser.log", std::string(log));
  const std::unique_ptr<ReadFile> file = files.OpenForReading("/tosser.log");
  // The bytes as text, as the reference reads them, whatever their first
  // bytes: a log that begins like a compressed stream is the reader's
  // business, not the scan's.
  LineBuffer buffer(*file, buffer_bytes != 0 ? buffer_bytes : LineBuffer::kDefaultCapacity);
  Statistics stats(settings.areas_sort);
  Scanner scanner(settings, masks, stats);
  // Kept in a variable so that the scan has finished before LinesSeen and Stopped are asked; the
  // order in which call arguments are evaluated is not fixed.
  const std::int64_t lines = scanner.Scan(buffer);
  return Outcome(stats, lines, scanner.LinesSeen(), scanner.Stopped());
}

}  // namespace tolvex::testing
