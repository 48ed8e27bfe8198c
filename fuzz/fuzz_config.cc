// Fuzzes the configuration reader: the input is the configuration file.
// ReadConfiguration reads it from an in-memory file system, and a plain
// re-reading of the same bytes by the keyword rules says what the result,
// the console, the settings and the mask lists must then hold. The settings
// start at their defaults, so "source" and "destination" lines take effect.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/settings.h"
#include "config/config_reader.h"
#include "fuzz_support.h"
#include "testing/fakes.h"
#include "testing/memory_file_system.h"
#include "text/text.h"

namespace {

using tolvex::AreasSortMode;
using tolvex::AreasStatMode;
using tolvex::Settings;

// Past the reader's 4096-byte reads, so that lines straddle two of them.
constexpr std::size_t kMaxInput = 8192;

constexpr char kConfigPath[] = "/fuzz/tolvex.cfg";

// What a configuration leaves behind.
struct Outcome {
  bool read = false;    // What ReadConfiguration gave.
  std::string console;  // Stays empty: messages go to standard error.
  std::string errors;
  Settings settings;
  std::vector<std::string> masks[4];  // exclude_links, remain_links, exclude_areas, remain_areas.
};

// --- The keyword rules, read plainly. ---

char Lower(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x41 && u <= 0x5A) return static_cast<char>(u + 0x20);
  if (u >= 0x80 && u <= 0x8F) return static_cast<char>(u + 0x20);
  if (u >= 0x90 && u <= 0x9F) return static_cast<char>(u + 0x50);
  if (u == 0xF0) return static_cast<char>(0xF1);
  return c;
}

std::string Lower(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(Lower(c));
  return out;
}

using ::tolvex::fuzzing::ReferenceLines;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where the word after the first `skip` words on blank and tab begins, or
// the end of the text.
std::size_t WordStart(std::string_view text, int skip) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  for (int w = 0; w < skip && i < text.size(); ++w) {
    while (i < text.size() && !IsBlank(text[i])) ++i;
    while (i < text.size() && IsBlank(text[i])) ++i;
  }
  return i;
}

std::string_view Word(std::string_view text, int n) {
  const std::size_t start = WordStart(text, n - 1);
  std::size_t end = start;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(start, end - start);
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> alternatives) {
  const std::string first = Lower(Word(value, 1));
  for (std::string_view a : alternatives) {
    if (first == a) return true;
  }
  return false;
}

Outcome ReadPlainly(std::string_view bytes, const std::string& path, const Settings& initial) {
  Outcome o;
  o.settings = initial;
  const auto say = [&](const std::string& text) { o.errors += text; };
  say("loading configuration from `" + path + "'\r\n");
  const std::vector<std::string_view> lines = ReferenceLines(bytes, SIZE_MAX);
  Settings& s = o.settings;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const std::string number = std::to_string(index + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::string_view keyword_written = Word(line, 1);
    const std::string keyword = Lower(keyword_written);
    const std::string_view value = line.substr(WordStart(line, 1));
    // The first word decides, as the check reads it.
    const std::string first = Lower(Word(value, 1));
    // A wrong line's message, then the file and the line as grep -n shows them.
    const auto fail = [&](const std::string& text) {
      say(text + path + ":" + number + ": " + std::string(line) + "\r\n");
    };
    const auto check = [&](std::string_view tmpl, std::initializer_list<std::string_view> alts) {
      if (OneOf(value, alts)) return true;
      fail("expected `<" + std::string(tmpl) + ">, found `" + std::string(value) + "' at line " +
           number + "\r\n");
      return false;
    };
    if (keyword == "source") {
      if (s.source.empty()) s.source = value;
    } else if (keyword == "destination") {
      if (s.destination.empty()) s.destination = value;
    } else if (keyword == "links-stat") {
      if (!check("Yes/No", {"yes", "no"})) return o;
      if (first == "no") s.links_stat = false;
    } else if (keyword == "areas-bad-stat") {
      if (!check("Yes/No", {"yes", "no"})) return o;
      if (first == "no") s.areas_bad_stat = false;
    } else if (keyword == "areas-stat") {
      if (!check("Yes/No/Top", {"yes", "no", "top"})) return o;
      if (first == "no") {
        s.areas_stat = AreasStatMode::kNo;
      } else if (first == "top") {
        // The count is read by ReadInt, which is fuzzed on its own; a word
        // that is no number fails the line.
        const std::string_view count = Word(value, 2);
        if (!count.empty() && !tolvex::ReadInt(count)) {
          fail("expected `<Yes/No/Top>, found `" + std::string(value) + "' at line " + number +
               "\r\n");
          return o;
        }
        s.areas_stat = AreasStatMode::kTop;
        if (!count.empty()) s.areas_top = *tolvex::ReadInt(count);
      }
    } else if (keyword == "areas-sort") {
      if (!check("Name/Size/MInSize/MOutSize/MIn-Out",
                 {"name", "size", "minsize", "moutsize", "min-out"})) {
        return o;
      }
      if (first == "size") s.areas_sort = AreasSortMode::kSize;
      if (first == "minsize") s.areas_sort = AreasSortMode::kMInSize;
      if (first == "moutsize") s.areas_sort = AreasSortMode::kMOutSize;
      if (first == "min-out") s.areas_sort = AreasSortMode::kMInOut;
    } else if (keyword == "complete.") {
      break;
    } else if (keyword == "exclude-link" || keyword == "remain-link" || keyword == "exclude-area" ||
               keyword == "remain-area") {
      const int list = (keyword[0] == 'r' ? 1 : 0) + (keyword.ends_with("area") ? 2 : 0);
      if (!value.empty()) o.masks[list].emplace_back(value);
    } else {
      fail("unknown keyword `" + std::string(keyword_written) + "' at line " + number + "\r\n");
      return o;
    }
  }
  say("\r\n");
  o.read = true;
  return o;
}

