#ifndef TOLVEX_INPUT_LOG_READER_H_
#define TOLVEX_INPUT_LOG_READER_H_

#include <memory>

#include "base/env.h"
#include "base/file_system.h"
#include "input/line_reader.h"

namespace tolvex {

/// The lines of a tosser log: a line reader over the log's bytes,
/// decompressed first when the log is compressed with gzip, xz, zstd or
/// bzip2 (its first bytes are the format's magic), as logrotate leaves the
/// older logs.
class LogReader {
 public:
  LogReader(std::unique_ptr<ByteSource> source, std::unique_ptr<LineReader> lines)
      : source_(std::move(source)), lines_(std::move(lines)) {}
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  LineReader& lines() { return *lines_; }

 private:
  // Declared first, so that it outlives the reader (and its read-ahead
  // thread) that reads from it.
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<LineReader> lines_;
};

/// The reader of `log`, which must outlive it. The first bytes are read here,
/// to look for the magic of a compressed format. A regular file larger than
/// one block is read ahead by a second thread in blocks of 2 MiB (a
/// compressed one from a smaller size on, since it is decompressed there too); a small log needs no
/// thread, and a pipe or device is read only as the scan asks, so that no
/// thread is left waiting on a writer. A tuning with a block size overrides
/// the block size and the thread.
std::unique_ptr<LogReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning = {});

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LOG_READER_H_
