#ifndef TOLVEX_INPUT_LOG_READER_H_
#define TOLVEX_INPUT_LOG_READER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "base/env.h"
#include "base/file_system.h"
#include "input/line_buffer.h"
#include "input/log_set.h"

namespace tolvex {

struct CompressedFormat;

/// The lines of a tosser log: a line buffer over the log's bytes,
/// decompressed first when the log is compressed with gzip, xz, zstd or
/// bzip2 (its first bytes are the format's magic), as logrotate leaves the
/// older logs.
class LogReader {
 public:
  /// What Finish does once the lines are no longer read: given whether the
  /// lines met a failed read, and how many bytes of `source` they used.
  using Finisher = std::function<ReadOutcome(bool lines_failed, std::uint64_t used)>;

  /// `failed_name` gives the name of the file whose read failed, for a log
  /// of several files; none for one file.
  /// `read_ahead`, when there is one, reads `source` for `lines`.
  /// `place_of`, for a log of several files, says which file a byte of the
  /// text came from and the number there of the line that begins at it.
  using PlaceFinder = std::function<std::optional<LogSetSource::LinePlace>(std::uint64_t offset)>;
  LogReader(std::unique_ptr<ByteSource> source, std::unique_ptr<ByteSource> read_ahead,
            std::unique_ptr<LineBuffer> lines, Finisher finish,
            std::function<std::string()> failed_name = {}, PlaceFinder place_of = {})
      : source_(std::move(source)),
        read_ahead_(std::move(read_ahead)),
        lines_(std::move(lines)),
        finish_(std::move(finish)),
        failed_name_(std::move(failed_name)),
        place_of_(std::move(place_of)) {}
  LogReader(const LogReader&) = delete;
  LogReader& operator=(const LogReader&) = delete;

  /// Until Finish.
  LineBuffer& lines() { return *lines_; }

  /// Once the scan is done with the lines: stops reading them (and the
  /// thread that reads ahead), then tells whether the log was sound as far
  /// as the scan read it. A compressed log the scan read from is
  /// decompressed to its end first, whatever made the scan stop (the first
  /// line after the period, 0x1A): damage may have made that line, and only
  /// the stream's end shows it. A plain log has no check to read on to.
  ReadOutcome Finish() {
    const bool failed = lines_->Failed();
    const std::uint64_t used = lines_->SourceBytesRead();
    lines_.reset();
    read_ahead_.reset();
    return finish_(failed, used);
  }

  /// The file of a set whose read failed, or `log_name` when the log is one
  /// file.
  std::string FailedName(const std::string& log_name) const {
    return failed_name_ ? failed_name_() : log_name;
  }

  /// After Finish, why the read failed (that of FailedName's file).
  FileError Error() const { return source_->Error(); }

  /// After Finish, of a log of several files: where byte `offset` of the
  /// text came from (see LogSetSource::PlaceOf); none for one file.
  std::optional<LogSetSource::LinePlace> PlaceOf(std::uint64_t offset) const {
    if (!place_of_) return std::nullopt;
    return place_of_(offset);
  }

 private:
  // Declared first, so that each outlives what reads from it.
  std::unique_ptr<ByteSource> source_;
  std::unique_ptr<ByteSource> read_ahead_;
  std::unique_ptr<LineBuffer> lines_;
  Finisher finish_;
  std::function<std::string()> failed_name_;
  PlaceFinder place_of_;
};

/// The compressed format a log named `name` must be in: one named *.gz,
/// *.xz, *.zst or *.bz2 (in any case) is in that format, and is damaged
/// when its first bytes are not the format's magic; none for other names.
const CompressedFormat* FormatNamedBy(std::string_view name);

/// The text of a log file: its bytes, decompressed when their first bytes
/// say they are compressed. `compressed` is set to whether they were. A
/// file whose `name` calls for a format that its first bytes are not gives
/// a text whose first read fails. Standard input has no name.
std::unique_ptr<ByteSource> OpenLogText(ReadFile& log, std::string_view name = {},
                                        bool* compressed = nullptr);

/// Whether `log`, opened by `name`, is a regular file whose bytes are its
/// text, with no magic of a compressed format in front and no name of one:
/// one whose parts can be read at their places.
bool IsPlainRegularLog(ReadFile& log, std::string_view name = {});

/// The reader of `log`, opened by `name`, which must outlive it. The first
/// bytes are read here, to look for the magic of a compressed format. A
/// regular file larger than one fill is read 2 MiB a fill, ahead by a second
/// thread (a compressed one from a smaller size on, since it is
/// decompressed there too); a small log needs no thread, and a pipe or
/// device is read only as the scan asks, so that no thread is left waiting
/// on a writer. A tuning with a block size sets the buffer's capacity and
/// the thread.
std::unique_ptr<LogReader> MakeLogReader(ReadFile& log, const ReadTuning& tuning = {},
                                         std::string_view name = {});

/// Looks at the files `names` of `files` for a set (see ProbeLogSet), with
/// each file's text as OpenLogText gives it.
LogSetProbe ProbeLogFiles(FileSystem& files, const std::vector<std::string>& names);

/// The reader of a rotated set (see log_set.h): the probed files `members`
/// of `files`, read as one log oldest first; the files the period from
/// `period_start` does not need are passed over. Read ahead as one large
/// file is.
std::unique_ptr<LogReader> MakeLogSetReader(FileSystem& files, std::vector<LogSetMember> members,
                                            PackedDateTime period_start,
                                            const ReadTuning& tuning = {});

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LOG_READER_H_
