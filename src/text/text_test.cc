/*
 * Holds the text functions to exact results, largely by tables that a loop walks, so that a new
 * case is one more row. LowerChar is run over all 256 bytes against its rules stated a second time
 * as ranges. The word table is put to NthWord, CountWords and FirstWords together, so the three
 * cannot drift apart. The tests share only constant tables and can run in any order.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex {
namespace {

// The lower-casing rules of code page 866, written out as ranges.
struct LowerRange {
  int first;
  // Inclusive, so a single byte is a range with first equal to last.
  int last;
  int offset;
};
// The ranges do not overlap, so at most one row changes a byte and their order does not matter.
constexpr LowerRange kLowerRanges[] = {
    {0x41, 0x5A, 0x20},  // Latin A..Z
    {0x80, 0x8F, 0x20},  // Cyrillic A..PE -> a..pe
    {0x90, 0x9F, 0x50},  // Cyrillic ER..YA -> er..ya
    {0xF0, 0xF0, 0x01},  // IO -> io
};

TEST(LowerChar, FollowsTheCodePageRulesForEveryByte) {
  // An int counter, since an unsigned char would wrap to 0 before reaching 256 and never end the
  // loop.
  for (int b = 0; b < 256; ++b) {
    int expected = b;
    for (const LowerRange& range : kLowerRanges) {
      if (b >= range.first && b <= range.last) expected = b + range.offset;
    }
    // Without the cast to unsigned char a high byte could compare as a negative number where char
    // is signed.
    EXPECT_EQ(static_cast<unsigned char>(LowerChar(static_cast<char>(b))), expected)
        << "byte 0x" << std::hex << b;
  }
}

TEST(LowerText, KeepsLengthAndLowersEveryByte) {
  EXPECT_EQ(LowerText("ABC xyz 09,.-Z@[`{"), "abc xyz 09,.-z@[`{");
  EXPECT_EQ(LowerText(""), "");
  // 0xF0 is lowered, the capitals 0xF2..0xF7 stay; a NUL is an ordinary byte.
  const std::string mixed("\x80\x9F\xF0\xF2\xF4\xF6\xF7\xA0\0Q", 10);
  // The length 10 is given because a string made from the bare literal would end at the NUL and
  // lose the last letter.
  EXPECT_EQ(LowerText(mixed), std::string("\xA0\xEF\xF1\xF2\xF4\xF6\xF7\xA0\0q", 10));
}

struct WordCase {
  std::string_view text;
  std::string_view delims;
  // May exceed the four words kept below: "toss time: 45.67 sec" has five, the last being "sec".
  int count;
  // The words, in order; unused entries are empty.
  std::string_view words[4];
};

// Where a text or a delimiter set holds a NUL, the row gives its length, since a view made from a
// plain literal stops at the first NUL.
constexpr WordCase kWordCases[] = {
    {"", " ", 0, {}},
    {"   ", " ", 0, {}},
    {"one", " ", 1, {"one"}},
    {"\t  ab \tc", " \t", 2, {"ab", "c"}},
    {"  a  b  ", " ", 2, {"a", "b"}},
    {"ps:7.12", ".:", 3, {"ps", "7", "12"}},
    {"ps:.12", ".:", 2, {"ps", "12"}},
    {"ps:", ".:", 1, {"ps"}},
    {"2:5020/100.7", ".:/", 4, {"2", "5020", "100", "7"}},
    {"toss time: 45.67 sec", " .", 5, {"toss", "time:", "45", "67"}},
    {"150Kb/s", " K", 2, {"150", "b/s"}},
    {"a,b,,c", ",", 3, {"a", "b", "c"}},
    // A tab is a word character unless it is in the set.
    {"a\tb c", " ", 2, {"a\tb", "c"}},
    // Any byte may be a delimiter, NUL and high bytes included.
    {std::string_view("x\0y\xFFz", 5), std::string_view("\0\xFF", 2), 3, {"x", "y", "z"}},
};

TEST(Words, NthWordCountWordsAndFirstWordsAgree) {
  for (const WordCase& c : kWordCases) {
    const CharSet delims(c.delims);
    SCOPED_TRACE(std::string("text \"") + std::string(c.text) + "\"");
    EXPECT_EQ(CountWords(c.text, delims), c.count);
    EXPECT_EQ(NthWord(0, c.text, delims), "");
    EXPECT_EQ(NthWord(-1, c.text, delims), "");
    // Runs to 4 whatever the count, so the empty entries of a row also check that NthWord gives
    // nothing past the last word.
    for (int n = 1; n <= 4; ++n) {
      EXPECT_EQ(NthWord(n, c.text, delims), c.words[n - 1]) << "word " << n;
    }
    EXPECT_EQ(NthWord(c.count + 1, c.text, delims), "");

    std::string_view words[4];
    // The array has room for four, so for a row with five words the limit and not the text ends
    // the scan.
    EXPECT_EQ(FirstWords(c.text, delims, words, 4), std::min(c.count, 4));
    for (int i = 0; i < std::min(c.count, 4); ++i) EXPECT_EQ(words[i], c.words[i]) << "word " << i;
  }
}

TEST(Words, FirstWordsStopsAtItsLimit) {
  const CharSet blank(" ");
  // The filler shows a write past the limit, which an empty view could hide.
  std::string_view words[2] = {"untouched", "untouched"};
  EXPECT_EQ(FirstWords("a b c d", blank, words, 1), 1);
  EXPECT_EQ(words[0], "a");
  EXPECT_EQ(words[1], "untouched");
  // A limit of 0 gives 0 even though the text has words.
  EXPECT_EQ(FirstWords("a b c d", blank, words, 0), 0);
}

TEST(Words, NthWordPointsIntoItsArgument) {
  const std::string text = "  alpha beta";
  const std::string_view word = NthWord(2, text, CharSet(" "));
  // Two blanks, five letters and one blank come before "beta", hence 8. Comparing addresses rather
  // than characters proves that nothing was copied.
  EXPECT_EQ(word.data(), text.data() + 8);
  EXPECT_EQ(word.size(), 4u);
}

TEST(Pad, FillsToWidthAndNeverCuts) {
  EXPECT_EQ(PadLeft("12", '.', 5), "...12");
  EXPECT_EQ(PadRight("12", '.', 5), "12...");
  EXPECT_EQ(PadLeft("123456", '.', 5), "123456");
  EXPECT_EQ(PadRight("123456", '.', 5), "123456");
  EXPECT_EQ(PadLeft("12345", ' ', 5), "12345");
  EXPECT_EQ(PadRight("", '-', 3), "---");
  EXPECT_EQ(PadLeft("", '-', 0), "");
  // A negative width counts as 0. Cast to an unsigned size as it stands, -4 would ask for an
  // enormous fill.
  EXPECT_EQ(PadLeft("ab", ' ', -4), "ab");
  EXPECT_EQ(PadRight("ab", ' ', -4), "ab");
  // 254 fill bytes and one character make 255, the longest text the program uses.
  EXPECT_EQ(PadLeft("x", ' ', 255), std::string(254, ' ') + "x");
}

TEST(IntToText, WritesPlainDecimal) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(7), "7");
  EXPECT_EQ(IntToText(-7), "-7");
  EXPECT_EQ(IntToText(1000), "1000");
  EXPECT_EQ(IntToText(INT32_MAX), "2147483647");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntToText(INT64_MAX), "9223372036854775807");
  // The lowest number has no positive counterpart in 64 signed bits, so this row fails if the sign
  // is dropped by plain negation.
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
}

TEST(GroupThousands, GroupsFromTheRightAndKeepsTheSign) {
  // Rows with a digit count divisible by three matter most: "-999" is "-,999" halfway through, and
  // the comma must go while the sign stays. "-" checks a sign with no digits behind it.
  struct {
    std::string_view in;
    std::string_view out;
  } const cases[] = {
      {"", ""},
      {"0", "0"},
      {"999", "999"},
      {"1000", "1,000"},
      {"123456", "123,456"},
      {"1234567", "1,234,567"},
      {"-1234", "-1,234"},
      {"-123456", "-123,456"},
      {"-999", "-999"},
      {"-", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupThousands(c.in), c.out) << "input " << c.in;
}

TEST(GroupThousands, IntToGroupedText) {
  EXPECT_EQ(IntToGroupedText(0), "0");
  EXPECT_EQ(IntToGroupedText(1234567), "1,234,567");
  EXPECT_EQ(IntToGroupedText(-1000), "-1,000");
  // Ten digits, so the first group is a single digit and no comma may follow the sign.
  EXPECT_EQ(IntToGroupedText(INT32_MIN), "-2,147,483,648");
  EXPECT_EQ(IntToGroupedText(INT64_MIN), "-9,223,372,036,854,775,808");
}

TEST(TwoDigits, PadsOneCharacterOnly) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(59), "59");
  EXPECT_EQ(TwoDigits(100), "100");
  // Already two characters with its sign, so no "0" is added.
  EXPECT_EQ(TwoDigits(-5), "-5");
}

struct IntCase {
  std::string_view text;
  // Also 0 for a text that is refused, so this table cannot tell "0" from "x"; only ReadInt keeps
  // them apart.
  std::int32_t value;
};

// Rows take both ways through TextToInt: "42" is finished by its quick loop, "  42" leaves that
// loop at the blank, and "0002147483647" is too long for it. "4294967297" would read as 1 if the
// value wrapped at 32 bits.
constexpr IntCase kIntCases[] = {
    // Empty and blank.
    {"", 0},
    {" ", 0},
    {"   ", 0},
    // Decimal.
    {"42", 42},
    {"  42", 42},
    {"00012", 12},
    {"0", 0},
    {"-0", 0},
    {"-7", -7},
    {"+7", 7},
    {"2147483647", 2147483647},
    {"-2147483647", -2147483647},
    {"0002147483647", 2147483647},
    // Out of range.
    {"2147483648", 0},
    {"-2147483648", 0},
    {"9999999999", 0},
    {"4294967297", 0},
    {"4294967296", 0},
    {"21474836470", 0},
    {"99999999999999999999", 0},
    // Only blanks lead; a tab does not.
    {"\t42", 0},
    {"42 ", 0},
    {"42\t", 0},
    {"4x", 0},
    {"x", 0},
    {"- 7", 0},
    {" -7", -7},
    {"+-7", 0},
    {"--7", 0},
    {"-", 0},
    {"+", 0},
    {"  -", 0},
    // Hexadecimal.
    {"$1F", 31},
    {"$1f", 31},
    {"$aBcD", 0xABCD},
    {"$0", 0},
    {"$", 0},
    {"-$", 0},
    {"$G", 0},
    {"$1G", 0},
    {"$ 1", 0},
    {"$1 ", 0},
    {"$$1", 0},
    {"1$", 0},
    {"-$10", -16},
    {"+$10", 16},
    {"  $7FFFFFFF", 2147483647},
    {"$FFFFFFFF", -1},
    {"$80000000", INT32_MIN},
    {"-$80000000", INT32_MIN},
    {"-$FFFFFFFF", 1},
    // At most 8 significant digits; leading zeros do not count.
    {"$000000000001", 1},
    {"$00FFFFFFFF", -1},
    {"$100000000", 0},
    {"$123456789", 0},
};

TEST(TextToInt, ReadsEveryRule) {
  for (const IntCase& c : kIntCases) {
    // The text is part of the message because the loop gives every row the same source line.
    EXPECT_EQ(TextToInt(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

TEST(CutText, KeepsAtMost255Bytes) {
  // 45 bytes over the limit, so a cut has to happen, while "abc" shows that a text within the
  // limit comes back unchanged.
  const std::string long_text(300, 'x');
  EXPECT_EQ(CutText(long_text).size(), kMaxText);
  EXPECT_EQ(CutText("abc"), "abc");
}

}  // namespace
}  // namespace tolvex
