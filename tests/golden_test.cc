// Whole runs against recorded outputs. Each folder under tests/golden/ is one
// case:
//   args             the command-line arguments, one per line
//   clock            optional: "YYYY-MM-DD D HH:MM:SS" (D: day of week, 0 = Sunday),
//                    then optionally the zone's offset from UTC, "+HH:MM" or
//                    "-HH:MM", all year (else UTC)
//   expected.console optional: standard output (else it must stay empty)
//   expected.errors  optional: standard error, where every message goes
//                    (else it must stay empty)
//   expected.exit    optional: the exit status (else 0)
//   expected.report  optional: the bytes of report.txt after the run
//   anything else    an input, copied into a fresh directory before the run
// "@DIR@" in args, in *.cfg and in the expected console texts stands for that
// directory, which lies in an in-memory file system: the run touches no disk.
// Inputs other than report.txt must come out of the run unchanged;
// without expected.report, report.txt must be as it was (or still missing).
// With TOLVEX_GOLDEN_OUT set to a directory, the actual outputs of each case
// are also written there, for reviewing a new case.
//
// Every case runs once under each instruction-set level the processor runs
// (the vectorised routines of every level, the plain ones included), in
// buffers of 61, 97 (read ahead by a second thread) and 4096 bytes, and once
// with every *.log input gzip-compressed under the same name, as logrotate
// leaves old logs: the outputs must not change.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/cpu.h"
#include "base/env.h"
#include "gtest/gtest.h"
#include "testing/fakes.h"
#include "testing/gzip.h"
#include "testing/memory_file_system.h"
#include "testing/same_bytes.h"

namespace tolvex::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDirPlaceholder = "@DIR@";
constexpr std::string_view kReportName = "report.txt";
constexpr std::string_view kWorkDir = "/golden";

fs::path GoldenRoot() { return fs::path(TOLVEX_SOURCE_DIR) / "tests" / "golden"; }

// One way of running a case: at a CPU level, or read ahead in small blocks.
struct Way {
  std::string case_name;
  std::string name;
  CpuLevel level;
  ReadTuning tuning;
  bool gzip_logs;  // Every *.log input gzip-compressed.
};

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(GoldenRoot(), ignored)) {
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// One argument per line; a CR before the LF is not part of the argument.
std::vector<std::string> ArgsOf(const std::string& text) {
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string arg = text.substr(start, end - start);
    if (!arg.empty() && arg.back() == '\r') arg.pop_back();
    args.push_back(arg);
    start = end + 1;
  }
  return args;
}

FixedClock ClockOf(const std::string& text) {
  CalendarDate date;
  ClockTime time;
  char sign = '+';
  int offset_hours = 0;
  int offset_minutes = 0;
  const int fields = std::sscanf(text.c_str(), "%d-%d-%d %d %d:%d:%d %c%d:%d", &date.year,
                                 &date.month, &date.day, &date.day_of_week, &time.hour, &time.min,
                                 &time.sec, &sign, &offset_hours, &offset_minutes);
  if ((fields != 7 && fields != 10) || (sign != '+' && sign != '-')) {
    ADD_FAILURE() << "bad clock file: " << text;
  }
  const int offset = (offset_hours * 60 + offset_minutes) * 60;
  return FixedClock(date, time, sign == '-' ? -offset : offset);
}

bool IsInput(const std::string& name) {
  return name != "args" && name != "clock" && name.rfind("expected.", 0) != 0;
}

