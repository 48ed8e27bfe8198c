#include "scan/part_start.h"

#include <string>

#include "gtest/gtest.h"
#include "testing/memory_file_system.h"

namespace tolvex {
namespace {

using testing::MemoryFileSystem;

TEST(PartStartTest, LinesThatAreReadAfresh) {
  struct Case {
    const char* before_last;
    const char* last;
    bool afresh;
  };
  const Case cases[] = {
      {"01/12/98 00:06:00 idle", "01/12/98 00:06:00 idle", true},
      {"", "", true},
      // The last line keeps a block open or opens one, at either width.
      {"", "01/12/98 00:06:00  ru.os2, 1/1, 0, 0, 5", false},
      {"", "01/12/1998 00:06:00  ru.os2, 1/1, 0, 0, 5", false},
      {"", "01/12/98 00:06:00 E-STAT: areas", false},
      {"", "01/12/1998 00:06:00 L-STAT: links", false},
      {"", "01/12/98 00:06:00 M-STAT: 1 pkt tossed", false},
      // An export opens nothing.
      {"", "01/12/98 00:06:00 Vostak: Exporting ru.os2.pkt", true},
      // The line after a summary's head is its second; the one after that
      // its third.
      {"01/12/1998 00:06:00 M-STAT: 1 pkt tossed", "01/12/1998 00:06:00 3 personal", false},
      {"01/12/98 00:06:00 E-STAT: x", "01/12/98 00:06:00 idle", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsAfresh(c.before_last, c.last), c.afresh) << c.before_last << " / " << c.last;
  }
}

TEST(PartStartTest, FindsTheThirdLineOnThatIsReadAfresh) {
  const char* const lines[] = {"01/12/98 00:06:00 a\r\n",       "01/12/98 00:06:00 E-STAT: x\r\n",
                               "01/12/98 00:06:00  n, 1/1\r\n", "01/12/98 00:06:00 b\r\n",
                               "01/12/98 00:06:00 c\r\n",       "01/12/98 00:06:00 d\n",
                               "01/12/98 00:06:00 e\r",         "01/12/98 00:06:00 f\r\n"};
  std::string text;
  std::uint64_t at[8];  // Where each line begins.
  for (int i = 0; i < 8; ++i) {
    at[i] = text.size();
    text += lines[i];
  }
  MemoryFileSystem files;
  files.Write("/log", text);
  const auto log = files.OpenForReading("/log");
  const std::uint64_t size = text.size();
  struct Case {
    std::uint64_t offset;
    std::uint64_t start;
  };
  const Case cases[] = {
      {0, 0},
      {1, at[4]},          // Lines from the head: the block ends with b; c follows b.
      {at[1] - 1, at[4]},  // Between CR and LF: the head is the first line.
      {at[1], at[4]},
      {at[1] + 1, at[4]},  // Lines from the block line: c follows b.
      {at[3] + 1, at[6]},  // From c: e is the third (d ends at a bare LF).
      {at[5] + 1, size},   // From e: e, f, then nothing.
      {size, size},
  };
  for (const Case& c : cases) EXPECT_EQ(PartStart(*log, size, c.offset), c.start) << c.offset;
  // The places grow with the offsets.
  std::uint64_t last = 0;
  for (std::uint64_t offset = 0; offset <= size; ++offset) {
    const std::uint64_t start = PartStart(*log, size, offset);
    EXPECT_GE(start, last) << offset;
    EXPECT_GE(start, offset) << offset;
    last = start;
  }
}

TEST(PartStartTest, UndatedAndEmptyLinesAreLeftOutOfTheRule) {
  // A block or a summary reads on past them, so only the dated lines before
  // a line say whether it is read afresh.
  const char* const lines[] = {"01/12/98 00:06:00 a\r\n",
                               "01/12/98 00:06:00 E-STAT: x\r\n",
                               "01/12/98 00:06:00  n, 1/1\r\n",
                               "\r\n",
                               "  wrapped\r\n",
                               "01/12/98 00:06:00  m, 1/1\r\n",
                               "note\n",
                               "01/12/98 00:06:00 b\r\n",
                               "01/12/98 00:06:00 c\r\n",
                               "01/12/98 00:06:00 M-STAT: 1 pkt tossed\r\n",
                               "note\r\n",
                               "01/12/98 00:06:00 3 personal\r\n",
                               "\r",
                               "01/12/98 00:06:00 toss time\r\n",
                               "01/12/98 00:06:00 d\r\n",
                               "01/12/98 00:06:00 e\r\n"};
  std::string text;
  std::uint64_t at[16];
  for (int i = 0; i < 16; ++i) {
    at[i] = text.size();
    text += lines[i];
  }
  MemoryFileSystem files;
  files.Write("/log", text);
  const auto log = files.OpenForReading("/log");
  const std::uint64_t size = text.size();
  struct Case {
    std::uint64_t offset;
    std::uint64_t start;
  };
  const Case cases[] = {
      {at[1], at[8]},      // The block runs past the stray lines to m; b ends it.
      {at[3] + 1, at[8]},  // Between CR and LF: m and b, then c.
      {at[6], at[9]},      // From the stray note: b and c, then the summary head.
      {at[9], at[14]},     // The summary reads its lines past the stray ones.
      {at[10], at[14]},    // From inside the summary: its last two lines, then d.
  };
  for (const Case& c : cases) EXPECT_EQ(PartStart(*log, size, c.offset), c.start) << c.offset;
}

TEST(PartStartTest, TextEndAndFailedReads) {
  const std::string text =
      "01/12/98 00:06:00 a\r\n01/12/98 00:06:00 b\r\n\x1a"
      "01/12/98 00:06:00 c\r\n01/12/98 00:06:00 d\r\n01/12/98 00:06:00 e\r\n"
      "01/12/98 00:06:00 f\r\n";
  MemoryFileSystem files;
  files.Write("/log", text);
  files.Write("/bad", text);
  files.FailReadsAfter("/bad", 30);
  const auto log = files.OpenForReading("/log");
  const auto bad = files.OpenForReading("/bad");
  // 0x1A on the way: no start before it; after it, starts as anywhere.
  EXPECT_EQ(PartStart(*log, text.size(), 1), text.size());
  EXPECT_EQ(PartStart(*log, text.size(), 44), text.find("00:06:00 f") - 9);
  EXPECT_EQ(PartStart(*bad, text.size(), 1), kNoPartStart);
}

// A search stops at the line that begins at or after its limit: in a log
// that is one long area block it never reads on to the end of the file,
// which here fails to be read far past the limit.
TEST(PartStartTest, StopsAtItsLimit) {
  std::string text = "01/12/98 00:06:00 E-STAT: areas\r\n";
  while (text.size() < 400000) text += "01/12/98 00:06:00  ru.os2, 1/1, 0, 0, 5\r\n";
  text += "01/12/98 00:06:00 idle\r\n01/12/98 00:06:00 idle\r\n01/12/98 00:06:00 idle\r\n";
  MemoryFileSystem files;
  files.Write("/log", text);
  files.FailReadsBetween("/log", 300000, 310000);
  const auto log = files.OpenForReading("/log");
  EXPECT_EQ(PartStart(*log, text.size(), 1000, 100000), kPastPartLimit);
  EXPECT_EQ(PartStart(*log, text.size(), 1000), kNoPartStart);
  // A start before the limit is found as without one.
  EXPECT_EQ(PartStart(*log, text.size(), 399990, 400100), text.rfind("01/12/98 00:06:00 idle"));
}

}  // namespace
}  // namespace tolvex
