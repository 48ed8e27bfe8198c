// Whole runs on logs that fail, or change, while they are read, in memory,
// where each fault and each change comes at a chosen byte: a bad stretch
// with good bytes after it, a file cut under the reader (a copy-and-truncate
// rotation) and written again, lines appended meanwhile, damage right after
// the line that ends the period, and rotated sets renamed, copied, cut or
// removed between their first look and their read. A run gives the report of
// the log as it was when it was opened (of a set: as it was found), or it
// fails and leaves the old report; never a report of a log that never was.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/compressed.h"
#include "testing/fakes.h"
#include "testing/log_run.h"
#include "testing/memory_file_system.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

constexpr char kConfig[] = "/fido/tolvex.cfg";
constexpr char kReport[] = "/fido/report.txt";
constexpr char kOldReport[] = "last week's report\r\n";
constexpr char kLog[] = "/log/t.log";
constexpr char kSet[] = "/log/t.log*";
constexpr char kWholeLog[] = "-ps:36500";

// Monday, 30 June 2025, 08:00.
FixedClock Clock() { return FixedClock({2025, 6, 30, 1}, {8, 0, 0}); }

// A summary of three lines at `second` of day `day` of June 2025.
std::string Summary(int day, int second, int tossed) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%02d/06/2025 %02d:%02d:%02d", day, second / 3600,
                second / 60 % 60, second % 60);
  const std::string s(stamp);
  return s + " M-STAT: 1 pkt tossed, " + std::to_string(tossed) + " msgs\r\n" + s +
         " 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n" + s +
         " toss time: 1.00 sec 5Kb 5Kb/s 5Msg/s\r\n";
}

// `sessions` summaries a day, evenly over days [first, last] of June 2025,
// each tossing a number of its own: a line lost or counted twice shows in
// the totals. 150 sessions a day make 28 KB a day.
std::string DaysLog(int first, int last, int sessions = 150) {
  std::string log;
  for (int day = first; day <= last; ++day) {
    for (int n = 0; n < sessions; ++n) log += Summary(day, n * (86400 / sessions), day * 100 + n);
  }
  return log;
}

// A whole run on `files` with the log `source`, an empty configuration and
// the report in kReport, where an old report stands unless one stands
// already.
LogRun RunOn(MemoryFileSystem& files, const std::string& source, std::vector<std::string> keys,
             const ReadTuning& tuning = {}) {
  files.Write(kConfig, "");
  if (!files.Read(kReport)) files.Write(kReport, kOldReport);
  std::vector<std::string> args = {std::string("-cfg:") + kConfig, "-src:" + source,
                                   std::string("-out:") + kReport};
  args.insert(args.end(), keys.begin(), keys.end());
  FixedClock clock = Clock();
  LogRun result;
  result.run = RunTolvex(args, clock, files, "/nonexistent/tolvex", tuning);
  result.report = files.Read(kReport).value_or("<missing>");
  return result;
}

// The run on the files `paths_and_bytes` as they stand, for what a run on
// a changing log must give.
LogRun RunOnFiles(const std::vector<std::pair<std::string, std::string>>& paths_and_bytes,
                  const std::string& source, const std::vector<std::string>& keys) {
  MemoryFileSystem files;
  for (const auto& [path, bytes] : paths_and_bytes) files.Write(path, bytes);
  return RunOn(files, source, keys);
}

::testing::AssertionResult Same(const LogRun& actual, const LogRun& expected) {
  if (actual.run.exit_code != expected.run.exit_code) {
    return ::testing::AssertionFailure() << "exit status " << actual.run.exit_code << ", not "
                                         << expected.run.exit_code << "; standard error:\n"
                                         << actual.run.errors;
  }
  if (actual.run.errors != expected.run.errors) {
    return ::testing::AssertionFailure() << "standard error:\n"
                                         << actual.run.errors << "not:\n"
                                         << expected.run.errors;
  }
  return SameBytes(actual.report, expected.report);
}

// A failed run: its last message `message`, status 2, the old report kept.
::testing::AssertionResult Failed(const LogRun& run, const std::string& message) {
  if (run.run.exit_code != 2 || !run.run.errors.ends_with(message) || run.report != kOldReport) {
    return ::testing::AssertionFailure()
           << "exit status " << run.run.exit_code << ", standard error:\n"
           << run.run.errors << "the report: " << run.report.substr(0, 80);
  }
  return ::testing::AssertionSuccess();
}

