#include "scan/parted_scan.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "testing/memory_file_system.h"
#include "testing/reference_scan.h"
#include "testing/same_bytes.h"

namespace tolvex {
namespace {

using testing::MemoryFileSystem;

// A log whose every read succeeds, but that is found shorter than it was
// once the reads are over: cut (and written again) after its parts were
// read, at moments no read ran into.
class CutAfterItsReads : public ReadFile {
 public:
  explicit CutAfterItsReads(std::unique_ptr<ReadFile> file) : file_(std::move(file)) {}
  std::int64_t Read(char* buffer, std::size_t size) override { return file_->Read(buffer, size); }
  FileId Id() const override { return file_->Id(); }
  bool IsRegular() const override { return true; }
  std::uint64_t Size() const override { return file_->Size(); }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    return file_->ReadAt(offset, buffer, size);
  }
  bool SizeHolds() override { return false; }
  bool Shrank() const override { return true; }

 private:
  std::unique_ptr<ReadFile> file_;
};

// Parts read at different moments may each be whole and still come from two
// different files: a log cut under the scan is no report.
TEST(ScanInParts, LogCutAfterItsPartsWereReadFails) {
  std::string log;
  for (int i = 0; i < 2000; ++i) {
    log += "01/12/98 00:06:00 M-STAT: 1 pkt tossed, " + std::to_string(i) + " msgs\r\n";
  }
  MemoryFileSystem files;
  files.Write("/log", log);
  Settings settings;
  settings.period_end = PackDateTime({2000, 1, 1, 0, 0, 0});
  const PartedScanTuning tuning{2, 10000, 4096};
  for (const bool cut : {false, true}) {
    SCOPED_TRACE(cut ? "cut" : "as it was");
    std::unique_ptr<ReadFile> file = files.OpenForReading("/log");
    if (cut) file = std::make_unique<CutAfterItsReads>(std::move(file));
    Statistics stats(settings.areas_sort);
    const PartedScanResult result = ScanInParts(*file, settings, MaskLists(), stats, tuning);
    EXPECT_EQ(result.failed, cut);
    EXPECT_EQ(result.lines, 2001) << "the lines and the empty one at the end";
  }
}

// A log that counts the reads that reached its last byte. The count is
// relaxed, and looked at without a lock: it orders nothing between the
// threads, so that a thread that scans into statistics the adding up then
// takes stays a race that ThreadSanitizer sees.
class EndReadWatch : public ReadFile {
 public:
  explicit EndReadWatch(std::unique_ptr<ReadFile> file) : file_(std::move(file)) {}
  std::int64_t Read(char* buffer, std::size_t size) override { return file_->Read(buffer, size); }
  FileId Id() const override { return file_->Id(); }
  bool IsRegular() const override { return true; }
  std::uint64_t Size() const override { return file_->Size(); }
  std::int64_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size) override {
    const std::int64_t n = file_->ReadAt(offset, buffer, size);
    if (n > 0 && offset + static_cast<std::uint64_t>(n) == file_->Size()) {
      end_reads_.fetch_add(1, std::memory_order_relaxed);
    }
    return n;
  }

  int EndReads() const { return end_reads_.load(std::memory_order_relaxed); }
  // Until there are more than `reads` of them, or `bound` has passed.
  void WaitForEndReadsPast(int reads, std::chrono::milliseconds bound) const {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (EndReads() <= reads && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  std::unique_ptr<ReadFile> file_;
  std::atomic<int> end_reads_{0};
};

// Undated lines from `log`'s end up to `size` bytes: passed over by the scan.
void PadTo(std::string& log, std::size_t size) {
  while (size - log.size() > 82) log += std::string(78, '-') + "\r\n";
  log += std::string(size - log.size() - 2, '-') + "\r\n";
}

// A thread whose statistics hold very many records leaves a done part's
// counts in them for the adding up to take, and must not scan its next part
// into them before that. The first part makes its thread such a one; the
// adding up of that part is held back until the log's last part has been
// read, which only a thread that did not wait can have done, or else for a
// second (the whole second, when the threads wait as they must). Meanwhile
// the other thread has scanned the two parts after it and waits too; a part
// scanned into the first thread's statistics then would be added up with
// the first, before those two: the last stamp and the order of areas of
// equal counts show it.
TEST(ScanInParts, ManyRecordsWaitForTheirCountsToBeTaken) {
  constexpr std::size_t kPartBytes = std::size_t{1} << 20;
  std::string log = "01/12/98 00:06:00 E-STAT: areas\r\n";
  for (int area = 0; area < 17000; ++area) {
    log += "01/12/98 00:06:00  a." + std::to_string(area) + ", 1/1, 0, 0, 10\r\n";
  }
  for (std::size_t part = 1; part < 4; ++part) {
    PadTo(log, part * kPartBytes);
    // Dated lines that open no block: the next part begins after two of them.
    const std::string day = "0" + std::to_string(part + 1) + "/12/98 ";
    for (int line = 0; line < 3; ++line) log += day + "00:00:00 Tosser started\r\n";
    log += day + "00:06:00 E-STAT: areas\r\n" + day + "00:06:00  p" + std::to_string(part) +
           ".area, 1/1, 0, 0, 10\r\n" + day + "00:07:00 Tosser done\r\n";
  }
  // Far past the last block's worth, so that the read of the last byte
  // comes after the last part's dated lines were scanned.
  PadTo(log, 4 * kPartBytes);

  MemoryFileSystem files;
  files.Write("/log", log);
  Settings settings;
  settings.areas_sort = AreasSortMode::kMInSize;
  settings.period_end = PackDateTime({2000, 1, 1, 0, 0, 0});
  Statistics one_pass(settings.areas_sort);
  const testing::ReferenceScanResult reference =
      testing::ReferenceScan(log, settings, MaskLists(), one_pass);

  EndReadWatch file(files.OpenForReading("/log"));
  PartedScanTuning tuning{2, kPartBytes, 4096};
  tuning.before_adding_up = [&file](std::size_t part) {
    // The look for an unfinished last line has read the end already.
    if (part == 0) file.WaitForEndReadsPast(file.EndReads(), std::chrono::seconds(1));
  };
  Statistics stats(settings.areas_sort);
  const PartedScanResult result = ScanInParts(file, settings, MaskLists(), stats, tuning);
  EXPECT_EQ(result.lines, reference.lines);
  EXPECT_TRUE(
      testing::SameBytes(testing::StatisticsDump(stats), testing::StatisticsDump(one_pass)));
}

}  // namespace
}  // namespace tolvex
