#ifndef TOLVEX_SCAN_SCANNER_H_
#define TOLVEX_SCAN_SCANNER_H_

// Scanner: one pass over the tosser log, adding up the statistics lines of
// the period into the statistics. The line buffer hands it each line where
// it stands; it knows nothing of files or of the report.
//
// Each line is dated by its date prefix: a prefix of the line before's
// date and hour (compared as words) has only its minutes and seconds
// checked, and only a new one is read digit by digit; in an hour that lies
// wholly in the period no line's stamp is made at all. Undated and empty
// lines are passed over wherever they stand. A dated line is then what the
// state says it is:
//   main     a line of the period is counted; the few bytes after its
//            prefix say whether it heads an area block, a link block or a
//            summary, or tells of an export; the first line after the
//            period stops the scan;
//   areas,   each line that begins with a blank after the prefix width of
//   links    the head is one of the block's; the first that does not ends
//            the block and is tested for the heads after the block's own;
//   summary  the two lines after the head are its second and third, and
//            the third is tested for an export.
// Inside a block or a summary every line is counted, whatever its stamp.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/calendar.h"
#include "base/settings.h"
#include "input/line_buffer.h"
#include "scan/line_fields.h"
#include "scan/stamp.h"
#include "stats/statistics.h"

namespace tolvex {

class Scanner {
 public:
  /// Counts the lines stamped after settings.period_start, up to the first
  /// line after settings.period_end; the masks decide which exports count.
  Scanner(const Settings& settings, const MaskLists& masks, Statistics& stats);
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  /// Reads the text of `buffer` once from its start (a buffer not filled
  /// yet) and gives the number of lines counted. A scanner may scan one text
  /// after another, each added into the statistics as if alone.
  std::int64_t Scan(LineBuffer& buffer);

  /// Whether the scan ended at the first line after the period.
  bool Stopped() const { return end_ == LinesEnd::kStopped; }
  /// Every line the scan was handed, empty and undated ones too: of a scan
  /// that stopped, the number (from 1) in the text of the line it stopped
  /// at.
  std::int64_t LinesSeen() const { return lines_seen_; }
  /// Of a scan that stopped: the stamp of the line it stopped at, and where
  /// that line begins in the source's bytes. A line dated after the run's
  /// clock there is worth a word to whoever reads the run.
  PackedDateTime StopStamp() const { return stop_stamp_; }
  std::uint64_t StopOffset() const { return stop_offset_; }
  /// Whether the text ended at 0x1A, before its bytes did.
  bool EndedAtMark() const { return end_ == LinesEnd::kMark; }

  /// A summary whose Kb speed passed every one before it in the scan.
  struct SpeedRecord {
    std::int32_t kb_per_sec;
    std::int32_t msgs_per_sec;
  };
  /// Those summaries in order: what the top speeds of a scan of text before
  /// this one and this one together would be made of.
  const std::vector<SpeedRecord>& speed_records() const { return speed_records_; }

  /// What the line buffer calls for each line (see line_ends.h): the line
  /// `size` bytes at `line` (kPadding readable after it); true to stop the
  /// scan, or to have the walk go on where Resume() says, after area lines
  /// read on from the last one.
  __attribute__((always_inline)) bool operator()(const char* line, std::size_t size);
  const char* Resume() { return std::exchange(resume_, nullptr); }

 private:
  // kFirst is the main state before the first line counted into the
  // statistics, whose stamp they keep.
  enum class State : std::uint8_t {
    kMain,
    kFirst,
    kAreas,
    kLinks,
    kSummarySecond,
    kSummaryThird
  };
  // The heads a line in hand is tested for, in their order.
  enum class Test : std::uint8_t { kArea, kLink, kSummary, kExport };

