#include "scan/scanner.h"

#include <cstring>

#include "filters/masks.h"
#include "scan/area_line.h"
#include "scan/heads.h"
#include "scan/stamp.h"
#include "stats/area_batch.h"
#include "stats/name_index.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlank(" ");
constexpr CharSet kBlankComma(" ,");
constexpr CharSet kBlankCommaSlash(" ,/");
constexpr CharSet kAddressDelims("./:");
constexpr CharSet kBlankPoint(" .");
constexpr CharSet kBlankPointS(" .s");
constexpr CharSet kBlankK(" K");
constexpr CharSet kBlankM(" M");

// The mark the log reader keeps beside each line: its stamp (low 32 bits),
// whether its prefix is the short one, and whether one of the heads above may
// follow that prefix. Most lines hold no head: the scan passes them by on
// their marks alone, without reading their bytes again.
constexpr std::uint64_t kNarrowPrefix = std::uint64_t{1} << 32;
constexpr std::uint64_t kMayHoldHead = std::uint64_t{1} << 33;
// An empty or undated line, passed by unstamped and uncounted.
constexpr std::uint64_t kEmptyLine = std::uint64_t{1} << 34;
// From this bit on: 1 + the number of the line's area record in the block's
// marker side, or 0 when it has none.
constexpr int kAreaRecordShift = 35;

inline PackedDateTime StampOf(std::uint64_t mark) {
  return static_cast<PackedDateTime>(static_cast<std::uint32_t>(mark));
}

// A line that may be an area line, read by the marker, in whichever thread
// marks its block, so that the scan only adds it up: four words of the
// block's marker side, the name's hash, then the five numbers and the
// length of the name (which starts at the line's second byte) as 32-bit
// halves.
constexpr std::size_t kAreaRecordWords = 4;

inline std::uint64_t Halves(std::int32_t low, std::uint32_t high) {
  return static_cast<std::uint32_t>(low) | static_cast<std::uint64_t>(high) << 32;
}
inline std::int32_t Low(std::uint64_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word));
}
inline std::int32_t High(std::uint64_t word) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32));
}

// The numbers of an area line just read. The reader stored them one by one,
// 32 bits each; they are loaded the same way, each into a register of its
// own. Two of them loaded as one wider word (as a compiler likes to combine
// them) would wait until both stores had reached the cache, where a load of
// one store's own bytes is served from the store at once.
inline AreaCounts CountsOf(const AreaLineFields& fields) {
  std::int32_t in = fields.values[0];
  std::int32_t out = fields.values[1];
  std::int32_t dupes = fields.values[2];
  std::int32_t bad = fields.values[3];
  std::int32_t bytes = fields.values[4];
  asm("" : "+r"(in), "+r"(out), "+r"(dupes), "+r"(bad), "+r"(bytes));
  return {in, out, dupes, bad, bytes};
}

// Reads an area line (cut by its own prefix width) into its record; false
// when its name does not begin at its second byte, as the record has it.
// Out of line: the marker's loop keeps its registers for the usual line.
__attribute__((noinline)) bool ReadAreaRecord(AreaLineReader read_area_line,
                                              const NameHasher& hasher, std::string_view body,
                                              std::uint64_t* record) {
  const AreaLineFields fields = read_area_line(body);
  if (!fields.name.empty() && fields.name.data() != body.data() + 1) return false;
  const AreaCounts counts = CountsOf(fields);
  record[0] = hasher.HashPadded(fields.name);
  record[1] = Halves(counts.msgs_in, static_cast<std::uint32_t>(counts.msgs_out));
  record[2] = Halves(counts.dupes, static_cast<std::uint32_t>(counts.bad));
  record[3] = Halves(counts.bytes_in, static_cast<std::uint32_t>(fields.name.size()));
  return true;
}

