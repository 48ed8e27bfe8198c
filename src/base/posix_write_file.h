#ifndef TOLVEX_BASE_POSIX_WRITE_FILE_H_
#define TOLVEX_BASE_POSIX_WRITE_FILE_H_

// The write side of PosixFileSystem: how a report replaces the file at its
// destination on a real disk.
//
// A regular file (or a missing one) is replaced whole. The new report is
// written to an unnamed file in the destination's directory (O_TMPFILE),
// flushed, then given a hidden name beside the old one and renamed over it:
// a run killed while it writes leaves nothing, and only the short step from
// the name to the rename is watched for signals. Where the file system makes
// no unnamed file, the hidden name is made first and watched for the whole
// write; SIGKILL, which cannot be watched, may then leave it behind. The new
// file takes the old one's owner, group and permission bits, less setuid and
// setgid. A symbolic link is followed only where the kernel's
// protected-symlinks rule would follow it.
//
// Where the directory takes no new file, an existing report is written where
// it stands: the new report is made whole in memory, its room reserved in
// the old file, and only then the old bytes overwritten.
//
// A FIFO, a device or a stream of the process (/dev/stdout, /proc/self/fd/1)
// is written as the report is made. A pipe whose reader has gone ends the run
// by SIGPIPE, as standard output does.

#include <memory>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace tolvex {

/// See FileSystem::CreateForWriting; `path` is not empty and holds no NUL
/// byte. Where it gives nullptr, `error` says why.
std::unique_ptr<WriteFile> CreatePosixWriteFile(const std::string& path,
                                                const std::vector<FileId>& keep, FileError& error);

}  // namespace tolvex

#endif  // TOLVEX_BASE_POSIX_WRITE_FILE_H_
