#ifndef TOLVEX_TESTS_TESTING_ALL_LINES_H_
#define TOLVEX_TESTS_TESTING_ALL_LINES_H_

#include <string>
#include <vector>

#include "input/line_buffer.h"

namespace tolvex::testing {

/// Every line ReadLines hands out of `buffer`'s text, as copies; `end` is
/// set to how the lines ran out.
inline std::vector<std::string> AllLines(LineBuffer& buffer, LinesEnd* end = nullptr) {
  std::vector<std::string> lines;
  auto collect = [&lines](const char* line, std::size_t size) {
    lines.emplace_back(line, size);
    return false;
  };
  const LinesEnd how = ReadLines(buffer, collect);
  if (end != nullptr) *end = how;
  return lines;
}

}  // namespace tolvex::testing

#endif  // TOLVEX_TESTS_TESTING_ALL_LINES_H_
