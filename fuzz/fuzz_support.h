#ifndef TOLVEX_FUZZ_FUZZ_SUPPORT_H_
#define TOLVEX_FUZZ_FUZZ_SUPPORT_H_

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace tolvex::fuzzing {

/// Writes `bytes` to standard error in quotes, non-printable bytes as \xNN,
/// so that a disagreement can be read off the fuzzer's log.
inline void PrintBytes(const char* name, std::string_view bytes) {
  std::fprintf(stderr, "%s (%zu bytes): \"", name, bytes.size());
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fprintf(stderr, "\"\n");
}

/// The lines of `bytes` by the plain rules, as a reference for the line
/// reader: lines end at CR, CR LF or LF; 0x1A ends the text; a line keeps its
/// first 255 bytes.
inline std::vector<std::string_view> PlainLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string_view> lines;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(i, std::min(end - i, kMaxText)));
    i = end;
    if (i < bytes.size()) i += bytes.substr(i, 2) == "\r\n" ? 2 : 1;
  }
  return lines;
}

}  // namespace tolvex::fuzzing

#endif  // TOLVEX_FUZZ_FUZZ_SUPPORT_H_
