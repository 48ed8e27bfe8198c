#ifndef TOLVEX_TEXT_JSON_H_
#define TOLVEX_TEXT_JSON_H_

// What the report needs to write one JSON document: code page 866 texts
// turned into UTF-8, JSON string literals, and a writer that lays out nested
// objects and arrays with two-space indentation and hands them to a sink as
// it goes, so that a report of a million areas is never held whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_sink.h"

namespace tolvex {

/// Converts a text in code page 866 to UTF-8. Bytes 0x00..0x7F stay as they
/// are; each byte 0x80..0xFF becomes the two or three bytes of its character
/// in the DOS Cyrillic table (letters, box drawing, signs). Every input gives
/// valid UTF-8, and different high bytes give different characters.
std::string Cp866ToUtf8(std::string_view bytes);

/// Appends `utf8` to `out` as a JSON string literal: in double quotes, with
/// `"` and `\` escaped, bytes 0x00..0x1F written as \b \f \n \r \t or as
/// \u00XX (lower-case hex), `<`, `>` and `&` as \u003c, \u003e and \u0026,
/// and every other byte copied unchanged. With those three escaped no text
/// can close a page's script element or start an entity in it, so the
/// document can be pasted into a web page as it is; parsed, the value is the
/// same. The input is expected to be valid UTF-8 already; it is not checked.
void AppendJsonString(std::string& out, std::string_view utf8);

/// Writes one pretty-printed JSON document to a sink. The writer places the
/// commas, line breaks and indentation (two spaces a level); an empty object
/// or array comes out as {} or []. The bytes gather in a buffer that goes to
/// the sink in blocks of about 64 KiB; after the first failed write nothing
/// more is written, and Finish() gives false. Values inside an object each
/// follow a Key(). A call out of place (a value in an object without its key,
/// a key in an array, a close that does not match its open, a second
/// top-level value, Finish with something still open or a second time) is a
/// bug in the caller and trips an assert.
///
///   JsonWriter json(sink);
///   json.BeginObject();
///   json.Key("areas");
///   json.Int(2);
///   json.EndObject();
///   json.Finish();  // The sink got "{\n  \"areas\": 2\n}\n"
class JsonWriter {
 public:
  /// Writes to `sink`, which must outlive the writer.
  explicit JsonWriter(ByteSink& sink);

  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  /// Opens an object; its members are Key() and value pairs.
  void BeginObject();
  /// Closes the innermost open object.
  void EndObject();
  /// Opens an array; its elements are values without keys.
  void BeginArray();
  /// Closes the innermost open array.
  void EndArray();

  /// Names the next member of the innermost object. `key` is escaped like a
  /// string value; keys are meant to be plain ASCII.
  void Key(std::string_view key);
  /// A string value; `utf8` is escaped by AppendJsonString.
  void String(std::string_view utf8);
  /// A number value in decimal, exact over the whole 64-bit range and the
  /// same whatever the locale.
  void Int(std::int64_t n);

  /// A number value given as its decimal text: digits with an optional
  /// leading "-", as IntToText writes them; for values wider than 64 bits.
  void Number(std::string_view decimal);

  /// Ends the document after its one top-level value with a single "\n"
  /// and writes what is still buffered. False when any write failed.
  bool Finish();

 private:
  struct Level {
    bool is_object;
    bool empty;  // Nothing written inside yet, so no comma is due.
  };

  // Puts down what must come before a value: nothing after a key or at the
  // top, otherwise a comma if needed and a new indented line.
  void BeforeValue();
  // Starts a new line indented for the current depth.
  void NewLine();
  void Open(bool is_object);
  void Close(bool is_object);
  // Writes the buffer once it holds a block, so that it never grows much
  // past one whatever the size of the document.
  void FlushIfFull();
  void Flush();

  ByteSink& sink_;
  std::string out_;      // Bytes not yet written to the sink.
  bool failed_ = false;  // A write failed; later bytes are dropped.
  std::vector<Level> levels_;
  bool after_key_ = false;
  bool has_root_ = false;  // The top-level value has been started.
  bool finished_ = false;
};

}  // namespace tolvex

#endif  // TOLVEX_TEXT_JSON_H_