// The failure of a log that cannot be read: the name, then why.
std::string CannotRead(const std::string& name, const std::string& reason) {
  return "unable to read " + name + ". halting!\r\n" + name + ": " + reason + "\r\n";
}

// The ways a log is read: one pass in its own blocks, in small blocks, read
// ahead by a second thread, and in parts by several threads.
struct Way {
  const char* name;
  ReadTuning tuning;
  bool in_parts;
};
const Way kWays[] = {{"one pass", {}, false},
                     {"small blocks", {4096, false, 0, 0}, false},
                     {"read ahead", {4096, true, 0, 0}, false},
                     {"parts", {4096, false, 3, 40000}, true}};

// ---------------------------------------------------------------------------
// One file.

// Lines written after the opening belong to the next run: the report is the
// one of the log as it stood, however far the read had come.
TEST(ChangingLog, ReadAsItWasWhenOpened) {
  const std::string log = DaysLog(1, 10);
  const std::string more = DaysLog(11, 12);
  const LogRun expected = RunOnFiles({{kLog, log}}, kLog, {kWholeLog});
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.errors;
  for (const Way& way : kWays) {
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{1000}, log.size() / 2, log.size() - 10}) {
      // A reader in parts reads at places: only the opening is its moment.
      if (way.in_parts && at != 0) continue;
      SCOPED_TRACE(std::string(way.name) + ", appended after " + std::to_string(at) + " bytes");
      MemoryFileSystem files;
      files.Write(kLog, log);
      const auto append = [&] { files.Append(kLog, more); };
      if (at == 0) {
        files.WhenOpened(kLog, 1, append);
      } else {
        files.WhenRead(kLog, 1, at, append);
      }
      EXPECT_TRUE(Same(RunOn(files, kLog, {kWholeLog}, way.tuning), expected));
    }
  }
}

// The tosser writes a line in pieces: a run that meets the last line of a
// live log half written ("... tossed, 12" of "... tossed, 123 msgs") leaves
// it to the next run, as it leaves the lines after it. A log that has not
// grown by the time the reader gets there has simply no last line end: its
// last line counts, as ever. A line that ends with its CR is whole, whatever
// follows.
TEST(ChangingLog, UnfinishedLastLineWaitsForTheNextRun) {
  const std::string log = DaysLog(1, 10);
  const std::string head = "30/06/2025 07:00:00 M-STAT: 1 pkt tossed, 12";
  const std::string rest =
      "345 msgs\r\n30/06/2025 07:00:00 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 "
      "areafix\r\n30/06/2025 07:00:00 toss time: 1.00 sec 5Kb 5Kb/s 5Msg/s\r\n";
  const std::string older = DaysLog(1, 1, 20);
  const LogRun without = RunOnFiles({{kLog, log}}, kLog, {kWholeLog});
  const LogRun with_it = RunOnFiles({{kLog, log + head}}, kLog, {kWholeLog});
  ASSERT_EQ(without.run.exit_code, 0) << without.run.errors;
  ASSERT_FALSE(SameBytes(with_it.report, without.report)) << "the last line must count alone";
  const LogRun set_without = RunOnFiles({{"/log/t.log.1", older}, {kLog, log}}, kSet, {kWholeLog});
  const LogRun set_with_it =
      RunOnFiles({{"/log/t.log.1", older}, {kLog, log + head}}, kSet, {kWholeLog});
  const LogRun whole_line = RunOnFiles({{kLog, log + head + " msgs\r"}}, kLog, {kWholeLog});
  for (const Way& way : kWays) {
    for (const bool in_set : {false, true}) {
      const std::string source = in_set ? kSet : kLog;
      for (const bool grows : {true, false}) {
        SCOPED_TRACE(std::string(way.name) + (in_set ? ", newest of a set" : ", one file") +
                     (grows ? ", written on" : ", as it stands"));
        MemoryFileSystem files;
        if (in_set) files.Write("/log/t.log.1", older);
        files.Write(kLog, log + head);
        // The rest of the line comes while the run reads the log (a set's
        // newest file is opened twice: to look at, then to read).
        if (grows) files.WhenOpened(kLog, in_set ? 2 : 1, [&] { files.Append(kLog, rest); });
        const LogRun run = RunOn(files, source, {kWholeLog}, way.tuning);
        EXPECT_TRUE(Same(run, grows ? (in_set ? set_without : without)
                                    : (in_set ? set_with_it : with_it)));
      }
    }
    SCOPED_TRACE(std::string(way.name) + ", the last line ends with its CR");
    MemoryFileSystem files;
    files.Write(kLog, log + head + " msgs\r");
    files.WhenOpened(kLog, 1, [&] { files.Append(kLog, "\n" + rest.substr(10)); });
    EXPECT_TRUE(Same(RunOn(files, kLog, {kWholeLog}, way.tuning), whole_line));
  }
}