// Marks the lines of the log in the thread that reads it, hashing area names
// with its own copy of `hasher`.
LineMarker ScanMarker(AreaLineReader read_area_line, const NameHasher& hasher,
                      PackedDateTime period_start, PackedDateTime period_end) {
  return [stamps = StampCache(), read_area_line, hasher, period_start, period_end](
             const LineSpans& lines, std::uint64_t* marks, MarkerSide side) mutable {
    // The heads' first eight bytes as words; a match here is only a hint,
    // which the scan checks in full.
    const auto word_of = [](std::string_view text) {
      std::uint64_t word;
      std::memcpy(&word, text.data(), 8);
      return word;
    };
    static_assert(kAreaHead.size() >= 8 && kLinkHead.size() >= 8 && kSummaryHead.size() >= 8 &&
                  kExportHead.size() >= 8);
    const std::uint64_t heads[4] = {word_of(kAreaHead), word_of(kLinkHead), word_of(kSummaryHead),
                                    word_of(kExportHead)};
    const std::size_t room = side.size / kAreaRecordWords;
    std::size_t records = 0;
    for (std::size_t i = 0; i < lines.count; ++i) {
      const std::string_view line(lines.base + lines.begins[i], lines.ends[i] - lines.begins[i]);
      if (line.empty()) {
        marks[i] = kEmptyLine;
        continue;
      }
      const LineStamp stamp = stamps.Of(line);
      const std::size_t width = stamp.width;
      if (width == 0) {
        // An undated line is passed over where a fresh line is looked for,
        // as an empty one is: no count, no stamp, never the end.
        marks[i] = kEmptyLine;
        continue;
      }
      std::uint64_t mark = static_cast<std::uint32_t>(stamp.stamp);
      if (width == 18) mark |= kNarrowPrefix;
      if (line.size() >= width + 8) {
        const std::uint64_t word = word_of(line.substr(width));
        if (word == heads[0] || word == heads[1] || word == heads[2] || word == heads[3]) {
          mark |= kMayHoldHead;
        } else if ((word & 0xFF) == ' ' && static_cast<unsigned char>((word >> 8) - '0') > 9 &&
                   stamp.stamp > period_start && stamp.stamp <= period_end && records < room) {
          // A line of the period that begins like an area line: a blank, then
          // no digit (which begins a link line instead).
          if (ReadAreaRecord(read_area_line, hasher, line.substr(width),
                             side.words + records * kAreaRecordWords)) {
            ++records;
            mark |= static_cast<std::uint64_t>(records) << kAreaRecordShift;
          }
        }
      }
      marks[i] = mark;
    }
  };
}

// Export lines repeat the same few areas; their verdicts are remembered, up
// to a bound so that a log of endless distinct names cannot grow memory.
constexpr std::size_t kExportCacheLimit = 16384;

inline bool StartsWith(std::string_view line, std::string_view head) {
  return line.size() >= head.size() && std::memcmp(line.data(), head.data(), head.size()) == 0;
}

inline bool IsContinuation(std::string_view line) { return !line.empty() && line[0] == ' '; }

// Word n (from 1) of `words` as a number; a missing word gives 0.
inline std::int32_t WordValue(const std::string_view* words, int found, int n) {
  return n <= found ? TextToInt(words[n - 1]) : 0;
}

// A run of 1 to 9 decimal digits at `p`, as TextToInt reads it, moving `p`
// past it; false when there is none or a longer one.
inline bool ReadDigits(const char*& p, const char* end, std::int32_t& value) {
  const char* start = p;
  std::int32_t v = 0;
  while (p < end && static_cast<unsigned char>(*p - '0') <= 9) {
    if (p - start == 9) return false;  // A tenth digit: past what this reads.
    v = v * 10 + (*p - '0');
    ++p;
  }
  value = v;
  return p > start;
}

inline bool ReadLiteral(const char*& p, const char* end, std::string_view text) {
  if (static_cast<std::size_t>(end - p) < text.size() ||
      std::memcmp(p, text.data(), text.size()) != 0) {
    return false;
  }
  p += text.size();
  return true;
}

// A word of at least one byte up to a blank, comma or slash, moving `p`
// past it.
inline bool ReadWord(const char*& p, const char* end) {
  const char* start = p;
  while (p < end && *p != ' ' && *p != ',' && *p != '/') ++p;
  return p > start;
}

// The usual link line, " zone:net/node[.point], WORD N/N, bytes IN/OUT" with
// numbers of at most nine digits and any word in the middle (msgs, pkts),
// read in one walk: on it the word rules give exactly these numbers. False
// for any other shape, which is read by words.
bool ReadUsualLinkLine(std::string_view line, LinkAddress& address, std::int32_t& bytes_in,
                       std::int32_t& bytes_out) {
  const char* p = line.data();
  const char* const end = p + line.size();
  std::int32_t msgs = 0;
  address.point = 0;
  if (!ReadLiteral(p, end, " ") || !ReadDigits(p, end, address.zone) || !ReadLiteral(p, end, ":") ||
      !ReadDigits(p, end, address.net) || !ReadLiteral(p, end, "/") ||
      !ReadDigits(p, end, address.node)) {
    return false;
  }
  if (p < end && *p == '.' && (++p, !ReadDigits(p, end, address.point))) return false;
  // The word is mostly "msgs": matched whole first.
  if (!ReadLiteral(p, end, ", msgs ") &&
      !(ReadLiteral(p, end, ", ") && ReadWord(p, end) && ReadLiteral(p, end, " "))) {
    return false;
  }
  return ReadDigits(p, end, msgs) && ReadLiteral(p, end, "/") &&
         ReadDigits(p, end, msgs) && ReadLiteral(p, end, ", bytes ") &&
         ReadDigits(p, end, bytes_in) && ReadLiteral(p, end, "/") &&
         ReadDigits(p, end, bytes_out) && p == end;
}

