#include "driver/run.h"

#include <memory>

#include "driver/calendar.h"
#include "driver/command_line.h"
#include "driver/settings.h"
#include "stats/stat_engine.h"

namespace tolvex {
namespace {

// Added to today 23:00:00 to make the default end: later than every moment of
// the day, as a wrapping 32-bit sum of the packed date and time.
constexpr std::int32_t kDefaultEndRaise = 10000000;
constexpr std::int32_t kDefaultStartDays = 3650;

}  // namespace

int Run(const std::vector<std::string>& args, Env& env) {
  Settings settings;
  const ConsoleOut out(env.console, env.errors, settings.quiet);
  switch (ReadKeys(SplitParameters(args), settings, env.clock, out)) {
    case KeysOutcome::kRun:
      break;
    case KeysOutcome::kHelpShown:
      return kExitDone;
    case KeysOutcome::kUnknownKey:
      return kExitFailed;
  }

  out("Tolvex ver.1.5, quelta-tosser/2 statistic tool\r\n");
  out("totaly based on Halvorn v0.3 sources\r\n");
  out("started at " + NowText(env.clock) + "\r\n\r\n");

  if (settings.periodStart == 0) settings.periodStart = PeriodBound(env.clock, kDefaultStartDays, 0);
  if (settings.periodEnd == 0) {
    settings.periodEnd = static_cast<PackedDateTime>(
        static_cast<std::uint32_t>(PeriodBound(env.clock, 0, 23)) + kDefaultEndRaise);
  }

  const std::string config_path = ConfigPath(settings.configFile, env.program_path);
  std::unique_ptr<StatEngine> engine = StatEngine::Create(config_path, settings, out, env.clock);
  if (!engine) return kExitFailed;
  engine->Scan();
  switch (engine->Report()) {
    case ReportOutcome::kWritten:
      return kExitDone;
    case ReportOutcome::kNothingToDo:
      return kExitNothing;
    case ReportOutcome::kFailed:
      break;
  }
  return kExitFailed;
}

}  // namespace tolvex
