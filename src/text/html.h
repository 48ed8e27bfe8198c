#ifndef TOLVEX_TEXT_HTML_H_
#define TOLVEX_TEXT_HTML_H_

// Texts for an HTML page: any UTF-8 text made safe as element content and
// as a quoted attribute value.

#include <string>
#include <string_view>

namespace tolvex {

/// Appends `utf8` to `out` so that an HTML parser gives back its characters,
/// in element content and in a double- or single-quoted attribute value
/// alike: `&`, `<`, `>`, `"` and `'` as character references, and each
/// control character, which a page cannot hold (C0 and DEL), as its visible
/// stand-in from the Control Pictures block (U+2400 + the byte; DEL as
/// U+2421). Every other byte is copied; the input is expected to be valid
/// UTF-8 already, as Cp866ToUtf8 gives it.
void AppendHtmlText(std::string& out, std::string_view utf8);

/// AppendHtmlText into a new string.
std::string HtmlText(std::string_view utf8);

}  // namespace tolvex

#endif  // TOLVEX_TEXT_HTML_H_