// What the third line of a summary gives.
struct TossTime {
  std::int32_t seconds = 0;
  std::int32_t hundredths = 0;
  std::int32_t kb = 0;
  std::int32_t kb_per_sec = 0;
  std::int32_t msgs_per_sec = 0;
};

// The usual third line, "toss time: S.F sec KBKb SPEEDKb/s MSGSMsg/s" with
// numbers of at most nine digits, read in one walk: on it the word rules give
// exactly these numbers (the hundredths are the first two digits of F), and
// whatever follows changes no word before it. False for any other shape,
// which is read by words.
bool ReadUsualTossTime(std::string_view line, TossTime& t) {
  const char* p = line.data();
  const char* const end = p + line.size();
  if (!ReadLiteral(p, end, "toss time: ") || !ReadDigits(p, end, t.seconds) ||
      !ReadLiteral(p, end, ".")) {
    return false;
  }
  const char* const fraction = p;
  std::int32_t all_digits;
  if (!ReadDigits(p, end, all_digits)) return false;
  t.hundredths = p - fraction == 1 ? fraction[0] - '0' : (fraction[0] - '0') * 10 + (fraction[1] - '0');
  return ReadLiteral(p, end, " sec ") && ReadDigits(p, end, t.kb) && ReadLiteral(p, end, "Kb ") &&
         ReadDigits(p, end, t.kb_per_sec) && ReadLiteral(p, end, "Kb/s ") &&
         ReadDigits(p, end, t.msgs_per_sec) && ReadLiteral(p, end, "Msg/s");
}

// The third line of any shape, by the word rules: each number is a word of
// the whole line on blanks and one more delimiter.
TossTime TossTimeByWords(std::string_view line) {
  TossTime t;
  t.seconds = TextToInt(NthWord(3, line, kBlankPoint));
  t.hundredths = TextToInt(NthWord(4, line, kBlankPointS).substr(0, 2));
  t.kb = TextToInt(NthWord(5, line, kBlankK));
  t.kb_per_sec = TextToInt(NthWord(7, line, kBlankK));
  t.msgs_per_sec = TextToInt(NthWord(7, line, kBlankM));
  return t;
}

}  // namespace

Scanner::Scanner(const Settings& settings, const MaskLists& masks, Statistics& stats)
    : settings_(settings), masks_(masks), stats_(stats), totals_(stats.totals()) {
  // The days' area and link sums pass the masks the report's total rows pass.
  stats_.SetDayMasks(masks_);
}

template <typename BeforeNextBlock>
std::string_view Scanner::Further(BeforeNextBlock before_next_block) {
  LineReader& reader = *reader_;
  for (;;) {
    if (reader.LinesLeftInBlock() == 0) {
      before_next_block();
      if (reader.AtEnd()) {
        ++count_;
        return {};
      }
    }
    // The mark tells an undated line (or a row of empty ones) from a line
    // of the block without its bytes being read.
    if ((*reader.MarksLeftInBlock() & kEmptyLine) == 0) break;
    reader.PassBy(1);
  }
  ++count_;
  return CutPrefixOf(reader.ReadLine(), width_);
}

std::string_view Scanner::Further() {
  return Further([] {});
}

template <typename Handler>
std::string_view Scanner::Block(Handler handle) {
  std::string_view line = Further();
  while (IsContinuation(line)) {
    (this->*handle)(line);
    line = Further();
  }
  return line;
}

