#include "scan/scanner.h"


#include "filters/masks.h"
#include "scan/heads.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlank(" ");

// Lines come from the line buffer, which leaves readable bytes after each.
static_assert(LineBuffer::kPadding >= kLineFieldsPadding && LineBuffer::kPadding >= 24 + 8);

// Bytes of a fill past the start of a line that the block lines' own readers
// take: the longest line, its line end, and what the reader may load past.
constexpr std::ptrdiff_t kReadOnSlack = kMaxText + 128;

using line_ends::AfterLineEnd;

}  // namespace

Scanner::Scanner(const Settings& settings, const MaskLists& masks, Statistics& stats)
    : masks_(masks),
      period_start_(settings.period_start),
      period_end_(settings.period_end),
      stats_(stats),
      totals_(stats.totals()) {
  // The days' area and link sums pass the masks the report's total rows pass.
  stats_.SetDayMasks(masks_);
}

std::int64_t Scanner::Scan(LineBuffer& buffer) {
  count_ = 0;
  lines_seen_ = 0;
  speed_records_.clear();
  state_ = totals_.first_stamp == 0 ? State::kFirst : State::kMain;
  width_ = 20;
  stop_stamp_ = 0;
  stamps_ = LineStamps(period_start_, period_end_);
  // Before the first line counted, most lines of a log read for its last
  // days lie before the period.
  stamps_.PassOverHoursBefore(state_ == State::kFirst);
  buffer_ = &buffer;
  end_ = ReadLines(buffer, *this);
  if (end_ == LinesEnd::kStopped) stop_offset_ = buffer.SourceOffsetOf(stop_line_);
  if (end_ != LinesEnd::kStopped) {
    // At the end of the text a block or a summary takes the empty line,
    // counted, for each line it still waits for.
    while (state_ != State::kMain && state_ != State::kFirst) {
      ++count_;
      InBlock({}, 0);
    }
  }
  // The last line of the period is the last one counted in the main state
  // (a block's lines go with their head).
  if (count_ > 0) totals_.last_stamp = stamps_.Kept();
  return count_;
}

bool Scanner::FirstLine(const char* line, std::size_t size) {
  const PackedDateTime stamp = stamps_.stamp();
  if (stamp <= period_start_) return false;
  if (stamp > period_end_) return Stop(line, stamp);
  // A stamp of 0 stands for none yet, as in the statistics.
  totals_.first_stamp = stamp;
  if (stamp != 0) {
    state_ = State::kMain;
    stamps_.PassOverHoursBefore(false);
  }
  return MainLine(line, size);
}

bool Scanner::Stop(const char* line, PackedDateTime stamp) {
  stop_stamp_ = stamp;
  stop_line_ = line;
  return true;
}

void Scanner::Head(const char* line, std::size_t size, std::size_t width) {
  width_ = width;
  Dispatch(std::string_view(line + width_, size - width_), stamps_.date(), Test::kArea);
}

void Scanner::InBlock(std::string_view line, PackedDate date) {
  switch (state_) {
    case State::kAreas:
      // Its continuations went to AreaLines.
      return Dispatch(line, date, Test::kLink);
    case State::kLinks:
      // Its continuations went to LinkLines.
      return Dispatch(line, date, Test::kSummary);
    case State::kSummarySecond:
      SummarySecond(line);
      state_ = State::kSummaryThird;
      return;
    case State::kSummaryThird:
      SummaryThird(line);
      return Dispatch(line, date, Test::kExport);
    case State::kMain:
    case State::kFirst:
      return;
  }
}

void Scanner::Dispatch(std::string_view line, PackedDate date, Test from) {
  // Each test sees the line that the tests before it left in hand.
  if (from <= Test::kArea && line.starts_with(kAreaHead)) {
    state_ = State::kAreas;
    return;
  }
  if (from <= Test::kLink && line.starts_with(kLinkHead)) {
    state_ = State::kLinks;
    return;
  }
  if (from <= Test::kSummary && line.starts_with(kSummaryHead)) {
    // The summary counts on the day of its head line.
    summary_tossed_ = TextToInt(NthWord(5, line, kBlank));
    summary_date_ = date;
    state_ = State::kSummarySecond;
    return;
  }
  if (line.starts_with(kExportHead)) ExportLine(line, date);
  if (totals_.first_stamp != 0) {
    state_ = State::kMain;
  } else {
    state_ = State::kFirst;
    stamps_.PassOverHoursBefore(true);
  }
}

