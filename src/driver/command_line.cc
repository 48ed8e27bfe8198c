#include "driver/command_line.h"

#include <array>
#include <optional>

#include "base/calendar.h"
#include "base/version.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kDateDelims(".:");

constexpr std::array<std::string_view, 11> kHelpText = {
    "usage: Tolvex.exe [ [key1]...[keyN]]",
    " Available keys:",
    "   -cfg:<cfg_file>  - select Tolvex config file (default: Tolvex.Cfg)",
    "   -src:<src_file>  - override 'source' in .cfg",
    "   -out:<out_file>  - override 'destination' in .cfg",
    "   -ps:<date>       - the start date of getting statistic",
    "   -pe:<date>       - the end date of getting statistic",
    "                      format of <date> you can see in Readme.1st",
    "   -quiet           - quiet mode",
    "   -help, -h, -?    - show this help",
    "",
};

bool StartsWithKey(std::string_view key, std::string_view name) {
  return key.size() >= name.size() && LowerText(key.substr(0, name.size())) == name;
}

// The value of "format:<name>", in any case; none for an unknown name.
std::optional<ReportFormat> FormatOf(std::string_view name) {
  const std::string lower = LowerText(name);
  if (lower == "text") return ReportFormat::kText;
  if (lower == "json") return ReportFormat::kJson;
  return std::nullopt;
}

// "ps:7.12": word 2 is the days back, word 3 the hours.
PackedDateTime DateKey(std::string_view key, Clock& clock) {
  return PeriodBound(clock, TextToInt(NthWord(2, key, kDateDelims)),
                     TextToInt(NthWord(3, key, kDateDelims)));
}

}  // namespace

std::vector<std::string> SplitParameters(const std::vector<std::string>& args) {
  std::vector<std::string> parameters;
  for (const std::string& arg : args) {
    std::string parameter;
    for (char c : arg) {
      if (c != '"') parameter.push_back(c);
    }
    if (parameter.empty()) continue;
    parameter.resize(std::min(parameter.size(), kMaxText));
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

KeysOutcome ReadKeys(const std::vector<std::string>& parameters, Settings& settings, Clock& clock,
                     const ConsoleOut& out) {
  for (const std::string& parameter : parameters) {
    std::string_view key = parameter;
    if (!key.empty() && (key.front() == '-' || key.front() == '/')) key.remove_prefix(1);
    const std::string lower = LowerText(key);
    if (StartsWithKey(key, "cfg:")) {
      settings.config_file = key.substr(4);
    } else if (StartsWithKey(key, "out:")) {
      settings.destination = key.substr(4);
    } else if (StartsWithKey(key, "src:")) {
      settings.source = key.substr(4);
    } else if (lower == "quiet") {
      settings.quiet = true;
    } else if (StartsWithKey(key, "ps:")) {
      settings.period_start = DateKey(key, clock);
    } else if (StartsWithKey(key, "pe:")) {
      settings.period_end = DateKey(key, clock);
    } else if (StartsWithKey(key, "format:") && FormatOf(key.substr(7))) {
      settings.format = *FormatOf(key.substr(7));
    } else if (lower == "help" || lower == "-help" || lower == "?" || lower == "h") {
      // "--help" and "--version" are what Unix users try first; with the one
      // prefix character taken off they arrive here as "-help", "-version".
      for (std::string_view line : kHelpText) out(std::string(line) + "\r\n");
      return KeysOutcome::kHelpShown;
    } else if (lower == "version" || lower == "-version") {
      out("Tolvex " + std::string(kVersion) + "\r\n");
      return KeysOutcome::kVersionShown;
    } else {
      out.Failure("unknown key `" + std::string(key) + "'. halting!\r\n");
      out.Failure("use -h key for help!\r\n");
      return KeysOutcome::kUnknownKey;
    }
  }
  return KeysOutcome::kRun;
}

std::string ConfigPath(std::string_view config_file, std::string_view program_path) {
  std::string path;
  if (config_file.find('/') != std::string_view::npos) {
    path = config_file;
  } else {
    const std::size_t slash = program_path.rfind('/');
    path = slash == std::string_view::npos ? std::string(".")
                                           : std::string(program_path.substr(0, slash));
    path += '/';
    path += config_file;
  }
  return std::string(CutText(path));
}

}  // namespace tolvex
