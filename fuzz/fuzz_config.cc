// Fuzzes the configuration reader: the input is the configuration file.
// StatEngine::Create reads it, and a plain re-reading of the same bytes by
// the keyword rules says what the console, the settings and the mask lists
// must then hold. The source is set beforehand to an empty file, so the log
// opens whenever the configuration itself is good.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"
#include "base/settings.h"
#include "stats/stat_engine.h"
#include "testing/fakes.h"
#include "text/text.h"

#include "fuzz_support.h"

namespace {

using tolvex::AreasSortMode;
using tolvex::AreasStatMode;
using tolvex::Settings;

// Past the reader's 4096-byte buffer, so that lines straddle two reads.
constexpr std::size_t kMaxInput = 8192;
constexpr std::size_t kMaxText = 255;

struct Files {
  tolvex::testing::TempDir dir;
  std::string config = dir.File("tolvex.cfg");
  std::string log = dir.Write("empty.log", "");
};

Files& TheFiles() {
  static Files files;
  return files;
}

// What a configuration leaves behind.
struct Outcome {
  bool created = false;
  std::string console;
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

using ::tolvex::fuzzing::PlainLines;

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
  const auto say = [&](const std::string& text) { o.console += text.substr(0, kMaxText); };
  say("loading configuration from `" + path + "'\r\n");
  const std::vector<std::string_view> lines = PlainLines(bytes);
  Settings& s = o.settings;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = lines[index];
    const std::string number = std::to_string(index + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    const std::string_view keyword_written = Word(line, 1);
    const std::string keyword = Lower(keyword_written);
    const std::string_view value = line.substr(WordStart(line, 1));
    const std::string lower_value = Lower(value);
    const auto check = [&](std::string_view tmpl, std::initializer_list<std::string_view> alts) {
      if (OneOf(value, alts)) return true;
      say("expected `<" + std::string(tmpl) + ">, found `" + std::string(value) + "' at line " +
          number + "\r\n");
      return false;
    };
    if (keyword == "source") {
      if (s.source.empty()) s.source = value;
    } else if (keyword == "destination") {
      if (s.destination.empty()) s.destination = value;
    } else if (keyword == "links-stat") {
      if (!check("Yes/No", {"yes", "no"})) return o;
      if (lower_value != "yes") s.links_stat = false;
    } else if (keyword == "areas-bad-stat") {
      if (!check("Yes/No", {"yes", "no"})) return o;
      if (lower_value != "yes") s.areas_bad_stat = false;
    } else if (keyword == "areas-stat") {
      if (!check("Yes/No/Top", {"yes", "no", "top"})) return o;
      if (lower_value == "no") {
        s.areas_stat = AreasStatMode::kNo;
      } else if (Lower(Word(value, 1)) == "top") {
        s.areas_stat = AreasStatMode::kTop;
        // The count is read by TextToInt, which is fuzzed on its own.
        if (!Word(value, 2).empty()) s.areas_top = tolvex::TextToInt(Word(value, 2));
      }
    } else if (keyword == "areas-sort") {
      if (!check("Name/Size/MInSize/MOutSize/MIn-Out",
                 {"name", "size", "minsize", "moutsize", "min-out"})) {
        return o;
      }
      if (lower_value == "size") s.areas_sort = AreasSortMode::kSize;
      if (lower_value == "minsize") s.areas_sort = AreasSortMode::kMInSize;
      if (lower_value == "moutsize") s.areas_sort = AreasSortMode::kMOutSize;
      if (lower_value == "min-out") s.areas_sort = AreasSortMode::kMInOut;
    } else if (keyword == "complete.") {
      break;
    } else if (keyword == "exclude-link" || keyword == "remain-link" || keyword == "exclude-area" ||
               keyword == "remain-area") {
      const int list = (keyword[0] == 'r' ? 1 : 0) + (keyword.ends_with("area") ? 2 : 0);
      if (!value.empty()) o.masks[list].emplace_back(value);
    } else {
      say("unknown keyword `" + std::string(keyword_written) + "' at line " + number + "\r\n");
      return o;
    }
  }
  say("\r\n");
  // The source was set before reading and names an empty file that opens.
  o.created = true;
  return o;
}

// --- Comparing. ---

using ::tolvex::fuzzing::PrintBytes;

void PrintOutcome(const char* name, const Outcome& o) {
  const Settings& s = o.settings;
  std::fprintf(stderr,
               "%s: created=%d links_stat=%d areas_stat=%d areas_top=%d areas_sort=%d "
               "areas_bad_stat=%d\n",
               name, o.created, s.links_stat, static_cast<int>(s.areas_stat), s.areas_top,
               static_cast<int>(s.areas_sort), s.areas_bad_stat);
  PrintBytes("  console", o.console);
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
  if (a.created != b.created || a.console != b.console) return false;
  if (x.links_stat != y.links_stat || x.areas_stat != y.areas_stat || x.areas_top != y.areas_top ||
      x.areas_sort != y.areas_sort || x.areas_bad_stat != y.areas_bad_stat || x.source != y.source ||
      x.destination != y.destination) {
    return false;
  }
  // The lists of an engine that was not made are gone with it.
  if (!a.created) return true;
  for (int i = 0; i < 4; ++i) {
    if (a.masks[i] != b.masks[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Files& files = TheFiles();
  // A new file each time: emptying an old one in place makes ext4 flush it.
  std::remove(files.config.c_str());
  files.dir.Write("tolvex.cfg", bytes);

  Settings initial;
  initial.source = files.log;
  Outcome actual;
  actual.settings = initial;
  tolvex::testing::StringConsole console;
  tolvex::testing::StringConsole errors;
  tolvex::testing::FixedClock clock;
  const tolvex::ConsoleOut out(console, errors, actual.settings.quiet);
  std::unique_ptr<tolvex::StatEngine> engine =
      tolvex::StatEngine::Create(files.config, actual.settings, out, clock);
  actual.created = engine != nullptr;
  actual.console = console.text;
  if (engine) {
    actual.masks[0] = engine->exclude_links;
    actual.masks[1] = engine->remain_links;
    actual.masks[2] = engine->exclude_areas;
    actual.masks[3] = engine->remain_areas;
  }

  const Outcome expected = ReadPlainly(bytes, files.config, initial);
  if (!Same(actual, expected)) {
    std::fprintf(stderr, "the configuration reader differs from the keyword rules\n");
    PrintBytes("configuration", bytes);
    PrintOutcome("expected", expected);
    PrintOutcome("actual", actual);
    std::abort();
  }
  return 0;
}
