// The scan against the plain reference scan (testing/reference_scan.h) on
// every log the tests have: the golden cases' logs, the example log, the
// seeds of the fuzz targets that hold logs, and random logs; in every sort
// order, with periods that start and end inside the logs and masks that
// filter exports and days; at every instruction-set level and at buffer
// sizes that put line ends, CR LF pairs and 0x1A at every edge.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "base/cpu.h"
#include "base/env.h"
#include "base/settings.h"
#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/log_maker.h"
#include "testing/reference_scan.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

struct Log {
  std::string name;
  std::string bytes;
};

// Files of `dir`, each less its first `skip` bytes (the fuzz targets' own
// control bytes).
void AddFiles(std::vector<Log>& logs, const fs::path& dir, std::size_t skip) {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadFileBytes(entry.path().string());
    if (bytes.size() >= skip) logs.push_back({entry.path().string(), bytes.substr(skip)});
  }
}

std::vector<Log> Logs() {
  const fs::path root(TOLVEX_SOURCE_DIR);
  std::vector<Log> logs;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root / "tests" / "golden", ignored)) {
    const fs::path log = entry.path() / "tosser.log";
    if (fs::exists(log)) logs.push_back({log.string(), ReadFileBytes(log.string())});
  }
  logs.push_back(
      {"examples/tosser.log", ReadFileBytes((root / "examples" / "tosser.log").string())});
  AddFiles(logs, root / "fuzz" / "seeds" / "fuzz_parts", 2);
  AddFiles(logs, root / "fuzz" / "seeds" / "fuzz_line_reader", 2);
  // A whole run's input: the log stands between the two 0x1E bytes.
  std::vector<Log> runs;
  AddFiles(runs, root / "fuzz" / "seeds" / "fuzz_run", 1);
  for (const Log& run : runs) {
    const std::size_t first = run.bytes.find('\x1e');
    const std::size_t second = run.bytes.find('\x1e', first + 1);
    if (second != std::string::npos) {
      logs.push_back({run.name, run.bytes.substr(first + 1, second - first - 1)});
    }
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    logs.push_back(
        {"random " + std::to_string(seed), LogMaker(seed).Make(60 + 7 * static_cast<int>(seed))});
  }
  return logs;
}

TEST(ScanReference, EveryLogGivesWhatTheReferenceGives) {
  // Periods over the logs of 1998 and 1999 and over the random logs, which
  // run from 20 December 1998 into January 1999.
  const PackedDateTime kWhole[2] = {0, PackDateTime({2100, 1, 1, 0, 0, 0})};
  const PackedDateTime kEarly[2] = {0, PackDateTime({1998, 12, 28, 12, 0, 0})};
  const PackedDateTime kLate[2] = {PackDateTime({1998, 12, 26, 0, 0, 0}), kWhole[1]};
  const PackedDateTime kInside[2] = {PackDateTime({1998, 12, 1, 0, 6, 0}),
                                     PackDateTime({1999, 1, 2, 0, 0, 0})};
  const PackedDateTime* const kPeriods[] = {kWhole, kEarly, kLate, kInside};
  const AreasSortMode kSorts[] = {AreasSortMode::kName, AreasSortMode::kSize,
                                  AreasSortMode::kMInSize, AreasSortMode::kMOutSize,
                                  AreasSortMode::kMInOut};
  const std::size_t kBuffers[] = {61, 97, 4096, 0};
  const std::vector<CpuLevel> levels = RunnableCpuLevels();
  int variant = 0;
  for (const Log& log : Logs()) {
    SCOPED_TRACE(log.name);
    const PackedDateTime* period = kPeriods[variant % 4];
    Settings settings;
    settings.period_start = period[0];
    settings.period_end = period[1];
    settings.areas_sort = kSorts[variant % 5];
    MaskLists masks;
    if (variant % 3 != 0) {
      masks.exclude_areas = {"area.1*", "*.os2", "su.*"};
      masks.remain_areas = {"area.13"};
      masks.exclude_links = {"2:5020/3.*"};
    }
    const std::string want = ReferenceOutcome(log.bytes, settings, masks);
    const ScopedCpuLevel level(levels[static_cast<std::size_t>(variant) % levels.size()]);
    for (const std::size_t buffer : kBuffers) {
      SCOPED_TRACE("buffer " + std::to_string(buffer));
      EXPECT_TRUE(SameBytes(ScanOutcome(log.bytes, settings, masks, buffer), want));
    }
    ++variant;
  }
  EXPECT_GT(variant, 80);
}

