#include "text/json.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace tolvex {
namespace {

// Blocks of this size keep the writes few without holding much of the
// document; the text report writes in blocks of the same size.
constexpr std::size_t kFlushSize = 64 * 1024;

// The characters of bytes 0x80..0xFF in code page 866.
constexpr char16_t kCp866High[128] = {
    // 0x80..0x8F: capitals A..PE.
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    // 0x90..0x9F: capitals ER..YA.
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    // 0xA0..0xAF: small a..pe.
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    // 0xB0..0xDF: shades, box drawing and blocks.
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    // 0xE0..0xEF: small er..ya.
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
    // 0xF0..0xFF: IO, the Ukrainian and Belarusian letters, then signs:
    // degree, bullet operator, middle dot, square root, numero, currency,
    // black square and no-break space.
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  //
};

// The bytes a JSON string literal does not hold as they are: the controls,
// the quote, the backslash, and what a page's script or XHTML would read.
constexpr std::array<bool, 256> kEscaped = [] {
  std::array<bool, 256> escaped{};
  for (int b = 0; b < 0x20; ++b) escaped[static_cast<std::size_t>(b)] = true;
  for (const char c : {'"', '\\', '<', '>', '&'}) escaped[static_cast<unsigned char>(c)] = true;
  return escaped;
}();

// A line break and the indentation of the deeper levels a document has.
constexpr std::string_view kBreakAndBlanks = "\n                                ";

// Every character of the table is below U+10000, so two or three bytes.
void AppendUtf8(std::string& out, char16_t code) {
  if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (code & 0x3F));
}

}  // namespace

std::string Cp866ToUtf8(std::string_view bytes) {
  std::string out;
  // Names are mostly ASCII; a Cyrillic name grows to about twice its size.
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, kCp866High[b - 0x80]);
    }
  }
  return out;
}

void AppendJsonString(std::string& out, std::string_view utf8) {
  constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  // Runs of bytes that stand for themselves are copied whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (!kEscaped[b]) continue;
    out.append(utf8.data() + run, i - run);
    run = i + 1;
    switch (utf8[i]) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      // Inside a page's script element "</script>" or "<!--" in a name would
      // end the script or change how it is read, and '&' starts an entity
      // where the page is read as XHTML.
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += "\\u00";
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
  }
  // Bytes of multi-byte UTF-8 characters go through untouched.
  out.append(utf8.data() + run, utf8.size() - run);
  out += '"';
}

JsonWriter::JsonWriter(ByteSink& sink) : sink_(sink) {
  // A block and the longest usual value after it, without growing.
  out_.reserve(kFlushSize + 1024);
}

void JsonWriter::BeginObject() { Open(true); }
void JsonWriter::EndObject() { Close(true); }
void JsonWriter::BeginArray() { Open(false); }
void JsonWriter::EndArray() { Close(false); }

void JsonWriter::Key(std::string_view key) {
  assert(!levels_.empty() && levels_.back().is_object && !after_key_);
  Level& level = levels_.back();
  const bool comma = !level.empty;
  level.empty = false;
  after_key_ = true;
  // A key as the report's are, short and with nothing to escape, goes in
  // whole with its comma, line break, indentation, quotes and colon.
  const std::size_t indent = 1 + levels_.size() * 2;
  char piece[64];
  const std::size_t size = (comma ? 1 : 0) + indent + key.size() + 4;
  if (size <= sizeof piece && indent <= kBreakAndBlanks.size() &&
      std::none_of(key.begin(), key.end(),
                   [](char c) { return kEscaped[static_cast<unsigned char>(c)]; })) {
    char* p = piece;
    if (comma) *p++ = ',';
    std::memcpy(p, kBreakAndBlanks.data(), indent);
    p += indent;
    *p++ = '"';
    std::memcpy(p, key.data(), key.size());
    p += key.size();
    std::memcpy(p, "\": ", 3);
    out_.append(piece, size);
  } else {
    if (comma) out_ += ',';
    NewLine();
    AppendJsonString(out_, key);
    out_ += ": ";
  }
  FlushIfFull();
}

void JsonWriter::String(std::string_view utf8) {
  BeforeValue();
  AppendJsonString(out_, utf8);
  FlushIfFull();
}

void JsonWriter::Int(std::int64_t n) {
  BeforeValue();
  // to_chars ignores the locale and handles the lowest value; 20 characters
  // is the longest a 64-bit number can take.
  char digits[24];
  const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, n);
  assert(result.ec == std::errc());
  out_.append(digits, result.ptr);
  FlushIfFull();
}

bool JsonWriter::Finish() {
  assert(has_root_ && levels_.empty() && !finished_);
  finished_ = true;
  out_ += '\n';
  Flush();
  return !failed_;
}

void JsonWriter::Number(std::string_view decimal) {
  assert(!decimal.empty());
  BeforeValue();
  out_.append(decimal);
  FlushIfFull();
}

void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) {
    assert(!has_root_);
    has_root_ = true;
    return;
  }
  Level& level = levels_.back();
  assert(!level.is_object);
  if (!level.empty) out_ += ',';
  level.empty = false;
  NewLine();
}

void JsonWriter::NewLine() {
  const std::size_t size = 1 + levels_.size() * 2;
  if (size <= kBreakAndBlanks.size()) {
    out_.append(kBreakAndBlanks.data(), size);
  } else {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
  }
}

void JsonWriter::Open(bool is_object) {
  BeforeValue();
  out_ += is_object ? '{' : '[';
  levels_.push_back({is_object, true});
}

void JsonWriter::Close(bool is_object) {
  assert(!levels_.empty() && levels_.back().is_object == is_object && !after_key_);
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  // An empty one closes on the line it opened on: {} or [].
  if (!empty) NewLine();
  out_ += is_object ? '}' : ']';
  FlushIfFull();
}

void JsonWriter::FlushIfFull() {
  if (out_.size() >= kFlushSize) Flush();
}

void JsonWriter::Flush() {
  if (!failed_ && !out_.empty() && !sink_.Write(out_)) failed_ = true;
  out_.clear();
}

}  // namespace tolvex
