#include "text/html.h"

namespace tolvex {

void AppendHtmlText(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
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
        } else if (b == 0x7F) {
          out += "\xE2\x90\xA1";  // U+2421, the picture of DEL.
        } else {
          out += c;
        }
    }
  }
}

std::string HtmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendHtmlText(out, utf8);
  return out;
}

}  // namespace tolvex
