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

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/calendar.h"
#include "base/file_system.h"

namespace tolvex {

/// Whether a log's name is a pattern that names a set of files: it holds
/// "*", "?" or "[".
bool IsLogPattern(std::string_view name);

/// The text of a file: its bytes, inflated as their first bytes say.
using TextOpener = std::function<std::unique_ptr<ByteSource>(ReadFile& file)>;

/// The files of a set, read as one log (see above). Reads ask for the next
/// bytes of the set's text; a read error in any file, also while its first
/// dated line is looked for, fails the set (FailedName names the file).
class LogSetSource : public ByteSource {
 public:
  /// The files `names` of `files`, opened already as `opened` (in the same
  /// order; read to find the first dated lines, then opened anew to be read
  /// from their start). `period_start` decides which files are passed over.
  LogSetSource(FileSystem& files, std::vector<std::string> names,
               std::vector<std::unique_ptr<ReadFile>> opened, PackedDateTime period_start,
               TextOpener open_text);
  ~LogSetSource() override;
  LogSetSource(const LogSetSource&) = delete;
  LogSetSource& operator=(const LogSetSource&) = delete;

  std::int64_t Read(char* buffer, std::size_t size) override;

  /// The file whose read failed, once one has.
  const std::string& FailedName() const { return failed_name_; }

  /// The files to be read, in order, once the first read has ordered them:
  /// for tests and the benchmark.
  std::vector<std::string> ReadOrder() const;

 private:
  struct Member {
    std::string name;
    std::unique_ptr<ReadFile> probe_file;  // Until its first dated line is found.
    PackedDateTime first_stamp = 0;
    bool dated = false;
  };

  // Finds each file's first dated line, orders the files and passes over
  // those the period does not need. False when a read failed.
  bool Order();
  bool FindFirstStamp(Member& member);
  // Starts the next file; false when there is none (or it failed to open).
  bool StartNext();
  std::int64_t Fail(const std::string& name);

  FileSystem& files_;
  std::vector<Member> members_;
  PackedDateTime period_start_;
  TextOpener open_text_;
  bool ordered_ = false;
  std::size_t next_ = 0;  // The member to read after the current one.
  std::string current_name_;
  std::unique_ptr<ReadFile> current_file_;
  std::unique_ptr<ByteSource> current_text_;
  bool current_started_ = false;  // A byte of the current file was given.
  char last_byte_ = '\n';         // The last byte given, '\n' before any.
  std::string pending_;           // Bytes to give before reading on.
  std::size_t pending_at_ = 0;
  std::string failed_name_;
};

}  // namespace tolvex

#endif  // TOLVEX_INPUT_LOG_SET_H_
