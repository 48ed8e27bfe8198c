// Rotated and compressed logs through the real program, the ways the README
// shows: a gzip log named by -src:, and logs given on a pipe through
// -src:/dev/stdin, plain, gzipped, or several one after another.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/gzip.h"
#include "testing/process.h"

namespace tolvex::testing {
namespace {

const std::string kConfig = std::string(TOLVEX_SOURCE_DIR) + "/examples/tolvex.cfg";
const std::string kExampleLog = std::string(TOLVEX_SOURCE_DIR) + "/examples/tosser.log";

// The lines of `text` but the one that tells when the run started.
std::string WithoutStartTime(const std::string& text) {
  std::string kept;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    if (line.find("started at ") == std::string_view::npos) kept.append(line);
    start = end;
  }
  return kept;
}

// The report of the example configuration on the log `source`, or on
// standard input fed `input`: quiet, so that standard output holds the
// report alone.
std::string Report(const std::string& source, const std::optional<std::string>& input = {}) {
  ProcessOptions options;
  options.input = input;
  const ProcessResult r = RunProgram(
      TOLVEX_BINARY, {"-quiet", "-cfg:" + kConfig, "-ps:36500", "-src:" + source}, options);
  EXPECT_FALSE(r.timed_out) << source;
  EXPECT_EQ(r.exit_code, 0) << source;
  EXPECT_EQ(r.errors, "") << source;
  return WithoutStartTime(r.output);
}

TEST(RotatedLogs, GzipLogGivesThePlainLogsReport) {
  const std::string plain = Report(kExampleLog);
  ASSERT_NE(plain.find(" tossed ...."), std::string::npos) << plain;
  const TempDir dir;
  const std::string gzip = dir.Write("tosser.log.1.gz", Gzip(ReadFileBytes(kExampleLog), 9));
  EXPECT_EQ(Report(gzip), plain);
}

TEST(RotatedLogs, LogsOnAPipe) {
  const std::string log = ReadFileBytes(kExampleLog);
  const std::string plain = Report(kExampleLog);
  // The log as rotated: the older part in tosser.log.1, the rest in tosser.log.
  const std::size_t split = log.find("\r\n", log.size() / 2) + 2;
  const std::string older = log.substr(0, split);
  const std::string newer = log.substr(split);
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"zcat tosser.log.1.gz | tolvex", log},
      {"cat tosser.log.1 tosser.log | tolvex", older + newer},
      {"tolvex < tosser.log.1.gz", Gzip(log)},
      {"cat tosser.log.1.gz tosser.log.gz | tolvex", Gzip(older) + Gzip(newer)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Report("/dev/stdin", c.input), plain) << c.what;
  }
}

// A gzip log cut short (a copy still being written, a full disk) or failing
// its check sum is no report: status 2 and the message, on a pipe too.
TEST(RotatedLogs, DamagedGzipLogFailsTheRun) {
  const std::string gzip = Gzip(ReadFileBytes(kExampleLog));
  std::string bad_check = gzip;
  bad_check[bad_check.size() - 6] ^= 0x10;
  const TempDir dir;
  const struct {
    std::string bytes;
    const char* reason;
  } damages[] = {
      {gzip.substr(0, gzip.size() * 2 / 3), "gzip data cut short"},
      {gzip.substr(0, gzip.size() - 4), "gzip data cut short"},
      {bad_check, "damaged gzip data"},
  };
  for (const auto& damaged : damages) {
    const std::string file = dir.Write("damaged.log.gz", damaged.bytes);
    for (const bool on_a_pipe : {false, true}) {
      SCOPED_TRACE(std::to_string(damaged.bytes.size()) +
                   (on_a_pipe ? " bytes on a pipe" : " bytes"));
      ProcessOptions options;
      if (on_a_pipe) options.input = damaged.bytes;
      const std::string source = on_a_pipe ? "/dev/stdin" : file;
      const ProcessResult r = RunProgram(
          TOLVEX_BINARY, {"-quiet", "-cfg:" + kConfig, "-ps:36500", "-src:" + source}, options);
      EXPECT_EQ(r.exit_code, 2);
      EXPECT_EQ(r.output, "");
      EXPECT_EQ(r.errors, "unable to read " + source + ". halting!\r\n" + source + ": " +
                              damaged.reason + "\r\n");
    }
  }
}

}  // namespace
}  // namespace tolvex::testing