// A log cut under the reader (logrotate's copytruncate), also when the
// tosser writes on into the cut file, is no report: what it gave before and
// what it gives after the cut are parts of two different logs.
TEST(ChangingLog, CutUnderTheReaderFails) {
  const std::string log = DaysLog(1, 10);
  const std::size_t size = log.size();
  const std::string later = DaysLog(29, 29, 20);
  const struct {
    const char* what;
    std::size_t at;  // Bytes read when it is cut; 0: right after the opening.
    std::size_t cut_to;
    bool written_again;
  } cases[] = {
      {"emptied between the opening and the first read", 0, 0, false},
      {"cut to half between the opening and the first read", 0, size / 2, false},
      {"emptied and written again before the first read", 0, 0, true},
      {"emptied a third of the way", size / 3, 0, false},
      {"emptied a third of the way, then written again", size / 3, 0, true},
      {"cut in its last block", size - 100, size - 5000, false},
      {"cut by a byte at its last byte", size - 1, size - 1, false},
  };
  for (const auto& c : cases) {
    for (const Way& way : kWays) {
      if (way.in_parts && c.at != 0) continue;
      SCOPED_TRACE(std::string(c.what) + ", " + way.name);
      MemoryFileSystem files;
      files.Write(kLog, log);
      const auto cut = [&] {
        files.Truncate(kLog, c.cut_to);
        if (c.written_again) files.Append(kLog, later);
      };
      if (c.at == 0) {
        files.WhenOpened(kLog, 1, cut);
      } else {
        files.WhenRead(kLog, 1, c.at, cut);
      }
      EXPECT_TRUE(Failed(RunOn(files, kLog, {kWholeLog}, way.tuning),
                         CannotRead(kLog, "cut short while it was read")));
    }
  }
}

// A bad stretch of the disk with good bytes after it fails the run wherever
// it lies: a reader in parts that reads the parts after it must still not
// pass over the part with the hole.
TEST(ChangingLog, BadStretchWithGoodBytesAfterItFails) {
  const std::string log = DaysLog(1, 10);
  const std::size_t size = log.size();
  const struct {
    const char* what;
    std::size_t begin;
    std::size_t end;
  } stretches[] = {
      {"in the first bytes", 2, 9},
      {"a byte in a middle part", 100001, 100002},
      {"over the start of a part", 79990, 80010},
      {"a middle part whole", 120000, 160000},
      {"in the last part", size - 700, size - 600},
      {"the last byte", size - 1, size},
  };
  for (const auto& s : stretches) {
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(s.what) + ", " + way.name);
      MemoryFileSystem files;
      files.Write(kLog, log);
      files.FailReadsBetween(kLog, s.begin, s.end);
      EXPECT_TRUE(Failed(RunOn(files, kLog, {kWholeLog}, way.tuning),
                         CannotRead(kLog, "Input/output error")));
    }
  }
}

