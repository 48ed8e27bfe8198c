#include "report/html_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/byte_sink.h"
#include "testing/fakes.h"

namespace tolvex {
namespace {

// Records each write; fails every write from the `fail_at`-th on.
class RecordingSink : public ByteSink {
 public:
  explicit RecordingSink(std::size_t fail_at = 0) : fail_at_(fail_at) {}
  bool Write(std::string_view bytes) override {
    ++writes;
    if (fail_at_ != 0 && writes >= fail_at_) return false;
    largest = std::max(largest, bytes.size());
    text.append(bytes);
    return true;
  }
  std::string text;
  std::size_t writes = 0;
  std::size_t largest = 0;

 private:
  std::size_t fail_at_;
};

// Statistics of `areas` areas on three days, as a scan leaves them.
void Fill(Statistics& stats, int areas) {
  stats.totals().tossed = areas;
  stats.totals().first_stamp = PackDateTime({2025, 6, 10, 6, 0, 0});
  stats.totals().last_stamp = PackDateTime({2025, 6, 12, 8, 31, 48});
  for (int i = 0; i < areas; ++i) {
    AreaStat& area = stats.FindOrAddArea("RU.AREA." + std::to_string(i));
    area.msgs_in = 1 + i % 40;
    area.bytes_in = area.msgs_in * 1000;
    area.dupes = i % 7 == 0 ? 1 : 0;
  }
  stats.FindOrAddLink({2, 5020, 100, 0}).bytes_in = 5000;
  stats.days().At(DateOf(stats.totals().first_stamp)).tossed = areas;
}

// A page far larger than a block goes to the sink block by block as it is
// made, never held whole; after a failed write nothing more is written.
TEST(HtmlReport, LargePageGoesOutInBlocksAndStopsAtAFailedWrite) {
  Statistics stats(AreasSortMode::kName);
  Fill(stats, 20000);
  const Settings settings;
  const MaskLists masks;
  testing::FixedClock clock;
  RecordingSink whole;
  ASSERT_TRUE(WriteHtmlReport(stats, settings, masks, clock, whole));
  ASSERT_GT(whole.text.size(), std::size_t{1} << 20);
  EXPECT_TRUE(whole.text.ends_with("</main>\n</body>\n</html>\n"));
  EXPECT_GT(whole.writes, 16u);
  EXPECT_LT(whole.largest, std::size_t{80} << 10) << "a block, not the page";

  RecordingSink failing(3);
  EXPECT_FALSE(WriteHtmlReport(stats, settings, masks, clock, failing));
  EXPECT_EQ(failing.writes, 3u) << "no write after the failed one";
  EXPECT_TRUE(whole.text.starts_with(failing.text));
}

}  // namespace
}  // namespace tolvex
