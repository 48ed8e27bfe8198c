// The log on a real disk that fails or changes while it is read: a file cut
// under its reader (in-process through PosixFileSystem, and through the real
// program with the fault shim, tests/shim/fault_shim.cc), and a bad stretch
// of the disk in one pass and in parts.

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
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%02u/%02u/%04d %02d:%02d:00",
                  static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                  static_cast<int>(date.year()), i / 60 % 24, i % 60);
    log += Summary(stamp, i + 1);
  }
  return log;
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

  void ExpectCannotRead(const ProcessResult& r, const std::string& name) {
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, "unable to read " + name + ". halting!\r\n");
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
                     c.log);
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
      ExpectCannotRead(Run(log, environment), log);
    }
  }
}

}  // namespace
}  // namespace tolvex::testing
