#ifndef TOLVEX_BASE_FILE_SYSTEM_H_
#define TOLVEX_BASE_FILE_SYSTEM_H_

// The files of a run, behind an interface: the real program opens them
// through the system (PosixFileSystem), tests through an in-memory fake.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/byte_sink.h"

namespace tolvex {

/// Which file an open file is, whatever name it was opened by: two names for
/// the same file (a link, "./", "dir/..") give equal ids.
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileId&, const FileId&) = default;
};

/// Bytes read in order from their start.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Reads up to `size` bytes into `buffer`: the count read, 0 at the end,
  /// negative on an error (which ends the text as the end does). May be
  /// called from another thread than the one that opened the source, but
  /// from one thread at a time.
  virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
};

/// A file opened for reading.
class ReadFile : public ByteSource {
 public:
  virtual FileId Id() const = 0;
  /// A regular file, whose reads never wait for a writer; a pipe, FIFO or
  /// device is not.
  virtual bool IsRegular() const = 0;
  /// The size when it was opened; 0 for what is not a regular file.
  virtual std::uint64_t Size() const = 0;
};

/// A file created (or emptied) for writing.
class WriteFile : public ByteSink {
 public:
  /// Closes the file; false when the close reports an error (a write that
  /// failed late). Closed at destruction otherwise.
  virtual bool Close() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens a file read-only and without locking; nullptr when it cannot be.
  /// A directory, an empty name and a name holding a NUL byte count as files
  /// that cannot be opened. A FIFO without a writer is opened at once (and
  /// then reads as empty) instead of waiting for one.
  virtual std::unique_ptr<ReadFile> OpenForReading(const std::string& path) = 0;

  /// Creates the file, or empties it, for writing; nullptr when it cannot be:
  /// a missing directory, a directory, a name holding a NUL byte, a FIFO
  /// without a reader (never waited for), or the file `keep`, which is left
  /// as it was, bytes and times alike.
  virtual std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                                      const std::optional<FileId>& keep) = 0;
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_FILE_SYSTEM_H_
