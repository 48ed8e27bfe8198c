#ifndef TOLVEX_INPUT_FILE_RANGE_H_
#define TOLVEX_INPUT_FILE_RANGE_H_

#include <cstddef>
#include <cstdint>

#include "base/file_system.h"
#include "input/unfinished_line.h"

namespace tolvex {

/// The bytes [begin, end) of a regular file as a byte source, read at their
/// places: several ranges of one file may be read at once, each in a thread
/// of its own.
class FileRange : public ByteSource {
 public:
  /// Ranges of `file`; with `tail`, the file's unfinished last line is read
  /// only as `tail` says, whichever range holds it.
  explicit FileRange(ReadFile& file, UnfinishedLine* tail = nullptr) : file_(file), tail_(tail) {}

  /// Reads [begin, end) from its start.
  void Reset(std::uint64_t begin, std::uint64_t end) {
    next_ = begin;
    end_ = end;
  }

  std::int64_t Read(char* buffer, std::size_t size) override;

 private:
  ReadFile& file_;
  UnfinishedLine* tail_;
  std::uint64_t next_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_FILE_RANGE_H_
