#include "driver/command_line.h"

#include <array>
#include <optional>

#include "base/calendar.h"
#include "base/version.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kDateDelims(".:");

constexpr std::array<std::string_view, 14> kHelpText = {
    "usage: tolvex [key ...]",
    " Available keys:",
    "   -cfg:<file>      - config file (default: Tolvex.Cfg beside the program,",
    "                      ~/.config/tolvex/tolvex.cfg or /etc/tolvex/tolvex.cfg)",
    "   -src:<file>      - the tosser log; overrides 'source' (- reads stdin)",
    "   -out:<file>      - the report file; overrides 'destination' (- is stdout)",
    "   -ps:<date>       - the start date of getting statistic",
    "   -pe:<date>       - the end date of getting statistic",
    "                      format of <date> you can see in man tolvex",
    "   -format:<type>   - text (default), json or html",
    "   -quiet           - quiet mode",
    "   -version         - show the version",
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
  if (lower == "html") return ReportFormat::kHtml;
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
      for (std::string_view line : kHelpText) out.Answer(std::string(line) + "\r\n");
      return KeysOutcome::kHelpShown;
    } else if (lower == "version" || lower == "-version") {
      out.Answer("Tolvex " + std::string(kVersion) + "\r\n");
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
  if (config_file.find('/') != std::string_view::npos) return std::string(config_file);
  const std::size_t slash = program_path.rfind('/');
  std::string path = slash == std::string_view::npos ? std::string(".")
                                                     : std::string(program_path.substr(0, slash));
  path += '/';
  path += config_file;
  return path;
}

std::vector<std::string> DefaultConfigPaths(std::string_view program_path,
                                            const std::map<std::string, std::string>& variables) {
  std::vector<std::string> paths = {ConfigPath(kDefaultConfigFile, program_path)};
  const auto value = [&](const char* name) {
    const auto it = variables.find(name);
    return it == variables.end() ? std::string() : it->second;
  };
  // Where the XDG base directories put a user's configuration: a relative
  // XDG_CONFIG_HOME is no such place and counts as unset.
  std::string config_home = value("XDG_CONFIG_HOME");
  if (!config_home.starts_with('/')) {
    const std::string home = value("HOME");
    config_home = home.empty() ? std::string() : home + "/.config";
  }
  if (!config_home.empty()) paths.push_back(config_home + "/tolvex/tolvex.cfg");
  paths.push_back("/etc/tolvex/tolvex.cfg");
  return paths;
}

}  // namespace tolvex
