#ifndef TOLVEX_INPUT_LOG_SET_H_
#define TOLVEX_INPUT_LOG_SET_H_

// A rotated set of logs (tosser.log, tosser.log.1, tosser.log.2.gz, ...),
// named by one pattern and read as one log, oldest first.
//
// The files are put in the order of the stamp of each one's first dated line
// (ties by name, byte by byte); a file without a dated line adds nothing.
// Each file's last line ends at the file's end, and 0x1A ends a file's text,
// not the set's. A file whose successor's first dated line is at or before
// the start of the period holds nothing of the period: it is passed over
// unread, past the lines read to find its stamp. So a weekly report over
// years of rotated logs reads the few files its period needs.
//
// The set is read as it was found: each file once, whatever names lead to
// it, as far as it went when it was looked at first. A set that changes
// under the run (logrotate renames its files, copies one and cuts it) is
// told apart from one that fails, so that the caller can look at it afresh.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "base/file_system.h"

namespace tolvex {

/// Whether a log's name is a pattern that names a set of files: it holds
/// "*", "?" or "[".
bool IsLogPattern(std::string_view name);

/// The text of a file opened by `name`: its bytes, inflated as their first
/// bytes say (and as the name says they must be); `compressed` is set to
/// whether they are.
using TextOpener = std::function<std::unique_ptr<ByteSource>(
    ReadFile& file, const std::string& name, bool* compressed)>;

/// Reads `text` to its end; false when a read fails: what checks a
/// compressed text to its end.
bool ReadToEnd(ByteSource& text);

/// How reading a log, or looking at the files of a set first, ended.
enum class ReadOutcome {
  kRead,        // Read as far as the scan needed (or looked at, for a probe).
  kCannotOpen,  // A file of a set that is there could not be opened.
  kFailed,      // A read failed: a failing disk, damage (FailedName).
  kChanged,     // The files of a set changed under the run: a file gone,
                // another file under a name, a file cut short. Looked at
                // afresh, the set may well read.
};

/// One file of a set as the probe found it.
struct LogSetMember {
  std::string name;
  FileId id;
  std::uint64_t size = 0;  // When it was probed: the set reads no more of it.
  PackedDateTime first_stamp = 0;
  bool dated = false;
};

/// The files of a set, looked at one at a time before the set is read.
struct LogSetProbe {
  ReadOutcome outcome = ReadOutcome::kRead;
  /// Each file once (the same file under another name, a link, is dropped:
  /// it counts under its first name), in the order of `names`.
  std::vector<LogSetMember> members;
  /// The file the look stopped at, unless it is kRead, and why.
  std::string failed_name;
  FileError error;
};

/// Opens each of the files `names` (a glob's, by name) in turn, takes its
/// identity and size, finds its first dated line and closes it again, so
/// that a set of any number of files holds one open at a time. A file gone
/// since the glob is a change.
LogSetProbe ProbeLogSet(FileSystem& files, const std::vector<std::string>& names,
                        const TextOpener& open_text);

/// The files of a set, read as one log (see above). Reads ask for the next
/// bytes of the set's text. Each file is opened again by name when its turn
/// comes, and read only if it is still the file the probe found (its
/// identity) and no shorter, up to the size the probe found; a file gone,
/// another one in its place or a file cut short is a change of the set, a
/// read error or damage a failure: either fails the reads, and Finish tells
/// which (FailedName names the file).
class LogSetSource : public ByteSource {
 public:
  /// The probed files `members` of `files`; `period_start` decides which
  /// files are passed over.
  LogSetSource(FileSystem& files, std::vector<LogSetMember> members, PackedDateTime period_start,
               TextOpener open_text);
  ~LogSetSource() override;
  LogSetSource(const LogSetSource&) = delete;
  LogSetSource& operator=(const LogSetSource&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) override;

  /// Once no more is read (no other thread reads): whether the text was
  /// sound as far as its first `used` bytes go, which the reader used. The
  /// file those bytes ended in is, when compressed and not read to its end,
  /// decompressed to its end here, since damage may have made its last line
  /// read; what was read of the files after it is not looked at. With
  /// `lines_failed`, the reader met the failure of a read.
  ReadOutcome Finish(bool lines_failed, std::uint64_t used);

  /// The file whose read failed, once one has.
  const std::string& FailedName() const { return failed_name_; }
  /// Why that file failed: the system's error, damage, or how it changed.
  FileError Error() const override { return error_; }

  /// The files to be read, in order, once the first read has ordered them:
  /// for tests and the benchmark.
  std::vector<std::string> ReadOrder() const;

  /// The file that byte `offset` of the set's text came from, and the number
  /// (from 1) in that file of the line that begins there: the file read
  /// again up to that byte (only when a run has something to say of that
  /// line). None for a byte the set never gave.
  struct LinePlace {
    std::string name;
    std::int64_t line = 0;
  };
  std::optional<LinePlace> PlaceOf(std::uint64_t offset);

 private:
  // The members of the period, oldest first (see above).
  void Order();
  // Starts the next file; false when there is none (or it changed).
  bool StartNext();
  std::int64_t ReadText(char* buffer, std::size_t size);
  std::int64_t Fail(const std::string& name, bool changed, FileError error);
  // Reads the current file's text to its end; false on an error.
  bool ReadCurrentToEnd();

  FileSystem& files_;
  std::vector<LogSetMember> members_;
  PackedDateTime period_start_;
  TextOpener open_text_;
  std::size_t next_ = 0;  // The member to read after the current one.
  std::string current_name_;
  std::unique_ptr<ReadFile> current_file_;
  std::unique_ptr<ByteSource> current_text_;
  bool current_compressed_ = false;
  bool current_started_ = false;  // A byte of the current file was given.
  char last_byte_ = '\n';         // The last byte given, '\n' before any.
  std::string pending_;           // Bytes to give before reading on.
  std::size_t pending_at_ = 0;
  std::uint64_t given_ = 0;            // Bytes of the text given.
  std::vector<std::uint64_t> starts_;  // given_ when each file read began, in order,
  std::vector<std::size_t> started_;   // and which member each was.
  std::string failed_name_;
  FileError error_;
  bool changed_ = false;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LOG_SET_H_