// The first line after the period ends the scan. A plain log that breaks
// right after it gives the report of the period: nothing after that line
// counts. A compressed log is read on to its end, since damage can itself
// make such a line: a break there fails the run.
TEST(ChangingLog, BreakRightAfterTheLineAfterThePeriod) {
  const std::string log = DaysLog(1, 10);
  // The period ends on 5 June, 00:00: the day's second summary stops it.
  const std::vector<std::string> keys = {kWholeLog, "-pe:25"};
  const std::size_t stop = log.find("05/06/2025 00:09:36");
  const std::size_t after_stop = log.find("\r\n", stop) + 2;
  const LogRun expected = RunOnFiles({{kLog, log}}, kLog, keys);
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.errors;
  for (const Way& way : kWays) {
    SCOPED_TRACE(std::string("plain, ") + way.name);
    MemoryFileSystem files;
    files.Write(kLog, log);
    files.FailReadsAfter(kLog, after_stop);
    EXPECT_TRUE(Same(RunOn(files, kLog, keys, way.tuning), expected));
  }

  const struct {
    Compression compression;
    const char* name;
  } formats[] = {{Compression::kGzip, "/log/t.log.1.gz"},
                 {Compression::kXz, "/log/t.log.1.xz"},
                 {Compression::kZstd, "/log/t.log.1.zst"},
                 {Compression::kBzip2, "/log/t.log.1.bz2"}};
  for (const auto& f : formats) {
    const std::string whole = Compress(f.compression, log);
    // Right after the line: the text up to it, without the stream's last
    // bytes (its check, its footer). Far after it: a flipped bit at the end.
    const std::string cut = Compress(f.compression, log.substr(0, after_stop));
    std::string flipped = whole;
    flipped[flipped.size() - 2] ^= 0x20;
    const std::string format = NameOf(f.compression);
    const struct {
      std::string bytes;
      std::string reason;
    } damages[] = {{cut.substr(0, cut.size() - 4), format + " data cut short"},
                   {flipped, "damaged " + format + " data"}};
    for (const auto& damaged : damages) {
      for (const Way& way : kWays) {
        SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(damaged.bytes.size()) +
                     " bytes, " + way.name);
        MemoryFileSystem files;
        files.Write(f.name, damaged.bytes);
        EXPECT_TRUE(
            Failed(RunOn(files, f.name, keys, way.tuning), CannotRead(f.name, damaged.reason)));
      }
    }
    SCOPED_TRACE(f.name);
    EXPECT_EQ(RunOnFiles({{f.name, whole}}, f.name, keys).report, expected.report)
        << "undamaged, it gives the plain log's report";
  }
}

// The bit offsets in `bytes` where `magic` (48 bits) begins, at any bit.
std::vector<std::size_t> BitOffsetsOf(const std::string& bytes, std::uint64_t magic) {
  std::vector<std::size_t> offsets;
  std::uint64_t window = 0;
  for (std::size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    const auto byte = static_cast<unsigned char>(bytes[bit / 8]);
    window = ((window << 1) | ((byte >> (7 - bit % 8)) & 1)) & 0xFFFFFFFFFFFF;
    if (bit >= 47 && window == magic) offsets.push_back(bit - 47);
  }
  return offsets;
}

// bzip2 blocks end on no byte boundary and carry no length: a stream cut at
// the end of a whole block, or of its last block before the end-of-stream
// mark, has every line of the blocks before the cut, and still is no log.
TEST(ChangingLog, Bzip2CutRightAfterAWholeBlock) {
  const std::string log = DaysLog(1, 12);  // 340 KB: four blocks of bzip2 -1.
  const std::string bz2 = Compress(Compression::kBzip2, log, Effort::kFastest);
  std::vector<std::size_t> ends = BitOffsetsOf(bz2, 0x314159265359);  // Block heads.
  ASSERT_GE(ends.size(), 3u);
  ends.erase(ends.begin());  // The first block begins the stream.
  const std::vector<std::size_t> stream_end = BitOffsetsOf(bz2, 0x177245385090);
  ASSERT_EQ(stream_end.size(), 1u);
  ends.push_back(stream_end[0]);
  const char* name = "/log/t.log.1.bz2";
  for (const std::size_t bit : ends) {
    for (const std::size_t size : {bit / 8, (bit + 7) / 8, (bit + 7) / 8 + 1}) {
      // The whole period, and one that ends in the first block.
      for (const char* end : {"-pe:0", "-pe:28"}) {
        SCOPED_TRACE("cut to " + std::to_string(size) + " bytes, block end at bit " +
                     std::to_string(bit) + ", " + end);
        MemoryFileSystem files;
        files.Write(name, bz2.substr(0, size));
        EXPECT_TRUE(
            Failed(RunOn(files, name, {kWholeLog, end}), CannotRead(name, "bzip2 data cut short")));
      }
    }
  }
}