std::int64_t Scanner::Scan(LineReader& reader) {
  reader_ = &reader;
  count_ = 0;
  stopped_ = false;
  speed_records_.clear();
  width_ = 20;
  line_stamp_ = 0;
  reader.SetMarker(ScanMarker(read_area_line_, stats_.area_hasher(), settings_.period_start,
                              settings_.period_end));
  const PackedDateTime period_start = settings_.period_start;
  const PackedDateTime period_end = settings_.period_end;
  while (!reader.AtEnd()) {
    // Most lines are passed by on their marks alone, in one tight loop over
    // the block's marks: empty lines, lines before the period, and lines of
    // the period without a head once the first stamp is known.
    const std::uint64_t* marks = reader.MarksLeftInBlock();
    const std::size_t left = reader.LinesLeftInBlock();
    std::int64_t count = count_;
    PackedDateTime last_stamp = totals_.last_stamp;
    const bool first_known = totals_.first_stamp != 0;
    std::size_t i = 0;
    for (; i < left; ++i) {
      const std::uint64_t mark = marks[i];
      const PackedDateTime stamp = StampOf(mark);
      if ((mark & kEmptyLine) != 0 || stamp <= period_start) continue;
      if ((mark & kMayHoldHead) != 0 || stamp > period_end || !first_known) break;
      ++count;
      last_stamp = stamp;
    }
    count_ = count;
    totals_.last_stamp = last_stamp;
    reader.PassBy(i);
    if (i == left) continue;

    // The line that stopped the loop.
    std::string_view line = reader.ReadLine();
    if (line.empty()) continue;
    const std::uint64_t mark = reader.LineMark();
    const PackedDateTime stamp = StampOf(mark);
    line_stamp_ = stamp;
    if (stamp <= period_start) continue;
    if (stamp > period_end) {
      stopped_ = true;
      break;
    }
    ++count_;
    if (totals_.first_stamp == 0) totals_.first_stamp = stamp;
    width_ = (mark & kNarrowPrefix) != 0 ? 18 : 20;
    if ((mark & kMayHoldHead) == 0) {
      totals_.last_stamp = stamp;
      continue;
    }
    line = CutPrefixOf(line, width_);

    // Each test sees the line that the tests before it left in hand.
    if (StartsWith(line, kAreaHead)) line = AreaBlock();
    if (StartsWith(line, kLinkHead)) line = Block(&Scanner::LinkLine);
    if (StartsWith(line, kSummaryHead)) line = Summary(line);
    if (StartsWith(line, kExportHead)) ExportLine(line);
    totals_.last_stamp = line_stamp_;
  }
  SettleExports();
  links_.Flush();
  reader_ = nullptr;
  return count_;
}

// Lines come from the log reader, which leaves readable bytes after each.
static_assert(LineReader::kPadding >= kAreaLinePadding && LineReader::kPadding >= 64);

std::string_view Scanner::AreaBlock() {
  // A batch of the block's own: its ring stays in registers and the stack.
  AreaBatch areas(stats_);
  const bool narrow = width_ == 18;
  // The lines' messages and bytes in, summed while they stay on one day,
  // wrapping as the counters do.
  std::int32_t day = -1;  // None yet.
  std::uint64_t day_msgs = 0;
  std::uint64_t day_bytes = 0;
  std::string_view line = Further();
  while (IsContinuation(line)) {
    // Read by the marker already, unless the line's own prefix is not as
    // wide as the head's, which decides how the block's lines are cut.
    const std::uint64_t mark = reader_->LineMark();
    const PackedDate date = DateOf(StampOf(mark));  // Each line counts on its own day.
    if (date != day) {
      if (day >= 0) stats_.AddToDay(static_cast<PackedDate>(day), day_msgs, day_bytes);
      areas.SetDay(date);
      day = date;
      day_msgs = day_bytes = 0;
    }
    const std::uint64_t record_number = mark >> kAreaRecordShift;
    if (record_number != 0 && ((mark & kNarrowPrefix) != 0) == narrow) {
      const std::uint64_t* record =
          reader_->MarkerSideWords() + (record_number - 1) * kAreaRecordWords;
      const std::int32_t msgs_in = Low(record[1]);
      const std::int32_t bytes_in = Low(record[3]);
      day_msgs += static_cast<std::uint64_t>(std::int64_t{msgs_in});
      day_bytes += static_cast<std::uint64_t>(std::int64_t{bytes_in});
      areas.AddInPlace(line.substr(1, static_cast<std::uint32_t>(record[3] >> 32)), record[0],
                       {msgs_in, High(record[1]), Low(record[2]), High(record[2]), bytes_in});
    } else {
      const AreaLineFields fields = read_area_line_(line);
      const AreaCounts counts = CountsOf(fields);
      day_msgs += static_cast<std::uint64_t>(std::int64_t{counts.msgs_in});
      day_bytes += static_cast<std::uint64_t>(std::int64_t{counts.bytes_in});
      areas.AddInPlace(fields.name, counts);
    }
    // The names wait where they stand, in the reader's block: added up
    // before the reader moves on to the next block.
    line = Further([&areas] { areas.Flush(); });
  }
  areas.Flush();
  if (day >= 0) stats_.AddToDay(static_cast<PackedDate>(day), day_msgs, day_bytes);
  return line;
}