// --- Comparing. ---

using ::tolvex::fuzzing::PrintBytes;

void PrintOutcome(const char* name, const Outcome& o) {
  const Settings& s = o.settings;
  std::fprintf(stderr,
               "%s: read=%d links_stat=%d areas_stat=%d areas_top=%d areas_sort=%d "
               "areas_bad_stat=%d\n",
               name, o.read, s.links_stat, static_cast<int>(s.areas_stat), s.areas_top,
               static_cast<int>(s.areas_sort), s.areas_bad_stat);
  PrintBytes("  console", o.console);
  PrintBytes("  standard error", o.errors);
  PrintBytes("  source", s.source);
  PrintBytes("  destination", s.destination);
  for (const auto& list : o.masks) {
    std::fprintf(stderr, "  mask list of %zu:\n", list.size());
    for (const std::string& mask : list) PrintBytes("    mask", mask);
  }
}

bool Same(const Outcome& a, const Outcome& b) {
  const Settings& x = a.settings;
  const Settings& y = b.settings;
  if (a.read != b.read || a.console != b.console || a.errors != b.errors) return false;
  if (x.links_stat != y.links_stat || x.areas_stat != y.areas_stat || x.areas_top != y.areas_top ||
      x.areas_sort != y.areas_sort || x.areas_bad_stat != y.areas_bad_stat ||
      x.source != y.source || x.destination != y.destination) {
    return false;
  }
  // Also after a wrong line: the masks before it were added already.
  for (int i = 0; i < 4; ++i) {
    if (a.masks[i] != b.masks[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tolvex::testing::MemoryFileSystem files;
  files.Write(kConfigPath, std::string(bytes));

  const Settings initial;
  Outcome actual;
  actual.settings = initial;
  tolvex::MaskLists masks;
  tolvex::testing::StringConsole console;
  tolvex::testing::StringConsole errors;
  const tolvex::ConsoleOut out(console, errors, actual.settings.quiet);
  tolvex::FileId id;
  actual.read = tolvex::ReadConfiguration(files, kConfigPath, out, actual.settings, masks, id);
  actual.console = console.text;
  actual.errors = errors.text;
  actual.masks[0] = masks.exclude_links;
  actual.masks[1] = masks.remain_links;
  actual.masks[2] = masks.exclude_areas;
  actual.masks[3] = masks.remain_areas;

  const Outcome expected = ReadPlainly(bytes, kConfigPath, initial);
  if (!Same(actual, expected)) {
    std::fprintf(stderr, "the configuration reader differs from the keyword rules\n");
    PrintBytes("configuration", bytes);
    PrintOutcome("expected", expected);
    PrintOutcome("actual", actual);
    std::abort();
  }
  return 0;
}