void SaveActual(const std::string& case_name, const std::string& name, const std::string& bytes) {
  const char* out_dir = std::getenv("TOLVEX_GOLDEN_OUT");
  if (out_dir == nullptr) return;
  const fs::path dir = fs::path(out_dir) / case_name;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<Way> Ways() {
  std::vector<Way> ways;
  for (const std::string& name : CaseNames()) {
    for (const CpuLevel level : RunnableCpuLevels()) {
      ways.push_back({name, std::string(CpuLevelName(level)), level, {}, false});
    }
    // Fills of 61, 97 and 4096 bytes: lines, CR LF pairs and 0x1A fall
    // across them everywhere, and lines of 255 bytes and more run over
    // several; those of 97 bytes read ahead by a second thread.
    ways.push_back({name, "buffer_61", MachineCpuLevel(), {61, false}, false});
    ways.push_back({name, "read_ahead", MachineCpuLevel(), {97, true}, false});
    ways.push_back({name, "buffer_4096", MachineCpuLevel(), {4096, false}, false});
    ways.push_back({name, "gzip", MachineCpuLevel(), {}, true});
    // A plain log scanned in parts: parts of a few bytes put their starts
    // inside area blocks, summaries and CR LF pairs, many of them on one
    // line, and tiny blocks cut each part again.
    ways.push_back({name, "parts_13_threads_1", MachineCpuLevel(), {61, false, 1, 13}, false});
    ways.push_back({name, "parts_97_threads_2", MachineCpuLevel(), {4096, false, 2, 97}, false});
    ways.push_back({name, "parts_1024_threads_4", MachineCpuLevel(), {97, false, 4, 1024}, false});
  }
  return ways;
}

// Shown in test names and messages as "case way".
void PrintTo(const Way& way, std::ostream* out) { *out << way.case_name << " " << way.name; }

class GoldenTest : public ::testing::TestWithParam<Way> {};

TEST_P(GoldenTest, OutputsMatchByteForByte) {
  const Way& way = GetParam();
  const std::string& case_name = way.case_name;
  const bool gzip_logs = way.gzip_logs;
  const ScopedCpuLevel level(way.level);
  const fs::path case_dir = GoldenRoot() / case_name;
  MemoryFileSystem files;
  const std::string work(kWorkDir);
  files.MakeDirectory(work);
  const auto work_file = [&](std::string_view name) { return work + "/" + std::string(name); };

  std::map<std::string, std::string> inputs;  // Name -> bytes as copied.
  for (const auto& entry : fs::directory_iterator(case_dir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !IsInput(name)) continue;
    std::string bytes = ReadFileBytes(entry.path().string());
    if (entry.path().extension() == ".cfg") bytes = ReplaceAll(bytes, kDirPlaceholder, work);
    if (gzip_logs && entry.path().extension() == ".log") bytes = Gzip(bytes);
    files.Write(work_file(name), bytes);
    inputs[name] = bytes;
  }

  const std::string args_text =
      ReplaceAll(ReadFileBytes((case_dir / "args").string()), kDirPlaceholder, work);
  const fs::path clock_file = case_dir / "clock";
  FixedClock clock =
      fs::exists(clock_file) ? ClockOf(ReadFileBytes(clock_file.string())) : FixedClock();
  const RunResult result =
      RunTolvex(ArgsOf(args_text), clock, files, "/nonexistent/tolvex", way.tuning);

  const std::string report = files.Read(work_file(kReportName)).value_or("<missing>");
  if (!gzip_logs) {
    SaveActual(case_name, "console", ReplaceAll(result.console, work, kDirPlaceholder));
    SaveActual(case_name, "errors", ReplaceAll(result.errors, work, kDirPlaceholder));
    SaveActual(case_name, "exit", std::to_string(result.exit_code) + "\n");
    if (report != "<missing>") SaveActual(case_name, "report", report);
  }

  const fs::path exit_file = case_dir / "expected.exit";
  const int expected_exit =
      fs::exists(exit_file) ? std::atoi(ReadFileBytes(exit_file.string()).c_str()) : 0;
  EXPECT_EQ(result.exit_code, expected_exit);
  // An expected output, or empty when the case has none.
  const auto expected = [&](const char* name) {
    const fs::path file = case_dir / name;
    return fs::exists(file) ? ReplaceAll(ReadFileBytes(file.string()), kDirPlaceholder, work)
                            : std::string();
  };
  EXPECT_TRUE(SameBytes(result.errors, expected("expected.errors"))) << "standard error";
  EXPECT_TRUE(SameBytes(result.console, expected("expected.console"))) << "standard output";

  const fs::path expected_report = case_dir / "expected.report";
  if (fs::exists(expected_report)) {
    EXPECT_TRUE(SameBytes(report, ReadFileBytes(expected_report.string()))) << "the report";
  } else if (!inputs.contains(std::string(kReportName))) {
    EXPECT_EQ(report, "<missing>") << "no report file was expected";
  }
  for (const auto& [name, bytes] : inputs) {
    if (name == kReportName && fs::exists(expected_report)) continue;
    EXPECT_EQ(files.Read(work_file(name)), bytes) << name << " was changed by the run";
  }
}

std::string TestNameOf(const ::testing::TestParamInfo<Way>& info) {
  std::string name = info.param.case_name + "_" + info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(Ways()), TestNameOf);

}  // namespace
}  // namespace tolvex::testing
