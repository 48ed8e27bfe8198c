#ifndef TOLVEX_INPUT_LOG_READER_H_
#define TOLVEX_INPUT_LOG_READER_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/calendar.h"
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
  /// `failed_name` gives the name of the file whose read failed, for a log
  /// of several files; none for one file.
  LogReader(std::unique_ptr<ByteSource> source, std::unique_ptr<LineReader> lines,
            std::function<std::string()> failed_name = {})
      : source_(std::move(source)),
        lines_(std::move(lines)),
        failed_name_(std::move(failed_name)) {}
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  LineReader& lines() { return *lines_; }

  /// The file of a set whose read failed (see LineReader::Failed), or
  /// `log_name` when the log is one file.
  std::string FailedName(const std::string& log_name) const {
    return failed_name_ ? failed_name_() : log_name;
  }

 private:
  // Declared first, so that it outlives the reader (and its read-ahead
  // thread) that reads from it.
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<LineReader> lines_;
  std::function<std::string()> failed_name_;
};

/// The text of a log file: its bytes, decompressed when their first bytes
/// say they are compressed. `compressed` is set to whether they were.
std::unique_ptr<ByteSource> OpenLogText(ReadFile& log, bool* compressed = nullptr);

/// Whether `log` is a regular file whose bytes are its text, with no magic
/// of a compressed format in front: one whose parts can be read at their
/// places.
bool IsPlainRegularLog(ReadFile& log);

/// The reader of `log`, which must outlive it. The first bytes are read here,
/// to look for the magic of a compressed format. A regular file larger than
/// one block is read ahead by a second thread in blocks of 2 MiB (a
/// compressed one from a smaller size on, since it is decompressed there too); a small log needs no
/// thread, and a pipe or device is read only as the scan asks, so that no
/// thread is left waiting on a writer. A tuning with a block size overrides
/// the block size and the thread.
std::unique_ptr<LogReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning = {});

/// The reader of a rotated set (see log_set.h): the files `names` of
/// `files`, opened already as `opened`, read as one log oldest first; the
/// files the period from `period_start` does not need are passed over. Read
/// ahead as one large file is.
std::unique_ptr<LogReader> MakeLogSetReader(FileSystem& files, std::vector<std::string> names,
                                            std::vector<std::unique_ptr<ReadFile>> opened,
                                            PackedDateTime period_start,
                                            const ReadTuning& tuning = {});

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LOG_READER_H_