  // A line of the period in the main state.
  __attribute__((always_inline)) bool MainLine(const char* line, std::size_t size);
  // A line in the main state before the first line counted.
  bool FirstLine(const char* line, std::size_t size);
  // The first line after the period.
  bool Stop(const char* line, PackedDateTime stamp);
  // A line of the period in the main state whose bytes after its prefix of
  // `width` begin like a head.
  void Head(const char* line, std::size_t size, std::size_t width);
  // A line inside a block or a summary, cut by the head's prefix width, or
  // at the end of the text the empty line; its day is `date`.
  void InBlock(std::string_view line, PackedDate date);
  // Tests the line in hand for the heads from `from` on, and opens what it
  // heads; else the main state again.
  void Dispatch(std::string_view line, PackedDate date, Test from);
  // An area or link line of the block, `size` bytes at `line`, and the
  // lines of the usual shape and the same prefix after it, read on here;
  // true when there were any, with resume_ where the walk goes on.
  bool AreaLines(const char* line, std::size_t size, PackedDate date);
  bool LinkLines(const char* line, std::size_t size, PackedDate date);
  // The lines after the line (`size` bytes) that ends at `end`, each read by
  // read_usual(line, limit) -> its end or null, as long as each is of the
  // usual shape with the head's prefix.
  template <typename ReadUsual>
  bool ReadOn(const char* end, std::size_t size, ReadUsual&& read_usual);
  void SummarySecond(std::string_view line);
  void SummaryThird(std::string_view line);
  void ExportLine(std::string_view line, PackedDate date);

  // First: at the scanner's own address, which the walk holds anyway.
  LineStamps stamps_;
  const MaskLists& masks_;
  const PackedDateTime period_start_;
  const PackedDateTime period_end_;
  Statistics& stats_;
  Totals& totals_;
  std::int64_t count_ = 0;
  std::int64_t lines_seen_ = 0;  // Every line handed in, up to the one in hand.
  const char* stop_line_ = nullptr;
  const LineBuffer* buffer_ = nullptr;  // Of the scan in hand.
  const char* resume_ = nullptr;        // Set by ReadOn.
  std::uint64_t stop_offset_ = 0;
  LinesEnd end_ = LinesEnd::kEnd;
  std::vector<SpeedRecord> speed_records_;
  State state_ = State::kMain;
  std::size_t width_ = 20;         // Of the prefix of the last head line.
  PackedDateTime stop_stamp_ = 0;

  // The summary in hand: its head's messages tossed and day.
  std::int32_t summary_tossed_ = 0;
  PackedDate summary_date_ = 0;
};

__attribute__((always_inline)) inline bool Scanner::operator()(const char* line,
                                                               std::size_t size) {
  ++lines_seen_;
  // Readable: the buffer pads every line. An empty one is undated.
  if (!stamps_.Stamp(line, size)) return false;
  if (state_ != State::kMain) {
    // The stamps pass over the lines of hours wholly before the period.
    if (state_ == State::kFirst) return FirstLine(line, size);
    ++count_;
    const PackedDate date = stamps_.date();
    // The commonest lines of a log after chatter, read on the spot.
    if (size > width_ && line[width_] == ' ') {
      if (state_ == State::kAreas) return AreaLines(line, size, date);
      if (state_ == State::kLinks) return LinkLines(line, size, date);
    }
    InBlock(size > width_ ? std::string_view(line + width_, size - width_) : std::string_view(),
            date);
    return false;
  }
  if (stamps_.hour_span() != LineStamps::HourSpan::kInside) [[unlikely]] {
    const PackedDateTime stamp = stamps_.stamp();
    if (stamp <= period_start_) return false;
    if (stamp > period_end_) return Stop(line, stamp);
  }
  return MainLine(line, size);
}

__attribute__((always_inline)) inline bool Scanner::MainLine(const char* line, std::size_t size) {
  ++count_;
  stamps_.Keep();
  const std::size_t width = stamps_.width();
  // "E-STAT: ", "L-STAT: ", "M-STAT: " or "Vostak: " after the prefix.
  std::uint64_t head;
  std::memcpy(&head, line + width, 8);
  constexpr std::uint64_t kStat = 0x203a544154532d00;    // "?-STAT: "
  constexpr std::uint64_t kVostak = 0x203a6b6174736f56;  // "Vostak: "
  if (size >= width + 8 && ((head & ~std::uint64_t{0xFF}) == kStat || head == kVostak)) {
    Head(line, size, width);
  }
  return false;
}

}  // namespace tolvex

#endif  // TOLVEX_SCAN_SCANNER_H_
