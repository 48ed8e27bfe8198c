#include "scan/parted_scan.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "testing/memory_file_system.h"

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

}  // namespace
}  // namespace tolvex
