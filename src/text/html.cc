#include "text/html.h"

#include <array>

namespace tolvex {
namespace {

// The bytes a page does not hold as they are: the five that HTML reads as
// markup, and the controls.
constexpr std::array<bool, 256> kReplaced = [] {
  std::array<bool, 256> replaced{};
  for (int b = 0; b < 0x20; ++b) replaced[static_cast<std::size_t>(b)] = true;
  replaced[0x7F] = true;
  for (const char c : {'&', '<', '>', '"', '\''}) replaced[static_cast<unsigned char>(c)] = true;
  return replaced;
}();

}  // namespace

void AppendHtmlText(std::string& out, std::string_view utf8) {
  // Runs of bytes that stand for themselves are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (!kReplaced[b]) continue;
    out.append(utf8.data() + run, i - run);
    run = i + 1;
    switch (utf8[i]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (b < 0x20) {
          // U+2400 + b, in UTF-8: E2 90 80+b.
          out += '\xE2';
          out += '\x90';
          out += static_cast<char>(0x80 + b);
        } else {
          out += "\xE2\x90\xA1";  // U+2421, the picture of DEL.
        }
    }
  }
  out.append(utf8.data() + run, utf8.size() - run);
}

std::string HtmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendHtmlText(out, utf8);
  return out;
}

}  // namespace tolvex
