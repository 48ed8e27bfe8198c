#ifndef TOLVEX_BASE_POSIX_WRITE_FILE_H_
#define TOLVEX_BASE_POSIX_WRITE_FILE_H_

// The write side of PosixFileSystem: how a report replaces the file at its
// destination on a real disk. A regular file (or a missing one) is written
// as a new file beside it and renamed over it when whole; a FIFO, a device
// or a stream of the process (/dev/stdout) is written where it is, as is a
// report whose directory takes no new file.

#include <memory>
#include <string>
#include <vector>

#include "base/file_system.h"

namespace tolvex {

/// See FileSystem::CreateForWriting; `path` is not empty and holds no NUL
/// byte.
std::unique_ptr<WriteFile> CreatePosixWriteFile(const std::string& path,
                                                const std::vector<FileId>& keep);

}  // namespace tolvex

#endif  // TOLVEX_BASE_POSIX_WRITE_FILE_H_
