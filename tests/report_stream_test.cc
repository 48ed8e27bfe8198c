// The report to a stream named as a file: standard output by its names
// under /dev and /proc, and a FIFO. A stream is written as the report is
// made, never replaced; a reader that has gone ends the run quietly by
// SIGPIPE, as it ends cat (a shell sees 141), also when the run was started
// with SIGPIPE ignored. Through the real program: only a real pipe shows it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/process.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

// A log whose report, of about 240 KB, is more than a pipe holds.
std::string LargeLog() {
  std::string log = "01/12/98 10:00:00 E-STAT: \r\n";
  for (int i = 0; i < 3000; ++i) {
    log += "01/12/98 10:00:00  area." + std::to_string(i) + ", 1/2, 0, 0, 1000\r\n";
  }
  return log + "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n";
}

// A report before its footer, which holds the real clock's time.
std::string BodyOf(const std::string& report) { return report.substr(0, report.rfind(" \x04 ")); }

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

class ReportStream : public ::testing::Test {
 protected:
  void SetUp() override { log_ = dir_.Write("tosser.log", LargeLog()); }

  ProcessResult Run(const std::string& destination, const ProcessOptions& options = {}) {
    return RunProgram(TOLVEX_BINARY, {"-quiet", "-src:" + log_, "-out:" + destination, "-ps:99999"},
                      options);
  }

  TempDir dir_;
  std::string log_;
};

// Standard output by a name, on a pipe or sent to a file: the whole report,
// written where it is (the file is not replaced: the run's own standard
// output holds it).
TEST_F(ReportStream, StandardOutputByItsNamesGetsTheWholeReport) {
  const ProcessResult reference = Run("-");
  ASSERT_EQ(reference.exit_code, 0);
  ASSERT_GT(reference.output.size(), 200000u);
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
    for (const bool to_file : {false, true}) {
      SCOPED_TRACE(std::string(name) + (to_file ? ", to a file" : ", to a pipe"));
      ProcessOptions options;
      if (to_file) options.output_file = dir_.Write("output.txt", "");
      const ino_t inode = to_file ? InodeOf(options.output_file) : 0;
      const ProcessResult r = Run(name, options);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.errors, "");
      const std::string written = to_file ? ReadFileBytes(options.output_file) : r.output;
      EXPECT_TRUE(SameBytes(BodyOf(written), BodyOf(reference.output)));
      EXPECT_TRUE(written.ends_with("\r\n\r\n"));
      if (to_file) {
        EXPECT_EQ(InodeOf(options.output_file), inode);
      }
    }
  }
}

// Reads the first bytes written to a FIFO, then goes: a reader that leaves
// while the report is written. Opened at once (non-blocking), so that the
// run finds a reader there; it waits for the bytes at most `timeout_millis`.
class LeavingReader {
 public:
  LeavingReader(const std::string& fifo, int timeout_millis)
      : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this, timeout_millis] {
          pollfd p{fd_, POLLIN, 0};
          char buffer[4096];
          if (::poll(&p, 1, timeout_millis) == 1) read_ = ::read(fd_, buffer, sizeof buffer);
          ::close(fd_);
        }) {}
  bool opened() const { return fd_ >= 0; }
  // The bytes read before it went (after the join).
  ssize_t Join() {
    thread_.join();
    return read_;
  }

 private:
  const int fd_;
  ssize_t read_ = -1;
  std::jthread thread_;
};

TEST_F(ReportStream, ReaderThatHasGoneEndsTheRunAsSigpipe) {
  const std::string fifo = dir_.File("report.pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const bool ignored : {false, true}) {
    ProcessOptions options;
    if (ignored) options.ignored_signals = {SIGPIPE};
    // Standard output whose reader went before the run began, as
    // `| head -c 0` leaves it, by every name.
    options.close_output = true;
    for (const char* name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
      SCOPED_TRACE(std::string(name) + (ignored ? ", SIGPIPE ignored" : ""));
      const ProcessResult r = Run(name, options);
      EXPECT_EQ(r.signal, SIGPIPE);
      EXPECT_EQ(r.errors, "");
    }
    // A FIFO whose reader goes after its first read.
    SCOPED_TRACE(std::string("a FIFO") + (ignored ? ", SIGPIPE ignored" : ""));
    options.close_output = false;
    LeavingReader reader(fifo, 20000);
    ASSERT_TRUE(reader.opened());
    const ProcessResult r = Run(fifo, options);
    EXPECT_GT(reader.Join(), 0) << "the reader got nothing";
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.errors, "");
  }
}

// Standard output on a FIFO (`tolvex -out:/dev/stdout > fifo`) whose reader
// goes before the run opens it by its name: the open finds no reader, and
// the run ends as a write would have ended it. The log comes through a FIFO
// too, so that the reader goes only once the run has begun, and the run
// opens its destination only once the log is closed.
TEST_F(ReportStream, StandardOutputOnAFifoWithoutItsReaderEndsTheRunAsSigpipe) {
  const std::string report_fifo = dir_.File("report.pipe");
  const std::string log_fifo = dir_.File("log.pipe");
  ASSERT_EQ(::mkfifo(report_fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(log_fifo.c_str(), 0600), 0);
  for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const int reader = ::open(report_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ProcessOptions options;
    options.output_file = report_fifo;
    ProcessResult r;
    std::jthread run([&] {
      r = RunProgram(TOLVEX_BINARY, {"-quiet", "-src:" + log_fifo, std::string("-out:") + name, "-ps:99999"},
                     options);
    });
    // The log opens once the run reads it: by then its standard output is
    // open on the report's FIFO.
    int writer = -1;
    for (int tries = 0; tries < 2000 && writer < 0; ++tries) {
      writer = ::open(log_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer < 0) ::usleep(10 * 1000);
    }
    ::close(reader);
    ASSERT_GE(writer, 0) << "the run never read its log";
    constexpr std::string_view kLog = "01/12/98 10:00:00 M-STAT: 1 pkt tossed, 12 msgs\r\n";
    EXPECT_EQ(::write(writer, kLog.data(), kLog.size()), static_cast<ssize_t>(kLog.size()));
    ::close(writer);
    run.join();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.errors, "");
  }
}

}  // namespace
}  // namespace tolvex::testing
