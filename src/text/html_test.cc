#include "text/html.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvex {
namespace {

TEST(HtmlText, EscapesWhatAPageCannotHoldAsItIs) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"ru.os2", "ru.os2"},
      // The five characters that end a text or an attribute value.
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&#39;f"},
      {"&amp;", "&amp;amp;"},
      // Control characters as their pictures, one character a byte.
      {std::string("\x00\x01\x1f", 3), "\xE2\x90\x80\xE2\x90\x81\xE2\x90\x9F"},
      {"tab\there", "tab\xE2\x90\x89here"},
      {"\x7f", "\xE2\x90\xA1"},
      // UTF-8 passes as it is.
      {"\xD0\x9F\xD1\x80\xD0\xB8 \xC2\xA0", "\xD0\x9F\xD1\x80\xD0\xB8 \xC2\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tolvex
