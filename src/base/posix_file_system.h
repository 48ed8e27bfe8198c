#ifndef TOLVEX_BASE_POSIX_FILE_SYSTEM_H_
#define TOLVEX_BASE_POSIX_FILE_SYSTEM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"

namespace tolvex {

/// The machine's own files, through POSIX calls.
class PosixFileSystem : public FileSystem {
 public:
  using FileSystem::CreateForWriting;
  using FileSystem::OpenForReading;
  using FileSystem::OpenStandardInput;
  std::unique_ptr<ReadFile> OpenForReading(const std::string& path, FileError* error) override;
  std::unique_ptr<ReadFile> OpenStandardInput(FileError* error) override;
  bool IsRegularFile(const std::string& path) override;
  std::vector<std::string> Glob(const std::string& pattern) override;
  std::unique_ptr<WriteFile> CreateForWriting(const std::string& path,
                                              const std::vector<FileId>& keep,
                                              FileError* error) override;
};

/// Reads a descriptor that the caller keeps open and closes: a pipe, say.
class FdSource : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  std::int64_t Read(char* buffer, std::size_t size) override;

 private:
  const int fd_;
};

/// Writes all of `bytes` to `fd`, going on after short writes and signals;
/// on a non-blocking descriptor that is full it waits until it takes more.
/// False on the first error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace tolvex

#endif  // TOLVEX_BASE_POSIX_FILE_SYSTEM_H_
