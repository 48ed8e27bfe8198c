// Fuzzes the HTML page writer with any bytes in area names: the page must
// parse as the HTML it writes (every element closed in order, attribute
// values quoted, no bare "<" or "&" in a text), and the areas table must
// give back every listed name intact, read as a browser reads the text:
// code page 866 in UTF-8, each control character as its picture.
//
// Input: area names, one a line (LF), each cut at 255 bytes; the first
// byte of a name, taken modulo 8, also picks its counts, so that some areas
// have bad messages or dupes and the areas differ in size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_sink.h"
#include "base/settings.h"
#include "fuzz_support.h"
#include "report/html_report.h"
#include "stats/statistics.h"
#include "testing/fakes.h"
#include "text/json.h"

namespace {

constexpr std::size_t kMaxInput = 16384;

class StringSink : public tolvex::ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

[[noreturn]] void Fail(const char* what, std::string_view page, std::size_t at) {
  std::fprintf(stderr, "the page does not parse: %s at byte %zu\n", what, at);
  tolvex::fuzzing::PrintBytes("near", page.substr(at < 80 ? 0 : at - 80, 160));
  std::abort();
}

// What a browser shows for a name: its UTF-8 text with every control
// character (C0 and DEL) as its picture, U+2400 + the byte (DEL U+2421).
std::string Shown(std::string_view cp866) {
  std::string out;
  for (const char c : tolvex::Cp866ToUtf8(cp866)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      const unsigned picture = b == 0x7F ? 0x2421 : 0x2400 + b;
      out += static_cast<char>(0xE0 | (picture >> 12));
      out += static_cast<char>(0x80 | ((picture >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (picture & 0x3F));
    } else {
      out += c;
    }
  }
  return out;
}

// The page as a tree walker sees it: checks the markup and gives the text of
// every row head cell (<th scope="row">) of the table of class "areas".
std::vector<std::string> AreaCells(const std::string& page) {
  static const std::map<std::string, char> kEntities = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"#39", '\''}};
  std::vector<std::string> open;  // Elements open, outermost first.
  std::vector<std::string> cells;
  bool in_areas = false;
  bool in_cell = false;
  std::size_t i = page.find("<html");
  if (page.rfind("<!DOCTYPE html>\n", 0) != 0 || i == std::string::npos) Fail("doctype", page, 0);
  const auto text_char = [&](char c) {
    if (in_cell) cells.back() += c;
  };
  while (i < page.size()) {
    const char c = page[i];
    if (c == '&') {
      const std::size_t semi = page.find(';', i);
      const auto it = semi == std::string::npos ? kEntities.end()
                                                : kEntities.find(page.substr(i + 1, semi - i - 1));
      if (it == kEntities.end()) Fail("a bare &", page, i);
      text_char(it->second);
      i = semi + 1;
      continue;
    }
    if (c == '>') Fail("a bare >", page, i);
    if (c != '<') {
      text_char(c);
      ++i;
      continue;
    }
    const std::size_t end = page.find('>', i);
    if (end == std::string::npos) Fail("an unclosed tag", page, i);
    std::string_view tag(page.data() + i + 1, end - i - 1);
    // Attribute values are in double quotes and hold no quote or "<".
    std::size_t quotes = 0;
    for (std::size_t k = 0; k < tag.size(); ++k) {
      if (tag[k] == '"') ++quotes;
      if (tag[k] == '<') Fail("a < in a tag", page, i + 1 + k);
    }
    if (quotes % 2 != 0) Fail("an odd quote", page, i);
    const bool closing = !tag.empty() && tag[0] == '/';
    const bool self_closed = !tag.empty() && tag.back() == '/';
    const std::string name(
        tag.substr(closing ? 1 : 0, tag.find_first_of(" /", 1) - (closing ? 1 : 0)));
    if (name == "style") {  // Its text is the style sheet, with ">" in it.
      const std::size_t close = page.find("</style>", end);
      if (close == std::string::npos) Fail("an unclosed style", page, i);
      i = close + 8;
      continue;
    }
    if (closing) {
      if (open.empty() || open.back() != name) Fail("a close out of order", page, i);
      open.pop_back();
      if (name == "table") in_areas = false;
      if (name == "th") in_cell = false;
    } else if (!self_closed && name != "meta") {
      open.push_back(name);
      if (name == "table") in_areas = tag.find("class=\"areas\"") != std::string_view::npos;
      if (name == "th" && in_areas && tag.find("scope=\"row\"") != std::string_view::npos &&
          open.size() >= 3 && open[open.size() - 3] == "tbody") {
        in_cell = true;
        cells.emplace_back();
      }
    }
    i = end + 1;
  }
  if (!open.empty()) Fail("elements left open", page, page.size());
  return cells;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tolvex::Statistics stats(tolvex::AreasSortMode::kName);
  tolvex::Totals& totals = stats.totals();
  totals.first_stamp = tolvex::PackDateTime({2025, 6, 10, 6, 0, 0});
  totals.last_stamp = tolvex::PackDateTime({2025, 6, 12, 8, 31, 48});
  totals.tossed = 1;
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view name = input.substr(start, std::min<std::size_t>(end - start, 255));
    const int pick = name.empty() ? 0 : static_cast<unsigned char>(name[0]) % 8;
    tolvex::AreaStat& area = stats.FindOrAddArea(name);
    area.msgs_in += pick;
    area.bytes_in += pick * 1000;
    area.bad += pick % 3 == 0 ? 1 : 0;
    area.dupes += pick % 2;
    start = end + 1;
  }
  stats.FindOrAddLink({2, 5020, 100, 0}).bytes_in = 12345;

  const tolvex::Settings settings;
  const tolvex::MaskLists masks;
  tolvex::testing::FixedClock clock;
  StringSink sink;
  if (!tolvex::WriteHtmlReport(stats, settings, masks, clock, sink)) std::abort();
  const std::vector<std::string> cells = AreaCells(sink.text);

  std::vector<std::string> expected;
  stats.areas().ForEach(
      [&](const tolvex::AreaStat& area) { expected.push_back(Shown(area.name)); });
  if (cells != expected) {
    std::fprintf(stderr, "the areas table gives %zu names, %zu expected\n", cells.size(),
                 expected.size());
    for (std::size_t k = 0; k < cells.size() && k < expected.size(); ++k) {
      if (cells[k] != expected[k]) {
        tolvex::fuzzing::PrintBytes("page", cells[k]);
        tolvex::fuzzing::PrintBytes("name", expected[k]);
        break;
      }
    }
    std::abort();
  }
  return 0;
}
