#include "text/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_sink.h"

namespace tolvex {
namespace {

// Keeps what the writer hands it and how; can be made to refuse one write.
class StringSink : public ByteSink {
 public:
  bool Write(std::string_view bytes) override {
    ++writes;
    if (writes == fail_write) return false;
    text.append(bytes);
    block_sizes.push_back(bytes.size());
    return true;
  }

  std::string text;
  std::vector<std::size_t> block_sizes;  // Of the writes that took their bytes.
  int writes = 0;                        // Every call, refused ones too.
  int fail_write = 0;                    // Counting from 1; 0: none fails.
};

// The sources stay ASCII, so expected UTF-8 is written as u8 literals with
// \u escapes and the compiler does the encoding.
std::string_view AsChars(std::u8string_view text) {
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

struct Cp866Case {
  std::string_view cp866;
  std::u8string_view utf8;
};

const Cp866Case kCp866Cases[] = {
    {"", u8""},
    // ASCII, control bytes and NUL included, passes through.
    {std::string_view("RU.SYSOP 0-9 ~\x7F\t\0x", 18),
     std::u8string_view(u8"RU.SYSOP 0-9 ~\x7F\t\0x", 18)},
    // A typical echo area name: "RU." and Cyrillic "Privet".
    {"RU.\x8F\xE0\xA8\xA2\xA5\xE2", u8"RU.\u041F\u0440\u0438\u0432\u0435\u0442"},
    // Row 8: A, B, PE; row 9: ER, YA; row A: a, pe; row E: er, ya.
    {"\x80\x81\x8F", u8"\u0410\u0411\u041F"},
    {"\x90\x9F", u8"\u0420\u042F"},
    {"\xA0\xAF", u8"\u0430\u043F"},
    {"\xE0\xEF", u8"\u0440\u044F"},
    // Row B whole: shades and single/double box drawing.
    {"\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF",
     u8"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556"
     u8"\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"},
    // Rows C and D: corners, lines, crosses and the half blocks.
    {"\xC0\xC4\xC5\xC9\xCD\xCE\xCF\xD0\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF",
     u8"\u2514\u2500\u253C\u2554\u2550\u256C\u2567\u2568"
     u8"\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"},
    // Row F whole, ending in the no-break space.
    {"\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
     u8"\u0401\u0451\u0404\u0454\u0407\u0457\u040E\u045E"
     u8"\u00B0\u2219\u00B7\u221A\u2116\u00A4\u25A0\u00A0"},
};

TEST(JsonSuite, Cp866ToUtf8MapsEveryRowOfTheTable) {
  for (const Cp866Case& c : kCp866Cases) {
    EXPECT_EQ(Cp866ToUtf8(c.cp866), AsChars(c.utf8)) << "input \"" << c.cp866 << "\"";
  }
}

// The code point of `text` if it is exactly one character in valid,
// shortest-form UTF-8 (no surrogates); -1 otherwise.
std::int32_t SingleCodePoint(std::string_view text) {
  if (text.empty()) return -1;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  std::int32_t code = 0;
  std::int32_t lowest = 0;
  if (lead < 0x80) {
    length = 1, code = lead, lowest = 0;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return -1;
  }
  if (text.size() != length) return -1;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return -1;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  return code;
}

TEST(JsonSuite, Cp866ToUtf8GivesOneValidCharacterPerByteAndKeepsHighBytesApart) {
  std::set<std::int32_t> high_codes;
  for (int b = 0; b < 256; ++b) {
    const std::string utf8 = Cp866ToUtf8(std::string(1, static_cast<char>(b)));
    const std::int32_t code = SingleCodePoint(utf8);
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
    if (b < 0x80) {
      EXPECT_EQ(code, b);
    } else {
      EXPECT_GE(code, 0x80);
      high_codes.insert(code);
    }
  }
  EXPECT_EQ(high_codes.size(), 128u);
}

struct EscapeCase {
  std::string_view text;
  std::string_view json;
};

const EscapeCase kEscapeCases[] = {
    {"", R"("")"},
    {"RU.SYSOP / 1", R"("RU.SYSOP / 1")"},
    {R"(say "hi")", R"("say \"hi\"")"},
    {R"(C:\FIDO\)", R"("C:\\FIDO\\")"},
    {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
    // Control bytes without a short form; the hex is lower case.
    {std::string_view("\0\x01\x0B\x1B\x1F", 5), R"("\u0000\u0001\u000b\u001b\u001f")"},
    // DEL and the bytes of multi-byte characters are not escaped.
    {"\x7F", "\"\x7F\""},
    {"\xD0\x9F\xE2\x95\x90\xC2\xA0", "\"\xD0\x9F\xE2\x95\x90\xC2\xA0\""},
    // Nothing in a name may end a page's script element or start an entity.
    {"</script>&", R"("\u003c/script\u003e\u0026")"},
    {"RU.<!--x-->&amp;<", R"("RU.\u003c!--x--\u003e\u0026amp;\u003c")"},
};

TEST(JsonSuite, AppendJsonStringEscapesQuotesBackslashesControlBytesAndHtmlSigns) {
  for (const EscapeCase& c : kEscapeCases) {
    std::string out = "x";
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, "x" + std::string(c.json)) << "input \"" << c.text << "\"";
  }
}

TEST(JsonSuite, WriterLaysOutANestedDocument) {
  StringSink sink;
  JsonWriter json(sink);
  json.BeginObject();
  json.Key("lowest");
  json.Int(std::numeric_limits<std::int64_t>::min());
  json.Key("highest");
  json.Int(std::numeric_limits<std::int64_t>::max());
  json.Key("zero");
  json.Int(0);
  json.Key("name");
  json.String(Cp866ToUtf8("RU.\x8F\xA8\xA2\xAE \"\\\""));
  json.Key("</script>&");
  json.String("</script>&");
  json.Key("none");
  json.BeginArray();
  json.EndArray();
  json.Key("areas");
  json.BeginArray();
  json.BeginObject();
  json.Key("area");
  json.String("A");
  json.Key("messages");
  json.Int(12);
  json.EndObject();
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.Int(-1);
  json.EndArray();
  json.EndArray();
  json.EndObject();
  EXPECT_TRUE(json.Finish());

  EXPECT_EQ(sink.text,
            "{\n"
            "  \"lowest\": -9223372036854775808,\n"
            "  \"highest\": 9223372036854775807,\n"
            "  \"zero\": 0,\n"
            "  \"name\": \"RU.\xD0\x9F\xD0\xB8\xD0\xB2\xD0\xBE \\\"\\\\\\\"\",\n"
            "  \"\\u003c/script\\u003e\\u0026\": \"\\u003c/script\\u003e\\u0026\",\n"
            "  \"none\": [],\n"
            "  \"areas\": [\n"
            "    {\n"
            "      \"area\": \"A\",\n"
            "      \"messages\": 12\n"
            "    },\n"
            "    {},\n"
            "    [\n"
            "      -1\n"
            "    ]\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(sink.writes, 1);
}

TEST(JsonSuite, WriterIndentsEveryLevelOfADeepDocument) {
  // Deeper than the report's documents go, past the indentations the
  // writer keeps ready: keys and array elements at every level.
  constexpr std::size_t kDepth = 40;
  const auto blanks = [](std::size_t level) { return std::string(2 * level, ' '); };
  StringSink sink;
  JsonWriter json(sink);
  json.BeginObject();
  std::string expected = "{\n";
  for (std::size_t level = 1; level <= kDepth; ++level) {
    json.Key("k");
    json.BeginObject();
    expected += blanks(level) + "\"k\": {\n";
  }
  // A key longer than the writer puts down in one piece.
  const std::string key(70, 'k');
  json.Key(key);
  json.BeginArray();
  json.Int(7);
  json.Int(8);
  json.EndArray();
  expected += blanks(kDepth + 1) + "\"" + key + "\": [\n" + blanks(kDepth + 2) + "7,\n" +
              blanks(kDepth + 2) + "8\n" + blanks(kDepth + 1) + "]\n";
  for (std::size_t level = kDepth; level >= 1; --level) {
    json.EndObject();
    expected += blanks(level) + "}\n";
  }
  json.EndObject();
  expected += "}\n";
  EXPECT_TRUE(json.Finish());
  EXPECT_EQ(sink.text, expected);
}

TEST(JsonSuite, WriterPrintsAnEmptyTopLevelObjectOnOneLine) {
  StringSink sink;
  JsonWriter json(sink);
  json.BeginObject();
  json.EndObject();
  EXPECT_TRUE(json.Finish());
  EXPECT_EQ(sink.text, "{}\n");
}

// The text of item `i` of a large document: "item 00000" and on, then dots;
// 48 bytes a line in the document.
std::string Item(int i) {
  std::string digits = std::to_string(100000 + i);
  digits[0] = ' ';
  return "item" + digits + std::string(32, '.');
}

void WriteItems(JsonWriter& json, int count) {
  json.BeginArray();
  for (int i = 0; i < count; ++i) json.String(Item(i));
  json.EndArray();
}

// What WriteItems gives, put together by hand.
std::string ItemsText(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) text += (i == 0 ? "\n  \"" : ",\n  \"") + Item(i) + "\"";
  return text + "\n]\n";
}

// Where two large texts first differ; the shorter one's size when it is the
// start of the other.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
  return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                  a.begin());
}

// The writer holds no more than a block: a document of 480 KB goes out in
// blocks of 64 KiB and the rest, and comes out the same as written whole.
TEST(JsonSuite, WriterHandsALargeDocumentToTheSinkInBlocks) {
  constexpr int kItems = 10000;
  const std::string expected = ItemsText(kItems);
  StringSink sink;
  JsonWriter json(sink);
  WriteItems(json, kItems);
  EXPECT_TRUE(json.Finish());

  EXPECT_EQ(sink.text.size(), expected.size());
  EXPECT_EQ(FirstDifference(sink.text, expected), expected.size());
  ASSERT_EQ(sink.block_sizes.size(), expected.size() / (64 * 1024) + 1);
  for (std::size_t i = 0; i + 1 < sink.block_sizes.size(); ++i) {
    SCOPED_TRACE(i);
    // A block ends at the first value that takes it past 64 KiB.
    EXPECT_GE(sink.block_sizes[i], 64u * 1024);
    EXPECT_LT(sink.block_sizes[i], 64u * 1024 + 48);
  }
}

// After the first refused write nothing more reaches the sink, what came
// before stands, and Finish() tells; a small document fails at its only
// write, in Finish() itself.
TEST(JsonSuite, WriterStopsAtTheFirstFailedWrite) {
  const struct {
    int items;
    int fail_write;
  } kCases[] = {{10000, 1}, {10000, 2}, {10000, 8} /* the last */, {3, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.items << " items, write " << c.fail_write << " fails");
    const std::string expected = ItemsText(c.items);
    StringSink sink;
    sink.fail_write = c.fail_write;
    JsonWriter json(sink);
    WriteItems(json, c.items);
    EXPECT_FALSE(json.Finish());
    EXPECT_EQ(sink.writes, c.fail_write);
    EXPECT_EQ(sink.block_sizes.size(), static_cast<std::size_t>(c.fail_write - 1));
    EXPECT_EQ(FirstDifference(sink.text, expected), sink.text.size());
  }
}

}  // namespace
}  // namespace tolvex
