/*
 * Checks the mask functions in two ways: hand-written tables of masks, texts and expected answers,
 * and comparisons with a reference matcher over generated input. The normalising and matching
 * tables are run through the reference too, so the later comparisons rest on a matcher that
 * already gives the tabled answers. The filter tests then go one level up, to how exclude and
 * remain lists combine, with links judged by the text LinkMaskText makes of them. The tests share
 * no state and can run in any order.
 */
#include "filters/masks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/settings.h"
#include "testing/reference_match.h"

namespace tolvex {
namespace {

using testing::ReferenceMatchMask;
using testing::ReferenceNormalizeMask;

TEST(NormalizeMask, CollapsesRunsThatHoldAStar) {
  struct Case {
    std::string_view mask;
    std::string_view normalised;
  };
  // Runs are judged one by one: in "*a**b?" the middle "**" shrinks to "*", but the closing "?" is
  // a run without a star and stays, giving "*a*b?".
  const Case cases[] = {
      {"?*", "*"},      {"*?", "*"},          {"**", "*"},    {"?*?", "*"},
      {"a?*b", "a*b"},  {"a??b", "a??b"},     {"", ""},       {"abc", "abc"},
      {"??*??*?", "*"}, {"a*?b?*c", "a*b*c"}, {"?a?", "?a?"}, {"*a**b?", "*a*b?"},
      {"x???*", "x*"},  {"*.*", "*.*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeMask(c.mask), c.normalised) << "mask: " << c.mask;
    EXPECT_EQ(ReferenceNormalizeMask(c.mask), c.normalised) << "reference, mask: " << c.mask;
  }
}

TEST(MatchMask, DocumentedCases) {
  struct Case {
    std::string_view mask;
    std::string_view text;
    bool matches;
  };
  // "*a?" on "aaa" needs a matcher that backs up: with the star empty, "a?" covers only the first
  // two letters and leaves one over, so the star has to take one letter. "?*" matches the empty
  // text because it is normalised to "*" first.
  const Case cases[] = {
      // Link mask texts always carry the point.
      {"2:5020/100", "2:5020/100.0", false},
      {"2:5020/100.0", "2:5020/100.0", true},
      {"2:5020/100.*", "2:5020/100.0", true},
      {"2:5020/100*", "2:5020/100.0", true},
      {"2:5020/*", "2:5020/100.0", true},
      {"2:5020/*", "2:5020/1.7", true},
      {"2:5020/*", "2:50200/1.0", false},
      // "*" and "?" at the edges.
      {"*", "", true},
      {"*", "anything at all", true},
      {"?*", "", true},
      {"*?", "", true},
      {"?", "", false},
      {"??", "a", false},
      {"a?c", "abc", true},
      {"a?c", "abcd", false},
      {"a?c", "ac", false},
      {"a??b", "axyb", true},
      {"a??b", "axb", false},
      {"a??b", "axyzb", false},
      {"*a?", "aaa", true},
      {"*a?", "xab", true},
      {"*a?", "xa", false},
      // A mask never matches just the beginning of a text, nor more than it.
      {"ab", "abc", false},
      {"abc", "ab", false},
      {"a*", "xa", false},
      {"*b", "bx", false},
      // Letter case and blanks count; no character is special but * and ?.
      {"RU.*", "ru.os2", false},
      {"RU.*", "RU.OS2", true},
      {"ru.os2 ", "ru.os2", false},
      {"ru.os2 ", "ru.os2 ", true},
      {"* ", "ru.os2", false},
      {"* ", "ru.os2 ", true},
      {"a\\*", "a\\bc", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    // The text goes first here, while Case lists the mask first. Both are string views, so swapped
    // arguments would still compile.
    EXPECT_EQ(MatchMask(c.text, c.mask), c.matches)
        << "mask: '" << c.mask << "' text: '" << c.text << "'";
    EXPECT_EQ(ReferenceMatchMask(c.text, c.mask), c.matches)
        << "reference, mask: '" << c.mask << "' text: '" << c.text << "'";
  }
}

TEST(MatchMask, BytesAboveAsciiAndNulAreOrdinaryCharacters) {
  // The explicit length keeps the NUL and the "z" behind it; built from the bare literal, the
  // string would end at the NUL.
  const std::string text("\x8F\xE0\0z", 4);
  EXPECT_TRUE(MatchMask(text, std::string("\x8F?\0z", 4)));
  EXPECT_TRUE(MatchMask(text, std::string("*\0z", 3)));
  EXPECT_FALSE(MatchMask(text, std::string("\xAF*", 2)));  // No case folding of Cyrillic either.
  // The only "z" is the last byte, which leaves nothing for the "?".
  EXPECT_FALSE(MatchMask(text, "*z?"));
}

// Every string over `alphabet` of length 0 to max_length.
std::vector<std::string> AllStrings(std::string_view alphabet, int max_length) {
  std::vector<std::string> result = {""};
  std::size_t from = 0;
  for (int length = 1; length <= max_length; ++length) {
    // The strings of the previous length lie in [from, to). The end is fixed before the inner loop
    // because that loop appends to the same vector; indices stay valid when it reallocates, where
    // iterators would not.
    const std::size_t to = result.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char c : alphabet) result.push_back(result[i] + c);
    }
    from = to;
  }
  return result;
}

TEST(MatchMask, AgreesWithReferenceOnAllShortMasksAndTexts) {
  // 1 + 4 + 16 + 64 + 256 + 1024 = 1365 masks against 127 texts, about 173,000 pairs.
  const std::vector<std::string> masks = AllStrings("ab*?", 5);
  const std::vector<std::string> texts = AllStrings("ab", 6);
  int failures = 0;
  for (const std::string& mask : masks) {
    for (const std::string& text : texts) {
      const bool expected = ReferenceMatchMask(text, mask);
      // The right side of && runs only on a mismatch, so failures counts every one while only the
      // first 20 are printed.
      if (MatchMask(text, mask) != expected && ++failures <= 20) {
        ADD_FAILURE() << "mask: '" << mask << "' text: '" << text << "' expected " << expected;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(MatchMask, AgreesWithReferenceOnRandomLongerMasksAndTexts) {
  // The fixed seed makes a failure repeatable with the same standard library.
  std::mt19937 random(20000307);
  // Length 0 is included, so empty masks and texts turn up. A letter repeated in the alphabet is
  // drawn more often: "a" makes up a third of "aab?.*".
  const auto pick = [&](std::string_view alphabet, int max_length) {
    std::string s(static_cast<std::size_t>(std::uniform_int_distribution<int>(0, max_length)(random)), ' ');
    for (char& c : s) {
      c = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
    }
    return s;
  };
  int failures = 0;
  for (int i = 0; i < 20000; ++i) {
    // Few stars keep the reference fast; texts are built mostly to nearly match.
    std::string mask = pick("aab?.*", 12);
    std::string text = i % 2 == 0 ? pick("ab.", 20) : mask;
    if (i % 2 == 1) {
      for (char& c : text) {
        // This branch sees odd i only, so i % 4 is 1 or 3 and the index 0 or 1: one round fills
        // stars with "a", the next with "b". The text then matches its mask until the insertion
        // below, which may break the match.
        if (c == '*') c = "ab"[i % 4 / 2];
        if (c == '?') c = '.';
      }
      // The upper bound is text.size() itself, which allows appending and keeps the range valid
      // for an empty text.
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(random);
      text.insert(at, pick("ab", 4));
    }
    const bool expected = ReferenceMatchMask(text, mask);
    if (MatchMask(text, mask) != expected && ++failures <= 20) {
      ADD_FAILURE() << "mask: '" << mask << "' text: '" << text << "' expected " << expected;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(MatchMask, ManyStarsAgainstALongAlmostMatchingTextEnds) {
  const std::string text(200, 'a');
  // No time is measured. A matcher that tried every way to share out the letters among the stars
  // would take far too long to finish here.
  EXPECT_FALSE(MatchMask(text, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchMask(text + "b", "*a*a*a*a*a*a*a*a*b"));
  // The longest mask the configuration can hold: 127 stars between letters.
  std::string mask;
  for (int i = 0; i < 127; ++i) mask += "*a";
  // The mask is now 127 * 2 + 1 = 255 bytes. The text has letters enough for every "*a", so only
  // the final "b" fails.
  mask += "b";
  EXPECT_FALSE(MatchMask(std::string(255, 'a'), mask));
}

TEST(LinkMaskText, AlwaysWritesThePoint) {
  struct Case {
    LinkAddress address;
    std::string_view text;
  };
  // The smallest 32-bit int is spelled as a subtraction because 2147483648 alone does not fit that
  // type.
  const Case cases[] = {
      {{2, 5020, 100, 0}, "2:5020/100.0"},
      {{2, 5020, 100, 7}, "2:5020/100.7"},
      {{0, 0, 0, 0}, "0:0/0.0"},
      {{-1, 2, -3, -2147483647 - 1}, "-1:2/-3.-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkMaskText(c.address), c.text) << c.text;
}

TEST(Filters, ExcludeThenRemainDecideForAreas) {
  struct Case {
    MaskList exclude;
    MaskList remain;
    std::string_view name;
    bool passes;
  };
  // "RU" stays out because "RU.*" requires the dot; the empty name is caught because "*" matches
  // an empty run.
  const Case cases[] = {
      // An empty exclude list lets everything pass, whatever remain holds.
      {{}, {}, "ru.os2", true},
      {{}, {"*"}, "ru.os2", true},
      {{}, {"nothing"}, "", true},
      // Exclude catches, remain brings back.
      {{"ru.*"}, {}, "ru.os2", false},
      {{"ru.*"}, {}, "su.general", true},
      {{"ru.*"}, {"*.os2"}, "ru.os2", true},
      {{"ru.*"}, {"*.os2"}, "ru.linux", false},
      // Show only a few: exclude everything, keep RU.* (case counts).
      {{"*"}, {"RU.*"}, "RU.OS2", true},
      {{"*"}, {"RU.*"}, "ru.os2", false},
      {{"*"}, {"RU.*"}, "RU", false},
      {{"*"}, {"RU.*"}, "", false},
      // Any mask of the list may match, in whatever order.
      {{"a*", "b*", "su.*"}, {"x", "*general"}, "su.general", true},
      {{"a*", "b*", "su.*"}, {"x", "*general"}, "su.chainik", false},
      // A trailing blank is part of the mask.
      {{"ru.os2 "}, {}, "ru.os2", true},
      {{"ru.os2 "}, {}, "ru.os2 ", false},
  };
  for (const Case& c : cases) {
    // Fresh lists for each case, so no mask carries over to the next.
    MaskLists masks;
    masks.exclude_areas = c.exclude;
    masks.remain_areas = c.remain;
    // The link lists are separate and play no part.
    masks.exclude_links = {"*"};
    EXPECT_EQ(AreaPasses(masks, c.name), c.passes)
        << "name: '" << c.name << "' exclude[0]: '" << (c.exclude.empty() ? "" : c.exclude[0])
        << "' remain[0]: '" << (c.remain.empty() ? "" : c.remain[0]) << "'";
  }
}

TEST(Filters, ExcludeThenRemainDecideForLinksOnTheirMaskText) {
  struct Case {
    MaskList exclude;
    MaskList remain;
    LinkAddress address;
    bool passes;
  };
  const Case cases[] = {
      {{}, {"*"}, {2, 5020, 100, 0}, true},
      // The node's mask text ends in ".0", so the bare node address misses it.
      {{"2:5020/100"}, {}, {2, 5020, 100, 0}, true},
      {{"2:5020/100.0"}, {}, {2, 5020, 100, 0}, false},
      {{"2:5020/100.*"}, {}, {2, 5020, 100, 3}, false},
      {{"2:5020/*"}, {}, {2, 50200, 1, 0}, true},
      {{"2:5020/*"}, {"*.0"}, {2, 5020, 1, 0}, true},
      {{"2:5020/*"}, {"*.0"}, {2, 5020, 1, 1}, false},
      {{"*"}, {"2:*", "1:*"}, {1, 2, 3, 0}, true},
      {{"*"}, {"2:*", "1:*"}, {3, 2, 3, 0}, false},
  };
  for (const Case& c : cases) {
    MaskLists masks;
    masks.exclude_links = c.exclude;
    masks.remain_links = c.remain;
    // If LinkPasses read the area list, this mask would drop links such as the one in the
    // "2:5020/100" case, which has no remain mask to bring it back.
    masks.exclude_areas = {"*"};
    EXPECT_EQ(LinkPasses(masks, c.address), c.passes) << "address: " << LinkMaskText(c.address);
  }
}

}  // namespace
}  // namespace tolvex
