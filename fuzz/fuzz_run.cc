// Fuzzes a whole run in-process: keys, configuration, scan and report.
//
// Input: one flags byte, then the configuration, a 0x1E byte, the tosser
// log, a 0x1E byte and up to six keys, one per line. The flags choose:
//   bit 0    the log is named by -src: (else by a "source" line put in front
//            of the configuration);
//   bit 1    the report goes to a file (else to standard output, unless the
//            configuration names a destination of its own);
//   bit 2    that file is named by a "destination" line in front of the
//            configuration (else by -out:);
//   bits 3-4 the moment the clock shows.
// Every file the run may open or create lies in one scratch directory: keys
// from the input that name a file are dropped, the -cfg:, -src: and -out:
// keys added here come last, and a configuration that could name a
// destination always has its report sent to the scratch directory (by -out:
// or by a line in front).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/env.h"
#include "driver/run.h"
#include "testing/fakes.h"

#include "fuzz_support.h"

namespace {

using tolvex::testing::FixedClock;

constexpr std::size_t kMaxInput = 64 * 1024;
constexpr char kPartSeparator = '\x1e';
constexpr std::size_t kMaxKeys = 6;

struct Files {
  tolvex::testing::TempDir dir;
  std::string config = dir.File("tolvex.cfg");
  std::string log = dir.File("tosser.log");
  std::string report = dir.File("report.txt");
};

Files& TheFiles() {
  static Files files;
  return files;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool HoldsNoCase(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && AsciiLower(text[i + k]) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

// Whether a key might name a file: cfg:, src: or out: in any letter case,
// anywhere once the double quotes the program drops are gone. Stricter than
// the program's own reading on purpose.
bool MayNameFile(std::string_view key) {
  std::string bare;
  for (char c : key) {
    if (c != '"') bare.push_back(c);
  }
  return HoldsNoCase(bare, "cfg") || HoldsNoCase(bare, "src") || HoldsNoCase(bare, "out");
}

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
  const bool config_may_name_destination = HoldsNoCase(config_part, "destination");
  const bool report_to_file = (flags & 2) != 0 || config_may_name_destination;
  const bool destination_by_line = (flags & 4) != 0;

  Files& files = TheFiles();
  // New files each time: emptying old ones in place makes ext4 flush them.
  std::remove(files.report.c_str());
  std::remove(files.config.c_str());
  std::remove(files.log.c_str());
  // The first non-empty "source" and "destination" lines win over later ones.
  std::string config;
  if (!source_by_key) config += "source " + files.log + "\r\n";
  if (report_to_file && destination_by_line) config += "destination " + files.report + "\r\n";
  config.append(config_part);
  files.dir.Write("tolvex.cfg", config);
  files.dir.Write("tosser.log", log_part);

  std::vector<std::string> args;
  std::string_view keys = keys_part;
  while (!keys.empty() && args.size() < kMaxKeys) {
    const std::size_t end = keys.find('\n');
    std::string_view key = keys.substr(0, end);
    keys = end == std::string_view::npos ? std::string_view() : keys.substr(end + 1);
    if (!key.empty() && key.back() == '\r') key.remove_suffix(1);
    if (!MayNameFile(key)) args.emplace_back(key);
  }
  // The file keys come last, so nothing before them can override them.
  args.push_back("-cfg:" + files.config);
  if (source_by_key) args.push_back("-src:" + files.log);
  if (report_to_file && !destination_by_line) args.push_back("-out:" + files.report);

  FixedClock clock = ClockFor((flags >> 3) & 3);
  tolvex::testing::StringConsole console;
  tolvex::testing::StringConsole errors;
  tolvex::Env env{clock, console, errors, "/nonexistent/tolvex"};
  const int exit_code = tolvex::Run(args, env);
  // TOLVEX_FUZZ_SHOW=1 shows what a replayed input did.
  static const bool show = std::getenv("TOLVEX_FUZZ_SHOW") != nullptr;
  if (show) {
    std::fprintf(stderr, "--- keys:");
    for (const std::string& arg : args) std::fprintf(stderr, " [%s]", arg.c_str());
    std::fprintf(stderr, "\n--- console:\n%s--- report file:\n%s\n", console.text.c_str(),
                 tolvex::testing::ReadFileBytes(files.report).c_str());
  }
  // Standard error holds only failures, which end the run with status 2.
  if (exit_code < 0 || exit_code > 2 || (!errors.text.empty() && exit_code != 2)) {
    std::fprintf(stderr, "the run ended with exit code %d\n", exit_code);
    tolvex::fuzzing::PrintBytes("standard error", errors.text);
    std::abort();
  }
  return 0;
}
