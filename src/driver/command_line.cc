#include "driver/command_line.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/calendar.h"
#include "base/version.h"
#include "text/text.h"

namespace tolvex {
namespace {

// The colon is here so that the key's name is word 1 and the date begins at word 2; it also lets
// "pe:1:23" mean the same as "pe:1.23".
constexpr CharSet kDateDelims(".:");

constexpr std::array<std::string_view, 17> kHelpText = {
    "usage: tolvex [key ...]",
    " Available keys:",
    "   -cfg:<file>      - config file (default: Tolvex.Cfg beside the program,",
    "                      ~/.config/tolvex/tolvex.cfg or /etc/tolvex/tolvex.cfg)",
    "   -src:<file>      - the tosser log; overrides 'source' (- reads stdin)",
    "   -out:<file>      - the report file; overrides 'destination' (- is stdout)",
    "   -ps:<date>       - start of the period (default: 3650 days back, 00:00)",
    "   -pe:<date>       - end of the period (default: beyond the end of today)",
    "                      <date> is days[.hours]: today 00:00 less the days plus",
    "                      the hours (-ps:7 a week back, -pe:1.23 yesterday 23:00)",
    "   -format:<type>   - text (default), json or html",
    "   -quiet           - no messages but the failures",
    "   -version         - show the version (also --version)",
    "   -help, -h, -?    - show this help (also --help)",
    " Exit status: 0 report written, or help or version shown; 1 nothing to",
    " report (no message tossed in the period); 2 failure.",
    "",
};

// `name` must be in lower case, as only the key's side is lowered.
bool StartsWithKey(std::string_view key, std::string_view name) {
  return key.size() >= name.size() && LowerText(key.substr(0, name.size())) == name;
}

// The key without the "-" or "/" it may begin with.
std::string_view KeyOf(std::string_view parameter) {
  if (!parameter.empty() && (parameter.front() == '-' || parameter.front() == '/')) {
    parameter.remove_prefix(1);
  }
  return parameter;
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
  // A missing word counts as 0: "ps:" is today at 00:00, and on 7 March 2000 "ps:7.12" is 29
  // February at 12:00.
  return PeriodBound(clock, TextToInt(NthWord(2, key, kDateDelims)),
                     TextToInt(NthWord(3, key, kDateDelims)));
}

// The bound a date key gives, as a person would say it: "today at 00:00",
// "7 days ago at 12:00", "in 2 days at 05:00".
std::string BoundText(std::int32_t days, std::int32_t hours) {
  const std::int64_t hours_from_today = std::int64_t{hours} - std::int64_t{days} * 24;
  std::int64_t day = hours_from_today / 24;
  std::int64_t hour = hours_from_today % 24;
  if (hour < 0) {
    hour += 24;
    --day;
  }
  std::string when;
  if (day == 0) {
    when = "today";
  } else if (day == -1) {
    when = "yesterday";
  } else if (day == 1) {
    when = "tomorrow";
  } else if (day < 0) {
    when = IntToText(-day) + " days ago";
  } else {
    when = "in " + IntToText(day) + " days";
  }
  return when + " at " + TwoDigits(static_cast<std::int32_t>(hour)) + ":00";
}

// A date key whose days or hours are a word that is no number: they read
// as 0, as they always have (`-ps:x` is today), but a person who typed
// `7d` meant something else and hears of it. A missing word is no mistake.
std::optional<std::string> DateKeyWarning(std::string_view key, std::string_view bound) {
  std::string typos;
  int typo_count = 0;
  std::int32_t values[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const std::string_view word = NthWord(i + 2, key, kDateDelims);
    if (word.empty()) continue;
    if (const std::optional<std::int32_t> value = ReadInt(word)) {
      values[i] = *value;
      continue;
    }
    typos += (typo_count == 0 ? "`" : "' and `") + std::string(word);
    ++typo_count;
  }
  if (typo_count == 0) return std::nullopt;
  return "`" + std::string(key) + "': " + typos +
         (typo_count == 1 ? "' is no number; " : "' are no numbers; ") + "the period " +
         std::string(bound) + " " + BoundText(values[0], values[1]) + "\r\n";
}

}  // namespace

std::vector<std::string> SplitParameters(const std::vector<std::string>& args) {
  std::vector<std::string> parameters;
  for (const std::string& arg : args) {
    std::string parameter;
    for (char c : arg) {
      if (c != '"') parameter.push_back(c);
    }
    // Without this, an argument of "" would reach ReadKeys as an empty key and halt the run as
    // unknown.
    if (parameter.empty()) continue;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

KeysOutcome ReadKeys(const std::vector<std::string>& parameters, Settings& settings, Clock& clock,
                     const ConsoleOut& out) {
  for (const std::string& parameter : parameters) {
    const std::string_view key = KeyOf(parameter);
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

std::vector<std::string> PeriodKeyWarnings(const std::vector<std::string>& parameters) {
  // A key given twice counts the last time: only that one is in force.
  std::string_view start;
  std::string_view end;
  for (const std::string& parameter : parameters) {
    const std::string_view key = KeyOf(parameter);
    if (StartsWithKey(key, "ps:")) start = key;
    if (StartsWithKey(key, "pe:")) end = key;
  }
  std::vector<std::string> warnings;
  if (!start.empty()) {
    if (std::optional<std::string> warning = DateKeyWarning(start, "starts")) {
      warnings.push_back(std::move(*warning));
    }
  }
  if (!end.empty()) {
    if (std::optional<std::string> warning = DateKeyWarning(end, "ends")) {
      warnings.push_back(std::move(*warning));
    }
  }
  return warnings;
}

std::string ConfigPath(std::string_view config_file, std::string_view program_path) {
  // Such a name is not tied to the program's directory: "sub/x.cfg" stays relative to the current
  // one.
  if (config_file.find('/') != std::string_view::npos) return std::string(config_file);
  const std::size_t slash = program_path.rfind('/');
  // A program path without a slash gives "./" and the name; "/tolvex" gives an empty directory, so
  // the path starts at the root.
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
  // An unset variable reads as an empty string, so unset, empty and relative values all take this
  // branch.
  if (!config_home.starts_with('/')) {
    const std::string home = value("HOME");
    config_home = home.empty() ? std::string() : home + "/.config";
  }
  // With neither variable usable the user's place is left out and two paths remain.
  if (!config_home.empty()) paths.push_back(config_home + "/tolvex/tolvex.cfg");
  paths.push_back("/etc/tolvex/tolvex.cfg");
  return paths;
}

}  // namespace tolvex
