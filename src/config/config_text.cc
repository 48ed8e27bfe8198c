/*
 * Takes one configuration line apart: ValueText cuts out the value, CheckValue tests its first
 * word, and ExpectedText words the refusal.
 */
#include "config/config_text.h"

#include "text/text.h"

namespace tolvex {
namespace {

constexpr CharSet kBlankTab(" \t");
constexpr CharSet kSlash("/");

}  // namespace

std::string_view ValueText(std::string_view line, int n) {
  const std::string_view word = NthWord(n + 1, line, kBlankTab);
  if (word.empty()) return {};
  // The word is a view into `line`, so the distance between the two pointers is its offset: 11 for
  // "links-stat no" with n = 1.
  return line.substr(static_cast<std::size_t>(word.data() - line.data()));
}

bool CheckValue(std::string_view value, std::string_view tmpl) {
  const std::string first = LowerText(NthWord(1, value, kBlankTab));
  const int alternatives = CountWords(tmpl, kSlash);
  for (int i = 1; i <= alternatives; ++i) {
    if (first == LowerText(NthWord(i, tmpl, kSlash))) return true;
  }
  return false;
}

std::string ExpectedText(std::string_view value, std::string_view tmpl, std::int32_t line_number) {
  return "expected `<" + std::string(tmpl) + ">, found `" + std::string(value) + "' at line " +
         IntToText(line_number) + "\r\n";
}

void AddMask(std::vector<std::string>& masks, std::string_view value) {
  if (!value.empty()) masks.emplace_back(value);
}

}  // namespace tolvex
