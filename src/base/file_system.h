#ifndef TOLVEX_BASE_FILE_SYSTEM_H_
#define TOLVEX_BASE_FILE_SYSTEM_H_

// The files of a run, behind an interface: the real program opens them
// through the system (PosixFileSystem), tests through an in-memory fake.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/byte_sink.h"
#include "base/file_error.h"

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
  /// negative on an error (a failing disk, a damaged compressed stream): the
  /// bytes after it cannot be had, and a reader must not take the error for
  /// the end. May be called from another thread than the one that opened the
  /// source, but from one thread at a time.
  virtual std::int64_t Read(char* buffer, std::size_t size) = 0;
  /// Why a Read failed, once one has (asked when no other thread reads);
  /// empty when the source cannot say.
  virtual FileError Error() const { return {}; }
};

/// A file opened for reading.
///
/// A regular file is read as it was when it was opened: Read gives no more
/// than its size then (bytes appended later are left for the next run), and
/// a file that turns out shorter than that, or than the bytes read from it
/// (a copy-and-truncate rotation under the reader), fails the read: the
/// bytes after that place are not those of the file that was opened. Read
/// checks the size at each call and once more when it has given the last
/// byte. After a failed Read every Read fails. Error gives the system's
/// error of the first read that failed (Read or ReadAt), else
/// CutShortWhileRead() when the file shrank.
class ReadFile : public ByteSource {
 public:
  virtual FileId Id() const = 0;
  /// A regular file, whose reads never wait for a writer; a pipe, FIFO or
  /// device is not.
  virtual bool IsRegular() const = 0;
  /// A character or block device (/dev/zero, a terminal), which may never
  /// end.
  virtual bool IsDevice() const { return false; }
  /// The size when it was opened; 0 for what is not a regular file.
  virtual std::uint64_t Size() const = 0;
  /// Reads up to `size` bytes from `offset` on, as Read does but without
  /// moving the place Read goes on from; several threads may read at once.
  /// Only a regular file can: anything else gives -1. It checks no size: a
  /// reader of places checks once at its end with SizeHolds.
  virtual std::int64_t ReadAt(std::uint64_t /*offset*/, char* /*buffer*/, std::size_t /*size*/) {
    return -1;
  }
  /// Reads from now on give no more than the first `size` bytes of the file
  /// in all (a regular file only): for a reader that measured it earlier.
  virtual void LimitTo(std::uint64_t /*size*/) {}
  /// The most bytes Read gives in all: Size(), or less after LimitTo.
  virtual std::uint64_t Limit() const { return Size(); }
  /// Whether a regular file is, now, longer than Limit(): written on since it
  /// was opened or measured, as the tosser's own log is. Each call looks anew.
  virtual bool Grown() { return false; }
  /// Whether a regular file is, now, no shorter than when it was opened; when
  /// not, Shrank() is true from then on.
  virtual bool SizeHolds() { return true; }
  /// Whether a read failed, or SizeHolds found, that the file had become
  /// shorter than it was: the file changed under the reader, which a failing
  /// disk does not do.
  virtual bool Shrank() const { return false; }
};

/// A file being written. A regular file is written as a new file beside
/// the one it replaces, which stays as it was until Commit puts the new one
/// in its place whole; where the directory takes no new file, the new report
/// is held until Commit, which writes it over the old one once its room is
/// reserved. What cannot be replaced (a FIFO, a device) is written as it is
/// made. Error gives the system's error of the first Write or Commit that
/// failed.
class WriteFile : public ByteSink {
 public:
  /// Makes the bytes written the file's content: flushed to the disk and put
  /// in the place of the old file. False when that fails (a full disk, a
  /// failing device): the old file is then left as it was, bytes and size,
  /// where it was not written as it was made. A file dropped without Commit,
  /// or whose Commit failed, leaves nothing of itself behind.
  virtual bool Commit() = 0;
};

/// Where a call gives nullptr, it sets `*error` (unless `error` is null) to
/// why: the system's error, or what the program refused in words. The
/// overloads without `error` are for callers that need no reason.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens a file read-only and without locking; nullptr when it cannot be.
  /// A directory (EISDIR), an empty name (ENOENT) and a name holding a NUL
  /// byte (NulInName) count as files that cannot be opened. A FIFO waits for
  /// its writer, as cat does.
  virtual std::unique_ptr<ReadFile> OpenForReading(const std::string& path, FileError* error) = 0;
  std::unique_ptr<ReadFile> OpenForReading(const std::string& path) {
    return OpenForReading(path, nullptr);
  }

  /// Standard input, for reading; nullptr when the process has none.
  virtual std::unique_ptr<ReadFile> OpenStandardInput(FileError* error) = 0;
  std::unique_ptr<ReadFile> OpenStandardInput() { return OpenStandardInput(nullptr); }

  /// Whether there is a regular file at `path`, or a link to one, whether
  /// or not it may be read: a directory, a FIFO or a device is none.
  virtual bool IsRegularFile(const std::string& path) = 0;

  /// The regular files whose names match `pattern` as the shell's glob
  /// matches them ("*", "?" and "[...]", no "~" and no braces), by name.
  virtual std::vector<std::string> Glob(const std::string& pattern) = 0;

  /// Starts writing the file at `path` (see WriteFile): a regular file, or a
  /// missing one, is written anew beside it; a symbolic link is followed to
  /// the file it names where the kernel's protected-symlinks rule would
  /// follow it. nullptr when it cannot be written: a missing directory, a
  /// directory, a name holding a NUL byte, a FIFO without a reader (never
  /// waited for), a link that may not be followed, or one of the files
  /// `keep` (by any name: FileTheRunReads), which are left as they were,
  /// bytes and times alike. The new file keeps the old one's owner, group
  /// and permission bits, less setuid and setgid.
  virtual std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                                      const std::vector<FileId>& keep,
                                                      FileError* error) = 0;
  std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                              const std::vector<FileId>& keep) {
    return CreateForWriting(path, keep, nullptr);
  }
};

}  // namespace tolvex

#endif  // TOLVEX_BASE_FILE_SYSTEM_H_
