#ifndef TOLVEX_CONFIG_CONFIG_TEXT_H_
#define TOLVEX_CONFIG_CONFIG_TEXT_H_

// The pieces of a configuration line: its value text, the check of a value
// against a template of alternatives, and adding a mask.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex {

inline constexpr std::string_view kYesNo = "Yes/No";
inline constexpr std::string_view kYesNoTop = "Yes/No/Top";
inline constexpr std::string_view kSortModes = "Name/Size/MInSize/MOutSize/MIn-Out";

/// The line from the first character of word n+1 (words on blank and tab) to
/// its end, exactly as written; empty when there is no such word.
std::string_view ValueText(std::string_view line, int n);

/// Whether the first word of `value`, lower-cased, is one of the "/"-separated
/// alternatives of `tmpl`, lower-cased.
bool CheckValue(std::string_view value, std::string_view tmpl);

/// The first line of the failure for a value its check refused, with its
/// CR LF: "expected `<Yes/No>, found `maybe' at line 2".
std::string ExpectedText(std::string_view value, std::string_view tmpl, std::int32_t line_number);

/// Appends a copy of a non-empty value; an empty one adds nothing.
void AddMask(std::vector<std::string>& masks, std::string_view value);

}  // namespace tolvex

#endif  // TOLVEX_CONFIG_CONFIG_TEXT_H_
