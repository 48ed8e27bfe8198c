/*
 * Pins how a line of text is taken apart and judged: ValueText cuts the value out of it,
 * CheckValue holds the value against a template of choices, ExpectedText words the complaint about
 * one that does not fit, and AddMask stores a mask. The functions are tested apart and share no
 * state.
 */
#include "config/config_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvex {
namespace {

// The number n is how many words are passed over: 0 gives the whole line, and passing over the
// last word gives an empty value. Blanks before the value go, those inside and after it stay.
TEST(ValueText, RunsFromTheNextWordToTheEndOfTheLineAsWritten) {
  struct Case {
    std::string_view line;
    int n;
    std::string_view value;
  };
  const Case cases[] = {
      {"source x.log", 1, "x.log"},
      {"  source \t Some Path\t.log  \t", 1, "Some Path\t.log  \t"},
      {"source", 1, ""},
      {"source \t ", 1, ""},
      {"", 1, ""},
      {" \t ", 1, ""},
      {"remain-area ma", 1, "ma"},
      {"a b c", 2, "c"},
      {"a b c", 3, ""},
      {"a b c", 0, "a b c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValueText(c.line, c.n), c.value) << "line: '" << c.line << "' n " << c.n;
  }
}

// The word must equal a whole alternative: "MIn" is only the start of "MIn-Out" and fails.
TEST(CheckValue, ComparesTheFirstWordWithEachAlternativeIgnoringCase) {
  struct Case {
    std::string_view value;
    std::string_view tmpl;
    bool passes;
  };
  const Case cases[] = {
      {"yes", kYesNo, true},         {"YES", kYesNo, true},          {"No", kYesNo, true},
      {"yes please", kYesNo, true},  {"yes ", kYesNo, true},         {"\tno", kYesNo, true},
      {"yess", kYesNo, false},       {"y", kYesNo, false},           {"", kYesNo, false},
      {"/", kYesNo, false},          {"Yes/No", kYesNo, false},      {"top 25", kYesNoTop, true},
      {"Top5", kYesNoTop, false},    {"top", kYesNo, false},         {"name", kSortModes, true},
      {"MIN-OUT", kSortModes, true}, {"moutsize", kSortModes, true}, {"min", kSortModes, false},
      {"MIn", kSortModes, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckValue(c.value, c.tmpl), c.passes) << "value: '" << c.value << "' " << c.tmpl;
  }
}

TEST(ExpectedText, NamesTheChoicesTheValueAndTheLine) {
  EXPECT_EQ(ExpectedText("maybe so ", kYesNo, 7),
            "expected `<Yes/No>, found `maybe so ' at line 7\r\n");
  EXPECT_EQ(ExpectedText("", kSortModes, 1),
            "expected `<Name/Size/MInSize/MOutSize/MIn-Out>, found `' at line 1\r\n");
}

// Order, trailing blanks and duplicates are kept.
TEST(AddMask, AppendsANonEmptyValueWhole) {
  std::vector<std::string> masks;
  AddMask(masks, "");
  EXPECT_TRUE(masks.empty());
  AddMask(masks, "FOO BAR ");
  AddMask(masks, "*");
  AddMask(masks, "FOO BAR ");
  EXPECT_EQ(masks, (std::vector<std::string>{"FOO BAR ", "*", "FOO BAR "}));
}

}  // namespace
}  // namespace tolvex
