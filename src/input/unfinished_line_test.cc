#include "input/unfinished_line.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/memory_file_system.h"

namespace tolvex {
namespace {

// All that FinishedLinesOf gives of `bytes` in reads of `read_size`, the
// file having had `appended` written at its end since it was opened.
std::string FinishedText(const std::string& bytes, const std::string& appended,
                         std::size_t read_size) {
  testing::MemoryFileSystem files;
  files.Write("/log", bytes);
  const std::unique_ptr<ReadFile> file = files.OpenForReading("/log");
  if (!appended.empty()) files.Append("/log", appended);
  FinishedLinesOf text(*file);
  std::string out;
  std::string chunk(read_size, '\0');
  for (std::int64_t n; (n = text.Read(chunk.data(), chunk.size())) > 0;) {
    out.append(chunk, 0, static_cast<std::size_t>(n));
  }
  return out;
}

TEST(FinishedLinesOf, UnfinishedLastLineOnlyWhenTheFileStayedAsItWas) {
  const std::string long_line(10000, 'x');  // Found back across several looks.
  const struct {
    std::string bytes;
    std::string finished;  // What is read when the file has grown.
  } cases[] = {
      {"", ""},
      {"half a line", ""},
      {"one\r\ntwo\r\nhalf", "one\r\ntwo\r\n"},
      {"one\ntwo\n", "one\ntwo\n"},
      {"one\rtwo\r", "one\rtwo\r"},  // A CR ends its line, whatever comes after it.
      {"one\r\n" + long_line, "one\r\n"},
      {long_line + "\n" + long_line, long_line + "\n"},
  };
  for (const auto& c : cases) {
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
      SCOPED_TRACE(c.bytes.substr(0, 20) + " in reads of " + std::to_string(read_size));
      EXPECT_EQ(FinishedText(c.bytes, "", read_size), c.bytes);
      EXPECT_EQ(FinishedText(c.bytes, "more\r\n", read_size), c.finished);
    }
  }
}

}  // namespace
}  // namespace tolvex