// A log named for a compressed format is in that format, or damaged: never
// plain text read as a quiet week, nor scanned in parts. Standard input has
// no name: its bytes tell.
TEST(ChangingLog, NamedForAFormatItIsNotIn) {
  const std::string log = DaysLog(1, 10);
  const std::string gzip = Compress(Compression::kGzip, log);
  const std::string xz = Compress(Compression::kXz, log);
  const struct {
    const char* name;
    std::string bytes;
    const char* named_format;
  } cases[] = {
      {"/log/t.log.1.gz", log, "gzip"},   {"/log/t.log.1.GZ", log, "gzip"},
      {"/log/t.log.1.gz", xz, "gzip"},    {"/log/t.log.1.gz", "", "gzip"},
      {"/log/t.log.2.xz", gzip, "xz"},    {"/log/t.log.2.Xz", log, "xz"},
      {"/log/t.log.3.zst", log, "zstd"},  {"/log/t.log.3.zst", gzip, "zstd"},
      {"/log/t.log.4.bz2", log, "bzip2"}, {"/log/T.LOG.4.BZ2", xz, "bzip2"},
  };
  for (const auto& c : cases) {
    const std::string failure =
        CannotRead(c.name, "not in the " + std::string(c.named_format) + " format its name says");
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.bytes.size()) + " bytes, " +
                   way.name);
      MemoryFileSystem files;
      files.Write(c.name, c.bytes);
      EXPECT_TRUE(Failed(RunOn(files, c.name, {kWholeLog}, way.tuning), failure));
      // In a set, too: the file is damaged where its first line is looked for.
      files.Write(kLog, DaysLog(20, 21));
      const LogRun in_a_set = RunOn(files, "/log/*", {kWholeLog}, way.tuning);
      EXPECT_TRUE(Failed(in_a_set, failure));
      EXPECT_TRUE(in_a_set.run.errors.ends_with("scanning `/log/*'...\r\n" + failure))
          << "a failure of the first look is one of the scan";
    }
  }
  // The name's format, in any case, and other names, read as their bytes say.
  const LogRun expected = RunOnFiles({{kLog, log}}, kLog, {kWholeLog});
  for (const auto& [name, bytes] :
       std::vector<std::pair<std::string, std::string>>{{"/log/t.log.1.GZ", gzip},
                                                        {"/log/t.log.2.xz", xz},
                                                        {"/log/t.log.1", gzip},
                                                        {"/log/t.log.gz.1", log},
                                                        {"/log/t.log.tgz", log}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunOnFiles({{name, bytes}}, name, {kWholeLog}).report, expected.report);
  }
  MemoryFileSystem files;
  files.SetStandardInput(log);
  EXPECT_EQ(RunOn(files, "-", {kWholeLog}).report, expected.report);
}

// ---------------------------------------------------------------------------
// A rotated set.

// Three weeks of 0.2 MB each.
const std::string kWeek1 = DaysLog(1, 7, 100);
const std::string kWeek2 = DaysLog(8, 14, 100);
const std::string kWeek3 = DaysLog(15, 21, 100);
// What the tosser writes after a rotation: a new file under the old name,
// larger than any (so that only its identity tells it from the old one), or
// a few lines into the file that was cut.
const std::string kNewFile = DaysLog(22, 30, 100);
const std::string kLinesAfterTheCut = DaysLog(22, 22, 20);

void WriteSet(MemoryFileSystem& files) {
  files.Write("/log/t.log.2", kWeek1);
  files.Write("/log/t.log.1", kWeek2);
  files.Write("/log/t.log", kWeek3);
}

// logrotate's moves, as a run may meet them: t.log.2 -> t.log.3, t.log.1 ->
// t.log.2, t.log -> t.log.1, and a new t.log; or t.log copied to t.log.1 and
// cut, and the tosser writes on.
void RenameRotation(MemoryFileSystem& files) {
  files.Rename("/log/t.log.2", "/log/t.log.3");
  files.Rename("/log/t.log.1", "/log/t.log.2");
  files.Rename("/log/t.log", "/log/t.log.1");
  files.Write("/log/t.log", kNewFile);
}

void CopyRotation(MemoryFileSystem& files) {
  files.Rename("/log/t.log.2", "/log/t.log.3");
  files.Rename("/log/t.log.1", "/log/t.log.2");
  files.Write("/log/t.log.1", *files.Read("/log/t.log"));
  files.Truncate("/log/t.log", 0);
  files.Append("/log/t.log", kLinesAfterTheCut);
}

// The newest file cut at a line end, by hand or by a tool.
const std::size_t kCutSize = kWeek3.find("\r\n", 10000) + 2;
void CutNewest(MemoryFileSystem& files) { files.Truncate("/log/t.log", kCutSize); }