void Scanner::LinkLine(std::string_view line) {
  LinkAddress usual;
  std::int32_t bytes_in;
  std::int32_t bytes_out;
  const PackedDate date = DateOf(StampOf(reader_->LineMark()));
  if (ReadUsualLinkLine(line, usual, bytes_in, bytes_out)) {
    links_.Add(usual, bytes_in, bytes_out, date);
    return;
  }
  const std::string_view address_text = NthWord(1, line, kBlankComma);
  std::string_view parts[4];
  const int part_count = FirstWords(address_text, kAddressDelims, parts, 4);
  const LinkAddress address{WordValue(parts, part_count, 1), WordValue(parts, part_count, 2),
                            WordValue(parts, part_count, 3), WordValue(parts, part_count, 4)};
  std::string_view words[8];
  const int found = link_words_(line, kBlankCommaSlash, words, 8);
  links_.Add(address, WordValue(words, found, 7), WordValue(words, found, 8), date);
}

std::string_view Scanner::Summary(std::string_view head) {
  // The summary counts on the day of its head line, which the reader holds.
  const PackedDate date = DateOf(StampOf(reader_->LineMark()));
  const std::int32_t tossed = TextToInt(NthWord(5, head, kBlank));

  const std::string_view second = Further();
  std::string_view words[11];
  const int found = FirstWords(second, kBlank, words, 11);
  const std::int32_t personal = WordValue(words, found, 1);
  const std::int32_t dupes = WordValue(words, found, 3);
  const std::int32_t bad = WordValue(words, found, 5);
  const std::int32_t sent = WordValue(words, found, 7);
  const std::int32_t netmail = WordValue(words, found, 9);
  const std::int32_t areafix = WordValue(words, found, 11);
  // The period's totals and the day's have these sums alike.
  const auto add = [&](auto& sums) {
    AddTo(sums.tossed, tossed);
    AddTo(sums.personal, personal);
    AddTo(sums.dupes, dupes);
    AddTo(sums.bad, bad);
    AddTo(sums.sent, sent);
    AddTo(sums.netmail, netmail);
    AddTo(sums.areafix, areafix);
  };
  add(totals_);
  add(stats_.days().At(date));

  const std::string_view third = Further();
  TossTime t;
  if (!ReadUsualTossTime(third, t)) t = TossTimeByWords(third);
  AddTo(totals_.toss_time, std::int64_t{t.seconds} * 100 + t.hundredths);
  AddTo(totals_.tossed_kb, t.kb);
  if (t.kb_per_sec > totals_.max_kb_per_sec) {
    totals_.max_kb_per_sec = t.kb_per_sec;
    // The message speed counts only from the summary with the top Kb speed.
    if (t.msgs_per_sec > totals_.max_msgs_per_sec) totals_.max_msgs_per_sec = t.msgs_per_sec;
    speed_records_.push_back({t.kb_per_sec, t.msgs_per_sec});
  }
  return third;
}

void Scanner::ExportLine(std::string_view line) {
  const std::string_view rest = line.substr(kExportHead.size());
  const std::size_t point = rest.rfind('.');
  const std::string_view name =
      point == std::string_view::npos ? std::string_view() : rest.substr(0, point);
  const PackedDate date = DateOf(StampOf(reader_->LineMark()));
  if (masks_.exclude_areas.empty()) {
    AddTo(totals_.exported, 1);
    AddTo(stats_.days().At(date).exported, 1);
  } else {
    QueueExport(name, date);
  }
}

void Scanner::QueueExport(std::string_view name, PackedDate date) {
  // The name stands in the reader's line, with readable bytes after it; it
  // waits as a copy, the line's block may go first.
  char* copy = export_copies_[exports_.NextPlace()];
  if (!name.empty()) std::memcpy(copy, name.data(), name.size());
  if (exports_.Push({std::string_view(copy, name.size()), export_index_.HashPadded(name), date})) {
    SettleOldestExport();
  }
}

void Scanner::SettleOldestExport() {
  const PendingExport& p = exports_.Oldest();
  bool passes;
  if (const ExportVerdict* known = export_index_.Find(p.name, p.hash)) {
    passes = known->passes;
  } else {
    passes = AreaPasses(masks_, p.name);
    if (export_verdicts_.size() >= kExportCacheLimit) {
      export_index_.Clear();
      export_verdicts_.clear();
    }
    export_verdicts_.push_back({std::string(p.name), passes});
    export_index_.Add(p.hash, &export_verdicts_.back());
  }
  if (passes) {
    AddTo(totals_.exported, 1);
    AddTo(stats_.days().At(p.date).exported, 1);
  }
  exports_.PopOldest();
}

}  // namespace tolvex
