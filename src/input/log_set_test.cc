#include "input/log_set.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testing/memory_file_system.h"
#include "testing/references.h"

namespace tolvex {
namespace {

using testing::MemoryFileSystem;

// A file's bytes as they are (the sets here are plain).
class Plain : public ByteSource {
 public:
  explicit Plain(ReadFile& file) : file_(file) {}
  std::int64_t Read(char* buffer, std::size_t size) override { return file_.Read(buffer, size); }

 private:
  ReadFile& file_;
};

std::unique_ptr<ByteSource> OpenPlain(ReadFile& file, const std::string& /*name*/,
                                      bool* compressed) {
  if (compressed != nullptr) *compressed = false;
  return std::make_unique<Plain>(file);
}

// What reading the set of `names` gives, `read_size` bytes at a time: its
// text, and "<failed NAME>" after it when a read failed.
struct SetText {
  std::string text;
  std::vector<std::string> order;
};

SetText ReadSet(MemoryFileSystem& files, const std::vector<std::string>& names,
                PackedDateTime period_start = 0, std::size_t read_size = 4096) {
  LogSetProbe probe = ProbeLogSet(files, names, OpenPlain);
  if (probe.outcome != ReadOutcome::kRead) return {"<failed " + probe.failed_name + ">", {}};
  LogSetSource set(files, std::move(probe.members), period_start, OpenPlain);
  SetText result;
  std::string buffer(read_size, '\0');
  std::int64_t n;
  bool first = true;
  while ((n = set.Read(buffer.data(), buffer.size())) > 0) {
    if (first) result.order = set.ReadOrder();
    first = false;
    result.text.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (first) result.order = set.ReadOrder();
  if (n < 0) result.text += "<failed " + set.FailedName() + ">";
  EXPECT_EQ(set.Read(buffer.data(), buffer.size()), n) << "a read after the end";
  return result;
}

PackedDateTime Day(int day) { return PackDateTime({2025, 6, day, 0, 0, 0}); }

TEST(IsLogPattern, StarQuestionMarkOrBracket) {
  EXPECT_TRUE(IsLogPattern("/var/log/tosser.log*"));
  EXPECT_TRUE(IsLogPattern("tosser.log.?"));
  EXPECT_TRUE(IsLogPattern("tosser.log.[0-9]"));
  EXPECT_FALSE(IsLogPattern("/var/log/tosser.log"));
  EXPECT_FALSE(IsLogPattern("-"));
  EXPECT_FALSE(IsLogPattern("~/tosser.{log,old}"));
}

// The set is read in the order of each file's first dated line, whatever the
// names say; ties go by name; a file without a dated line adds nothing.
TEST(LogSetSource, OldestFirstByTheFirstDatedLine) {
  MemoryFileSystem files;
  files.Write("/log/t.log", "12/06/2025 06:00:00 newest\r\n");
  files.Write("/log/t.log.1", "banner without a date\r\n11/06/2025 06:00:00 middle\r\n");
  files.Write("/log/t.log.2", "10/06/2025 06:00:00 oldest\r\n");
  files.Write("/log/t.log.3", "10/06/2025 06:00:00 same second, name after .2\r\n");
  files.Write("/log/t.log.4", "no dated line at all\r\n\r\nnone\r\n");
  files.Write("/log/t.log.5", "");
  const SetText set = ReadSet(files, files.Glob("/log/t.log*"));
  EXPECT_EQ(set.order, (std::vector<std::string>{"/log/t.log.2", "/log/t.log.3", "/log/t.log.1",
                                                 "/log/t.log"}));
  EXPECT_EQ(set.text,
            "10/06/2025 06:00:00 oldest\r\n"
            "10/06/2025 06:00:00 same second, name after .2\r\n"
            "banner without a date\r\n11/06/2025 06:00:00 middle\r\n"
            "12/06/2025 06:00:00 newest\r\n");
}

// 0x1A ends a file's text for the look at its first dated line too: a dated
// line after the mark neither dates a file nor orders it, nor passes over
// the file before it.
TEST(LogSetSource, LinesAfter0x1ADateNothing) {
  MemoryFileSystem files;
  files.Write("/log/a", "banner\r\n\x1a\r\n01/06/2025 00:00:00 after the mark\r\n");
  files.Write("/log/b", "03/06/2025 00:00:00 b\r\n\x1a\r\n04/06/2025 00:00:00 after\r\n");
  files.Write("/log/c", "\x1a\r\n05/06/2025 00:00:00 after the mark\r\n");
  files.Write("/log/d", "02/06/2025 00:00:00 d\r\n");
  for (const PackedDateTime start : {PackedDateTime{0}, Day(2)}) {
    const SetText set = ReadSet(files, files.Glob("/log/*"), start, 1);
    EXPECT_EQ(set.order, (std::vector<std::string>{"/log/d", "/log/b"})) << start;
    EXPECT_EQ(set.text, "02/06/2025 00:00:00 d\r\n03/06/2025 00:00:00 b\r\n") << start;
  }
}

// Each file's lines are its own: its last line ends at its end, a CR at its
// end does not take the next file's first LF, and 0x1A ends its text only.
TEST(LogSetSource, EachFileEndsItsLastLine) {
  const struct {
    const char* what;
    std::string older;
    std::string newer;
    std::string text;
  } cases[] = {
      {"no line end", "01/06/2025 00:00:00 a", "02/06/2025 00:00:00 b",
       "01/06/2025 00:00:00 a\n02/06/2025 00:00:00 b\n"},
      {"CR, then LF", "01/06/2025 00:00:00 a\r", "\n02/06/2025 00:00:00 b\n",
       "01/06/2025 00:00:00 a\r\r\n02/06/2025 00:00:00 b\n"},
      {"CR LF", "01/06/2025 00:00:00 a\r\n", "02/06/2025 00:00:00 b\r\n",
       "01/06/2025 00:00:00 a\r\n02/06/2025 00:00:00 b\r\n"},
      {"0x1A", "01/06/2025 00:00:00 a\x1a tail", "02/06/2025 00:00:00 b\x1a",
       "01/06/2025 00:00:00 a\n02/06/2025 00:00:00 b\n"},
      {"0x1A after a line end", "01/06/2025 00:00:00 a\r\n\x1a", "02/06/2025 00:00:00 b",
       "01/06/2025 00:00:00 a\r\n02/06/2025 00:00:00 b\n"},
  };
  for (const auto& c : cases) {
    for (const std::size_t read_size : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
      MemoryFileSystem files;
      files.Write("/log/b", c.older);
      files.Write("/log/a", c.newer);
      const SetText set = ReadSet(files, {"/log/a", "/log/b"}, 0, read_size);
      EXPECT_EQ(set.text, c.text) << c.what << ", reads of " << read_size;
      // The lines are what each file gives alone.
      std::vector<std::string_view> alone = testing::ReferenceLines(c.older);
      for (const std::string_view line : testing::ReferenceLines(c.newer)) alone.push_back(line);
      std::vector<std::string_view> joined = testing::ReferenceLines(set.text);
      EXPECT_EQ(joined, alone) << c.what;
    }
  }
}

// A file whose successor begins at or before the start holds nothing of the
// period: only its first lines are read, so damage further on does no harm.
TEST(LogSetSource, FilesBeforeThePeriodArePassedOver) {
  MemoryFileSystem files;
  std::string old_log = "01/06/2025 00:00:00 old\r\n";
  for (int i = 0; i < 1000; ++i) old_log += "01/06/2025 00:00:01 old chatter\r\n";
  files.Write("/log/t.log.3", old_log);
  files.Write("/log/t.log.2", "05/06/2025 00:00:00 older\r\n");
  files.Write("/log/t.log.1", "10/06/2025 00:00:00 last week\r\n");
  files.Write("/log/t.log", "17/06/2025 00:00:00 this week\r\n");
  files.FailReadsAfter("/log/t.log.3", 40);  // Past its first dated line.
  const std::vector<std::string> names = files.Glob("/log/t.log*");

  const SetText week = ReadSet(files, names, Day(12));
  EXPECT_EQ(week.order, (std::vector<std::string>{"/log/t.log.1", "/log/t.log"}));
  EXPECT_EQ(week.text, "10/06/2025 00:00:00 last week\r\n17/06/2025 00:00:00 this week\r\n");
  // A start at a successor's first line passes the file before it over too.
  EXPECT_EQ(ReadSet(files, names, Day(10)).order,
            (std::vector<std::string>{"/log/t.log.1", "/log/t.log"}));
  EXPECT_EQ(ReadSet(files, names, Day(5)).order,
            (std::vector<std::string>{"/log/t.log.2", "/log/t.log.1", "/log/t.log"}));
  // The whole period needs the damaged file: a failure, named.
  const SetText all = ReadSet(files, names, 0);
  EXPECT_TRUE(all.text.ends_with("<failed /log/t.log.3>")) << all.text.substr(0, 200);
}

TEST(LogSetSource, ReadErrorsFailTheSet) {
  MemoryFileSystem files;
  files.Write("/log/a", "01/06/2025 00:00:00 a\r\n01/06/2025 00:00:01 a\r\n");
  files.Write("/log/b", "02/06/2025 00:00:00 b\r\n02/06/2025 00:00:01 b\r\n");
  {
    SCOPED_TRACE("while the first dated line is looked for");
    MemoryFileSystem failing = files;
    failing.FailReadsAfter("/log/b", 5);
    EXPECT_EQ(ReadSet(failing, {"/log/a", "/log/b"}).text, "<failed /log/b>");
  }
  {
    SCOPED_TRACE("while the file is read");
    MemoryFileSystem failing = files;
    failing.FailReadsAfter("/log/a", 30);
    EXPECT_EQ(ReadSet(failing, {"/log/a", "/log/b"}).text,
              "01/06/2025 00:00:00 a\r\n01/06/2<failed /log/a>");
  }
}

}  // namespace
}  // namespace tolvex
