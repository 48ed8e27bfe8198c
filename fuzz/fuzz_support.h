#ifndef TOLVEX_FUZZ_FUZZ_SUPPORT_H_
#define TOLVEX_FUZZ_FUZZ_SUPPORT_H_

#include <cstdio>
#include <string_view>
#include <vector>

#include "testing/references.h"
#include "text/text.h"

namespace tolvex::fuzzing {

/// Writes `bytes` to standard error in quotes, non-printable bytes as \xNN,
/// so that a disagreement can be read off the fuzzer's log.
inline void PrintBytes(const char* name, std::string_view bytes) {
  std::fprintf(stderr, "%s (%zu bytes): \"", name, bytes.size());
  for (const char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fprintf(stderr, "\"\n");
}

/// The reference split of a text into lines, for the line reader.
using ::tolvex::testing::ReferenceLines;

}  // namespace tolvex::fuzzing

#endif  // TOLVEX_FUZZ_FUZZ_SUPPORT_H_