bool Scanner::AreaLines(const char* line, std::size_t size, PackedDate date) {
  const AreaLineFields f = ReadAreaLine(std::string_view(line + width_, size - width_));
  stats_.AddAreaLine(f.name, {f.values[0], f.values[1], f.values[2], f.values[3], f.values[4]},
                     date);
  // Held apart from the records the loop writes, which might otherwise be
  // taken to overlap it.
  const NameHasher hasher = stats_.area_hasher();
  const auto add = [&](std::string_view name, std::int32_t in, std::int32_t out, std::int32_t dupes,
                       std::int32_t bad, std::int32_t bytes) {
    const NameHead head = NameHead::OfPadded(name);
    stats_.AddAreaLine(head, hasher.Hash(head), {in, out, dupes, bad, bytes}, date);
  };
  return ReadOn(line + size, size, [&](const char* next, const char* limit) {
    return ReadUsualAreaLine(next, limit, add);
  });
}

bool Scanner::LinkLines(const char* line, std::size_t size, PackedDate date) {
  const LinkLineFields f = ReadLinkLine(std::string_view(line + width_, size - width_));
  stats_.AddLinkLine(f.address, f.bytes_in, f.bytes_out, date);
  const auto add = [&](const LinkAddress& address, std::int32_t in, std::int32_t out) {
    stats_.AddLinkLine(address, in, out, date);
  };
  return ReadOn(line + size, size, [&](const char* next, const char* limit) {
    return ReadUsualLinkLine(next, limit, add);
  });
}

template <typename ReadUsual>
bool Scanner::ReadOn(const char* end, std::size_t size, ReadUsual&& read_usual) {
  // The lines after it are read here as long as each is a line of the
  // usual shape with the same prefix, ending well before the bytes of the
  // fill do (which the walk knows best: the last line, a CR at the end):
  // its line end found by its reader, not by the walk.
  const char* const buffer_end = buffer_->end();
  const auto room = [&](const char* p) { return buffer_end - p >= kReadOnSlack; };
  if (size >= kMaxText || !room(end) || stamps_.width() != width_) return false;
  const char* next = AfterLineEnd(end);
  const char* const first = next;
  // What the loop reads again and again, held apart from the records it
  // writes.
  const LineStamps::BlockPrefix prefix = stamps_.BlockPrefixOf(end - size);
  std::int64_t lines = 0;
  while (room(next) && prefix.Begins(next)) {
    const char* const line_end = read_usual(next + width_, next + kMaxText);
    if (line_end == nullptr) break;
    ++lines;
    next = AfterLineEnd(line_end);
  }
  lines_seen_ += lines;
  count_ += lines;
  if (next == first) return false;
  resume_ = next;
  return true;
}

void Scanner::SummarySecond(std::string_view line) {
  const SummaryCounts c = ReadSummaryCounts(line);
  // The period's totals and the day's have these sums alike.
  const auto add = [&](auto& sums) {
    AddTo(sums.tossed, summary_tossed_);
    AddTo(sums.personal, c.values[0]);
    AddTo(sums.dupes, c.values[1]);
    AddTo(sums.bad, c.values[2]);
    AddTo(sums.sent, c.values[3]);
    AddTo(sums.netmail, c.values[4]);
    AddTo(sums.areafix, c.values[5]);
  };
  add(totals_);
  add(stats_.days().At(summary_date_));
}

void Scanner::SummaryThird(std::string_view line) {
  const TossTime t = ReadTossTime(line);
  AddTo(totals_.toss_time, std::int64_t{t.seconds} * 100 + t.hundredths);
  AddTo(totals_.tossed_kb, t.kb);
  if (t.kb_per_sec > totals_.max_kb_per_sec) {
    totals_.max_kb_per_sec = t.kb_per_sec;
    // The message speed counts only from the summary with the top Kb speed.
    if (t.msgs_per_sec > totals_.max_msgs_per_sec) totals_.max_msgs_per_sec = t.msgs_per_sec;
    speed_records_.push_back({t.kb_per_sec, t.msgs_per_sec});
  }
}

void Scanner::ExportLine(std::string_view line, PackedDate date) {
  const std::string_view rest = line.substr(kExportHead.size());
  const std::size_t point = rest.rfind('.');
  // A view into the line even when empty, as FindArea wants it.
  const std::string_view name = rest.substr(0, point == std::string_view::npos ? 0 : point);
  bool passes = true;
  if (!masks_.exclude_areas.empty()) {
    // Mostly an area of the table, which knows what it passes (the day
    // masks are these masks); the few others are matched each time.
    const AreaStat* const area = stats_.FindArea(name);
    passes = area != nullptr ? area->passes_masks : AreaPasses(masks_, name);
  }
  if (passes) {
    AddTo(totals_.exported, 1);
    AddTo(stats_.days().At(date).exported, 1);
  }
}

}  // namespace tolvex