// A rotation between the first look at a set and the end of its read: the
// set is read as it was found, or looked at and read afresh as it is after
// the rotation. Every line once: never a week lost, nor one counted twice.
TEST(ChangingSet, RotationDuringTheRead) {
  const LogRun as_found =
      RunOnFiles({{"/log/t.log.2", kWeek1}, {"/log/t.log.1", kWeek2}, {"/log/t.log", kWeek3}}, kSet,
                 {kWholeLog});
  const auto rotated = [](const std::string& newest) {
    return RunOnFiles({{"/log/t.log.3", kWeek1},
                       {"/log/t.log.2", kWeek2},
                       {"/log/t.log.1", kWeek3},
                       {"/log/t.log", newest}},
                      kSet, {kWholeLog});
  };
  const LogRun renamed = rotated(kNewFile);
  const LogRun copied = rotated(kLinesAfterTheCut);
  const LogRun cut = RunOnFiles({{"/log/t.log.2", kWeek1},
                                 {"/log/t.log.1", kWeek2},
                                 {"/log/t.log", kWeek3.substr(0, kCutSize)}},
                                kSet, {kWholeLog});
  ASSERT_EQ(as_found.run.exit_code, 0) << as_found.run.errors;
  const struct {
    const char* what;
    void (*rotate)(MemoryFileSystem&);
    const char* file;  // Whose opening, or whose read, the rotation follows.
    int opening;       // 1: the first look; 2: the read.
    std::size_t at;    // Bytes read then; 0: right after the opening.
    const LogRun& expected;
  } cases[] = {
      {"renamed while the files are looked at", RenameRotation, "/log/t.log.1", 1, 0, renamed},
      {"renamed between the look and the read", RenameRotation, "/log/t.log.2", 1, 0, renamed},
      {"renamed while the oldest is read", RenameRotation, "/log/t.log.2", 2, 100000, renamed},
      {"renamed while the middle one is read", RenameRotation, "/log/t.log.1", 2, 50000, renamed},
      // The newest is open already: it is read whole, as it was found.
      {"renamed while the newest is read", RenameRotation, "/log/t.log", 2, 50000, as_found},
      {"copied and cut while the files are looked at", CopyRotation, "/log/t.log.1", 1, 0, copied},
      {"copied and cut while the oldest is read", CopyRotation, "/log/t.log.2", 2, 100000, copied},
      {"copied and cut while the newest is read", CopyRotation, "/log/t.log", 2, 50000, copied},
      {"copied and cut at the newest's last byte", CopyRotation, "/log/t.log", 2, kWeek3.size() - 1,
       copied},
      {"cut between the look and the read", CutNewest, "/log/t.log", 1, 0, cut},
      {"cut while the oldest is read", CutNewest, "/log/t.log.2", 2, 100000, cut},
  };
  for (const auto& c : cases) {
    for (const Way& way : kWays) {
      if (way.in_parts) continue;  // A set is read in one pass.
      SCOPED_TRACE(std::string(c.what) + ", " + way.name);
      MemoryFileSystem files;
      WriteSet(files);
      const auto rotate = [&] { c.rotate(files); };
      if (c.at == 0) {
        files.WhenOpened(c.file, c.opening, rotate);
      } else {
        files.WhenRead(c.file, c.opening, c.at, rotate);
      }
      EXPECT_TRUE(Same(RunOn(files, kSet, {kWholeLog}, way.tuning), c.expected));
    }
  }
}

// The newest file, copied aside (to a new name) and cut after its look and
// before its read: what it holds then is not what was found, and the copy
// must be read too.
TEST(ChangingSet, NewestCopiedAndCutBeforeItsRead) {
  const LogRun expected =
      RunOnFiles({{"/log/t.log.old", kWeek1}, {"/log/t.log.1", kWeek3}, {kLog, kLinesAfterTheCut}},
                 kSet, {kWholeLog});
  MemoryFileSystem files;
  files.Write("/log/t.log.old", kWeek1);
  files.Write(kLog, kWeek3);
  // Looked at after t.log, by name.
  files.WhenOpened("/log/t.log.old", 1, [&] {
    files.Write("/log/t.log.1", kWeek3);
    files.Truncate(kLog, 0);
    files.Append(kLog, kLinesAfterTheCut);
  });
  EXPECT_TRUE(Same(RunOn(files, kSet, {kWholeLog}), expected));
}

// A file gone between the glob and its look, or between its look and its
// read, is a change: the set is looked at afresh, without it. A file that
// is there and cannot be opened is no change.
TEST(ChangingSet, FileGoneIsAChange) {
  const LogRun without =
      RunOnFiles({{"/log/t.log.2", kWeek1}, {"/log/t.log", kWeek3}}, kSet, {kWholeLog});
  ASSERT_EQ(without.run.exit_code, 0) << without.run.errors;
  for (const char* after : {"/log/t.log", "/log/t.log.1"}) {
    SCOPED_TRACE(std::string("removed after the first opening of ") + after);
    MemoryFileSystem files;
    WriteSet(files);
    files.WhenOpened(after, 1, [&] { files.Remove("/log/t.log.1"); });
    EXPECT_TRUE(Same(RunOn(files, kSet, {kWholeLog}), without));
  }
  MemoryFileSystem files;
  WriteSet(files);
  files.RefuseOpening("/log/t.log.1");
  EXPECT_TRUE(Failed(RunOn(files, kSet, {kWholeLog}),
                     "unable to open /log/t.log.1. halting!\r\n"
                     "/log/t.log.1: Permission denied\r\n"));
  EXPECT_EQ(std::count(files.opened().begin(), files.opened().end(), "/log/t.log.1"), 1)
      << "looked at once";
}

