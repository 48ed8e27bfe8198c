#ifndef TOLVEX_INPUT_UNFINISHED_LINE_H_
#define TOLVEX_INPUT_UNFINISHED_LINE_H_

// The last line of a live log may be half written: the tosser writes a line
// in pieces, and a run that reads the log as it was when opened may find
// "2:5020/7" of "2:5020/777, msgs 5/2, bytes ...". Such a line belongs to
// the next run. So a regular log is read up to its last line end within the
// bytes it is read to; what follows is read too only when the file has not
// grown by the time the reader gets there (a log whose writer has stopped,
// or one that simply lacks a last line end).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "base/file_system.h"

namespace tolvex {

class UnfinishedLine {
 public:
  /// The unfinished last line of the first Limit() bytes of `file`, a
  /// regular file (read back from there at its places, a few KiB as a
  /// rule): it begins after the last CR or LF, or at 0 when there is none.
  /// A failing read leaves nothing held: the reads of the text meet the
  /// failure themselves.
  explicit UnfinishedLine(ReadFile& file);

  std::uint64_t begin() const { return begin_; }

  /// Whether the bytes from begin() on are to be read: none, or the file has
  /// not grown since it was measured. Asked at the moment the reader gets
  /// there; the first answer stands for every thread that asks.
  bool Wanted();

 private:
  ReadFile& file_;
  std::uint64_t begin_;
  std::once_flag decided_;
  std::atomic<bool> wanted_{true};
};

/// The bytes of a regular file, read on from its start, up to the end of its
/// last finished line, and the unfinished one after it only as UnfinishedLine
/// says. Failures and the end are the file's own.
class FinishedLinesOf : public ByteSource {
 public:
  explicit FinishedLinesOf(ReadFile& file) : file_(file) {}

  std::int64_t Read(char* buffer, std::size_t size) override;
  FileError Error() const override { return file_.Error(); }

 private:
  ReadFile& file_;
  std::uint64_t offset_ = 0;
  // Found at the first read, which is never made where the file is not
  // going to be read (a set's file passed over past its first lines).
  std::optional<UnfinishedLine> tail_;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_UNFINISHED_LINE_H_
