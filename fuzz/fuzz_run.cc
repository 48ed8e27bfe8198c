// Fuzzes a whole run in-process: keys, configuration, scan and report.
//
// Input: one flags byte, then the configuration, a 0x1E byte, the tosser
// log, a 0x1E byte and up to six keys, one per line. The flags choose:
//   bit 0    the log is named by -src: (else by a "source" line put in front
//            of the configuration);
//   bit 1    the report goes to a file (else to standard output, unless the
//            keys or the configuration name a destination of their own);
//   bit 2    that file is named by a "destination" line in front of the
//            configuration (else by -out:);
//   bits 3-4 the moment the clock shows.
// The run sees only an in-memory file system made afresh for each input,
// holding the configuration at kConfigPath and the log at kLogPath. The
// -cfg:, -src: and -out: keys added here come after the input's keys, so
// they win; whatever file the input's keys or the configuration name
// besides is looked up (or created) in memory too, so a name may be
// anything: a missing directory, the log itself, the configuration.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "base/version.h"
#include "driver/run.h"
#include "fuzz_support.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"

namespace {

using tolvex::testing::FixedClock;

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr char kPartSeparator = '\x1e';
constexpr std::size_t kMaxKeys = 6;

constexpr char kConfigPath[] = "/fuzz/tolvex.cfg";
constexpr char kLogPath[] = "/fuzz/tosser.log";
constexpr char kReportPath[] = "/fuzz/report.txt";

FixedClock ClockFor(unsigned choice) {
  switch (choice) {
    case 1:
      return FixedClock({1999, 12, 31, 5}, {23, 59, 59});
    case 2:
      return FixedClock({2038, 1, 19, 2}, {3, 14, 7});
    case 3:
      return FixedClock({1980, 1, 1, 2}, {0, 0, 0});
    default:
      return FixedClock();  // Tuesday, 7 March 2000.
  }
}

std::string_view NextPart(std::string_view& rest) {
  const std::size_t end = rest.find(kPartSeparator);
  const std::string_view part = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const unsigned flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view config_part = NextPart(rest);
  const std::string_view log_part = NextPart(rest);
  const std::string_view keys_part = rest;

  const bool source_by_key = (flags & 1) != 0;
  const bool report_to_file = (flags & 2) != 0;
  const bool destination_by_line = (flags & 4) != 0;

  // The first non-empty "source" and "destination" lines win over later ones.
  std::string config;
  if (!source_by_key) config += std::string("source ") + kLogPath + "\r\n";
  if (report_to_file && destination_by_line) {
    config += std::string("destination ") + kReportPath + "\r\n";
  }
  config.append(config_part);
  tolvex::testing::MemoryFileSystem files;
  files.Write(kConfigPath, std::move(config));
  files.Write(kLogPath, std::string(log_part));

  std::vector<std::string> args;
  std::string_view keys = keys_part;
  while (!keys.empty() && args.size() < kMaxKeys) {
    const std::size_t end = keys.find('\n');
    std::string_view key = keys.substr(0, end);
    keys = end == std::string_view::npos ? std::string_view() : keys.substr(end + 1);
    if (!key.empty() && key.back() == '\r') key.remove_suffix(1);
    args.emplace_back(key);
  }
  args.push_back(std::string("-cfg:") + kConfigPath);
  if (source_by_key) args.push_back(std::string("-src:") + kLogPath);
  if (report_to_file && !destination_by_line) args.push_back(std::string("-out:") + kReportPath);

  FixedClock clock = ClockFor((flags >> 3) & 3);
  tolvex::testing::StringConsole console;
  tolvex::testing::StringConsole errors;
  tolvex::Env env{clock, console, errors, files, "/nonexistent/tolvex"};
  const int exit_code = tolvex::Run(args, env);
  // TOLVEX_FUZZ_SHOW=1 shows what a replayed input did.
  static const bool show = std::getenv("TOLVEX_FUZZ_SHOW") != nullptr;
  if (show) {
    std::fprintf(stderr, "--- keys:");
    for (const std::string& arg : args) std::fprintf(stderr, " [%s]", arg.c_str());
    std::fprintf(stderr, "\n--- exit status %d; console:\n%s--- standard error:\n%s", exit_code,
                 console.text.c_str(), errors.text.c_str());
    for (const std::string& path : files.created()) {
      const std::optional<std::string> bytes = files.Read(path);
      std::fprintf(stderr, "--- created %s:\n%s\n", path.c_str(),
                   bytes ? bytes->c_str() : "<not created>");
    }
  }
  // Standard output holds nothing but what was asked for: the report (a
  // JSON document with -format:json in force), the help or the version.
  // Every message is on standard error, and a failed run always says why.
  bool json = false;
  for (const std::string& arg : args) {
    // As the program takes a key: double quotes dropped wherever they stand
    // (-for"mat:json is -format:json), then the prefix, then the case.
    std::string key;
    for (const char c : arg) {
      if (c != '"') key += c;
    }
    if (!key.empty() && (key[0] == '-' || key[0] == '/')) key.erase(0, 1);
    for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (key == "format:json") json = true;
    if (key == "format:text") json = false;
  }
  const std::string& out = console.text;
  const bool document = out.starts_with("{\n") && out.ends_with("}\n");
  const bool text_report = out.starts_with("\r\n\x04 Echomail Statistic created by Tolvex");
  const bool answer = out.starts_with("usage: tolvex [key ...]\r\n") ||
                      out == "Tolvex " + std::string(tolvex::kVersion) + "\r\n";
  const bool report = exit_code == 0 && (json ? document : text_report);
  const bool bad_stdout = !out.empty() && !answer && !report;
  const bool bad_stderr = exit_code == 2 && errors.text.empty();
  if (exit_code < 0 || exit_code > 2 || bad_stdout || bad_stderr) {
    std::fprintf(stderr, "the run ended with exit code %d\n", exit_code);
    tolvex::fuzzing::PrintBytes("standard output", out);
    tolvex::fuzzing::PrintBytes("standard error", errors.text);
    std::abort();
  }
  return 0;
}
