// Scan: one pass over the tosser log, adding up the statistics lines of the
// period into the engine's totals, links and areas.

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scan/area_line.h"
#include "scan/stamp.h"
#include "stats/stat_engine.h"
#include "text/short_words.h"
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

constexpr std::string_view kAreaHead = "E-STAT: ";
constexpr std::string_view kLinkHead = "L-STAT: ";
constexpr std::string_view kSummaryHead = "M-STAT: ";
constexpr std::string_view kExportHead = "Vostak: Exporting ";

// The mark the log reader keeps beside each line: its stamp (low 32 bits),
// whether its prefix is the short one, and whether one of the heads above may
// follow that prefix. Most lines hold no head: the scan passes them by on
// their marks alone, without reading their bytes again.
constexpr std::uint64_t kNarrowPrefix = std::uint64_t{1} << 32;
constexpr std::uint64_t kMayHoldHead = std::uint64_t{1} << 33;

// Marks the lines of the log in the thread that reads it.
LineMarker ScanMarker() {
  return [stamps = StampCache()](const LineSpans& lines, std::uint64_t* marks) mutable {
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
    for (std::size_t i = 0; i < lines.count; ++i) {
      const std::string_view line(lines.base + lines.begins[i], lines.ends[i] - lines.begins[i]);
      if (line.empty()) {
        marks[i] = 0;  // Passed by unstamped.
        continue;
      }
      const LineStamp stamp = stamps.Of(line);
      const std::size_t width = PrefixWidth(stamp.year);
      std::uint64_t mark = static_cast<std::uint32_t>(stamp.stamp);
      if (width == 18) mark |= kNarrowPrefix;
      if (line.size() >= width + 8) {
        const std::uint64_t word = word_of(line.substr(width));
        if (word == heads[0] || word == heads[1] || word == heads[2] || word == heads[3]) {
          mark |= kMayHoldHead;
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

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The scan of one log, with the lines it reads and counts.
class Scanner {
 public:
  Scanner(StatEngine& engine, LineReader& reader) : engine_(engine), reader_(reader) {}

  std::int64_t Run();

 private:
  // The next line, counted and cut by the year of the line that began the
  // block; at the end of the log the empty line.
  std::string_view Further() {
    ++count_;
    return CutPrefixOf(reader_.ReadLine(), width_);
  }

  // Hands each line of a block (those that begin with a blank) to `handle`;
  // gives the line that ended the block.
  template <typename Handler>
  std::string_view Block(Handler handle) {
    std::string_view line = Further();
    while (IsContinuation(line)) {
      (this->*handle)(line);
      line = Further();
    }
    return line;
  }
  std::string_view Summary(std::string_view head);
  void ExportLine(std::string_view line);

  // The lines of an "E-STAT: " block. Each line's area is looked up two
  // lines late: its index slot and record are fetched into the cache while
  // the next lines are read, which hides their latency in large tables. The
  // order of look-ups is that of the lines.
  std::string_view AreaBlock();
  void AddArea(const AreaLineFields& fields, std::uint64_t hash);
  void LinkLine(std::string_view line);

  StatEngine& engine_;
  LineReader& reader_;
  std::int64_t count_ = 0;
  std::size_t width_ = 20;  // Of the prefix of the line that began the block.
  std::unordered_map<std::string, bool, NameHash, std::equal_to<>> export_verdicts_;
};

std::int64_t Scanner::Run() {
  const PackedDateTime period_start = engine_.settings.periodStart;
  const PackedDateTime period_end = engine_.settings.periodEnd;
  while (!reader_.AtEnd()) {
    std::string_view line = reader_.ReadLine();
    if (line.empty()) continue;
    const std::uint64_t mark = reader_.LineMark();
    const auto stamp = static_cast<PackedDateTime>(static_cast<std::uint32_t>(mark));
    engine_.lineStamp = stamp;
    if (stamp <= period_start) continue;
    if (stamp > period_end) break;
    ++count_;
    if (engine_.firstStamp == 0) engine_.firstStamp = stamp;
    width_ = (mark & kNarrowPrefix) != 0 ? 18 : 20;
    if ((mark & kMayHoldHead) == 0) {
      engine_.lastStamp = stamp;
      continue;
    }
    line = CutPrefixOf(line, width_);

    // Each test sees the line that the tests before it left in hand.
    if (StartsWith(line, kAreaHead)) line = AreaBlock();
    if (StartsWith(line, kLinkHead)) line = Block(&Scanner::LinkLine);
    if (StartsWith(line, kSummaryHead)) line = Summary(line);
    if (StartsWith(line, kExportHead)) ExportLine(line);
    engine_.lastStamp = engine_.lineStamp;
  }
  return count_;
}

// Lines come from the log reader, which leaves readable bytes after each.
static_assert(LineReader::kPadding >= kAreaLinePadding && LineReader::kPadding >= 64);

std::string_view Scanner::AreaBlock() {
  // An area line read, its name kept in a copy (the line's own bytes may be
  // gone once later lines are read).
  struct Pending {
    AreaLineFields fields;
    std::uint64_t hash;
    char name[kMaxText];
  };
  // Lines in flight: the newest has its index slot on the way into the
  // cache, the one before its record, the oldest is added up.
  constexpr int kDepth = 3;
  Pending pending[kDepth];
  int oldest = 0;
  int waiting = 0;
  std::string_view line = Further();
  for (;;) {
    const bool area_line = IsContinuation(line);
    if (area_line) {
      Pending& next = pending[(oldest + waiting) % kDepth];
      next.fields = ReadPaddedAreaLine(line);
      const std::string_view name = next.fields.name;
      next.hash = StatEngine::AreaHash(name);
      engine_.PrefetchAreaSlot(next.hash);
      if (!name.empty()) std::memcpy(next.name, name.data(), name.size());
      next.fields.name = std::string_view(next.name, name.size());
      ++waiting;
      if (waiting >= 2) engine_.PrefetchAreaRecord(pending[(oldest + waiting - 2) % kDepth].hash);
    }
    // Add up the oldest once the pipeline is full, and all at the block's end.
    while (waiting == kDepth || (!area_line && waiting > 0)) {
      AddArea(pending[oldest].fields, pending[oldest].hash);
      oldest = (oldest + 1) % kDepth;
      --waiting;
    }
    if (!area_line) return line;
    line = Further();
  }
}

void Scanner::AddArea(const AreaLineFields& fields, std::uint64_t hash) {
  AreaStat& area = engine_.FindOrAddArea(fields.name, hash);
  AddTo(area.msgsIn, fields.values[0]);
  AddTo(area.msgsOut, fields.values[1]);
  AddTo(area.dupes, fields.values[2]);
  AddTo(area.bad, fields.values[3]);
  AddTo(area.bytesIn, fields.values[4]);
}

void Scanner::LinkLine(std::string_view line) {
  const std::string_view address_text = NthWord(1, line, kBlankComma);
  std::string_view parts[4];
  const int part_count = FirstWords(address_text, kAddressDelims, parts, 4);
  const LinkAddress address{WordValue(parts, part_count, 1), WordValue(parts, part_count, 2),
                            WordValue(parts, part_count, 3), WordValue(parts, part_count, 4)};
  std::string_view words[8];
  const int found = FirstPaddedShortWords<' ', ',', '/'>(line, kBlankCommaSlash, words, 8);
  LinkStat& link = engine_.FindOrAddLink(address);
  AddTo(link.bytesIn, WordValue(words, found, 7));
  AddTo(link.bytesOut, WordValue(words, found, 8));
}

std::string_view Scanner::Summary(std::string_view head) {
  AddTo(engine_.tossed, TextToInt(NthWord(5, head, kBlank)));

  const std::string_view second = Further();
  std::string_view words[11];
  const int found = FirstWords(second, kBlank, words, 11);
  AddTo(engine_.personal, WordValue(words, found, 1));
  AddTo(engine_.dupes, WordValue(words, found, 3));
  AddTo(engine_.bad, WordValue(words, found, 5));
  AddTo(engine_.sent, WordValue(words, found, 7));
  AddTo(engine_.netmail, WordValue(words, found, 9));
  AddTo(engine_.areafix, WordValue(words, found, 11));

  const std::string_view third = Further();
  const std::int32_t seconds = TextToInt(NthWord(3, third, kBlankPoint));
  const std::int32_t hundredths = TextToInt(NthWord(4, third, kBlankPointS).substr(0, 2));
  AddTo(engine_.tossTime, std::int64_t{seconds} * 100 + hundredths);
  AddTo(engine_.tossedKb, TextToInt(NthWord(5, third, kBlankK)));
  const std::int32_t kb_per_sec = TextToInt(NthWord(7, third, kBlankK));
  if (kb_per_sec > engine_.maxKbPerSec) {
    engine_.maxKbPerSec = kb_per_sec;
    // The message speed counts only from the summary with the top Kb speed.
    const std::int32_t msgs_per_sec = TextToInt(NthWord(7, third, kBlankM));
    if (msgs_per_sec > engine_.maxMsgsPerSec) engine_.maxMsgsPerSec = msgs_per_sec;
  }
  return third;
}

void Scanner::ExportLine(std::string_view line) {
  const std::string_view rest = line.substr(kExportHead.size());
  const std::size_t point = rest.rfind('.');
  const std::string_view name =
      point == std::string_view::npos ? std::string_view() : rest.substr(0, point);
  bool passes;
  if (engine_.excludeAreas.empty()) {
    passes = true;
  } else if (auto it = export_verdicts_.find(name); it != export_verdicts_.end()) {
    passes = it->second;
  } else {
    passes = engine_.AreaPasses(name);
    if (export_verdicts_.size() >= kExportCacheLimit) export_verdicts_.clear();
    export_verdicts_.emplace(std::string(name), passes);
  }
  if (passes) AddTo(engine_.exported, 1);
}

}  // namespace

void StatEngine::Scan() {
  out("scanning `" + settings.source + "'...\r\n");
  maxMsgsPerSec = 0;
  maxKbPerSec = 0;
  std::int64_t count = 0;
  if (log_) {
    log_->SetMarker(ScanMarker());
    Scanner scanner(*this, *log_);
    count = scanner.Run();
  }
  out(" " + IntToGroupedText(count) + " line(s) found.\r\n\r\n");
}

}  // namespace tolvex
