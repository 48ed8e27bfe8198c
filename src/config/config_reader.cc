// Creating the StatEngine: the configuration file, then the tosser log.

#include <unistd.h>

#include <string>
#include <string_view>

#include "config/config_text.h"
#include "stats/stat_engine.h"
#include "text/files.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlankTab(" \t");

// Closes a descriptor when the reading ends, whichever way it ends.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { ::close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// Reads the keyword lines into the settings and the mask lists. False, after
// its message, on the first line that is wrong.
bool ReadKeywords(LineReader& reader, StatEngine& engine) {
  Settings& settings = engine.settings;
  std::uint32_t line_number = 0;  // Counts every physical line.
  while (!reader.AtEnd()) {
    const std::string_view line = reader.ReadLine();
    ++line_number;
    const auto number = static_cast<std::int32_t>(line_number);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;

    const std::string_view keyword_as_written = NthWord(1, line, kBlankTab);
    const std::string keyword = LowerText(keyword_as_written);
    const std::string_view value = ValueText(line, 1);
    const std::string lower_value = LowerText(value);
    const auto check = [&](std::string_view tmpl) {
      return CheckValue(value, tmpl, number, engine.out);
    };

    if (keyword == "source") {
      if (settings.source.empty()) settings.source = value;
    } else if (keyword == "links-stat") {
      if (!check(kYesNo)) return false;
      if (lower_value != "yes") settings.linksStat = false;
    } else if (keyword == "areas-stat") {
      if (!check(kYesNoTop)) return false;
      if (lower_value == "no") {
        settings.areasStat = AreasStatMode::No;
      } else if (LowerText(NthWord(1, value, kBlankTab)) == "top") {
        settings.areasStat = AreasStatMode::Top;
        const std::string_view count = NthWord(2, value, kBlankTab);
        if (!count.empty()) settings.areasTop = TextToInt(count);
      }
    } else if (keyword == "areas-sort") {
      if (!check(kSortModes)) return false;
      if (lower_value == "size") {
        settings.areasSort = AreasSortMode::Size;
      } else if (lower_value == "minsize") {
        settings.areasSort = AreasSortMode::MInSize;
      } else if (lower_value == "moutsize") {
        settings.areasSort = AreasSortMode::MOutSize;
      } else if (lower_value == "min-out") {
        settings.areasSort = AreasSortMode::MInOut;
      }
    } else if (keyword == "areas-bad-stat") {
      if (!check(kYesNo)) return false;
      if (lower_value != "yes") settings.areasBadStat = false;
    } else if (keyword == "destination") {
      if (settings.destination.empty()) settings.destination = value;
    } else if (keyword == "complete.") {
      break;
    } else if (keyword == "exclude-link") {
      AddMask(engine.excludeLinks, value);
    } else if (keyword == "remain-link") {
      AddMask(engine.remainLinks, value);
    } else if (keyword == "exclude-area") {
      AddMask(engine.excludeAreas, value);
    } else if (keyword == "remain-area") {
      AddMask(engine.remainAreas, value);
    } else {
      engine.out.Failure("unknown keyword `" + std::string(keyword_as_written) + "' at line " +
                 IntToText(number) + "\r\n");
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<StatEngine> StatEngine::Create(const std::string& config_path, Settings& settings,
                                               const ConsoleOut& out, Clock& clock) {
  auto engine = std::make_unique<StatEngine>(settings, out, clock);
  const int fd = OpenForReading(config_path);
  if (fd < 0) {
    out.Failure("unable to open configuration file `" + config_path + "'\r\n");
    return nullptr;
  }
  out("loading configuration from `" + config_path + "'\r\n");
  {
    FileCloser closer(fd);
    LineReader reader(fd, 4096);
    if (!ReadKeywords(reader, *engine)) return nullptr;
  }
  out("\r\n");
  if (settings.source.empty()) {
    out.Failure("source log-file is undefined. halting!\r\n");
    return nullptr;
  }
  if (!engine->OpenLog(settings.source)) {
    out.Failure("unable to open " + settings.source + ". halting!\r\n");
    return nullptr;
  }
  return engine;
}

}  // namespace tolvex
