// The log on a real disk that fails or changes while it is read, and what
// only the real program sees of it: a file cut under its reader (in-process
// through PosixFileSystem, and through the real program with the fault shim,
// tests/shim/fault_shim.cc), a bad stretch of the disk in one pass and in
// parts, a file of a set that vanishes after its first look, a rotated set
// through the system's own glob, a thousand files under a small limit of
// descriptors, and standard input as a pipe or as a file.

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/posix_file_system.h"
#include "gtest/gtest.h"
#include "testing/compressed.h"
#include "testing/fakes.h"
#include "testing/process.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

// A summary of three lines at `stamp` ("DD/MM/YYYY HH:MM:SS").
std::string Summary(const std::string& stamp, long long tossed) {
  return stamp + " M-STAT: 1 pkt tossed, " + std::to_string(tossed) + " msgs\r\n" + stamp +
         " 0 personal, 0 dupes, 0 bad, 1 sent, 0 netmail, 0 areafix\r\n" + stamp +
         " toss time: 1.00 sec 5Kb 5Kb/s 5Msg/s\r\n";
}

// `count` summaries a minute apart, the i-th (from `first` on) at minute i
// after 1 June 2025, 00:00, tossing i + 1.
std::string LogOf(int count, int first = 0) {
  using namespace std::chrono;
  std::string log;
  for (int i = first; i < first + count; ++i) {
    const year_month_day date{sys_days{year{2025} / June / 1} + days{i / 1440}};
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, "%02u/%02u/%04d %02d:%02d:00",
                  static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                  static_cast<int>(date.year()), i / 60 % 24, i % 60);
    log += Summary(stamp, i + 1);
  }
  return log;
}

// Noon today, local time, less `days` days.
time_t NoonDaysAgo(int days) {
  const time_t now = ::time(nullptr);
  struct tm local {};
  ::localtime_r(&now, &local);
  local.tm_hour = 12;
  local.tm_min = 0;
  local.tm_sec = 0;
  return ::mktime(&local) - static_cast<time_t>(days) * 86400;
}

// The lines of `text` but the report's footer, which holds the real clock.
std::string WithoutStartTime(const std::string& text) {
  return text.substr(0, text.rfind(" \x04 started at "));
}

// The tossed count of a text report, commas dropped; -1 without one.
long long Tossed(const std::string& report) {
  const std::size_t row = report.find(" tossed ...");
  if (row == std::string::npos) return -1;
  const std::size_t end = report.find(" message(s)", row);
  std::size_t begin = report.rfind(' ', end - 1) + 1;
  std::string digits;
  for (; begin < end; ++begin) {
    if (report[begin] != ',') digits += report[begin];
  }
  return std::stoll(digits);
}

// ---------------------------------------------------------------------------
// A regular file is read as it was when it was opened.

struct Reading {
  std::string bytes;
  bool failed = false;
  bool shrank = false;
};

// Reads `file` 4096 bytes at a time to its end or its failure, and does
// `change` once `at` bytes were read (and each read after it fails too).
Reading ReadAll(ReadFile& file, std::size_t at, const std::function<void()>& change) {
  Reading r;
  char buffer[4096];
  bool changed = false;
  for (;;) {
    if (!changed && r.bytes.size() >= at) {
      change();
      changed = true;
    }
    std::size_t size = sizeof buffer;
    if (!changed) size = std::min(size, at - r.bytes.size());
    const std::int64_t n = file.Read(buffer, size);
    if (n < 0) {
      r.failed = true;
      EXPECT_LT(file.Read(buffer, sizeof buffer), 0) << "a failed file fails again";
      break;
    }
    if (n == 0) break;
    r.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  r.shrank = file.Shrank();
  if (!changed) change();
  return r;
}

TEST(PosixReadFile, RegularFileIsReadAsItWasWhenOpened) {
  const TempDir dir;
  const std::string log = LogOf(500);  // 95 KB.
  const std::size_t size = log.size();
  const std::string path = dir.File("tosser.log");
  const auto append = [&](std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  const auto cut = [&](std::size_t to) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(to)), 0);
  };
  const std::string later = LogOf(10, 600);
  const struct {
    const char* what;
    std::size_t at;
    std::function<void()> change;
    std::size_t read;  // Bytes given before the end or the failure.
    bool failed;
  } cases[] = {
      {"appended before the first read", 0, [&] { append(later); }, size, false},
      {"appended half-way", size / 2, [&] { append(later); }, size, false},
      {"cut to half before the first read", 0, [&] { cut(size / 2); }, 0, true},
      {"emptied half-way", size / 2, [&] { cut(0); }, size / 2, true},
      {"emptied half-way and written again", size / 2,
       [&] {
         cut(0);
         append(later);
       },
       size / 2, true},
      {"cut by its last byte before it is read", size - 1, [&] { cut(size - 1); }, size - 1, true},
      // Whole already: what happens to it then is the next run's.
      {"cut once read whole", size, [&] { cut(0); }, size, false},
  };
  PosixFileSystem files;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("tosser.log", log);
    const std::unique_ptr<ReadFile> file = files.OpenForReading(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), size);
    const Reading r = ReadAll(*file, c.at, c.change);
    EXPECT_EQ(r.failed, c.failed);
    EXPECT_EQ(r.shrank, c.failed) << "the file changed: no failing disk";
    EXPECT_TRUE(SameBytes(r.bytes, std::string_view(log).substr(0, c.read)));
  }

  SCOPED_TRACE("read at places, then measured");
  dir.Write("tosser.log", log);
  const std::unique_ptr<ReadFile> file = files.OpenForReading(path);
  file->LimitTo(size / 3);
  EXPECT_EQ(ReadAll(*file, 0, [] {}).bytes, log.substr(0, size / 3)) << "a limit holds";
  append(later);
  EXPECT_TRUE(file->SizeHolds());
  cut(size - 10);
  EXPECT_FALSE(file->SizeHolds());
  EXPECT_TRUE(file->Shrank());
}

