#ifndef TOLVEX_DRIVER_COMMAND_LINE_H_
#define TOLVEX_DRIVER_COMMAND_LINE_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/console.h"
#include "base/settings.h"

namespace tolvex {

/// The parameters of a run from the program's arguments as the shell split
/// them: double quotes are dropped, and an argument left empty makes no
/// parameter. Each is taken whole, however long.
std::vector<std::string> SplitParameters(const std::vector<std::string>& args);

enum class KeysOutcome {
  kRun,           // Every key was taken: go on with the run.
  kHelpShown,     // The help text was written: the run ends.
  kVersionShown,  // The version line was written: the run ends.
  kUnknownKey,    // An unrecognised key was reported: the run ends.
};

/// Acts on each parameter in turn: keys fill `settings` (the period bounds
/// through `clock`); help, the version and an unknown key write their text
/// and stop.
KeysOutcome ReadKeys(const std::vector<std::string>& parameters, Settings& settings, Clock& clock,
                     const ConsoleOut& out);

/// What the run says of the period keys in force, the last ps: and the last
/// pe: of `parameters` (all read by ReadKeys), whose value holds a word that
/// is no number and so reads as 0: a message each, naming the key as typed
/// and the bound it gives, with its CR LF.
std::vector<std::string> PeriodKeyWarnings(const std::vector<std::string>& parameters);

/// The configuration file: `config_file` itself when it holds a "/", else in
/// the directory of the program's own file.
std::string ConfigPath(std::string_view config_file, std::string_view program_path);

/// Where the configuration is looked for when no key names it, in order:
/// Tolvex.Cfg beside the program, the user's ($XDG_CONFIG_HOME, else
/// $HOME/.config, then /tolvex/tolvex.cfg) and the system's
/// (/etc/tolvex/tolvex.cfg). The first that exists is read.
std::vector<std::string> DefaultConfigPaths(std::string_view program_path,
                                            const std::map<std::string, std::string>& variables);

}  // namespace tolvex

#endif  // TOLVEX_DRIVER_COMMAND_LINE_H_