// A set that changes at every look is looked at four times in all, then the
// run fails and says so.
TEST(ChangingSet, SetThatKeepsChangingFails) {
  MemoryFileSystem files;
  WriteSet(files);
  // Each look opens t.log twice: to look at it, and to read it. Replaced at
  // each look, it is another file at the read.
  for (int opening = 1; opening <= 20; opening += 2) {
    files.WhenOpened(kLog, opening, [&] { files.Write(kLog, kWeek3); });
  }
  EXPECT_TRUE(Failed(RunOn(files, kSet, {kWholeLog}),
                     "the files of `/log/t.log*' changed while they were read. halting!\r\n"
                     "/log/t.log: another file under its name since it was first read\r\n"));
  EXPECT_EQ(std::count(files.opened().begin(), files.opened().end(), kLog), 8);
}

// A file under several names (hard links, symbolic links) counts once.
TEST(ChangingSet, LinksToOneFileCountOnce) {
  const LogRun once =
      RunOnFiles({{"/log/t.log.1", kWeek2}, {"/log/t.log", kWeek3}}, kSet, {kWholeLog});
  MemoryFileSystem files;
  files.Write("/log/t.log.1", kWeek2);
  files.Write(kLog, kWeek3);
  files.Link("/log/t.log.hard", kLog);
  files.Symlink("/log/t.log.link", kLog);
  files.Symlink("/log/t.log.1.link", "/log/t.log.1");
  EXPECT_TRUE(Same(RunOn(files, kSet, {kWholeLog}), once));
}

// A set holds one file open at a time, whatever its size and period.
TEST(ChangingSet, OneFileOpenAtATime) {
  MemoryFileSystem files;
  for (int i = 0; i < 60; ++i) {
    files.Write("/log/t.log." + std::to_string(i), Summary(30 - i / 2, (i % 2) * 43200, i));
  }
  for (const char* start : {"-ps:1", kWholeLog}) {
    SCOPED_TRACE(start);
    const LogRun run = RunOn(files, kSet, {start});
    EXPECT_EQ(run.run.exit_code, 0) << run.run.errors;
    EXPECT_EQ(files.most_open(), 1);
  }
}

// The period ends in a file that the read ahead has read past: the files
// after it were not needed, and what was read of them counts for nothing,
// damage included. The file the period ends in is checked to its end.
TEST(ChangingSet, OnlyTheFileThePeriodEndsInIsChecked) {
  const std::string older = DaysLog(1, 4);
  const std::string newer = DaysLog(5, 8);
  const std::string older_gz = Compress(Compression::kGzip, older);
  const std::string newer_gz = Compress(Compression::kGzip, newer);
  // The period ends on 4 June 23:00, six summaries before the end of t.log.2.gz.
  const std::vector<std::string> keys = {kWholeLog, "-pe:26.23"};
  const LogRun expected =
      RunOnFiles({{"/log/t.log.2.gz", older_gz}, {"/log/t.log.1.gz", newer_gz}}, kSet, keys);
  ASSERT_EQ(expected.run.exit_code, 0) << expected.run.errors;
  for (int round = 0; round < 10; ++round) {
    for (const Way& way : kWays) {
      if (way.in_parts) continue;
      SCOPED_TRACE(std::string(way.name) + ", round " + std::to_string(round));
      MemoryFileSystem files;
      files.Write("/log/t.log.2.gz", older_gz);
      files.Write("/log/t.log.1.gz", newer_gz.substr(0, newer_gz.size() / 3));
      EXPECT_TRUE(Same(RunOn(files, kSet, keys, way.tuning), expected));
      files.Write("/log/t.log.2.gz", older_gz.substr(0, older_gz.size() - 4));
      files.Write(kReport, kOldReport);
      EXPECT_TRUE(Failed(RunOn(files, kSet, keys, way.tuning),
                         CannotRead("/log/t.log.2.gz", "gzip data cut short")));
    }
  }
}