// A log of 40 blocks, each `head` and 1 to 12 lines of its prefix: mostly
// one of `usual`, a quarter of them one of `others`, in the block's line
// end or now and then another. `middle` is where the 21st block begins.
std::string BlocksLog(std::uint32_t seed, const std::string& prefix, const std::string& head,
                      std::span<const std::string> usual, std::span<const std::string> others,
                      std::size_t* middle = nullptr) {
  std::mt19937 rng(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const kEnds[] = {"\r\n", "\n", "\r"};
  std::string log;
  for (int block = 0; block < 40; ++block) {
    if (block == 20 && middle != nullptr) *middle = log.size();
    const char* const end = kEnds[pick(3)];
    log += prefix + head + end;
    for (std::size_t n = 1 + pick(12); n > 0; --n) {
      const bool other = pick(4) == 0;
      const std::string& text = other ? others[pick(others.size())] : usual[pick(usual.size())];
      log += (text.empty() || text[0] == ' ' ? prefix : "") + text;
      log += pick(8) == 0 ? kEnds[pick(3)] : end;
    }
  }
  return log;
}

// The scan of `log` gives the reference's outcome in fills of every size
// from 380 to 1,400 bytes, around where a reader that reads on stops short
// of a fill's end, and in the program's own.
void ExpectTheReferenceInEveryFill(const std::string& log, const Settings& settings,
                                   const MaskLists& masks) {
  const std::string want = ReferenceOutcome(log, settings, masks);
  for (std::size_t buffer = 380; buffer < 1400; buffer += 7) {
    SCOPED_TRACE("buffer " + std::to_string(buffer));
    ASSERT_TRUE(SameBytes(ScanOutcome(log, settings, masks, buffer), want));
  }
  EXPECT_TRUE(SameBytes(ScanOutcome(log, settings, masks, 0), want));
}

// Area blocks whose lines share the head's prefix are read on by the area
// reader, which finds each line's end itself, up to a line of any other
// shape or the last bytes of a fill, where the walk goes on. Blocks of the
// usual lines mixed with every line that must send it back to the walk, in
// every line end, scanned in fills of every size around where the reader
// stops short of a fill's end.
TEST(ScanReference, AreaBlocksReadOnGiveWhatTheReferenceGives) {
  const std::string kPrefix = "01/12/1998 00:06:00 ";
  const std::string kUsual[] = {" ru.os2, 1/2, 0, 0, 12345", " su.general, 12/34, 5, 6, 7",
                                " a.b, 123/4567, 0, 0, 1234567", " c, 1/0, 0, 0, 0"};
  const std::string kOthers[] = {
      " bad\x01name, 1/2, 0, 0, 3",  // A control byte in the name: still a name.
      " ru.os2\r, 1/2, 0, 0, 3",     // A line end in it: two lines.
      " ru.os2\n, 1/2, 0, 0, 3",
      // Cut at 255 bytes, with what looks like an area line of the prefix after the cut.
      " " + std::string(234, 'n') + "x" + kPrefix + " q, 1/2, 0, 0, 7",
      " ru.os2, 1/2, 0, 0, 5, extra",                   // Words after the last number.
      " ru.os2, 1/2, 0, 0, 5 ",                         // A blank after it.
      " ru.os2, 1/2, 0, 0, 1234567890",                 // Bytes past 32 bits.
      " ru.os2, 1/2, 0, 0,",                            // Cut short.
      " " + std::string(300, 'n') + ", 1/2, 0, 0, 9",   // Past 255 bytes: cut.
      " " + std::string(229, 'n') + ", 1/2, 0, 0, 99",  // 255 bytes after the prefix...
      " " + std::string(230, 'n') + ", 1/2, 0, 0, 99",  // ...and one more.
      "01/12/98 00:06:00  ru.os2, 1/2, 0, 0, 5",        // Another prefix width.
      "01/12/1998 00:06:01  ru.os2, 1/2, 0, 0, 5",      // The next second.
      "  wrapped text",                                 // Undated.
      "",                                               // Empty.
      "01/12/1998 00:06:00 L-STAT: links",              // The block's end.
  };
  const std::string log = BlocksLog(19981201, kPrefix, "E-STAT: areas", kUsual, kOthers);
  Settings settings;
  settings.period_end = PackDateTime({2040, 1, 1, 0, 0, 0});
  settings.areas_sort = AreasSortMode::kSize;
  const MaskLists masks;
  ExpectTheReferenceInEveryFill(log, settings, masks);
  if (HasFatalFailure()) return;
  // 0x1A ends the text, in a name or where a line would begin.
  for (const std::string mark : {" ru.\x1aos2, 1/2, 0, 0, 5", "\x1a"}) {
    const std::string marked =
        log.substr(0, log.size() / 2) + kPrefix + mark + "\r\n" + log.substr(log.size() / 2);
    const std::string marked_want = ReferenceOutcome(marked, settings, masks);
    for (const std::size_t buffer : {std::size_t{400}, std::size_t{1000}, std::size_t{0}}) {
      EXPECT_TRUE(SameBytes(ScanOutcome(marked, settings, masks, buffer), marked_want));
    }
  }
}

// Link blocks are read on as area blocks are: usual lines mixed with every
// line that must send the reader back to the walk, in every line end, in
// fills of every size around where it stops short of a fill's end, and
// with 0x1A in a line or where one would begin.
TEST(ScanReference, LinkBlocksReadOnGiveWhatTheReferenceGives) {
  const std::string kPrefix = "01/12/1998 00:06:00 ";
  const std::string kUsual[] = {
      " 2:5020/52, msgs 3/4, bytes 12345/678", " 2:5020/3.7, msgs 0/0, bytes 0/0",
      " 1:2/3, msgs 123/4567, bytes 1234567/89012345", " 2:5020/3.10, msgs 10/2, bytes 999999999/1",
      " 2:5020/52, pkts 3/4, bytes 12345/678"};
  const std::string kOthers[] = {
      " 2:5020/52, p\x01kts 3/4, bytes 12345/678",    // A control byte in the word.
      " 2:5020/52,  3/4, bytes 12345/678",            // No word.
      " 2:5020/52, pk/ts 3/4, bytes 12345/678",       // A slash in it.
      " 2:5020/52, pkts\r3/4, bytes 12345/678",       // A line end after it.
      " 2:5020/52, msgs 3/4, bytes 12345/678, more",  // Words after the last number.
      " 2:5020/52, msgs 3/4, bytes 12345/678 ",       // A blank after it.
      " 2:5020/52, msgs 3/4, bytes 1234567890/678",   // Bytes past 32 bits.
      " 2:5020/52, msgs 3/4, bytes 12345/",           // Cut short.
      " 2:5020/52, msgs 3/4, bytes 12345",
      " 2:5020, msgs 3/4, bytes 12345/678",         // No node.
      " 2:5020/52., msgs 3/4, bytes 12345/678",     // A point with no number.
      " 2:5020/52.1.2, msgs 3/4, bytes 12345/678",  // Two points.
      " 2:5020/52\r, msgs 3/4, bytes 12345/678",    // A line end in it: two lines.
      " 2:5020/52, msgs 3/4\n, bytes 12345/678",
      " 2:5020/52, msgs 3/4, bytes 12345/678" + std::string(230, ' '),  // Cut at 255.
      " 2:5020/52, msgs 3/4, bytes 12345/0678",                         // Leading zeros.
      "01/12/98 00:06:00  2:5020/52, msgs 3/4, bytes 5/6",              // Another prefix width.
      "01/12/1998 00:06:01  2:5020/52, msgs 3/4, bytes 5/6",            // The next second.
      "01/12/1998 00:06:00 x2:5020/52, msgs 3/4, bytes 5/6",  // No blank: the block's end.
      "  wrapped text",                                       // Undated.
      "",                                                     // Empty.
      "01/12/1998 00:06:00 M-STAT: 2 pkt tossed, 5 msgs",     // The block's end.
  };
  std::size_t middle = 0;  // Where a block begins.
  const std::string log =
      BlocksLog(19981202, kPrefix, "L-STAT: links", kUsual, kOthers, &middle);
  Settings settings;
  settings.period_end = PackDateTime({2040, 1, 1, 0, 0, 0});
  MaskLists masks;
  masks.exclude_links = {"2:5020/3.*"};
  ExpectTheReferenceInEveryFill(log, settings, masks);
  if (HasFatalFailure()) return;
  // 0x1A ends the text in a line read on, after it or where the next would begin.
  for (const std::string mark : {" 2:5020/\x1a"
                                 "52, msgs 3/4, bytes 5/6",
                                 " 2:5020/52, msgs 3/4, bytes 5/6\x1a", "\x1a"}) {
    const std::string marked = log.substr(0, middle) + kPrefix + "L-STAT: links\r\n" + kPrefix +
                               kUsual[0] + "\r\n" + kPrefix + kUsual[1] + "\r\n" + kPrefix + mark +
                               "\r\n" + log.substr(middle);
    const std::string marked_want = ReferenceOutcome(marked, settings, masks);
    for (const std::size_t buffer : {std::size_t{400}, std::size_t{1000}, std::size_t{0}}) {
      EXPECT_TRUE(SameBytes(ScanOutcome(marked, settings, masks, buffer), marked_want));
    }
  }
}

// A line read on must have the block's blank after the prefix: a line of
// the same prefix whose next byte is anything else, however like an area
// line the rest of it is, ends the block, and the lines after it are not
// the block's.
TEST(ScanReference, ALineWithoutTheBlankEndsABlockReadOn) {
  const std::string kPrefix = "01/12/1998 00:06:00 ";
  Settings settings;
  settings.period_end = PackDateTime({2040, 1, 1, 0, 0, 0});
  const MaskLists masks;
  for (const char first : {'x', ',', '\t', '0', '/', '\x01'}) {
    SCOPED_TRACE("first byte " + std::to_string(static_cast<unsigned char>(first)));
    std::string log = kPrefix + "E-STAT: areas\r\n";
    for (int i = 0; i < 3; ++i) log += kPrefix + " ru.os2, 1/2, 0, 0, 12345\r\n";
    log += kPrefix + first + "su.general, 3/4, 0, 0, 678\r\n";
    for (int i = 0; i < 3; ++i) log += kPrefix + " a.b, 5/6, 7, 8, 9\r\n";
    // Room after the block, as the reader wants before it reads on.
    for (int i = 0; i < 12; ++i) {
      log += kPrefix + "Scanning outbound for 2:5020/" + std::to_string(i) + "\r\n";
    }
    for (const AreasSortMode sort : {AreasSortMode::kName, AreasSortMode::kSize}) {
      settings.areas_sort = sort;
      const std::string want = ReferenceOutcome(log, settings, masks);
      for (const std::size_t buffer : {std::size_t{0}, std::size_t{4096}}) {
        EXPECT_TRUE(SameBytes(ScanOutcome(log, settings, masks, buffer), want));
      }
    }
  }
}

// A name holding a blank or a slash is no name of the usual line: the word
// rules cut such a line at it, and the reader must leave the line to them,
// the first line of a block as well as one read on, at every place in the
// name's first sixteen bytes and past them.
TEST(ScanReference, NamesWithABlankOrASlashGoByTheWordRules) {
  const std::string kPrefix = "01/12/1998 00:06:00 ";
  Settings settings;
  settings.period_end = PackDateTime({2040, 1, 1, 0, 0, 0});
  settings.areas_sort = AreasSortMode::kSize;
  const MaskLists masks;
  for (const char odd : {' ', '/'}) {
    std::string log;
    for (std::size_t at = 0; at < 20; ++at) {
      std::string name = "su.general.talks.x" + std::to_string(at);
      name[at] = odd;
      log += kPrefix + "E-STAT: areas\r\n";
      log += kPrefix + " " + name + ", 3/4, 5, 6, 789\r\n";
      log += kPrefix + " ru.os2, 1/2, 0, 0, 12345\r\n";
      log += kPrefix + " " + name + ", 3/4, 0, 0, 78\r\n";
      log += kPrefix + " a.b, 5/6, 7, 8, 9\r\n";
    }
    for (int i = 0; i < 12; ++i) {
      log += kPrefix + "Scanning outbound for 2:5020/" + std::to_string(i) + "\r\n";
    }
    const std::string want = ReferenceOutcome(log, settings, masks);
    for (const std::size_t buffer : {std::size_t{0}, std::size_t{4096}}) {
      EXPECT_TRUE(SameBytes(ScanOutcome(log, settings, masks, buffer), want))
          << "with '" << odd << "' in the names, buffer " << buffer;
    }
  }
}

}  // namespace
}  // namespace tolvex::testing