// ---------------------------------------------------------------------------
// The real program, through the shim.

class ReadFaultsThroughTheShim : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string_view(TOLVEX_FAULT_SHIM).empty()) {
      GTEST_SKIP() << "the sanitizers' builds run without the shim";
    }
    config_ = dir_.Write("tolvex.cfg", "");
  }

  // The report on standard output of the run on `source`, with the fault
  // `environment`.
  ProcessResult Run(const std::string& source, std::vector<std::string> environment) {
    environment.push_back("LD_PRELOAD=" + std::string(TOLVEX_FAULT_SHIM));
    ProcessOptions options;
    options.environment = environment;
    return RunProgram(TOLVEX_BINARY, {"-quiet", "-cfg:" + config_, "-src:" + source, "-ps:36500"},
                      options);
  }

  void ExpectCannotRead(const ProcessResult& r, const std::string& name, const char* reason) {
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors,
              "unable to read " + name + ". halting!\r\n" + name + ": " + reason + "\r\n");
  }

  TempDir dir_;
  std::string config_;
};

// A bad stretch with good bytes after it fails the run, in one pass and in
// parts (a log past 8 MiB is read in parts of 8 MiB by several threads).
TEST_F(ReadFaultsThroughTheShim, BadStretchWithGoodBytesAfterIt) {
  const std::string small = dir_.Write("small.log", LogOf(20000));   // 3.8 MB
  const std::string large = dir_.Write("large.log", LogOf(110000));  // 21 MB
  const struct {
    const std::string& log;
    long long begin;
    long long end;
  } cases[] = {
      {small, 0, 10},
      {small, 2000000, 2000001},
      {large, 4000000, 4001000},    // In the first part.
      {large, 12000000, 12000100},  // In a middle part.
      {large, 8388600, 8388700},    // Over the start of the second part.
      {large, 20000000, 20000001},  // In the last part.
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log + " [" + std::to_string(c.begin) + ", " + std::to_string(c.end) + ")");
    ExpectCannotRead(Run(c.log, {"TOLVEX_FAULT_READ_PATH=" + c.log,
                                 "TOLVEX_FAULT_READ_AFTER=" + std::to_string(c.begin),
                                 "TOLVEX_FAULT_READ_UNTIL=" + std::to_string(c.end)}),
                     c.log, "Input/output error");
  }
  // Past the last byte, the stretch harms nothing: the shim is as it says.
  const ProcessResult r =
      Run(large, {"TOLVEX_FAULT_READ_PATH=" + large, "TOLVEX_FAULT_READ_AFTER=30000000",
                  "TOLVEX_FAULT_READ_UNTIL=30000010"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(Tossed(r.output), 110000LL * 110001 / 2);
}

// logrotate's copytruncate under the one-pass reader: the log cut, and the
// tosser writing on into it, is no report.
TEST_F(ReadFaultsThroughTheShim, LogCutUnderTheReader) {
  const std::string log = dir_.Write("tosser.log", LogOf(30000));  // 5.7 MB: blocks of 2 MiB.
  const std::string later = LogOf(50, 40000);
  for (const char* after : {"0", "100", "3000000"}) {
    for (const bool written_again : {false, true}) {
      SCOPED_TRACE(std::string("cut after ") + after + (written_again ? ", written again" : ""));
      dir_.Write("tosser.log", LogOf(30000));
      std::vector<std::string> environment = {"TOLVEX_FAULT_CUT_PATH=" + log,
                                              std::string("TOLVEX_FAULT_CUT_AFTER=") + after,
                                              "TOLVEX_FAULT_CUT_TO=0"};
      if (written_again) environment.push_back("TOLVEX_FAULT_CUT_WRITE=" + later);
      ExpectCannotRead(Run(log, environment), log, "cut short while it was read");
    }
  }
}

// A live log whose last line is half written when the run opens it: the
// tosser writes the rest while the run reads (the shim appends it once the
// first bytes are read, cutting nothing). The half line is left for the next
// run; a log that stays as it is has its last line counted, line end or not.
TEST_F(ReadFaultsThroughTheShim, HalfWrittenLastLineOfALiveLog) {
  const std::string whole = LogOf(20000);  // 3.8 MB: read in blocks of 2 MiB.
  const std::string torn = "01/07/2025 00:00:00 M-STAT: 1 pkt tossed, 7";
  const std::string log = dir_.Write("tosser.log", whole + torn);
  const long long tossed = 20000LL * 20001 / 2;
  for (const char* after : {"0", "100", "3000000"}) {
    SCOPED_TRACE(std::string("written on after ") + after + " bytes");
    dir_.Write("tosser.log", whole + torn);
    const ProcessResult r =
        Run(log, {"TOLVEX_FAULT_CUT_PATH=" + log, std::string("TOLVEX_FAULT_CUT_AFTER=") + after,
                  "TOLVEX_FAULT_CUT_TO=" + std::to_string(whole.size() + torn.size()),
                  "TOLVEX_FAULT_CUT_WRITE=00000 msgs\r\n"});
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(Tossed(r.output), tossed);
  }
  dir_.Write("tosser.log", whole + torn);
  const ProcessResult as_it_stands = Run(log, {});
  EXPECT_EQ(as_it_stands.exit_code, 0) << as_it_stands.errors;
  EXPECT_EQ(Tossed(as_it_stands.output), tossed + 7);
}

// A file of a set removed after its first look (logrotate's last rotation
// removes the oldest): the set is looked at afresh and read without it.
TEST_F(ReadFaultsThroughTheShim, FileOfASetVanishesAfterItsLook) {
  dir_.Write("tosser.log.2", LogOf(100, 0));
  const std::string middle = dir_.Write("tosser.log.1", LogOf(100, 100));
  dir_.Write("tosser.log", LogOf(100, 200));
  const ProcessResult r = Run(dir_.File("tosser.log*"), {"TOLVEX_FAULT_VANISH_PATH=" + middle});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_FALSE(fs::exists(middle));
  // 1..100 and 201..300.
  EXPECT_EQ(Tossed(r.output), 5050 + 25050);
}

// ---------------------------------------------------------------------------
// Sets and standard input, as only the real program sees them.

ProcessResult RunQuiet(const std::vector<std::string>& keys, const ProcessOptions& options = {}) {
  std::vector<std::string> args = {
      "-quiet", "-cfg:" + std::string(TOLVEX_SOURCE_DIR) + "/examples/tolvex.cfg"};
  args.insert(args.end(), keys.begin(), keys.end());
  return RunProgram(TOLVEX_BINARY, args, options);
}

// A rotated set through the system's glob: plain and compressed files, a
// symbolic link and a hard link to files of the set, a directory and a
// FIFO the pattern matches, read as one log in the order of their dates,
// each file once: the report of the files' text one after another on a pipe.
TEST(RealSet, RotatedSetThroughTheRealGlob) {
  const TempDir dir;
  const std::string weeks[] = {LogOf(300, 0), LogOf(300, 300), LogOf(300, 600), LogOf(300, 900),
                               LogOf(300, 1200)};
  dir.Write("tosser.log.4.bz2", Compress(Compression::kBzip2, weeks[0]));
  dir.Write("tosser.log.3.zst", Compress(Compression::kZstd, weeks[1]));
  dir.Write("tosser.log.2.xz", Compress(Compression::kXz, weeks[2]));
  dir.Write("tosser.log.1", weeks[3]);
  dir.Write("tosser.log", weeks[4]);
  fs::create_symlink("tosser.log", dir.File("tosser.log.current"));
  fs::create_hard_link(dir.File("tosser.log.1"), dir.File("tosser.log.old"));
  fs::create_directory(dir.File("tosser.log.d"));
  ASSERT_EQ(::mkfifo(dir.File("tosser.log.pipe").c_str(), 0600), 0);
  ProcessOptions on_a_pipe;
  on_a_pipe.input = weeks[0] + weeks[1] + weeks[2] + weeks[3] + weeks[4];
  const ProcessResult expected = RunQuiet({"-ps:36500", "-src:-"}, on_a_pipe);
  ASSERT_EQ(expected.exit_code, 0) << expected.errors;
  const ProcessResult r = RunQuiet({"-ps:36500", "-src:" + dir.File("tosser.log*")});
  EXPECT_FALSE(r.timed_out) << "the FIFO is no file of the set";
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(SameBytes(WithoutStartTime(r.output), WithoutStartTime(expected.output)));
  EXPECT_EQ(Tossed(r.output), 1500LL * 1501 / 2);
}

// Today's date less `days`, as "DD/MM/YYYY".
std::string DaysAgo(int days) {
  const time_t then = NoonDaysAgo(days);
  struct tm local {};
  ::localtime_r(&then, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d/%m/%Y", &local);
  return text;
}

// 1,100 files, one a day up to today, under `ulimit -n 64`: a set holds a
// few descriptors at a time, whatever its period.
TEST(RealSet, ThousandFilesUnderASmallLimitOfDescriptors) {
  const TempDir dir;
  constexpr int kFiles = 1100;
  for (int i = 0; i < kFiles; ++i) {
    dir.Write("tosser.log." + std::to_string(i),
              Summary(DaysAgo(kFiles - 1 - i) + " 12:00:00", i + 1));
  }
  ProcessOptions limited;
  limited.open_files_limit = 64;
  const struct {
    const char* start;
    long long tossed;
  } periods[] = {{"-ps:1", (kFiles - 1) + kFiles}, {"-ps:36500", kFiles * (kFiles + 1LL) / 2}};
  for (const auto& p : periods) {
    SCOPED_TRACE(p.start);
    const ProcessResult r = RunQuiet({p.start, "-src:" + dir.File("tosser.log.*")}, limited);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(Tossed(r.output), p.tossed);
  }
}

// -src:- reads standard input: a pipe, or a file (`< tosser.log`), plain or
// compressed, told by its bytes alone; a file that was read from already is
// read on from where it stands. A damaged compressed log there fails as a
// named one does, also past the end of the period.
TEST(RealSet, StandardInput) {
  const TempDir dir;
  const std::string log = LogOf(3000);
  const std::string half = LogOf(1500, 1500);
  const std::string plain = dir.Write("tosser.log", log);
  const std::string gz = Compress(Compression::kGzip, log);
  const std::string gz_file = dir.Write("tosser.log.1", gz);
  const ProcessResult expected = RunQuiet({"-ps:36500", "-src:" + plain});
  ASSERT_EQ(expected.exit_code, 0) << expected.errors;
  const ProcessResult expected_half =
      RunQuiet({"-ps:36500", "-src:" + dir.Write("half.log", half)});

  const auto pipe = [](const std::string& bytes) {
    ProcessOptions options;
    options.input = bytes;
    return options;
  };
  const auto file = [](const std::string& path, std::size_t offset = 0) {
    ProcessOptions options;
    options.input_file = path;
    options.input_offset = static_cast<long long>(offset);
    return options;
  };
  const struct {
    const char* what;
    ProcessOptions options;
    const ProcessResult& expected;
  } cases[] = {
      {"a pipe", pipe(log), expected},
      {"a pipe of gzip", pipe(gz), expected},
      {"a file", file(plain), expected},
      {"a file of gzip", file(gz_file), expected},
      {"a file read from already", file(plain, log.size() - half.size()), expected_half},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = RunQuiet({"-ps:36500", "-src:-"}, c.options);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(SameBytes(WithoutStartTime(r.output), WithoutStartTime(c.expected.output)));
  }

  // Cut by its last bytes, which the period (up to 2 June 2025) does not
  // need: -pe: counts days back from today.
  struct tm june {};
  june.tm_year = 2025 - 1900;
  june.tm_mon = 5;
  june.tm_mday = 2;
  june.tm_hour = 12;
  const long long days_back = (NoonDaysAgo(0) - ::mktime(&june) + 43200) / 86400;
  const std::string cut = dir.Write("cut.gz", gz.substr(0, gz.size() - 4));
  for (const bool on_a_pipe : {true, false}) {
    SCOPED_TRACE(on_a_pipe ? "damaged, on a pipe" : "damaged, from a file");
    ProcessOptions options;
    if (on_a_pipe) {
      options.input = gz.substr(0, gz.size() - 4);
    } else {
      options.input_file = cut;
    }
    const ProcessResult r =
        RunQuiet({"-ps:36500", "-pe:" + std::to_string(days_back), "-src:-"}, options);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.errors, "unable to read -. halting!\r\nstandard input: gzip data cut short\r\n");
  }
}

}  // namespace
}  // namespace tolvex::testing
