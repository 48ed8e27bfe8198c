#include "config/config_reader.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "config/config_text.h"
#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlankTab(" \t");
constexpr std::size_t kReadSize = 4096;

// The whole file into `text`, up to its first 0x1A; false, with `error`
// set, when a read fails or the text runs past kMaxConfigBytes. No more than
// one byte past it is ever read, so a pipe that never ends cannot fill the
// memory.
bool ReadWhole(ByteSource& file, std::string& text, FileError& error) {
  char buffer[kReadSize];
  for (;;) {
    const std::size_t room = kMaxConfigBytes + 1 - text.size();
    const std::int64_t n = file.Read(buffer, std::min(sizeof buffer, room));
    if (n < 0) {
      error = file.Error();
      return false;
    }
    if (n == 0) return true;
    const std::string_view piece(buffer, static_cast<std::size_t>(n));
    text.append(piece);
    // Nothing after the end of text is read, so nothing there can fail.
    if (piece.find('\x1a') != std::string_view::npos) return true;
    if (text.size() > kMaxConfigBytes) {
      error = FileError::InWords("larger than " + IntToText(kMaxConfigBytes >> 20) +
                                 " MiB, too large for a configuration");
      return false;
    }
  }
}

// Reads the keyword lines of the configuration `path` into the settings and
// the mask lists. False, after its message, on the first line that is wrong;
// the message's second line shows that line as grep -n shows it, after the
// file's name and its number.
bool ReadKeywords(std::string_view text, const std::string& path, const ConsoleOut& out,
                  Settings& settings, MaskLists& masks) {
  std::int32_t line_number = 0;  // Counts every physical line.
  for (const std::string_view line : TextLines(text)) {
    ++line_number;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;

    const std::string_view keyword_as_written = NthWord(1, line, kBlankTab);
    const std::string keyword = LowerText(keyword_as_written);
    const std::string_view value = ValueText(line, 1);
    const std::string first = LowerText(NthWord(1, value, kBlankTab));
    const auto fail = [&](const std::string& first_line) {
      out.Failure(first_line + path + ":" + IntToText(line_number) + ": " + std::string(line) +
                  "\r\n");
      return false;
    };
    const auto check = [&](std::string_view tmpl) {
      return CheckValue(value, tmpl) || fail(ExpectedText(value, tmpl, line_number));
    };

    if (keyword == "source") {
      if (settings.source.empty()) settings.source = value;
    } else if (keyword == "links-stat") {
      if (!check(kYesNo)) return false;
      if (first == "no") settings.links_stat = false;
    } else if (keyword == "areas-stat") {
      if (!check(kYesNoTop)) return false;
      if (first == "no") {
        settings.areas_stat = AreasStatMode::kNo;
      } else if (first == "top") {
        const std::string_view count = NthWord(2, value, kBlankTab);
        const std::optional<std::int32_t> top = ReadInt(count);
        if (!count.empty() && !top) return fail(ExpectedText(value, kYesNoTop, line_number));
        settings.areas_stat = AreasStatMode::kTop;
        if (top) settings.areas_top = *top;
      }
    } else if (keyword == "areas-sort") {
      if (!check(kSortModes)) return false;
      if (first == "size") {
        settings.areas_sort = AreasSortMode::kSize;
      } else if (first == "minsize") {
        settings.areas_sort = AreasSortMode::kMInSize;
      } else if (first == "moutsize") {
        settings.areas_sort = AreasSortMode::kMOutSize;
      } else if (first == "min-out") {
        settings.areas_sort = AreasSortMode::kMInOut;
      }
    } else if (keyword == "areas-bad-stat") {
      if (!check(kYesNo)) return false;
      if (first == "no") settings.areas_bad_stat = false;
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
      return fail("unknown keyword `" + std::string(keyword_as_written) + "' at line " +
                  IntToText(line_number) + "\r\n");
    }
  }
  return true;
}

}  // namespace

bool ReadConfiguration(FileSystem& files, const std::string& path, const ConsoleOut& out,
                       Settings& settings, MaskLists& masks, FileId& id) {
  // A device is no configuration, however it is named: /dev/zero would
  // never end, and a terminal would wait for the user.
  FileError error;
  const std::unique_ptr<ReadFile> file = files.OpenForReading(path, &error);
  if (file && file->IsDevice()) error = FileError::InWords("a device, not a file");
  if (!file || file->IsDevice()) {
    out.Failure("unable to open configuration file `" + path + "'\r\n" + ReasonLine(path, error));
    return false;
  }
  id = file->Id();
  out("loading configuration from `" + path + "'\r\n");
  // Lines lost to a failing disk could be masks or switches: a report without
  // them would look right and be wrong.
  std::string text;
  if (!ReadWhole(*file, text, error)) {
    out.Failure("unable to read configuration file `" + path + "'\r\n" + ReasonLine(path, error));
    return false;
  }
  if (!ReadKeywords(text, path, out, settings, masks)) return false;
  out("\r\n");
  return true;
}

}  // namespace tolvex
