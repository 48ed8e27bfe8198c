#include "config/config_reader.h"

#include <memory>
#include <string_view>

#include "config/config_text.h"
#include "text/line_reader.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlankTab(" \t");

// Reads the keyword lines into the settings and the mask lists. False, after
// its message, on the first line that is wrong.
bool ReadKeywords(LineReader& reader, const ConsoleOut& out, Settings& settings, MaskLists& masks) {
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
    const auto check = [&](std::string_view tmpl) { return CheckValue(value, tmpl, number, out); };

    if (keyword == "source") {
      if (settings.source.empty()) settings.source = value;
    } else if (keyword == "links-stat") {
      if (!check(kYesNo)) return false;
      if (lower_value != "yes") settings.links_stat = false;
    } else if (keyword == "areas-stat") {
      if (!check(kYesNoTop)) return false;
      if (lower_value == "no") {
        settings.areas_stat = AreasStatMode::kNo;
      } else if (LowerText(NthWord(1, value, kBlankTab)) == "top") {
        settings.areas_stat = AreasStatMode::kTop;
        const std::string_view count = NthWord(2, value, kBlankTab);
        if (!count.empty()) settings.areas_top = TextToInt(count);
      }
    } else if (keyword == "areas-sort") {
      if (!check(kSortModes)) return false;
      if (lower_value == "size") {
        settings.areas_sort = AreasSortMode::kSize;
      } else if (lower_value == "minsize") {
        settings.areas_sort = AreasSortMode::kMInSize;
      } else if (lower_value == "moutsize") {
        settings.areas_sort = AreasSortMode::kMOutSize;
      } else if (lower_value == "min-out") {
        settings.areas_sort = AreasSortMode::kMInOut;
      }
    } else if (keyword == "areas-bad-stat") {
      if (!check(kYesNo)) return false;
      if (lower_value != "yes") settings.areas_bad_stat = false;
    } else if (keyword == "destination") {
      if (settings.destination.empty()) settings.destination = value;
    } else if (keyword == "complete.") {
      break;
    } else if (keyword == "exclude-link") {
      AddMask(masks.exclude_links, value);
    } else if (keyword == "remain-link") {
      AddMask(masks.remain_links, value);
    } else if (keyword == "exclude-area") {
      AddMask(masks.exclude_areas, value);
    } else if (keyword == "remain-area") {
      AddMask(masks.remain_areas, value);
    } else {
      out.Failure("unknown keyword `" + std::string(keyword_as_written) + "' at line " +
                  IntToText(number) + "\r\n");
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadConfiguration(FileSystem& files, const std::string& path, const ConsoleOut& out,
                       Settings& settings, MaskLists& masks, FileId& id) {
  const std::unique_ptr<ReadFile> file = files.OpenForReading(path);
  if (!file) {
    out.Failure("unable to open configuration file `" + path + "'\r\n");
    return false;
  }
  id = file->Id();
  out("loading configuration from `" + path + "'\r\n");
  LineReader reader(*file, 4096);
  if (!ReadKeywords(reader, out, settings, masks)) return false;
  // Lines lost to a failing disk could be masks or switches: a report without
  // them would look right and be wrong.
  if (reader.Failed()) {
    out.Failure("unable to read configuration file `" + path + "'\r\n");
    return false;
  }
  out("\r\n");
  return true;
}

}  // namespace tolvex