// 0x1A ends a file's text. In a compressed file of a set, damage after it
// still fails the run (damage can make the mark); in a plain one, what
// follows the mark is never read.
TEST(ChangingSet, FileEndedBy0x1A) {
  const std::string tail = "\x1a" + DaysLog(9, 12);
  const std::string gz = Compress(Compression::kGzip, kWeek1 + tail);
  for (const Way& way : kWays) {
    if (way.in_parts) continue;
    SCOPED_TRACE(way.name);
    MemoryFileSystem files;
    files.Write("/log/t.log.1.gz", gz.substr(0, gz.size() - 4));
    files.Write(kLog, kWeek3);
    EXPECT_TRUE(Failed(RunOn(files, kSet, {kWholeLog}, way.tuning),
                       CannotRead("/log/t.log.1.gz", "gzip data cut short")));

    // A mark before the first dated line leaves a file nothing to add:
    // unless damage made the mark.
    const std::string banner_gz = Compress(Compression::kGzip, "banner\r\n" + tail);
    files.Write("/log/t.log.1.gz", banner_gz.substr(0, banner_gz.size() - 4));
    files.Write(kReport, kOldReport);
    EXPECT_TRUE(Failed(RunOn(files, kSet, {kWholeLog}, way.tuning),
                       CannotRead("/log/t.log.1.gz", "gzip data cut short")));

    MemoryFileSystem plain;
    plain.Write("/log/t.log.1", kWeek1 + tail);
    plain.FailReadsAfter("/log/t.log.1", kWeek1.size() + 10);
    plain.Write(kLog, kWeek3);
    const LogRun expected =
        RunOnFiles({{"/log/t.log.1", kWeek1}, {kLog, kWeek3}}, kSet, {kWholeLog});
    EXPECT_TRUE(Same(RunOn(plain, kSet, {kWholeLog}, way.tuning), expected));
  }
}

// ---------------------------------------------------------------------------
// A stop at a line dated after the run's clock.

// A line dated in 2030 (a clock set wrong once) stops the scan as any line
// after the period does, and the report and status stay those of the log up
// to it; but the run names the line, by its file and its number there
// (empty and undated lines count), for the period it cut short. A stop at a
// line before the run's clock is the period's end, without a word; -quiet
// silences the word.
TEST(FutureLine, StopAtALineDatedAfterTheClockIsNamed) {
  const std::string head = DaysLog(1, 5);  // 2,250 lines.
  const std::string stray = "\r\nQuelta/2 banner\r\n";
  const std::string future = "01/07/2030 10:00:00 Quelta/2 started\r\n";
  const std::string tail = DaysLog(6, 10);
  const std::string log = head + stray + future + tail;
  const std::string said =
      "the scan stopped at line 2253 of `/log/t.log.1', dated after today\r\n";
  const LogRun cut = RunOnFiles({{"/log/t.log.1", head + stray}}, "/log/t.log.1", {kWholeLog});
  for (const Way& way : kWays) {
    for (const bool in_set : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (in_set ? ", older file of a set" : ", one file"));
      MemoryFileSystem files;
      files.Write("/log/t.log.1", log);
      if (in_set) files.Write(kLog, DaysLog(11, 12));
      const LogRun run = RunOn(files, in_set ? kSet : "/log/t.log.1", {kWholeLog}, way.tuning);
      EXPECT_EQ(run.run.exit_code, 0) << run.run.errors;
      EXPECT_TRUE(SameBytes(run.report, cut.report));
      EXPECT_NE(run.run.errors.find(said + " "), std::string::npos) << run.run.errors;

      MemoryFileSystem quiet;
      quiet.Write("/log/t.log.1", log);
      const LogRun quiet_run = RunOn(quiet, "/log/t.log.1", {kWholeLog, "-quiet"}, way.tuning);
      EXPECT_EQ(quiet_run.run.errors, "");
      EXPECT_TRUE(SameBytes(quiet_run.report, cut.report));
    }
    // The period's own end: the 6th of June lies before the clock.
    SCOPED_TRACE(std::string(way.name) + ", the period's end");
    MemoryFileSystem files;
    files.Write(kLog, head + tail);
    const LogRun run = RunOn(files, kLog, {kWholeLog, "-pe:24"}, way.tuning);
    EXPECT_EQ(run.run.exit_code, 0) << run.run.errors;
    EXPECT_EQ(run.run.errors.find("the scan stopped"), std::string::npos) << run.run.errors;
  }
}

}  // namespace
}  // namespace tolvex::testing
